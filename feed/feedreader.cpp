#include "feed/feedreader.h"

#include "base/memory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {

namespace {

// Tags are recognised by loading their bytes as one little-endian word.
static_assert(std::endian::native == std::endian::little);

constexpr int FieldCount = MatchRecordView::FieldCount;
// id, date and time, the first three fields, are kept as the service wrote them.
constexpr int UntrimmedFields = 3;
constexpr QByteArrayView RecordOpen("<match");
constexpr QByteArrayView RecordClose("</match>");

constexpr std::array<QByteArrayView MatchRecordView::*, FieldCount> Fields = {
    &MatchRecordView::id,    &MatchRecordView::date,  &MatchRecordView::time,
    &MatchRecordView::home,  &MatchRecordView::away,  &MatchRecordView::liga,
    &MatchRecordView::k1o,   &MatchRecordView::kxo,   &MatchRecordView::k2o,
    &MatchRecordView::k1n,   &MatchRecordView::kxn,   &MatchRecordView::k2n,
    &MatchRecordView::pr1,   &MatchRecordView::prx,   &MatchRecordView::pr2,
    &MatchRecordView::score, &MatchRecordView::status};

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

QByteArrayView trimmed(QByteArrayView text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end && uchar(*begin) <= 0x20)
        ++begin;
    while (end != begin && uchar(end[-1]) <= 0x20)
        --end;
    return QByteArrayView(begin, end - begin);
}

void trimFields(MatchRecordView& record) {
    for (int f = UntrimmedFields; f < FieldCount; ++f)
        record.*Fields[f] = trimmed(record.*Fields[f]);
}

// --- Recognising a tag from the bytes after its '<' -------------------------

// The first eight bytes of `text` as a word, zero-padded when it is shorter.
// Only the last few tags of a text are that short: keep the copy of a
// variable length out of the common path.
[[gnu::noinline]] quint64 loadShortWord(const char* text, qsizetype size) {
    quint64 word = 0;
    std::memcpy(&word, text, std::size_t(size));
    return word;
}

quint64 loadWord(const char* text, qsizetype size) {
    if (size < 8) [[unlikely]]
        return loadShortWord(text, size);
    quint64 word;
    std::memcpy(&word, text, 8);
    return word;
}

constexpr quint64 wordOf(std::string_view bytes) {
    quint64 word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        word |= quint64(uchar(bytes[i])) << (8 * i);
    return word;
}

struct Tag {
    enum Kind : quint8 { None, Open, Close, RecordStart, RecordEnd };
    Kind kind = None;
    qint8 field = -1;
};

// The tags the reader knows, each as the word of the bytes after its '<' up to
// and with the first '>' ("home>", "/home>"; the longest, "/status>", fills
// the word), in the order a record writes them: "<match>", then each field's
// opening and closing tag, then "</match>".
struct TagWord {
    quint64 key = 0;
    quint64 mask = 0; // the key's bytes
    Tag tag;
    quint8 next = 0; // the tag that mostly follows this one
};
constexpr int TagCount = 2 * FieldCount + 2;

constexpr TagWord tagWord(std::string_view text, Tag tag) {
    return {wordOf(text), ~quint64(0) >> (64 - 8 * text.size()), tag};
}

constexpr std::array<TagWord, TagCount> TagWords = [] {
    std::array<TagWord, TagCount> words;
    words[0] = tagWord("match>", {Tag::RecordStart});
    for (int f = 0; f < FieldCount; ++f) {
        const std::string_view name = MatchFieldNames[f];
        std::array<char, 8> text{};
        std::copy(name.begin(), name.end(), text.begin() + 1);
        text[name.size() + 1] = '>';
        words[1 + 2 * f] = tagWord({text.data() + 1, name.size() + 1}, {Tag::Open, qint8(f)});
        text[0] = '/';
        words[2 + 2 * f] = tagWord({text.data(), name.size() + 2}, {Tag::Close, qint8(f)});
    }
    words[TagCount - 1] = tagWord("/match>", {Tag::RecordEnd});
    for (int i = 0; i < TagCount; ++i)
        words[i].next = quint8((i + 1) % TagCount);
    return words;
}();

