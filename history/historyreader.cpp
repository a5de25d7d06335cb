#include "history/historyreader.h"

#include "base/codepage.h"

#include <QSqlQuery>
#include <QVariant>
#include <limits>

namespace vantrel {

namespace {

double number(const QVariant& value) {
    return value.isNull() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble();
}

QDateTime utc(const QVariant& seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds.toLongLong(), Qt::UTC);
}

} // namespace

HistoryReader::HistoryReader(const QString& path, int busyTimeoutMs)
    : m_path(path), m_busyTimeoutMs(busyTimeoutMs) {}

Result<void> HistoryReader::ensureOpen() {
    if (m_open)
        return {};
    if (const Result<void> opened = m_connection.open(m_path, false, m_busyTimeoutMs); !opened.ok())
        return opened;
    QSqlQuery version(m_connection.db());
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        return Failure{SqlReason(version.lastError())};
    const int found = version.value(0).toInt();
    if (found == 0)
        return Failure{QObject::tr("no history has been recorded yet")};
    // Version 1's points table and version 2's view of the same name read
    // alike: a file the recorder has not upgraded yet is read as it is.
    if (found > HistorySchemaVersion)
        return Failure{QObject::tr("the history file has version %1; this program reads version %2")
                           .arg(found)
                           .arg(HistorySchemaVersion)};
    m_open = true;
    return {};
}

Result<std::optional<HistoryMatch>> HistoryReader::match(const QByteArray& key) {
    if (const Result<void> opened = ensureOpen(); !opened.ok())
        return Failure{opened.error()};
    QSqlQuery query(m_connection.db());
    query.prepare(QStringLiteral("SELECT id, key, date, time, home, away, league, k1o, kxo, k2o, "
                                 "first_seen, last_seen FROM matches WHERE key = ?"));
    query.addBindValue(fromCp1251(key));
    if (!query.exec())
        return Failure{SqlReason(query.lastError())};
    if (!query.next())
        return query.lastError().isValid()
                   ? Result<std::optional<HistoryMatch>>(Failure{SqlReason(query.lastError())})
                   : std::optional<HistoryMatch>();
    HistoryMatch match;
    match.id = query.value(0).toLongLong();
    match.key = query.value(1).toString();
    match.date = query.value(2).toString();
    match.time = query.value(3).toString();
    match.home = query.value(4).toString();
    match.away = query.value(5).toString();
    match.league = query.value(6).toString();
    match.k1o = number(query.value(7));
    match.kxo = number(query.value(8));
    match.k2o = number(query.value(9));
    match.firstSeen = utc(query.value(10));
    match.lastSeen = utc(query.value(11));
    return std::optional<HistoryMatch>(std::move(match));
}

Result<std::vector<HistoryPoint>> HistoryReader::points(qint64 matchId, const QDateTime& after) {
    if (const Result<void> opened = ensureOpen(); !opened.ok())
        return Failure{opened.error()};
    QSqlQuery query(m_connection.db());
    // Forward only: the rows are not kept twice, once in Qt's cache.
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT utc, k1, kx, k2, score, status FROM points "
                                 "WHERE match = ? AND utc > ? ORDER BY utc"));
    query.addBindValue(matchId);
    query.addBindValue(after.isValid() ? after.toSecsSinceEpoch()
                                       : std::numeric_limits<qint64>::min());
    if (!query.exec())
        return Failure{SqlReason(query.lastError())};
    std::vector<HistoryPoint> points;
    while (query.next()) {
        points.push_back({utc(query.value(0)), number(query.value(1)), number(query.value(2)),
                          number(query.value(3)), query.value(4).toString(),
                          query.value(5).toString()});
    }
    if (query.lastError().isValid())
        return Failure{SqlReason(query.lastError())};
    return points;
}

} // namespace vantrel
