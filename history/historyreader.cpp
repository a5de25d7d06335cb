#include "history/historyreader.h"

#include "base/codepage.h"

#include <limits>

namespace vantrel {

namespace {

QDateTime utc(qint64 seconds) {
    // Stored times are whole seconds since the epoch, in UTC.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

HistoryReader::HistoryReader(const QString& path, int busyTimeoutMs)
    : path_(path), busyTimeoutMs_(busyTimeoutMs) {}

Result<void> HistoryReader::ensureOpen() {
    if (open_)
        return {};
    // Opened with create set to false: a missing file is reported and never made.
    if (const Result<void> opened = connection_.open(path_, false, busyTimeoutMs_); !opened.ok())
        return opened;
    const Result<qint64> version = connection_.number(QStringLiteral("PRAGMA user_version"));
    if (!version.ok())
        return Failure{version.error()};
    const qint64 found = version.value();
    // 0 is what SQLite reports for a file whose version was never set.
    if (found == 0)
        return Failure{QObject::tr("no history has been recorded yet")};
    // Version 1's points table and version 2's view of the same name read
    // alike: a file the recorder has not upgraded yet is read as it is.
    if (found > HistorySchemaVersion)
        return Failure{QObject::tr("the history file has version %1; this program reads version %2")
                           .arg(found)
                           .arg(HistorySchemaVersion)};
    // open_ is set only once the version check has passed.
    open_ = true;
    return {};
}

Result<std::optional<HistoryMatch>> HistoryReader::match(const QByteArray& key) {
    if (const Result<void> opened = ensureOpen(); !opened.ok())
        return Failure{opened.error()};
    HistoryStatement query;
    Result<void> done = connection_.prepare(
        QStringLiteral("SELECT id, key, date, time, home, away, league, k1o, kxo, k2o, "
                       "first_seen, last_seen FROM matches WHERE key = ?"),
        query);
    // The file holds Unicode texts and the key comes as Windows-1251 bytes, so it is converted
    // before binding.
    if (done.ok())
        done = query.bind(1, fromCp1251(key));
    if (!done.ok())
        return Failure{done.error()};
    const Result<bool> found = query.step();
    if (!found.ok())
        return Failure{found.error()};
    // A key with no row is an empty optional, not a failure.
    if (!found.value())
        return std::optional<HistoryMatch>();
    HistoryMatch match;
    match.id = query.integer(0);
    match.key = query.text(1);
    match.date = query.text(2);
    match.time = query.text(3);
    match.home = query.text(4);
    match.away = query.text(5);
    match.league = query.text(6);
    match.k1o = query.number(7);
    match.kxo = query.number(8);
    match.k2o = query.number(9);
    match.firstSeen = utc(query.integer(10));
    match.lastSeen = utc(query.integer(11));
    return std::optional<HistoryMatch>(std::move(match));
}

Result<std::vector<HistoryPoint>> HistoryReader::points(qint64 matchId, const QDateTime& after) {
    if (const Result<void> opened = ensureOpen(); !opened.ok())
        return Failure{opened.error()};
    HistoryStatement query;
    if (const Result<void> prepared =
            connection_.prepare(QStringLiteral("SELECT utc, k1, kx, k2, score, status FROM points "
                                               "WHERE match = ? AND utc > ? ORDER BY utc"),
                                query);
        !prepared.ok())
        return Failure{prepared.error()};
    query.bind(1, matchId);
    // An invalid `after` uses the lowest qint64, so `utc > ?` holds for every point. The test is
    // strict: with `after` set to the last point's time, that point is not read again.
    query.bind(2, after.isValid() ? after.toSecsSinceEpoch() : std::numeric_limits<qint64>::min());
    std::vector<HistoryPoint> points;
    for (;;) {
        const Result<bool> row = query.step();
        if (!row.ok())
            return Failure{row.error()};
        if (!row.value())
            return points;
        // Rows come ordered by utc ascending, so the vector is oldest first.
        points.push_back({utc(query.integer(0)), query.number(1), query.number(2), query.number(3),
                          query.text(4), query.text(5)});
    }
}

} // namespace vantrel