// Length of "<name>" per field; the value starts right after it.
constexpr std::array<qsizetype, FieldCount> OpenTagSizes = [] {
    std::array<qsizetype, FieldCount> sizes;
    for (int f = 0; f < FieldCount; ++f)
        sizes[f] = std::popcount(TagWords[1 + 2 * f].mask) / 8 + 1;
    return sizes;
}();

// A multiplicative hash that puts the tag words in distinct slots of a small
// table is found at compile time, so a lookup is one multiply and one compare.
constexpr int SlotBits = 7;
constexpr int NoTag = -1;

constexpr unsigned slotOf(quint64 key, quint64 multiplier) {
    return unsigned((key * multiplier) >> (64 - SlotBits));
}

constexpr quint64 TagMultiplier = [] {
    for (quint64 multiplier = 0x9E3779B97F4A7C15ULL;; multiplier += 0x2545F4914F6CDD1EULL) {
        std::array<bool, 1 << SlotBits> taken{};
        bool distinct = true;
        for (const TagWord& word : TagWords) {
            bool& slot = taken[slotOf(word.key, multiplier)];
            distinct = distinct && !slot;
            slot = true;
        }
        if (distinct)
            return multiplier;
    }
}();

// Slot to position in TagWords, NoTag where none.
constexpr std::array<qint8, 1 << SlotBits> TagSlots = [] {
    std::array<qint8, 1 << SlotBits> table;
    table.fill(NoTag);
    for (int i = 0; i < TagCount; ++i)
        table[slotOf(TagWords[i].key, TagMultiplier)] = qint8(i);
    return table;
}();

// Tells what the '<' at `at` begins: a record's start or end, an element's
// opening or closing tag, or nothing the reader knows. Tags mostly come in the
// order of TagWords, so the one after the previous tag, `expected` (a
// position in TagWords), is tried first; it is moved on to the tag after this
// one.
[[gnu::always_inline]] inline Tag classify(const char* at, const char* end, int& expected) {
    const qsizetype size = end - (at + 1);
    const quint64 word = loadWord(at + 1, size);

    const TagWord& guess = TagWords[expected];
    if ((word & guess.mask) == guess.key) {
        expected = guess.next;
        return guess.tag;
    }

    // The first '>' in the word (a zero byte of word ^ '>'): the lowest flag
    // of this bit trick is exact, higher ones may be false.
    constexpr quint64 Ones = 0x0101010101010101ULL;
    const quint64 diff = word ^ (Ones * '>');
    const quint64 flags = (diff - Ones) & ~diff & (Ones << 7);
    if (flags != 0) {
        // Up to the '>'; padding past the text holds no '>'.
        const quint64 key = word & (~quint64(0) >> (56 - (std::countr_zero(flags) & ~7)));
        const int slot = TagSlots[slotOf(key, TagMultiplier)];
        if (slot != NoTag && TagWords[slot].key == key) {
            expected = TagWords[slot].next;
            return TagWords[slot].tag;
        }
    }
    // "<match" before a blank, or at the very end of the text.
    constexpr quint64 Five = (quint64(1) << 40) - 1;
    if ((word & Five) == wordOf("match") &&
        (size == 5 || (size > 5 && isAsciiSpace(char(word >> 40))))) {
        expected = TagWords[0].next;
        return {Tag::RecordStart};
    }
    return {};
}

// --- Finding every '<' ------------------------------------------------------

// One bit per byte of the 64 at `block`, set where the byte is `c`.
quint64 byteMask(const char* block, char c) {
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(c);
    quint64 mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        mask |= quint64(quint16(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)))) << (16 * i);
    }
    return mask;
#else
    quint64 mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= quint64(block[i] == c) << i;
    return mask;
#endif
}

