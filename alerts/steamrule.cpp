#include "alerts/steamrule.h"

#include "base/codepage.h"
#include "feed/feedreader.h"

#include <cmath>

namespace vantrel {

namespace {

constexpr char OutcomeNames[] = {'1', 'X', '2'};
// Prices are kept as floats: a move that lands on the per cent exactly
// ("2.00" to "1.90" for 5 %) must not miss it by a rounding error.
constexpr double Tolerance = 1e-4;

float priceOf(QByteArrayView text) {
    const std::optional<double> value = OddsValue(text);
    return value ? float(*value) : 0.0f;
}

} // namespace

void SteamRule::setOptions(const SteamOptions& options) {
    options_ = options;
    if (!options_.enabled)
        tracks_.clear();
}

void SteamRule::beginLoad(qint64 msSinceEpoch) {
    if (started_ && msSinceEpoch < now_)
        tracks_.clear();
    started_ = true;
    now_ = msSinceEpoch;
}

SteamRule::Move SteamRule::moveOf(const Track& track, const Point& now) const {
    Move best;
    for (int outcome = 0; outcome < 3; ++outcome) {
        const double price = now.odds[std::size_t(outcome)];
        if (price <= 0)
            continue;
        double highest = 0;
        double lowest = 0;
        for (const Point& point : track.points) {
            const double seen = point.odds[std::size_t(outcome)];
            if (seen <= 0)
                continue;
            highest = std::max(highest, seen);
            lowest = lowest == 0 ? seen : std::min(lowest, seen);
        }
        if (highest <= 0)
            continue;
        const double fell = (highest - price) / highest * 100;
        const double rose = (price - lowest) / lowest * 100;
        // The first outcome of equal moves, a fall before a rise.
        if (fell + Tolerance >= options_.percent && fell > std::abs(best.percent) + Tolerance)
            best = {outcome, -fell};
        if (options_.rises && rose + Tolerance >= options_.percent &&
            rose > std::abs(best.percent) + Tolerance)
            best = {outcome, rose};
    }
    return best;
}

void SteamRule::observe(std::span<const MatchRecordView> records) {
    if (!options_.enabled || options_.percent <= 0 || options_.minutes <= 0)
        return;
    const qint64 windowStart = now_ - windowMs();
    QByteArray spare;
    for (const MatchRecordView& record : records) {
        // The key copied only for a match seen the first time.
        const QByteArrayView keyView = MatchKeyView(record, spare);
        const QByteArray key = QByteArray::fromRawData(keyView.data(), keyView.size());
        if (scope_ && !scope_->contains(key))
            continue;
        auto found = tracks_.find(key);
        if (found == tracks_.end())
            found = tracks_.insert(keyView.toByteArray(), Track{});
        Track& track = *found;
        const Point point{now_, {priceOf(record.k1n), priceOf(record.kxn), priceOf(record.k2n)}};
        std::erase_if(track.points, [&](const Point& p) { return p.at < windowStart; });
        const Move move = moveOf(track, point);
        // A run of equal prices is kept as its latest point.
        if (!track.points.empty() && track.points.back().odds == point.odds)
            track.points.back().at = point.at;
        else
            track.points.push_back(point);
        if (move.outcome < 0 || (track.flagged && now_ - track.flaggedAt < windowMs()))
            continue;
        track.flagged = true;
        track.flaggedAt = now_;
        loadAlerts_.append(MatchAlert{
            found.key(), fromCp1251(TrimBlanks(record.id)), fromCp1251(record.home),
            fromCp1251(record.away), int(std::lround(move.percent)), OutcomeNames[move.outcome],
            options_.percent, options_.percent, AlertKind::Steam, options_.minutes, move.percent});
    }
}

QList<MatchAlert> SteamRule::takeLoadAlerts() {
    // A match flags as its latest point comes: its cool-down ends no later
    // than that point leaves the window.
    const qint64 windowStart = now_ - windowMs();
    tracks_.removeIf([&](const QHash<QByteArray, Track>::iterator& it) {
        return it->points.empty() || it->points.back().at < windowStart;
    });
    return std::exchange(loadAlerts_, {});
}

} // namespace vantrel
