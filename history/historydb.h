#pragma once

#include "base/result.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace vantrel {

// The odds history lives in one SQLite file, "$XDG_DATA_HOME/Vantrel/history.sqlite",
// read and written through Qt SQL's QSQLITE driver. docs/history.md describes
// its tables for people who query it themselves.

// The schema's version in PRAGMA user_version. A file of a newer version is
// left alone; one of version 1 (points in one table ordered by match) is
// upgraded in place.
inline constexpr int HistorySchemaVersion = 2;

// How long a statement waits for another program's lock on the file before
// it gives up.
inline constexpr int HistoryBusyTimeoutMs = 5000;

// "$XDG_DATA_HOME/Vantrel/history.sqlite".
QString HistoryFilePath();

// A connection of its own to the file at `path`, for the calling thread only
// (Qt SQL's rule), with the busy time-out set. The file must exist unless
// `create`. Removed from Qt's list of connections when the object goes.
class HistoryConnection {
  public:
    HistoryConnection();
    ~HistoryConnection();
    HistoryConnection(const HistoryConnection&) = delete;
    HistoryConnection& operator=(const HistoryConnection&) = delete;

    Result<void> open(const QString& path, bool create, int busyTimeoutMs);
    QSqlDatabase& db() { return m_db; }

  private:
    QString m_name;
    QSqlDatabase m_db;
};

// The reason SQLite (or Qt) gave for the last failure of a statement.
QString SqlReason(const QSqlError& error);

} // namespace vantrel
