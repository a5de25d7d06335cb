#include "feed/feedreader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vantrel {

namespace {

constexpr int FieldCount = MatchRecordView::FieldCount;
// id, date and time, the first three fields, are kept as the service wrote them.
constexpr int UntrimmedFields = 3;
constexpr QByteArrayView RecordName("match");
constexpr QByteArrayView RecordOpen("<match");
constexpr QByteArrayView RecordClose("</match>");
// The longest element name the reader looks up ("status", "match").
constexpr qsizetype LongestName = 6;

constexpr std::array<QByteArrayView, FieldCount> FieldNames = [] {
    std::array<QByteArrayView, FieldCount> names;
    for (int i = 0; i < FieldCount; ++i)
        names[i] = QByteArrayView(MatchFieldNames[i]);
    return names;
}();

// Length of "<name>"; the value starts right after it.
qsizetype openTagSize(int field) {
    return FieldNames[field].size() + 2;
}

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether the "<match" at `at` starts a record. Only a plain tag ("<match>" or
// "<match" and a blank) counts, so that a wrapper such as "<matches>" or an
// element such as "<matchday>" does not read a match twice. A "<match" that
// ends the text still counts: it gives an all-empty record.
bool startsRecord(QByteArrayView text, qsizetype at) {
    const qsizetype next = at + RecordOpen.size();
    return next == text.size() || text[next] == '>' || isAsciiSpace(text[next]);
}

int fieldOf(QByteArrayView name) {
    for (int i = 0; i < FieldCount; ++i) {
        if (FieldNames[i] == name)
            return i;
    }
    return -1;
}

struct Tag {
    enum Kind { None, Open, Close, RecordStart, RecordEnd };
    Kind kind = None;
    int field = -1;
};

// What the '<' at `at` begins: a record's start or end, an element's opening or
// closing tag, or nothing the reader knows.
Tag classify(QByteArrayView text, qsizetype at) {
    const QByteArrayView rest = text.sliced(at + 1);
    const bool closing = rest.startsWith('/');
    if (!closing && rest.startsWith(RecordName) && startsRecord(text, at))
        return {Tag::RecordStart};
    const QByteArrayView afterLead = rest.sliced(closing ? 1 : 0);
    const qsizetype nameEnd =
        afterLead.first(std::min(afterLead.size(), LongestName + 1)).indexOf('>');
    if (nameEnd < 0)
        return {};
    const QByteArrayView name = afterLead.first(nameEnd);
    if (closing && name == RecordName)
        return {Tag::RecordEnd};
    const int field = fieldOf(name);
    if (field < 0)
        return {};
    return {closing ? Tag::Close : Tag::Open, field};
}

// Calls f(position, tag) for every '<' of the text, in order, while f returns true.
template <typename F> void forEachTag(QByteArrayView text, F&& f) {
    if (text.isEmpty())
        return;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin; p != end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '<', end - p));
        if (p == nullptr || !f(p - begin, classify(text, p - begin)))
            return;
    }
}

// Position of the first tag "<name>" (closing: "</name>") at or after `from`, or -1.
qsizetype findTag(QByteArrayView text, qsizetype from, QByteArrayView name, bool closing) {
    const QByteArrayView lead = closing ? QByteArrayView("</") : QByteArrayView("<");
    const qsizetype size = lead.size() + name.size() + 1;
    for (qsizetype at = text.indexOf('<', from); at >= 0 && at + size <= text.size();
         at = text.indexOf('<', at + 1)) {
        const QByteArrayView tag = text.sliced(at, size);
        if (tag.startsWith(lead) && tag.sliced(lead.size(), name.size()) == name &&
            tag.back() == '>')
            return at;
    }
    return -1;
}

MatchRecordView makeRecord(const std::array<QByteArrayView, FieldCount>& values) {
    MatchRecordView record;
    record.forEachField([&](int i, QByteArrayView& field) {
        field = i < UntrimmedFields ? values[i] : TrimBlanks(values[i]);
    });
    return record;
}

} // namespace

QByteArrayView TrimBlanks(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && uchar(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && uchar(text[end - 1]) <= 0x20)
        --end;
    return text.sliced(begin, end - begin);
}

