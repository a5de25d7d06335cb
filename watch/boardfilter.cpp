#include "watch/boardfilter.h"

#include "board/boardmodel.h"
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

const KickOffName& kickOffEntry(BoardFilter::KickOff value) {
    for (const KickOffName& entry : KickOffNames)
        if (entry.value == value)
            return entry;
    return KickOffNames[0];
}

// The case folding of the code units below U+0500 (Latin and Cyrillic, the
// letters a Windows-1251 feed holds), looked up rather than asked of Qt's
// tables one character at a time.
const std::array<char16_t, 0x500>& foldTable() {
    static const std::array<char16_t, 0x500> table = [] {
        std::array<char16_t, 0x500> folded{};
        for (std::size_t unit = 0; unit < folded.size(); ++unit)
            folded[unit] = QChar(char16_t(unit)).toCaseFolded().unicode();
        return folded;
    }();
    return table;
}

// Writes `text` case-folded at `out`, one code unit for one, and returns the
// end: the search text is folded the same way, so the two meet whatever case
// either was typed in.
QChar* putFolded(QChar* out, QStringView text) {
    const std::array<char16_t, 0x500>& table = foldTable();
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < table.size())
            *out++ = QChar(table[unit]);
        else if (c.isSurrogate())
            *out++ = c;
        else
            *out++ = c.toCaseFolded();
    }
    return out;
}

QString foldedNeedle(const QString& text) {
    const QStringView trimmed = QStringView(text).trimmed();
    QString needle(trimmed.size(), Qt::Uninitialized);
    putFolded(needle.data(), trimmed);
    // The buffer's separator must not be found.
    needle.remove(QChar(0));
    return needle;
}

// Whether `text` is `upper` (capitals of ASCII) in any case.
bool isAsciiWord(QStringView text, QLatin1StringView upper) {
    if (text.size() != upper.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if ((unit >= u'a' && unit <= u'z' ? char16_t(unit - 32) : unit) !=
            char16_t(upper[i].unicode()))
            return false;
    }
    return true;
}

bool isLiveStatus(QStringView status) {
    status = status.trimmed();
    return isAsciiWord(status, QLatin1StringView("LIVE")) ||
           isAsciiWord(status, QLatin1StringView("HT"));
}

// The row's match key as the feed's bytes (the row keeps one byte a character).
QByteArrayView keyOf(const BoardRow& row, QVarLengthArray<char, 64>& buffer) {
    const QStringView key = row.segment(BoardRow::KeySegment);
    buffer.resize(key.size());
    for (qsizetype i = 0; i < key.size(); ++i)
        buffer[i] = char(key[i].unicode());
    return QByteArrayView(buffer.data(), buffer.size());
}

} // namespace

bool BoardFilter::isEmpty() const {
    return QStringView(text).trimmed().isEmpty() && leagues.isEmpty() && kickOff == KickOff::Any &&
           movedWithinMinutes <= 0 && !(fallAtLeast > 0) && !watchedOnly;
}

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

BoardFilter FilterFromJson(const QJsonObject& json) {
    BoardFilter filter;
    if (const QJsonValue text = json.value(QLatin1StringView("text")); text.isString())
        filter.text = text.toString();
    for (const QJsonValue league : json.value(QLatin1StringView("leagues")).toArray())
        if (league.isString() && !league.toString().isEmpty())
            filter.leagues.append(league.toString());
    const QString kickOff = json.value(QLatin1StringView("kickOff")).toString();
    for (const KickOffName& entry : KickOffNames)
        if (kickOff == entry.name)
            filter.kickOff = entry.value;
    if (const QJsonValue minutes = json.value(QLatin1StringView("movedWithinMinutes"));
        minutes.isDouble()) {
        const double value = minutes.toDouble();
        if (value >= 0 && value <= 1e6 && value == std::trunc(value))
            filter.movedWithinMinutes = int(value);
    }
    if (const QJsonValue fall = json.value(QLatin1StringView("fallAtLeast")); fall.isDouble()) {
        const double value = fall.toDouble();
        if (std::isfinite(value) && value >= 0)
            filter.fallAtLeast = value;
    }
    if (const QJsonValue watched = json.value(QLatin1StringView("watchedOnly")); watched.isBool())
        filter.watchedOnly = watched.toBool();
    return filter;
}

