#include "live/recentmarket.h"

namespace vantrel {

void RecentMarket::add(RecentMatch match) {
    index_.insert(OpenIndex::hashOf(match.key), matches_.size());
    matches_.push_back(std::move(match));
}

const RecentMatch* RecentMarket::find(QByteArrayView key) const {
    const std::size_t at = index_.find(OpenIndex::hashOf(key), [&](std::size_t position) {
        return QByteArrayView(matches_[position].key) == key;
    });
    return at == OpenIndex::NotFound ? nullptr : &matches_[at];
}

} // namespace vantrel
