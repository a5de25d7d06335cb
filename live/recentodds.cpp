#include "live/recentodds.h"

#include "base/codepage.h"
#include "feed/feedreader.h"

#include <QDate>
#include <QDateTime>
#include <QHashFunctions>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

namespace {

constexpr double NoFall = std::numeric_limits<double>::quiet_NaN();
constexpr float NoPrice = std::numeric_limits<float>::quiet_NaN();
constexpr qint64 MinuteMs = 60 * 1000;
// The falls need every change since the start of the longest window.
constexpr qint64 LongestFallMs = qint64(RecentFallMinutes.back()) * MinuteMs;
// Dates a load shares among its matches at most: a feed of a date for every
// match gets a text for every match rather than a table as large as itself.
constexpr qsizetype SharedDates = 4096;

// The number of `least` to `most` digits at `at`, which moves past them; -1
// where there are fewer or more.
int number(QByteArrayView text, qsizetype& at, int least, int most) {
    int value = 0;
    int count = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (++count > most)
            return -1;
        value = value * 10 + (text[at++] - '0');
    }
    return count < least ? -1 : value;
}

bool skip(QByteArrayView text, qsizetype& at, char separator) {
    if (at >= text.size() || text[at] != separator)
        return false;
    ++at;
    return true;
}

// The day of "dd.MM.yyyy", "dd.MM.yy" or "dd.MM"; the year of a date without
// one is the one that puts it nearest to `near`.
QDate readDate(QByteArrayView text, QDate near) {
    qsizetype at = 0;
    const int day = number(text, at, 1, 2);
    if (day < 0 || !skip(text, at, '.'))
        return {};
    const int month = number(text, at, 1, 2);
    if (month < 0)
        return {};
    if (at == text.size()) {
        QDate nearest;
        for (int year = near.year() - 1; year <= near.year() + 1; ++year) {
            const QDate date(year, month, day);
            if (date.isValid() && (!nearest.isValid() ||
                                   std::abs(date.daysTo(near)) < std::abs(nearest.daysTo(near))))
                nearest = date;
        }
        return nearest;
    }
    if (!skip(text, at, '.'))
        return {};
    const qsizetype yearAt = at;
    int year = number(text, at, 2, 4);
    if (year < 0 || at != text.size() || at - yearAt == 3)
        return {};
    if (at - yearAt == 2)
        year += 2000;
    return QDate(year, month, day);
}

// "hh:mm" or "hh:mm:ss".
QTime readTime(QByteArrayView text) {
    qsizetype at = 0;
    const int hour = number(text, at, 1, 2);
    if (hour < 0 || !skip(text, at, ':'))
        return {};
    const int minute = number(text, at, 2, 2);
    if (minute < 0)
        return {};
    int second = 0;
    if (at != text.size()) {
        if (!skip(text, at, ':') || (second = number(text, at, 2, 2)) < 0 || at != text.size())
            return {};
    }
    return QTime(hour, minute, second);
}

float priceOf(QByteArrayView text) {
    const std::optional<double> value = OddsValue(text);
    return value ? float(*value) : NoPrice;
}

bool samePrices(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k] && !(std::isnan(a[k]) && std::isnan(b[k])))
            return false;
    return true;
}

quint64 dateTimeHash(const MatchRecordView& record) {
    return quint64(qHashMulti(0, record.date, record.time));
}

} // namespace

qint64 KickOffAt(QByteArrayView date, QByteArrayView time, qint64 loadedAt) {
    const QDate near = QDateTime::fromMSecsSinceEpoch(loadedAt).toLocalTime().date();
    const QDate day = readDate(TrimBlanks(date), near);
    const QTime moment = readTime(TrimBlanks(time));
    if (!day.isValid() || !moment.isValid())
        return 0;
    return QDateTime(day, moment).toMSecsSinceEpoch();
}

RecentOdds::RecentOdds() = default;
RecentOdds::~RecentOdds() = default;

std::size_t RecentOdds::pointCount() const {
    std::size_t count = 0;
    for (const Match& match : matches_)
        count += match.points.size() + (match.line ? match.line->points.size() : 1);
    return count;
}

