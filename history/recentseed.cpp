#include "history/recentseed.h"

#include "base/codepage.h"
#include "history/historydb.h"

#include <QHash>
#include <algorithm>

namespace vantrel {

namespace {

float price(const HistoryStatement& row, int column) {
    return float(row.number(column)); // NULL: NaN, no price
}

Result<void> readPoints(HistoryConnection& connection, const QString& text, qint64 seenAfter,
                        qint64 spanStart, const QHash<qint64, qsizetype>& matchAt,
                        RecentSeed& seed) {
    HistoryStatement points;
    if (Result<void> prepared = connection.prepare(text, points); !prepared.ok())
        return prepared;
    points.bind(1, seenAfter);
    points.bind(2, spanStart);
    for (;;) {
        const Result<bool> row = points.step();
        if (!row.ok())
            return Failure{row.error()};
        if (!row.value())
            return {};
        const auto at = matchAt.constFind(points.integer(0));
        if (at == matchAt.cend())
            continue;
        seed.matches[std::size_t(*at)].points.push_back(
            {points.integer(1) * 1000, {price(points, 2), price(points, 3), price(points, 4)}});
    }
}

Result<void> readSeed(HistoryConnection& connection, qint64 nowMs, RecentSeed& seed) {
    // The loads themselves are not kept: the latest is the newest time a
    // point or a stamp of a match was written at. A load that changed
    // nothing and stamped nothing is missed, which makes the gap to the run
    // look longer than it is, never shorter.
    const Result<qint64> lastLoad = connection.number(
        QStringLiteral("SELECT max((SELECT coalesce(max(utc), 0) FROM points_recent), "
                       "(SELECT coalesce(max(utc), 0) FROM points_settled_until), "
                       "(SELECT coalesce(max(first_seen), 0) FROM matches), "
                       "(SELECT coalesce(max(last_seen), 0) FROM matches))"));
    if (!lastLoad.ok())
        return Failure{lastLoad.error()};
    seed.lastLoadAt = lastLoad.value() * 1000;
    if (lastLoad.value() == 0 || nowMs - seed.lastLoadAt > RecentSeedGapMs)
        return {};

    // The matches of the latest load: each was stamped within a step of it.
    const qint64 seenAfter = lastLoad.value() - HistoryLastSeenStepSeconds;
    QHash<qint64, qsizetype> matchAt;
    {
        HistoryStatement matches;
        if (Result<void> prepared = connection.prepare(
                QStringLiteral("SELECT id, key, first_seen FROM matches WHERE last_seen > ?1"),
                matches);
            !prepared.ok())
            return prepared;
        matches.bind(1, seenAfter);
        for (;;) {
            const Result<bool> row = matches.step();
            if (!row.ok())
                return Failure{row.error()};
            if (!row.value())
                break;
            matchAt.insert(matches.integer(0), qsizetype(seed.matches.size()));
            seed.matches.push_back({toCp1251(matches.text(1)), matches.integer(2) * 1000, {}});
        }
    }

    // Each table from its own point standing at the span's start on; the
    // later of the two stands. CROSS JOIN keeps the matches outside: a range
    // of each match's points, its start looked up once per match (SQLite
    // would otherwise scan every point of the file and look the start up
    // for each).
    const qint64 spanStart = (nowMs - RecentLineSpanMs) / 1000;
    for (const char* table : {"points_settled", "points_recent"}) {
        const QString text =
            QStringLiteral(
                "SELECT m.id, p.utc, p.k1, p.kx, p.k2 FROM matches m CROSS JOIN %1 p "
                "ON p.match = m.id AND p.utc >= "
                "coalesce((SELECT max(utc) FROM %1 WHERE match = m.id AND utc <= ?2), 0) "
                "WHERE m.last_seen > ?1")
                .arg(QLatin1String(table));
        if (Result<void> read = readPoints(connection, text, seenAfter, spanStart, matchAt, seed);
            !read.ok())
            return read;
    }
    for (RecentSeed::Match& match : seed.matches) {
        std::vector<RecentPoint>& points = match.points;
        std::sort(points.begin(), points.end(),
                  [](const RecentPoint& a, const RecentPoint& b) { return a.at < b.at; });
        KeepFromStanding(points, spanStart * 1000);
    }
    std::erase_if(seed.matches,
                  [](const RecentSeed::Match& match) { return match.points.empty(); });
    return {};
}

} // namespace

Result<std::shared_ptr<const RecentSeed>> ReadRecentSeed(HistoryConnection& connection,
                                                         qint64 nowMs) {
    if (Result<void> begun = connection.exec(QStringLiteral("BEGIN")); !begun.ok())
        return Failure{begun.error()};
    auto seed = std::make_shared<RecentSeed>();
    const Result<void> read = readSeed(connection, nowMs, *seed);
    // Only read: the end of the transaction cannot lose anything.
    static_cast<void>(connection.exec(QString::fromLatin1(read.ok() ? "COMMIT" : "ROLLBACK")));
    if (!read.ok())
        return Failure{read.error()};
    return std::shared_ptr<const RecentSeed>(std::move(seed));
}

} // namespace vantrel
