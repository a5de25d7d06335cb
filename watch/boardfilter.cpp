/*
 * Decides which board rows a BoardFilter lets through, and saves and reads a BoardFilter as JSON.
 * BoardFacts keeps the rows' shared facts plus arrays of its own indexed by slot: kick-off, last
 * move, recent match and watched mark. build fills all of them, and attachRecent or markWatched
 * later refill just their own arrays. filter then makes one pass over the board rows. It maps each
 * row to its slot and skips the row at the first active criterion it fails. Text is found by one
 * search over the facts' joined text buffer, not row by row.
 */
#include "watch/boardfilter.h"

#include "board/boardmodel.h"
#include "board/rowfacts.h"
#include "live/recentmarket.h"
#include "watch/watchlist.h"

#include <QHash>
#include <QJsonArray>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel {

namespace {

constexpr qint64 MinuteMs = 60 * 1000;
constexpr qint64 HourMs = 60 * MinuteMs;

// Links each KickOff value to its JSON name and window length. Writing looks entries up by value,
// reading looks them up by name.
struct KickOffName {
    BoardFilter::KickOff value;
    QLatin1StringView name;
    int hours; // the window's length; 0 for none
};
constexpr std::array<KickOffName, 6> KickOffNames = {{
    {BoardFilter::KickOff::Any, QLatin1StringView("any"), 0},
    {BoardFilter::KickOff::LiveNow, QLatin1StringView("live"), 0},
    {BoardFilter::KickOff::WithinHour, QLatin1StringView("1h"), 1},
    {BoardFilter::KickOff::Within3Hours, QLatin1StringView("3h"), 3},
    {BoardFilter::KickOff::Within12Hours, QLatin1StringView("12h"), 12},
    {BoardFilter::KickOff::Within24Hours, QLatin1StringView("24h"), 24},
}};

// A value missing from the table falls back to the first entry, "any". It then saves as "any" and
// filters with no window.
const KickOffName& kickOffEntry(BoardFilter::KickOff value) {
    for (const KickOffName& entry : KickOffNames)
        if (entry.value == value)
            return entry;
    return KickOffNames[0];
}

// Both filter and textHits build the needle here. Text that is blank, or only NUL characters,
// gives an empty needle and means no text criterion.
QString foldedNeedle(const QString& text) {
    QString needle = FoldedForSearch(QStringView(text).trimmed());
    // The buffer's separator must not be found.
    needle.remove(QChar(0));
    return needle;
}

} // namespace

// The tests match filter's own: a negative movedWithinMinutes or a NaN fallAtLeast counts as unset
// here, just as it sets no criterion there.
bool BoardFilter::isEmpty() const {
    return QStringView(text).trimmed().isEmpty() && leagues.isEmpty() && kickOff == KickOff::Any &&
           movedWithinMinutes <= 0 && !(fallAtLeast > 0) && !watchedOnly;
}

// The kick-off goes out by name, not by number, so FilterFromJson can map it back through the same
// table.
QJsonObject FilterToJson(const BoardFilter& filter) {
    QJsonObject json;
    json.insert(QLatin1StringView("text"), filter.text);
    json.insert(QLatin1StringView("leagues"), QJsonArray::fromStringList(filter.leagues));
    json.insert(QLatin1StringView("kickOff"), kickOffEntry(filter.kickOff).name);
    json.insert(QLatin1StringView("movedWithinMinutes"), filter.movedWithinMinutes);
    json.insert(QLatin1StringView("fallAtLeast"), filter.fallAtLeast);
    json.insert(QLatin1StringView("watchedOnly"), filter.watchedOnly);
    return json;
}