qint64 RecentOdds::kickOffOf(const MatchRecordView& record, quint64 dateTimeHash) {
    // Matches share a few kick-off times, and each local time read asks the
    // system for its zone's rules (a file's status) anew.
    const auto known = kickOffs_.constFind(dateTimeHash);
    if (known != kickOffs_.cend() && QByteArrayView(known->date) == record.date &&
        QByteArrayView(known->time) == record.time)
        return known->at;
    const qint64 at = KickOffAt(record.date, record.time, loadedAt_);
    kickOffs_.insert(dateTimeHash, {record.date.toByteArray(), record.time.toByteArray(), at});
    return at;
}

QString RecentOdds::dateOf(const MatchRecordView& record) {
    const QByteArray bytes = QByteArray::fromRawData(record.date.data(), record.date.size());
    if (const auto known = dates_.constFind(bytes); known != dates_.cend())
        return *known;
    const QString date = fromCp1251(TrimBlanks(record.date));
    if (dates_.size() < SharedDates)
        dates_.insert(record.date.toByteArray(), date);
    return date;
}

void RecentOdds::beginLoad(const LoadStart& load) {
    ++load_;
    // A kick-off is read against the load's day.
    kickOffs_.clear();
    dates_.clear();
    const qint64 previous = std::exchange(loadedAt_, load.loadedAt.toMSecsSinceEpoch());
    // A clock set back puts every time kept after this load's: what the
    // matches did is measured again from here.
    if (loadedAt_ < previous) {
        matches_.clear();
        index_.clear();
    }
    if (runStartedAt_ == 0 || loadedAt_ < previous)
        runStartedAt_ = loadedAt_;
    expected_ = 0;
    seenThisLoad_ = 0;

    std::shared_ptr<const RecentSeed> seed;
    {
        const std::lock_guard lock(seedMutex_);
        seed = std::move(seed_);
    }
    if (seed)
        takeIn(*seed);
}

void RecentOdds::seed(std::shared_ptr<const RecentSeed> seed) {
    const std::lock_guard lock(seedMutex_);
    seed_ = std::move(seed);
}

void RecentOdds::takeIn(const RecentSeed& seed) {
    if (seed.lastLoadAt > runStartedAt_ || runStartedAt_ - seed.lastLoadAt > RecentSeedGapMs)
        return;
    std::vector<RecentPoint> earlier;
    std::vector<RecentPoint> line;
    for (const RecentSeed::Match& from : seed.matches) {
        const quint32 hash = OpenIndex::hashOf(from.key);
        const std::size_t at = find(from.key, hash);
        Match* known = at == OpenIndex::NotFound ? nullptr : &matches_[at];
        RecentPoint only;
        const std::span<const RecentPoint> knownPoints =
            known ? pointsOf(*known, only) : std::span<const RecentPoint>();
        // A seed that comes after the run has kept a match longer than the
        // longest window would leave a hole in what it kept: it keeps its own.
        if (known && knownPoints.front().at != known->firstSeenAt)
            continue;
        earlier.clear();
        for (const RecentPoint& point : from.points)
            if (!known || point.at < known->firstSeenAt)
                earlier.push_back(point);
        if (earlier.empty())
            continue;
        qint64 lastMoveAt = 0;
        for (std::size_t i = 1; i < earlier.size(); ++i)
            if (!samePrices(earlier[i - 1].odds, earlier[i].odds))
                lastMoveAt = earlier[i].at;
        const qint64 firstSeenAt = std::min(from.firstSeenAt, earlier.front().at);

        if (!known) {
            Match match;
            match.key = from.key;
            match.keyHash = hash;
            match.firstSeenAt = firstSeenAt;
            match.lastSeenAt = seed.lastLoadAt;
            match.lastMoveAt = lastMoveAt;
            match.points = earlier;
            match.line = lineFrom(earlier);
            index_.insert(hash, matches_.size());
            matches_.push_back(std::move(match));
            continue;
        }
        // The run's first load saw the odds it found, which may differ from
        // the history's last.
        if (!samePrices(earlier.back().odds, knownPoints.front().odds))
            lastMoveAt = known->firstSeenAt;
        if (known->lastMoveAt == 0)
            known->lastMoveAt = lastMoveAt;
        line = earlier;
        appendLinePoints(*known, line);
        known->line = lineFrom(line);
        // Its one point, if it has not moved, is kept before its first load
        // moves back to the history's.
        if (known->points.empty())
            known->points.push_back(only);
        known->points.insert(known->points.begin(), earlier.begin(), earlier.end());
        known->firstSeenAt = firstSeenAt;
    }
}

