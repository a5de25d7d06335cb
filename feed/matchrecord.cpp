#include "feed/matchrecord.h"

#include "feed/feedreader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vantrel {

MatchRecord toOwned(const MatchRecordView& view) {
    QByteArrayView fields[MatchRecordView::FieldCount];
    view.forEachField([&](int i, QByteArrayView field) { fields[i] = field; });
    MatchRecord record;
    // A deep copy: the record must outlive the body the view points into.
    record.forEachField([&](int i, QByteArray& field) { field = fields[i].toByteArray(); });
    return record;
}

MatchRecordView toView(const MatchRecord& record) {
    QByteArrayView fields[MatchRecord::FieldCount];
    record.forEachField([&](int i, const QByteArray& field) { fields[i] = field; });
    MatchRecordView view;
    view.forEachField([&](int i, QByteArrayView& field) { field = fields[i]; });
    return view;
}

MatchKeyParts KeyParts(const MatchRecordView& record) {
    // A byte no field holds, between the parts of a key made without an id.
    static const QByteArrayView Between("\x1f", 1);
    if (const QByteArrayView id = TrimBlanks(record.id); !id.isEmpty())
        return {{id}, 1};
    return {{TrimBlanks(record.date), Between, record.home, Between, record.away}, 5};
}

QByteArray MatchKey(const MatchRecordView& record) {
    QByteArray spare;
    const QByteArrayView key = MatchKeyView(record, spare);
    return key.data() == spare.constData() ? spare : key.toByteArray();
}

QByteArrayView MatchKeyView(const MatchRecordView& record, QByteArray& spare) {
    const MatchKeyParts key = KeyParts(record);
    if (key.count == 1)
        return key.parts[0];
    qsizetype size = 0;
    for (const QByteArrayView part : key.all())
        size += part.size();
    spare.clear();
    spare.reserve(size);
    for (const QByteArrayView part : key.all())
        spare.append(part);
    return spare;
}

namespace {

// Digits with at most one point or comma ("1.95"): the figures as a whole
// number and how many follow the point, which divide to the very double a
// full conversion gives, as both are exact below 2^53 and 10^22. Most odds
// are read here.
std::optional<double> plainDecimal(QByteArrayView text) {
    static constexpr std::array<double, 16> Tens = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    quint64 figures = 0;
    int digits = 0;
    int decimals = -1; // no point yet
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (++digits > 15)
                return std::nullopt;
            figures = figures * 10 + quint64(c - '0');
            decimals += decimals >= 0;
        } else if ((c == '.' || c == ',') && decimals < 0) {
            decimals = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    return double(figures) / Tens[std::size_t(std::max(decimals, 0))];
}

} // namespace

std::optional<double> OddsValue(QByteArrayView text) {
    text = TrimBlanks(text);
    std::optional<double> value = plainDecimal(text);
    if (!value) {
        // Anything else a number may be written as ("1.5e1", many digits).
        std::array<char, 64> buffer;
        if (text.isEmpty() || text.size() > qsizetype(buffer.size()))
            return std::nullopt;
        const auto end = std::replace_copy(text.begin(), text.end(), buffer.begin(), ',', '.');
        double number = 0;
        const auto [stop, error] = std::from_chars(buffer.data(), end, number);
        if (error != std::errc() || stop != end)
            return std::nullopt;
        value = number;
    }
    if (!std::isfinite(*value) || *value <= 0)
        return std::nullopt;
    return value;
}

} // namespace vantrel
