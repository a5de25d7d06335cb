/*
 * Wraps SQLite's C API in two owning classes: HistoryConnection opens the file and prepares SQL,
 * handing each raw statement to a HistoryStatement that binds values, steps through rows and reads
 * columns. Failures come back as a Result whose text is sqlite3_errmsg, read just after the
 * failing call. Statements are move-only and finalize when destroyed. The connection closes with
 * sqlite3_close_v2, which waits for any open statements to be finalized. A NaN number is written
 * as NULL, and a NULL reads back as NaN.
 */
#include "history/historydb.h"

#include "base/appfiles.h"

#include <QFile>
#include <QObject>
#include <cmath>
#include <sqlite3.h>
#include <utility>

namespace vantrel {

QString HistoryFilePath() {
    return DataFolderPath() + QStringLiteral("/history.sqlite");
}

HistoryStatement::~HistoryStatement() {
    // sqlite3_finalize on a null pointer does nothing, so default-made and moved-from statements
    // can be destroyed.
    sqlite3_finalize(statement_);
}

HistoryStatement::HistoryStatement(HistoryStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

HistoryStatement& HistoryStatement::operator=(HistoryStatement&& other) noexcept {
    // Without the self-move guard, finalizing statement_ would then take the finalized pointer
    // back.
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

QString HistoryStatement::reason() const {
    // Errors are kept on the connection, so the reason is read through the statement's database
    // handle.
    return QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement_))).trimmed();
}

void HistoryStatement::bind(int at, qint64 value) {
    sqlite3_bind_int64(statement_, at, value);
}

void HistoryStatement::bind(int at, double value) {
    // Mirrors number(): a NaN written here reads back as NaN.
    if (std::isnan(value))
        sqlite3_bind_null(statement_, at);
    else
        sqlite3_bind_double(statement_, at, value);
}

Result<void> HistoryStatement::bind(int at, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 dies when this returns.
    if (sqlite3_bind_text(statement_, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        return Failure{reason()};
    return {};
}

// With SQLITE_STATIC, SQLite uses the caller's bytes in place. An empty view may have a null
// data(), and a null pointer would bind NULL, hence "".
Result<void> HistoryStatement::bindUnchanged(int at, QByteArrayView utf8) {
    // A missing element is an empty text, never NULL.
    if (sqlite3_bind_text(statement_, at, utf8.isEmpty() ? "" : utf8.data(), int(utf8.size()),
                          SQLITE_STATIC) != SQLITE_OK)
        return Failure{reason()};
    return {};
}

Result<bool> HistoryStatement::step() {
    // Any code but ROW or DONE, such as BUSY or a constraint error, becomes a failure.
    switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        return Failure{reason()};
    }
}

Result<void> HistoryStatement::run() {
    // A statement that does give rows has them stepped over and dropped.
    for (;;) {
        const Result<bool> row = step();
        if (!row.ok())
            return Failure{row.error()};
        if (!row.value())
            return {};
    }
}

void HistoryStatement::reset() {
    // reset alone keeps the bound values. Clearing them makes every parameter NULL, so a value
    // from the last run cannot carry into the next.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

qint64 HistoryStatement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double HistoryStatement::number(int column) const {
    // sqlite3_column_double gives 0.0 for NULL, which could not be told from a real zero.
    return sqlite3_column_type(statement_, column) == SQLITE_NULL
               ? std::nan("")
               : sqlite3_column_double(statement_, column);
}

QByteArrayView HistoryStatement::utf8(int column) const {
    // Text is fetched before its byte count, so the count is of the UTF-8 form. The view lasts
    // until the next step, reset or finalize.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(statement_, column));
}

QString HistoryStatement::text(int column) const {
    return QString::fromUtf8(utf8(column));
}

HistoryConnection::~HistoryConnection() {
    // Closed once the statements still open are finalized.
    sqlite3_close_v2(db_);
}

qint64 HistoryConnection::releaseCache() {
    int used = 0;
    int highest = 0;
    // The bytes in use are measured before the release; the high-water mark is not reset.
    sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    sqlite3_db_release_memory(db_);
    return used;
}

Result<void> HistoryConnection::open(const QString& path, bool create, int busyTimeoutMs) {
    // Opening would make an empty file where there is none.
    if (!create && !QFile::exists(path))
        return Failure{QObject::tr("no history has been recorded yet")};
    // Any earlier connection is closed first; after a failed open, db_ stays null.
    sqlite3_close_v2(std::exchange(db_, nullptr));
    // Each connection belongs to one thread: SQLite's own locks between
    // threads are not needed. Failures answer with extended codes.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (opened != SQLITE_OK) {
        // SQLite can return a handle even when opening fails; without one, only the code's text is
        // available.
        const QString reason = db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db))
                                             : QString::fromUtf8(sqlite3_errstr(opened));
        sqlite3_close_v2(db);
        return Failure{reason};
    }
    db_ = db;
    // Extended codes are why lastFailedBusy and lastSystemError mask with 0xff.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    return {};
}

Result<void> HistoryConnection::prepare(const QString& statement, HistoryStatement& into) {
    sqlite3_stmt* prepared = nullptr;
    const QByteArray utf8 = statement.toUtf8();
    if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &prepared, nullptr) !=
        SQLITE_OK)
        return Failure{reason()};
    // Move assignment finalizes whatever `into` held.
    into = HistoryStatement(prepared);
    return {};
}

Result<void> HistoryConnection::exec(const QString& statements) {
    // sqlite3_exec runs several statements separated by semicolons.
    if (sqlite3_exec(db_, statements.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return Failure{reason()};
    return {};
}

Result<qint64> HistoryConnection::number(const QString& statement) {
    HistoryStatement query;
    if (const Result<void> prepared = prepare(statement, query); !prepared.ok())
        return Failure{prepared.error()};
    const Result<bool> row = query.step();
    if (!row.ok())
        return Failure{row.error()};
    if (!row.value())
        return Failure{QObject::tr("no row")};
    // The column is read before `query` is finalized at return.
    return query.integer(0);
}

QString HistoryConnection::reason() const {
    return QString::fromUtf8(sqlite3_errmsg(db_)).trimmed();
}

bool HistoryConnection::lastFailedBusy() const {
    // 0xff strips the extended code down to its primary code.
    const int code = sqlite3_errcode(db_) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

int HistoryConnection::lastSystemError() const {
    const int code = sqlite3_errcode(db_) & 0xff;
    // Only these failures leave a meaningful system errno.
    if (code != SQLITE_CANTOPEN && code != SQLITE_IOERR && code != SQLITE_READONLY)
        return 0;
    return sqlite3_system_errno(db_);
}

bool HistoryConnection::isReadOnly() const {
    return sqlite3_db_readonly(db_, "main") != 0;
}

qint64 HistoryConnection::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

void HistoryConnection::setBusyHandler(BusyHandler handler, void* context) {
    sqlite3_busy_handler(db_, handler, context);
}

} // namespace vantrel
