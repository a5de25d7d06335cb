#include "history/historydb.h"

#include "base/appfiles.h"

#include <QFile>
#include <QObject>
#include <QSqlQuery>
#include <atomic>

namespace vantrel {

QString HistoryFilePath() {
    return DataFolderPath() + QStringLiteral("/history.sqlite");
}

HistoryConnection::HistoryConnection() {
    // Qt keeps connections by name, process-wide; each object takes its own.
    static std::atomic<int> serial{0};
    m_name = QStringLiteral("vantrel-history-%1").arg(++serial);
}

HistoryConnection::~HistoryConnection() {
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

Result<void> HistoryConnection::open(const QString& path, bool create, int busyTimeoutMs) {
    // Opening would make an empty file where there is none.
    if (!create && !QFile::exists(path))
        return Failure{QObject::tr("no history has been recorded yet")};
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    if (!m_db.isValid())
        return Failure{QObject::tr("Qt's SQLite driver (QSQLITE) is missing")};
    m_db.setDatabaseName(path);
    if (!m_db.open())
        return Failure{SqlReason(m_db.lastError())};
    QSqlQuery busy(m_db);
    if (!busy.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeoutMs)))
        return Failure{SqlReason(busy.lastError())};
    return {};
}

QString SqlReason(const QSqlError& error) {
    // SQLite's own words ("database is locked") without Qt's step name.
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

} // namespace vantrel