void RecentOdds::observe(std::span<const MatchRecordView> records) {
    for (const MatchRecordView& record : records)
        observeOne(record);
}

std::size_t RecentOdds::find(QByteArrayView key, quint32 hash) const {
    return index_.find(hash,
                       [&](std::size_t at) { return QByteArrayView(matches_[at].key) == key; });
}

void RecentOdds::observeOne(const MatchRecordView& record) {
    QByteArray spare;
    const QByteArrayView key = MatchKeyView(record, spare);
    const std::array<float, 3> prices = {priceOf(record.k1n), priceOf(record.kxn),
                                         priceOf(record.k2n)};
    // The feed lists its matches in much the same order every time: the one
    // after the last found is tried before a lookup.
    std::size_t at = OpenIndex::NotFound;
    quint32 hash = 0;
    if (expected_ < matches_.size() && QByteArrayView(matches_[expected_].key) == key) {
        at = expected_;
    } else {
        hash = OpenIndex::hashOf(key);
        at = find(key, hash);
    }

    if (at == OpenIndex::NotFound) {
        Match match;
        match.key = key.toByteArray();
        match.keyHash = hash;
        match.date = dateOf(record);
        match.dateTimeHash = dateTimeHash(record);
        match.kickOff = kickOffOf(record, match.dateTimeHash);
        match.firstSeenAt = loadedAt_;
        match.lastSeenAt = loadedAt_;
        match.seenInLoad = load_;
        match.odds = prices;
        index_.insert(hash, matches_.size());
        matches_.push_back(std::move(match));
        expected_ = matches_.size();
        ++seenThisLoad_;
        return;
    }

    expected_ = at + 1;
    Match& match = matches_[at];
    if (match.seenInLoad == load_)
        return;
    match.seenInLoad = load_;
    match.lastSeenAt = loadedAt_;
    ++seenThisLoad_;
    if (const quint64 readFrom = dateTimeHash(record); readFrom != match.dateTimeHash) {
        match.date = dateOf(record);
        match.dateTimeHash = readFrom;
        match.kickOff = kickOffOf(record, readFrom);
    }
    RecentPoint only;
    if (!samePrices(pointsOf(match, only).back().odds, prices)) {
        if (match.points.empty())
            match.points.push_back(only);
        const RecentPoint moved{loadedAt_, prices};
        match.points.push_back(moved);
        match.line = lineOf(match, &moved);
        match.lastMoveAt = loadedAt_;
    }
}

std::span<const RecentPoint> RecentOdds::pointsOf(const Match& match, RecentPoint& only) {
    if (!match.points.empty())
        return match.points;
    only = {match.firstSeenAt, oddsOf(match)};
    return std::span(&only, 1);
}

const std::array<float, 3>& RecentOdds::oddsOf(const Match& match) {
    return match.line ? match.line->points.back().odds : match.odds;
}

void RecentOdds::prune(Match& match) {
    // Before the longest window, only the point standing at its start.
    KeepFromStanding(match.points, loadedAt_ - LongestFallMs);
    // The line, made anew only when a point has left its span.
    if (!match.line)
        return;
    const std::vector<RecentLine::Stored>& line = match.line->points;
    if (line.size() > 1 && match.line->first + line[1].afterFirst <= loadedAt_ - RecentLineSpanMs)
        match.line = lineOf(match, nullptr);
}

std::shared_ptr<const RecentLine::Points> RecentOdds::lineOf(const Match& match,
                                                             const RecentPoint* added) {
    std::vector<RecentPoint>& points = lineScratch_;
    points.clear();
    appendLinePoints(match, points);
    if (added)
        points.push_back(*added);
    return lineFrom(points);
}

void RecentOdds::appendLinePoints(const Match& match, std::vector<RecentPoint>& points) {
    if (const RecentLine::Points* line = match.line.get())
        for (const RecentLine::Stored& stored : line->points)
            points.push_back({line->first + stored.afterFirst, stored.odds});
    else
        points.push_back({match.firstSeenAt, match.odds});
}