// Starts from the defaults and overwrites a member only when its JSON value has the right type and
// range.
BoardFilter FilterFromJson(const QJsonObject& json) {
    BoardFilter filter;
    if (const QJsonValue text = json.value(QLatin1StringView("text")); text.isString())
        filter.text = text.toString();
    // Entries that are not strings, or are empty, are dropped. Duplicates are kept.
    for (const QJsonValue league : json.value(QLatin1StringView("leagues")).toArray())
        if (league.isString() && !league.toString().isEmpty())
            filter.leagues.append(league.toString());
    // A missing, non-string or unknown name matches no entry, so kickOff stays Any.
    const QString kickOff = json.value(QLatin1StringView("kickOff")).toString();
    for (const KickOffName& entry : KickOffNames)
        if (kickOff == entry.name)
            filter.kickOff = entry.value;
    if (const QJsonValue minutes = json.value(QLatin1StringView("movedWithinMinutes"));
        minutes.isDouble()) {
        const double value = minutes.toDouble();
        // Only whole numbers from 0 to 1e6 are taken, so the int cast cannot overflow. For example
        // 30 is kept, while 15.5 and NaN are rejected.
        if (value >= 0 && value <= 1e6 && value == std::trunc(value))
            filter.movedWithinMinutes = int(value);
    }
    if (const QJsonValue fall = json.value(QLatin1StringView("fallAtLeast")); fall.isDouble()) {
        const double value = fall.toDouble();
        // Rejects NaN, infinities and negative values. A stored value of 0 means no fall
        // criterion.
        if (std::isfinite(value) && value >= 0)
            filter.fallAtLeast = value;
    }
    if (const QJsonValue watched = json.value(QLatin1StringView("watchedOnly")); watched.isBool())
        filter.watchedOnly = watched.toBool();
    return filter;
}

// Uses the board's ready-made facts and slot map when it has them. Otherwise it makes facts from
// the held rows and clears slots_, so each row is its own slot. facts_ must be set first, because
// both following calls size their arrays from it.
void BoardFacts::build(const BoardModel& board, const RecentMarket* recent,
                       const WatchList* watched) {
    facts_ = board.rowFacts();
    slots_ = board.rowFactSlots();
    if (!facts_) {
        facts_ = RowFacts::Of(board.heldRows());
        slots_.clear();
    }
    attachRecent(recent);
    markWatched(watched);
}

const QStringList& BoardFacts::leagues() const {
    static const QStringList none;
    return facts_ ? facts_->leagues : none;
}

// Every array is reset to the slot count, so nothing from an earlier snapshot survives. With no
// market, every slot reads as unknown kick-off, no move and no recent match.
void BoardFacts::attachRecent(const RecentMarket* recent) {
    const std::size_t count = facts_ ? std::size_t(facts_->size()) : 0;
    kickOff_.assign(count, 0);
    lastMove_.assign(count, 0);
    recent_.assign(count, nullptr);
    if (!recent || recent->size() == 0)
        return;
    // A snapshot made from a load lists its matches in the feed's order, as
    // the slots of facts made with the rows are: the match after the last one
    // found is tried before the index.
    const std::vector<RecentMatch>& matches = recent->matches();
    // The expected position in matches. If slot 0 matches matches[0], next becomes 1, and slot 1
    // is compared with matches[1] without calling find. After a miss is resolved by find, next
    // moves past the position found.
    std::size_t next = 0;
    for (std::size_t slot = 0; slot < count; ++slot) {
        const QByteArrayView key = facts_->key(int(slot));
        const RecentMatch* match = next < matches.size() && QByteArrayView(matches[next].key) == key
                                       ? &matches[next]
                                       : recent->find(key);
        if (match) {
            next = std::size_t(match - matches.data()) + 1;
            recent_[slot] = match;
            kickOff_[slot] = match->kickOff;
            lastMove_[slot] = match->lastMoveAt;
        }
    }
}

void BoardFacts::markWatched(const WatchList* watched) {
    const std::size_t count = facts_ ? std::size_t(facts_->size()) : 0;
    watched_.assign(count, 0);
    if (!watched || watched->isEmpty())
        return;
    for (std::size_t slot = 0; slot < count; ++slot)
        watched_[slot] = watched->contains(facts_->key(int(slot)));
}

