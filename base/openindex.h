#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <cstddef>
#include <vector>

namespace vantrel {

// An index of positions in a table its owner keeps (entries, slots, rows),
// by a 32-bit hash of each one's key. Each entry of the index holds the hash
// and the position + 1 (0: empty) side by side, so that a probe reads one
// cache line; the keys stay in the owner's table, and a lookup asks the owner
// whether the item at a position is the one sought. Open addressing with
// linear probing over a power-of-two size, at most `maxLoadPercent` full; it
// doubles as positions are added. Positions are never taken out, only
// pointed elsewhere. Positions must stay below 2^32 - 1.
class OpenIndex {
  public:
    static constexpr std::size_t NotFound = ~std::size_t(0);

    explicit OpenIndex(int maxLoadPercent = 50, std::size_t smallest = 16);

    // A key's hash, seeded per process as QHash is: no feed can choose keys
    // that collide.
    static quint32 hashOf(QByteArrayView key);
    // A wider hash folded to the index's width.
    static quint32 fold(std::size_t hash) { return quint32(hash ^ (quint64(hash) >> 32)); }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Room for `count` positions without growing.
    void reserve(std::size_t count);
    void clear();

    // Adds `position` under `hash`.
    void insert(quint32 hash, std::size_t position);
    // Made anew over the positions 0 to `count` - 1, each under
    // `hashAt(position)`: how an owner that took items out of its table
    // indexes the rest.
    template <typename HashAt> void rebuild(std::size_t count, HashAt&& hashAt) {
        clear();
        reserve(count);
        for (std::size_t position = 0; position < count; ++position)
            insert(hashAt(position), position);
    }
    // The first position under `hash` for which `isIt(position)` holds, in
    // the order they were added when nothing was pointed elsewhere; NotFound
    // when none does.
    template <typename IsIt> std::size_t find(quint32 hash, IsIt&& isIt) const {
        if (entries_.empty())
            return NotFound;
        const std::size_t mask = entries_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Entry& entry = entries_[at];
            if (entry.position == 0)
                return NotFound;
            if (entry.hash == hash && isIt(std::size_t(entry.position - 1)))
                return entry.position - 1;
        }
    }
    // The entry of `from` under `hash` holds `to` from now on; nothing
    // changes when there is none.
    void repoint(quint32 hash, std::size_t from, std::size_t to);

  private:
    struct Entry {
        quint32 hash = 0;
        quint32 position = 0; // + 1; 0 for an empty entry
    };
    void place(Entry entry);
    void resize(std::size_t entries);

    std::vector<Entry> entries_;
    std::size_t count_ = 0;
    int maxLoadPercent_;
    std::size_t smallest_;
};

} // namespace vantrel
