/*
 * Keeps the hash and position pairs of an open-addressing table. insert grows the table through
 * reserve, then place probes linearly from the hash's slot to the first empty entry. resize moves
 * every full entry into a fresh table of the new power-of-two size. repoint walks the same probe
 * chain that find walks, to swap one stored position for another.
 */
#include "base/openindex.h"

#include <QHashFunctions>
#include <algorithm>
#include <bit>

namespace vantrel {

OpenIndex::OpenIndex(int maxLoadPercent, std::size_t smallest)
    : maxLoadPercent_(maxLoadPercent), smallest_(std::bit_ceil(smallest)) {}

quint32 OpenIndex::hashOf(QByteArrayView key) {
    return fold(qHash(key, QHashSeed::globalSeed()));
}

void OpenIndex::reserve(std::size_t count) {
    // Returns early only when a table exists and `count` stays within the load; at 50 percent a
    // table of 16 entries holds 8 positions, so a 9th gives 900 > 800 and the table doubles to 32.
    if (!entries_.empty() && count * 100 <= entries_.size() * std::size_t(maxLoadPercent_))
        return;
    // An empty table starts from `smallest_`, already rounded up to a power of two, so the mask in
    // place stays valid.
    std::size_t size = std::max(entries_.size(), smallest_);
    while (count * 100 > size * std::size_t(maxLoadPercent_))
        size *= 2;
    resize(size);
}

void OpenIndex::clear() {
    entries_ = {};
    count_ = 0;
}

void OpenIndex::resize(std::size_t entries) {
    std::vector<Entry> old(entries);
    old.swap(entries_);
    for (const Entry& entry : old)
        if (entry.position != 0)
            place(entry);
}

void OpenIndex::place(Entry entry) {
    const std::size_t mask = entries_.size() - 1;
    std::size_t at = entry.hash & mask;
    while (entries_[at].position != 0)
        at = (at + 1) & mask;
    entries_[at] = entry;
}

void OpenIndex::insert(quint32 hash, std::size_t position) {
    reserve(count_ + 1);
    // Position + 1 is stored so that 0 keeps meaning an empty entry.
    place({hash, quint32(position + 1)});
    ++count_;
}

void OpenIndex::repoint(quint32 hash, std::size_t from, std::size_t to) {
    if (entries_.empty())
        return;
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Entry& entry = entries_[at];
        if (entry.position == 0)
            return;
        if (entry.hash == hash && entry.position - 1 == from) {
            entry.position = quint32(to + 1);
            return;
        }
    }
}

} // namespace vantrel
