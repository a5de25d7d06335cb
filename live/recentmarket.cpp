/*
 * Reads a RecentLine, whose shared points keep their times as offsets from the first point and
 * which adds a point at `until_` repeating the last odds. Builds a RecentMarket by appending
 * matches to a vector and indexing each position by key hash. KeepFromStanding trims a line's
 * history down to the point standing at a start.
 */
#include "live/recentmarket.h"

#include <algorithm>

namespace vantrel {

// Example: points at 10, 20 and 30 with start 25 give `after` at index 2, so only 10 is erased and
// 20 stands from 25 on.
void KeepFromStanding(std::vector<RecentPoint>& points, qint64 start) {
    const auto after = std::partition_point(points.begin(), points.end(),
                                            [&](const RecentPoint& p) { return p.at <= start; });
    if (after - points.begin() > 1)
        points.erase(points.begin(), after - 1);
}

RecentLine::RecentLine(std::initializer_list<RecentPoint> points)
    : RecentLine(std::span<const RecentPoint>(points.begin(), points.size())) {}

RecentLine::RecentLine(std::span<const RecentPoint> points) {
    if (points.empty())
        return;
    auto kept = std::make_shared<Points>();
    kept->first = points.front().at;
    kept->points.reserve(points.size());
    for (const RecentPoint& point : points)
        kept->points.push_back({qint32(point.at - kept->first), point.odds});
    points_ = std::move(kept);
}

std::size_t RecentLine::size() const {
    if (!points_)
        return hasOnly_ ? 1 + (until_ > from_ ? 1 : 0) : 0;
    if (points_->points.empty())
        return 0;
    const std::size_t stored = points_->points.size();
    return stored + (until_ > points_->first + points_->points.back().afterFirst ? 1 : 0);
}

RecentPoint RecentLine::operator[](std::size_t i) const {
    if (!points_)
        return {i == 0 ? from_ : until_, onlyOdds_};
    const std::vector<Stored>& stored = points_->points;
    // Any index at or past the stored count gives the point at `until_`.
    if (i >= stored.size())
        return {until_, stored.back().odds};
    RecentPoint point{points_->first + stored[i].afterFirst, stored[i].odds};
    if (i == 0)
        point.at = std::max(point.at, from_);
    return point;
}

void RecentMarket::reserve(std::size_t count) {
    matches_.reserve(count);
    index_.reserve(count);
}

void RecentMarket::add(RecentMatch match) {
    const quint32 hash = OpenIndex::hashOf(match.key);
    add(std::move(match), hash);
}

void RecentMarket::add(RecentMatch match, quint32 keyHash) {
    // The position is the vector's size before the push, so the index entry names the match about
    // to be appended.
    index_.insert(keyHash, matches_.size());
    matches_.push_back(std::move(match));
}

const RecentMatch* RecentMarket::find(QByteArrayView key) const {
    // Keys are compared because different keys may share a hash.
    const std::size_t at = index_.find(OpenIndex::hashOf(key), [&](std::size_t position) {
        return QByteArrayView(matches_[position].key) == key;
    });
    return at == OpenIndex::NotFound ? nullptr : &matches_[at];
}

} // namespace vantrel