std::shared_ptr<const RecentLine::Points>
RecentOdds::lineFrom(std::vector<RecentPoint>& points) const {
    // Before the span, only the point standing at its start, which is drawn
    // from there.
    const qint64 spanStart = loadedAt_ - RecentLineSpanMs;
    KeepFromStanding(points, spanStart);
    points.front().at = std::max(points.front().at, spanStart);
    // Room for the latest load's point: the one whose neighbours are nearest
    // goes, never the first or the last.
    while (points.size() > std::size_t(RecentLinePoints - 1)) {
        std::size_t nearest = 1;
        for (std::size_t i = 2; i + 1 < points.size(); ++i)
            if (points[i + 1].at - points[i - 1].at <
                points[nearest + 1].at - points[nearest - 1].at)
                nearest = i;
        points.erase(points.begin() + std::ptrdiff_t(nearest));
    }

    auto made = std::make_shared<RecentLine::Points>();
    made->first = points.front().at;
    made->points.reserve(points.size());
    for (const RecentPoint& point : points)
        made->points.push_back({qint32(point.at - made->first), point.odds});
    return made;
}

double RecentOdds::fallOf(const Match& match, qint64 windowMs) const {
    if (loadedAt_ - match.firstSeenAt < windowMs)
        return NoFall;
    const qint64 start = loadedAt_ - windowMs;
    RecentPoint only;
    const std::span<const RecentPoint> points = pointsOf(match, only);
    const std::array<float, 3>& now = points.back().odds;
    double fall = NoFall;
    for (std::size_t k = 0; k < now.size(); ++k) {
        if (std::isnan(now[k]))
            continue;
        float highest = now[k];
        // Back from now to the point standing at the window's start; the
        // match's first point is at or before it.
        for (std::size_t i = points.size(); i-- > 0;) {
            const RecentPoint& point = points[i];
            if (!std::isnan(point.odds[k]))
                highest = std::max(highest, point.odds[k]);
            if (point.at <= start)
                break;
        }
        const double outcome = (double(now[k]) - double(highest)) / double(highest) * 100.0;
        fall = std::isnan(fall) ? outcome : std::min(fall, outcome);
    }
    return fall;
}

RecentMatch RecentOdds::snapshotOf(const Match& match) const {
    RecentMatch out;
    out.key = match.key;
    out.date = match.date;
    out.kickOff = match.kickOff;
    out.firstSeenAt = match.firstSeenAt;
    out.lastMoveAt = match.lastMoveAt;
    for (std::size_t w = 0; w < RecentFallMinutes.size(); ++w)
        out.fall[w] = fallOf(match, qint64(RecentFallMinutes[w]) * MinuteMs);

    const qint64 spanStart = loadedAt_ - RecentLineSpanMs;
    out.line = match.line
                   ? RecentLine(match.line, spanStart, loadedAt_)
                   : RecentLine(RecentPoint{match.firstSeenAt, match.odds}, spanStart, loadedAt_);
    return out;
}

void RecentOdds::forgetGone() {
    // Kept that long for its return, not the line's three hours: those held
    // about 17,000 finished matches, 15 MB, at a market of 5,000.
    const qint64 goneBefore = loadedAt_ - OffFeedKeepMs;
    const auto forgotten = [&](const Match& match) {
        return match.seenInLoad != load_ && match.lastSeenAt <= goneBefore;
    };
    const std::size_t count =
        std::size_t(std::count_if(matches_.begin(), matches_.end(), forgotten));
    // The index cannot take a match out: it is made anew, seldom, as most
    // matches stay.
    if (count == 0 || (count * 16 < matches_.size() && loadsSinceForgetting_ < 64))
        return;
    matches_.erase(std::remove_if(matches_.begin(), matches_.end(), forgotten), matches_.end());
    index_.rebuild(matches_.size(), [this](std::size_t at) { return matches_[at].keyHash; });
    loadsSinceForgetting_ = 0;
}

FeedObserver::OnLoaderThread RecentOdds::endLoad() {
    auto result = std::make_shared<RecentMarket>();
    result->loadedAt = loadedAt_;
    result->reserve(seenThisLoad_);
    for (Match& match : matches_) {
        if (match.seenInLoad != load_)
            continue;
        prune(match);
        result->add(snapshotOf(match), match.keyHash);
    }
    ++loadsSinceForgetting_;
    if (seenThisLoad_ != matches_.size())
        forgetGone();

    retired_ = std::exchange(made_, result);
    return [this, result = std::shared_ptr<const RecentMarket>(std::move(result))] {
        latest_ = result;
    };
}

} // namespace vantrel
