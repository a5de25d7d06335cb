#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <optional>
#include <span>

namespace vantrel {

// The seventeen text fields of one feed record, in feed order. `Text` is
// QByteArrayView while a record is read straight out of the downloaded body,
// QByteArray once it must outlive that body. All texts are Windows-1251 bytes.
template <typename Text> struct MatchFields {
    Text id;
    Text date;
    Text time;
    Text home;
    Text away;
    Text liga;
    Text k1o;
    Text kxo;
    Text k2o;
    Text k1n;
    Text kxn;
    Text k2n;
    Text pr1;
    Text prx;
    Text pr2;
    Text score;
    Text status;

    static constexpr int FieldCount = 17;

    // Fields by position 0..16, in the order above.
    template <typename F> void forEachField(F&& f) {
        Text* all[FieldCount] = {&id,  &date, &time, &home, &away, &liga, &k1o,   &kxo,   &k2o,
                                 &k1n, &kxn,  &k2n,  &pr1,  &prx,  &pr2,  &score, &status};
        for (int i = 0; i < FieldCount; ++i)
            f(i, *all[i]);
    }
    template <typename F> void forEachField(F&& f) const {
        const Text* all[FieldCount] = {&id,  &date, &time, &home,  &away,  &liga,
                                       &k1o, &kxo,  &k2o,  &k1n,   &kxn,   &k2n,
                                       &pr1, &prx,  &pr2,  &score, &status};
        for (int i = 0; i < FieldCount; ++i)
            f(i, *all[i]);
    }

    bool operator==(const MatchFields&) const = default;
};

using MatchRecordView = MatchFields<QByteArrayView>;
using MatchRecord = MatchFields<QByteArray>;

// Element names of the fields, by position.
inline constexpr const char* MatchFieldNames[17] = {"id",  "date", "time", "home",  "away",  "liga",
                                                    "k1o", "kxo",  "k2o",  "k1n",   "kxn",   "k2n",
                                                    "pr1", "prx",  "pr2",  "score", "status"};

MatchRecord toOwned(const MatchRecordView& view);
MatchRecordView toView(const MatchRecord& record);

} // namespace vantrel

namespace vantrel {

// What identifies a match from one load to the next: its id (trimmed), or,
// where the id is empty, its date, home and away joined by U+001F, which no
// feed text holds. Windows-1251 bytes, as the record's.
QByteArray MatchKey(const MatchRecordView& record);

// The pieces MatchKey joins, for a caller that puts them somewhere of its
// own: the trimmed id alone, or the five of a key without one.
struct MatchKeyParts {
    std::array<QByteArrayView, 5> parts;
    int count = 0;

    std::span<const QByteArrayView> all() const { return std::span(parts).first(count); }
};
MatchKeyParts KeyParts(const MatchRecordView& record);

// MatchKey(record) without a copy where the id gives it; a key of several
// parts is made in `spare`, which the view then points into.
QByteArrayView MatchKeyView(const MatchRecordView& record, QByteArray& spare);

// An odds text as a price: "1.95", blanks around it allowed, a decimal comma
// ("1,95", as a hand-made feed writes it) read as a point. Empty ("no price")
// for an empty or unreadable text and for a value that is not above 0.
std::optional<double> OddsValue(QByteArrayView text);

} // namespace vantrel
