#pragma once

#include "base/result.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

struct sqlite3;
struct sqlite3_stmt;

namespace vantrel {

// The odds history lives in one SQLite file, "$XDG_DATA_HOME/Vantrel/history.sqlite",
// read and written through SQLite's own C API (the system's libsqlite3), and
// only through the two classes below. docs/history.md describes its tables
// for people who query it themselves.

// The schema's version in PRAGMA user_version. A file of a newer version is
// left alone; one of version 1 (points in one table ordered by match) is
// upgraded in place.
inline constexpr int HistorySchemaVersion = 2;

// How long a statement waits for another program's lock on the file before
// it gives up.
inline constexpr int HistoryBusyTimeoutMs = 5000;

// A match's last_seen is written at most this often: stamping the matches of
// every load would rewrite much of the matches table each time.
inline constexpr qint64 HistoryLastSeenStepSeconds = 3600;

// "$XDG_DATA_HOME/Vantrel/history.sqlite".
QString HistoryFilePath();

class HistoryConnection;

// One prepared statement of a connection, run as often as needed: bind its
// values, step through its rows, reset it. Goes (is finalized) with the
// object; it must go before its connection closes.
class HistoryStatement {
  public:
    HistoryStatement() = default;
    ~HistoryStatement();
    HistoryStatement(HistoryStatement&& other) noexcept;
    HistoryStatement& operator=(HistoryStatement&& other) noexcept;
    HistoryStatement(const HistoryStatement&) = delete;
    HistoryStatement& operator=(const HistoryStatement&) = delete;

    bool isNull() const { return statement_ == nullptr; }

    // Values by position, from 1. A NaN number is bound as NULL.
    void bind(int at, qint64 value);
    void bind(int at, double value);
    Result<void> bind(int at, const QString& text);
    // UTF-8 bytes that stay where they are until the statement has been
    // reset: not copied.
    Result<void> bindUnchanged(int at, QByteArrayView utf8);

    // True with a row at hand, false once the statement is done; a failure
    // with SQLite's reason, read before a reset can take it away.
    Result<bool> step();
    // Steps through to the end, for a statement that gives no rows.
    Result<void> run();
    // Ready to run again, its values cleared.
    void reset();

    // Columns of the row at hand, from 0. A NULL number reads as NaN.
    qint64 integer(int column) const;
    double number(int column) const;
    QString text(int column) const;
    QByteArrayView utf8(int column) const;

  private:
    friend class HistoryConnection;
    explicit HistoryStatement(sqlite3_stmt* statement) : statement_(statement) {}
    QString reason() const;

    sqlite3_stmt* statement_ = nullptr;
};

// A connection of its own to the file at `path`, for the calling thread only,
// with the busy time-out set. The file must exist unless `create`. Closed
// when the object goes.
class HistoryConnection {
  public:
    HistoryConnection() = default;
    ~HistoryConnection();
    HistoryConnection(const HistoryConnection&) = delete;
    HistoryConnection& operator=(const HistoryConnection&) = delete;

    Result<void> open(const QString& path, bool create, int busyTimeoutMs);
    bool isOpen() const { return db_ != nullptr; }

    // The statement, prepared into `into` (in place of what it held).
    Result<void> prepare(const QString& statement, HistoryStatement& into);
    // Runs statements that take no values and whose rows are not read.
    Result<void> exec(const QString& statements);
    // The first column of the statement's first row.
    Result<qint64> number(const QString& statement);

    // The reason SQLite gave for the last failure.
    QString reason() const;
    // Whether the last failure was another connection holding the file.
    bool lastFailedBusy() const;
    // The system's error number behind the last failure to open, read or
    // write the file; 0 for none.
    int lastSystemError() const;
    // Whether SQLite opened the file read-only (it may not be written).
    bool isReadOnly() const;
    // The rowid the last INSERT gave.
    qint64 lastInsertId() const;
    // Frees the pages SQLite keeps at hand between statements; the bytes they
    // took.
    qint64 releaseCache();
    // Called, instead of the busy time-out, each time a statement finds the
    // file locked by another connection: `waitedBefore` counts the calls for
    // this lock; true tries again, false gives up with "database is locked".
    using BusyHandler = int (*)(void* context, int waitedBefore);
    void setBusyHandler(BusyHandler handler, void* context);

  private:
    sqlite3* db_ = nullptr;
};

} // namespace vantrel
