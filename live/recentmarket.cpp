#include "live/recentmarket.h"

namespace vantrel {

void RecentMarket::reserve(std::size_t count) {
    matches_.reserve(count);
    index_.reserve(count);
}

void RecentMarket::add(RecentMatch match) {
    const quint32 hash = OpenIndex::hashOf(match.key);
    add(std::move(match), hash);
}

void RecentMarket::add(RecentMatch match, quint32 keyHash) {
    index_.insert(keyHash, matches_.size());
    matches_.push_back(std::move(match));
}

const RecentMatch* RecentMarket::find(QByteArrayView key) const {
    const std::size_t at = index_.find(OpenIndex::hashOf(key), [&](std::size_t position) {
        return QByteArrayView(matches_[position].key) == key;
    });
    return at == OpenIndex::NotFound ? nullptr : &matches_[at];
}

} // namespace vantrel