QByteArrayView GetTag(QByteArrayView text, QByteArrayView name) {
    const qsizetype open = findTag(text, 0, name, false);
    if (open < 0)
        return {};
    const qsizetype valueStart = open + name.size() + 2;
    const qsizetype close = findTag(text, valueStart, name, true);
    if (close < 0)
        return {};
    return text.sliced(valueStart, close - valueStart);
}

std::vector<QByteArrayView> CutMatchRecords(QByteArrayView feed) {
    std::vector<QByteArrayView> records;
    // Unclosed records share the next "</match>"; remember it rather than
    // search the same text again for each of them.
    qsizetype close = -1;
    bool closeLeft = true;
    for (qsizetype at = feed.indexOf(RecordOpen); at >= 0;
         at = feed.indexOf(RecordOpen, at + RecordOpen.size())) {
        if (!startsRecord(feed, at))
            continue;
        const qsizetype start = at + RecordOpen.size();
        if (closeLeft && close < start) {
            close = feed.indexOf(RecordClose, start);
            closeLeft = close >= 0;
        }
        records.push_back(closeLeft ? feed.sliced(start, close - start) : QByteArrayView());
    }
    return records;
}

MatchRecordView ReadMatchRecord(QByteArrayView record) {
    std::array<qsizetype, FieldCount> valueStart;
    valueStart.fill(-1);
    std::array<bool, FieldCount> closed{};
    std::array<QByteArrayView, FieldCount> values;
    int closedCount = 0;
    forEachTag(record, [&](qsizetype at, Tag tag) {
        if (tag.kind == Tag::Open && valueStart[tag.field] < 0) {
            valueStart[tag.field] = at + openTagSize(tag.field);
        } else if (tag.kind == Tag::Close && valueStart[tag.field] >= 0 && !closed[tag.field]) {
            // A tag holds no '<', so a closing tag after the opening one starts
            // at or after the value.
            values[tag.field] = record.sliced(valueStart[tag.field], at - valueStart[tag.field]);
            closed[tag.field] = true;
            ++closedCount;
        }
        return closedCount < FieldCount;
    });
    return makeRecord(values);
}

std::vector<MatchRecordView> ReadFeed(QByteArrayView feed) {
    // One pass collects where every record starts and ends and where every
    // element opens and closes, in feed order. Records then come in increasing
    // order of start, so each lookup below only moves forward.
    std::vector<qsizetype> starts;
    std::vector<qsizetype> ends;
    std::array<std::vector<qsizetype>, FieldCount> opens;
    std::array<std::vector<qsizetype>, FieldCount> closes;
    forEachTag(feed, [&](qsizetype at, Tag tag) {
        switch (tag.kind) {
        case Tag::RecordStart:
            starts.push_back(at + RecordOpen.size());
            break;
        case Tag::RecordEnd:
            ends.push_back(at);
            break;
        case Tag::Open:
            opens[tag.field].push_back(at);
            break;
        case Tag::Close:
            closes[tag.field].push_back(at);
            break;
        case Tag::None:
            break;
        }
        return true;
    });

    std::vector<MatchRecordView> records;
    records.reserve(starts.size());
    std::size_t end = 0;
    std::array<std::size_t, FieldCount> open{};
    std::array<std::size_t, FieldCount> close{};
    for (const qsizetype start : starts) {
        while (end < ends.size() && ends[end] < start)
            ++end;
        if (end == ends.size()) {
            // No "</match>" follows: an empty record text.
            records.emplace_back();
            continue;
        }
        // The record text is [start, ends[end]). A tag holds no '<', so one that
        // starts inside the record text also ends inside it.
        const qsizetype recordEnd = ends[end];
        std::array<QByteArrayView, FieldCount> values;
        for (int f = 0; f < FieldCount; ++f) {
            const std::vector<qsizetype>& o = opens[f];
            while (open[f] < o.size() && o[open[f]] < start)
                ++open[f];
            if (open[f] == o.size() || o[open[f]] >= recordEnd)
                continue;
            const qsizetype valueStart = o[open[f]] + openTagSize(f);
            const std::vector<qsizetype>& c = closes[f];
            while (close[f] < c.size() && c[close[f]] < valueStart)
                ++close[f];
            if (close[f] == c.size() || c[close[f]] >= recordEnd)
                continue;
            values[f] = feed.sliced(valueStart, c[close[f]] - valueStart);
        }
        records.push_back(makeRecord(values));
    }
    return records;
}

} // namespace vantrel