// Hands out every '<' of a text, in order. Tags are a few bytes apart, so 64
// bytes are compared at once and the '<'s taken from the bit mask, rather
// than searched for one by one.
class TagScanner {
  public:
    explicit TagScanner(QByteArrayView text)
        : next_(text.data()), end_(text.data() + text.size()) {}

    // The next '<', or nullptr after the last.
    const char* next() {
        while (mask_ == 0) {
            if (end_ - next_ >= 64) {
                // The text is read once, front to back: asking for it 2 KiB
                // ahead hides the wait for memory behind the work on the tags
                // (about 5 % on a feed larger than the caches).
                if (end_ - next_ > PrefetchDistance)
                    __builtin_prefetch(next_ + PrefetchDistance);
                mask_ = byteMask(next_, '<');
            } else if (next_ != end_) {
                // The last bytes, padded with zeros (no '<') to a whole block.
                char last[64] = {};
                std::memcpy(last, next_, std::size_t(end_ - next_));
                mask_ = byteMask(last, '<');
            } else {
                return nullptr;
            }
            block_ = next_;
            next_ += std::min<qsizetype>(64, end_ - next_);
        }
        const char* const at = block_ + std::countr_zero(mask_);
        mask_ &= mask_ - 1;
        return at;
    }

  private:
    static constexpr qsizetype PrefetchDistance = 2048;

    const char* block_ = nullptr; // the block mask_ describes
    const char* next_;            // the block after it
    const char* end_;
    quint64 mask_ = 0;
};

// The fewest bytes a record with all its elements takes (220): "<match>", each
// element's two tags around an empty value, "</match>".
constexpr qsizetype MinRecordBytes = [] {
    qsizetype bytes = 0;
    for (const TagWord& word : TagWords)
        bytes += std::popcount(word.mask) / 8 + 1;
    return bytes;
}();

// Makes room for the records the text left from a feed's first record can
// hold, so that a feed of complete records fills its vector without growing
// (copying) it and without a counting pass over the text. The room a feed of
// sparser records does not use is never touched, so it takes no memory.
void reserveRecords(std::vector<MatchRecordView>& records, qsizetype textLeft) {
    records.reserve(std::size_t(textLeft / MinRecordBytes + 1));
    // Faulting the vector's memory in 4 KiB at a time takes about a quarter of
    // the reading time of a large feed.
    AdviseHugePages(records.data(), qsizetype(records.capacity() * sizeof(MatchRecordView)));
}

// Calls f(record) for the records [from, to) of `base`. Mostly that is just the
// record being read: keep the loop for several out of the common path.
template <typename F>
void forEachRecord(MatchRecordView* base, std::size_t from, std::size_t to, F&& f) {
    if (to - from == 1) [[likely]] {
        f(base[from]);
        return;
    }
    for (std::size_t i = from; i < to; ++i)
        f(base[i]);
}

// --- GetTag ------------------------------------------------------------------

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