void BoardFacts::build(const BoardModel& board, const RecentMarket* recent,
                       const WatchList* watched) {
    const int count = board.rows();
    qsizetype textSize = 0;
    for (int r = 0; r < count; ++r) {
        const BoardRow& row = *board.rowAt(r);
        textSize += row.segment(ColHome).size() + row.segment(ColAway).size() +
                    row.segment(BoardRow::LeagueSegment).size() + 3;
    }
    text_ = QString(textSize, Qt::Uninitialized);
    QChar* const textStart = text_.data();
    QChar* out = textStart;
    textEnds_.assign(std::size_t(count), 0);
    league_.assign(std::size_t(count), 0);
    lowest_.assign(std::size_t(count), 0);
    live_.assign(std::size_t(count), 0);

    // Leagues numbered as first met, renumbered in sorted order at the end.
    QHash<QStringView, int> leagueIndex;
    QList<QStringView> leaguesMet;
    for (int r = 0; r < count; ++r) {
        const BoardRow& row = *board.rowAt(r);
        const auto at = std::size_t(r);
        const QStringView league = row.segment(BoardRow::LeagueSegment);
        out = putFolded(out, row.segment(ColHome));
        *out++ = QChar(0);
        out = putFolded(out, row.segment(ColAway));
        *out++ = QChar(0);
        out = putFolded(out, league);
        *out++ = QChar(0);
        textEnds_[at] = qint32(out - textStart);

        // Rows of one league mostly come together.
        if (r > 0 && league == board.rowAt(r - 1)->segment(BoardRow::LeagueSegment)) {
            league_[at] = league_[at - 1];
        } else if (const auto known = leagueIndex.constFind(league); known != leagueIndex.cend()) {
            league_[at] = *known;
        } else {
            league_[at] = int(leaguesMet.size());
            leagueIndex.insert(league, league_[at]);
            leaguesMet.append(league);
        }
        lowest_[at] = *std::min_element(row.percents.begin(), row.percents.end());
        live_[at] = isLiveStatus(row.segment(ColStatus));
    }

    std::vector<int> order(std::size_t(leaguesMet.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return leaguesMet[a].compare(leaguesMet[b]) < 0; });
    std::vector<int> sortedIndex(order.size());
    leagues_.clear();
    leagues_.reserve(qsizetype(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
        sortedIndex[std::size_t(order[i])] = int(i);
        leagues_.append(leaguesMet[order[i]].toString());
    }
    for (int& league : league_)
        league = sortedIndex[std::size_t(league)];

    attachRecent(board, recent);
    markWatched(board, watched);
}

void BoardFacts::attachRecent(const BoardModel& board, const RecentMarket* recent) {
    const std::size_t count = league_.size();
    kickOff_.assign(count, 0);
    lastMove_.assign(count, 0);
    recent_.assign(count, nullptr);
    if (!recent || recent->size() == 0)
        return;
    // A snapshot made from a load lists its matches in the feed's order, as
    // an unsorted board holds them: the match after the last one found is
    // tried before the index.
    const std::vector<RecentMatch>& matches = recent->matches();
    std::size_t next = 0;
    QVarLengthArray<char, 64> keyBuffer;
    for (std::size_t r = 0; r < count && int(r) < board.rows(); ++r) {
        const QByteArrayView key = keyOf(*board.rowAt(int(r)), keyBuffer);
        const RecentMatch* match = next < matches.size() && QByteArrayView(matches[next].key) == key
                                       ? &matches[next]
                                       : recent->find(key);
        if (match) {
            next = std::size_t(match - matches.data()) + 1;
            recent_[r] = match;
            kickOff_[r] = match->kickOff;
            lastMove_[r] = match->lastMoveAt;
        }
    }
}

void BoardFacts::markWatched(const BoardModel& board, const WatchList* watched) {
    const int count = std::min(board.rows(), rows());
    watched_.assign(std::size_t(rows()), 0);
    if (!watched || watched->isEmpty())
        return;
    QVarLengthArray<char, 64> keyBuffer;
    for (int r = 0; r < count; ++r)
        watched_[std::size_t(r)] = watched->contains(keyOf(*board.rowAt(r), keyBuffer));
}

std::vector<char> BoardFacts::textHits(const BoardFilter& filter) const {
    const QString needle = foldedNeedle(filter.text);
    std::vector<char> hits(league_.size(), 0);
    if (needle.isEmpty())
        return hits;
    // One search over the whole buffer: a hit names its row, and the search
    // goes on after that row.
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text_.indexOf(needle, from);
        if (at < 0)
            break;
        const auto row =
            std::upper_bound(textEnds_.begin(), textEnds_.end(), qint32(at)) - textEnds_.begin();
        hits[std::size_t(row)] = 1;
        from = textEnds_[std::size_t(row)];
    }
    return hits;
}

std::vector<int> BoardFacts::filter(const BoardFilter& filter, qint64 nowMs) const {
    const std::size_t count = league_.size();
    std::vector<int> shown;
    if (filter.watchedOnly && std::find(watched_.begin(), watched_.end(), 1) == watched_.end())
        return shown;

    const bool byText = !foldedNeedle(filter.text).isEmpty();
    const std::vector<char> hits = byText ? textHits(filter) : std::vector<char>();

    std::vector<char> leagueShown;
    if (!filter.leagues.isEmpty()) {
        leagueShown.assign(std::size_t(leagues_.size()), 0);
        for (const QString& league : filter.leagues) {
            const auto at = std::lower_bound(
                leagues_.begin(), leagues_.end(), league,
                [](const QString& a, const QString& b) { return QStringView(a).compare(b) < 0; });
            if (at != leagues_.end() && *at == league)
                leagueShown[std::size_t(at - leagues_.begin())] = 1;
        }
    }

    const KickOffName& window = kickOffEntry(filter.kickOff);
    const bool liveOnly = filter.kickOff == BoardFilter::KickOff::LiveNow;
    const bool byKickOff = window.hours > 0;
    const qint64 kickOffEnd = nowMs + window.hours * HourMs;
    const bool byMove = filter.movedWithinMinutes > 0;
    const qint64 movedSince = nowMs - qint64(filter.movedWithinMinutes) * MinuteMs;
    const bool byFall = filter.fallAtLeast > 0;
    const double fallLimit = -filter.fallAtLeast;

    shown.reserve(count);
    for (std::size_t r = 0; r < count; ++r) {
        if (byText && !hits[r])
            continue;
        if (!leagueShown.empty() && !leagueShown[std::size_t(league_[r])])
            continue;
        if (liveOnly && !live_[r])
            continue;
        // An unknown kick-off (0) lies before any now.
        if (byKickOff && (kickOff_[r] < nowMs || kickOff_[r] > kickOffEnd))
            continue;
        if (byMove && (lastMove_[r] == 0 || lastMove_[r] < movedSince))
            continue;
        if (byFall && !(lowest_[r] <= fallLimit))
            continue;
        if (filter.watchedOnly && !watched_[r])
            continue;
        shown.push_back(int(r));
    }
    return shown;
}

} // namespace vantrel