// Dereferences facts_, so it needs build to have run. filter only calls it after checking facts_.
std::vector<char> BoardFacts::textHits(const BoardFilter& filter) const {
    const QString needle = foldedNeedle(filter.text);
    std::vector<char> hits(std::size_t(facts_->size()), 0);
    if (needle.isEmpty())
        return hits;
    // One search over the whole buffer: a hit names its row, and the search
    // goes on after that row.
    qsizetype from = 0;
    while (true) {
        // textEnds holds each slot's end offset in ascending order, so upper_bound names the slot
        // holding the hit. For example, with ends {5, 12} a hit at 7 falls in slot 1, and the
        // search resumes at 12. So each slot is marked at most once.
        const qsizetype at = facts_->text.indexOf(needle, from);
        if (at < 0)
            break;
        const std::vector<qint32>& ends = facts_->textEnds;
        const auto slot = std::upper_bound(ends.begin(), ends.end(), qint32(at)) - ends.begin();
        hits[std::size_t(slot)] = 1;
        from = ends[std::size_t(slot)];
    }
    return hits;
}

std::vector<int> BoardFacts::filter(const BoardFilter& filter, qint64 nowMs) const {
    // This is the slot count. The loop below takes it as the board's row count too.
    const std::size_t count = kickOff_.size();
    std::vector<int> shown;
    if (!facts_)
        return shown;
    // With nothing watched, watchedOnly can pass no row, so the loop is skipped.
    if (filter.watchedOnly && std::find(watched_.begin(), watched_.end(), 1) == watched_.end())
        return shown;

    const bool byText = !foldedNeedle(filter.text).isEmpty();
    const std::vector<char> hits = byText ? textHits(filter) : std::vector<char>();

    std::vector<char> leagueShown;
    // The board's leagues are sorted, so each chosen league is found by binary search. A chosen
    // league that is not on the board marks nothing. If none of the chosen leagues is present, no
    // row passes.
    if (!filter.leagues.isEmpty()) {
        const QStringList& leagues = facts_->leagues;
        leagueShown.assign(std::size_t(leagues.size()), 0);
        for (const QString& league : filter.leagues) {
            const auto at = std::lower_bound(
                leagues.begin(), leagues.end(), league,
                [](const QString& a, const QString& b) { return QStringView(a).compare(b) < 0; });
            if (at != leagues.end() && *at == league)
                leagueShown[std::size_t(at - leagues.begin())] = 1;
        }
    }

    // Any and LiveNow both have zero hours, so they set no time window. LiveNow checks the live
    // flag instead.
    const KickOffName& window = kickOffEntry(filter.kickOff);
    const bool liveOnly = filter.kickOff == BoardFilter::KickOff::LiveNow;
    const bool byKickOff = window.hours > 0;
    // For 3h, the end is nowMs + 10,800,000. Matches that already kicked off fall before nowMs and
    // fail.
    const qint64 kickOffEnd = nowMs + window.hours * HourMs;
    const bool byMove = filter.movedWithinMinutes > 0;
    // For 15 minutes, movedSince is nowMs - 900,000.
    const qint64 movedSince = nowMs - qint64(filter.movedWithinMinutes) * MinuteMs;
    const bool byFall = filter.fallAtLeast > 0;
    // For fallAtLeast 5 the limit is -5. A lowest of -7.2 passes and -3 fails. The negated test
    // also fails a NaN lowest.
    const double fallLimit = -filter.fallAtLeast;

    shown.reserve(count);
    for (std::size_t r = 0; r < count; ++r) {
        const std::size_t slot = slotOf(r);
        if (byText && !hits[slot])
            continue;
        if (!leagueShown.empty() && !leagueShown[std::size_t(facts_->league[slot])])
            continue;
        if (liveOnly && !facts_->live[slot])
            continue;
        // An unknown kick-off (0) lies before any now.
        if (byKickOff && (kickOff_[slot] < nowMs || kickOff_[slot] > kickOffEnd))
            continue;
        // A row with no move seen (0) fails outright, whatever the window.
        if (byMove && (lastMove_[slot] == 0 || lastMove_[slot] < movedSince))
            continue;
        if (byFall && !(facts_->lowest[slot] <= fallLimit))
            continue;
        if (filter.watchedOnly && !watched_[slot])
            continue;
        // Pushes the row index, not the slot, so callers get board order.
        shown.push_back(int(r));
    }
    return shown;
}

} // namespace vantrel