template <typename Flush>
void readFeed(QByteArrayView feed, std::vector<MatchRecordView>& records, std::size_t batchSize,
              Flush&& flush) {
    // One pass over the tags. Records are appended as their "<match" comes;
    // those whose "</match>" has not come yet, the pending ones, are the tail
    // [pending, count) of `records`, and every tag seen applies to all of
    // them, since they all run to the same "</match>". An element's value is
    // held as a view from its start, which gets its size at the closing tag.
    //
    // Per field, the pending records that have met its opening tag are those
    // before opened[f], and those that have also met its closing tag those
    // before closed[f]: a record that started earlier has seen everything a
    // later one has. So each tag only touches the records it changes, each
    // record's field changes twice at most, and the pass stays linear even
    // when many records wait for one far "</match>".
    //
    // Once no record is pending and `batchSize` or more are done, they go to
    // flush() and the indices start again from 0. What is left at the end
    // stays in `records`.
    MatchRecordView* base = nullptr; // records.data(), at hand
    std::size_t count = 0;
    std::size_t pending = 0;
    std::array<std::size_t, FieldCount> opened{};
    std::array<std::size_t, FieldCount> closed{};
    int expected = 0;
    const char* const end = feed.data() + feed.size();
    TagScanner tags(feed);
    while (const char* const at = tags.next()) {
        const Tag tag = classify(at, end, expected);
        switch (tag.kind) {
        case Tag::RecordStart:
            if (records.capacity() == 0)
                reserveRecords(records, end - at);
            records.emplace_back();
            base = records.data();
            ++count;
            break;
        case Tag::Open: {
            const auto field = Fields[tag.field];
            const char* const value = at + OpenTagSizes[tag.field];
            forEachRecord(base, opened[tag.field], count, [&](MatchRecordView& record) {
                record.*field = QByteArrayView(value, 0);
            });
            opened[tag.field] = count;
            break;
        }
        case Tag::Close: {
            // A tag holds no '<', so the closing tag starts at or after every
            // value it closes.
            const auto field = Fields[tag.field];
            forEachRecord(base, closed[tag.field], opened[tag.field], [&](MatchRecordView& record) {
                QByteArrayView& value = record.*field;
                value = QByteArrayView(value.data(), at - value.data());
            });
            closed[tag.field] = opened[tag.field];
            break;
        }
        case Tag::RecordEnd:
            for (std::size_t i = pending; i < count; ++i) {
                // An element opened but not closed before "</match>" is empty.
                for (int f = 0; f < FieldCount; ++f) {
                    if (i >= closed[f])
                        base[i].*Fields[f] = {};
                }
                trimFields(base[i]);
            }
            pending = count;
            if (count >= batchSize) {
                flush(std::span<MatchRecordView>(base, count));
                records.clear();
                count = pending = 0;
            }
            opened.fill(count);
            closed.fill(count);
            break;
        case Tag::None:
            break;
        }
    }
    // No "</match>" follows these: their record texts are empty.
    for (std::size_t i = pending; i < count; ++i)
        base[i] = {};
}

} // namespace

qsizetype MaxWholeRecords(QByteArrayView text) {
    return text.size() / MinRecordBytes + 1;
}

QByteArrayView TrimBlanks(QByteArrayView text) {
    return trimmed(text);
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
    MatchRecordView values;
    std::array<bool, FieldCount> opened{};
    std::array<bool, FieldCount> closed{};
    int closedCount = 0;
    int expected = 0;
    const char* const end = record.data() + record.size();
    TagScanner tags(record);
    for (const char* at = tags.next(); at != nullptr && closedCount < FieldCount;
         at = tags.next()) {
        const Tag tag = classify(at, end, expected);
        if (tag.kind == Tag::Open && !opened[tag.field]) {
            opened[tag.field] = true;
            values.*Fields[tag.field] = QByteArrayView(at + OpenTagSizes[tag.field], 0);
        } else if (tag.kind == Tag::Close && opened[tag.field] && !closed[tag.field]) {
            // A tag holds no '<', so a closing tag after the opening one starts
            // at or after the value.
            QByteArrayView& value = values.*Fields[tag.field];
            value = QByteArrayView(value.data(), at - value.data());
            closed[tag.field] = true;
            ++closedCount;
        }
    }
    for (int f = 0; f < FieldCount; ++f) {
        if (!closed[f])
            values.*Fields[f] = {};
    }
    trimFields(values);
    return values;
}

std::vector<MatchRecordView> ReadFeed(QByteArrayView feed) {
    std::vector<MatchRecordView> records;
    readFeed(feed, records, std::numeric_limits<std::size_t>::max(),
             [](std::span<MatchRecordView>) {});
    return records;
}

void ReadFeed(QByteArrayView feed, qsizetype batchSize,
              const std::function<void(std::span<MatchRecordView>)>& take) {
    const std::size_t batch = std::size_t(std::max<qsizetype>(batchSize, 1));
    std::vector<MatchRecordView> records;
    // Some room past the batch for the records that end with the last of it.
    records.reserve(batch + batch / 4);
    readFeed(feed, records, batch, take);
    if (!records.empty())
        take(records);
}

} // namespace vantrel
