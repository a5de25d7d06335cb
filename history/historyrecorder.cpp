#include "history/historyrecorder.h"

#include "base/codepage.h"
#include "feed/feedreader.h"
#include "history/knownmatches.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <span>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Records read at a time: their views (170 KB) stay in the caches while they
// are looked up and compared, and cost few page faults when the loader has
// handed the free memory back since the last load.
constexpr qsizetype RecordBatch = 512;

// A match's last_seen is written at most this often: stamping the matches of
// every load would rewrite much of the matches table each time.
constexpr qint64 LastSeenStepSeconds = 3600;

// An odds text as a number ("1.95"; a decimal comma is read too); NaN for an
// empty or unreadable text.
double odds(QByteArrayView text) {
    text = TrimBlanks(text);
    char buffer[64];
    if (text.isEmpty() || text.size() >= qsizetype(sizeof buffer))
        return std::numeric_limits<double>::quiet_NaN();
    std::memcpy(buffer, text.data(), size_t(text.size()));
    std::replace(buffer, buffer + text.size(), ',', '.');
    double value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + text.size(), value);
    if (error != std::errc() || end != buffer + text.size() || !std::isfinite(value))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

// Resets a statement and clears its values when it goes.
struct Reset {
    sqlite3_stmt* statement;
    ~Reset() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

// An odds number, NULL where there is none.
void bindNumber(sqlite3_stmt* statement, int at, double value) {
    if (std::isnan(value))
        sqlite3_bind_null(statement, at);
    else
        sqlite3_bind_double(statement, at, value);
}

double columnNumber(sqlite3_stmt* statement, int column) {
    return sqlite3_column_type(statement, column) == SQLITE_NULL
               ? std::numeric_limits<double>::quiet_NaN()
               : sqlite3_column_double(statement, column);
}

// A text column as the Windows-1251 bytes the feed gave.
QByteArray columnBytes(sqlite3_stmt* statement, int column) {
    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return toCp1251(QString::fromUtf8(utf8, sqlite3_column_bytes(statement, column)));
}

QString text(QByteArrayView bytes) {
    return fromCp1251(bytes);
}

// A 64-bit hash of several byte strings taken together, each with its size,
// so that ("ab", "c") and ("a", "bc") differ. Short strings are gathered and
// hashed at once; a long one is hashed on its own, chained.
class Fingerprint {
  public:
    Fingerprint& add(QByteArrayView bytes) {
        const qsizetype size = bytes.size();
        if (size >= 0x80 || m_used + 1 + size > qsizetype(sizeof m_buffer)) {
            m_hash = qHashBits(m_buffer, size_t(m_used), m_hash);
            m_hash = qHash(size, qHash(bytes, m_hash));
            m_used = 0;
            return *this;
        }
        m_buffer[m_used++] = char(size);
        if (size > 0)
            std::memcpy(m_buffer + m_used, bytes.data(), size_t(size));
        m_used += size;
        return *this;
    }
    // The same number always hashes alike: NaN (no number) and zero have
    // two forms each.
    Fingerprint& add(double value) {
        if (std::isnan(value))
            value = std::numeric_limits<double>::quiet_NaN();
        else if (value == 0)
            value = 0;
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        return add(QByteArrayView(bytes, sizeof bytes));
    }
    quint64 value() const { return qHashBits(m_buffer, size_t(m_used), m_hash); }

  private:
    char m_buffer[96];
    qsizetype m_used = 0;
    size_t m_hash = 0x5eed;
};

// The current odds, score and status texts as a record gives them.
quint64 textsOf(const MatchRecordView& r) {
    return Fingerprint().add(r.k1n).add(r.kxn).add(r.k2n).add(r.score).add(r.status).value();
}

// A point's values: the odds as numbers, the score and status as the feed's bytes.
quint64 pointOf(const double (&k)[3], QByteArrayView score, QByteArrayView status) {
    return Fingerprint().add(k[0]).add(k[1]).add(k[2]).add(score).add(status).value();
}

// Lets the board's threads come first: at nice 10 the recorder's thread gets
// about a tenth of a core that one of theirs wants too. An idle-priority
// thread (SCHED_IDLE, QThread::IdlePriority) would be starved by any other
// program's work instead, the loads' bytes piling up behind it and closing
// waiting for it, and an ordinary user can take a thread out of SCHED_IDLE
// no more than lower its nice value again. QThread's other priorities do
// nothing under the ordinary policy.
void yieldToTheBoard() {
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
}

// The record's MatchKey, without a copy where its id gives it.
QByteArrayView keyOf(const MatchRecordView& r, QByteArray& spare) {
    const QByteArrayView id = TrimBlanks(r.id);
    if (!id.isEmpty())
        return id;
    spare = MatchKey(r);
    return spare;
}

} // namespace

// The recorder's thread's side: the connection, the last point of every match
// seen in this run, and the statements that write a load.
class HistoryWriter {
  public:
    // Called on the writer's thread while it waits for a lock.
    std::function<void()> onWaiting;

    void start(const HistoryOptions& options);
    // Reads the load's records out of `records` and lets go of the bytes
    // before the commit; whether the load's points are in the file.
    bool write(const QDateTime& loadedAt, QByteArray records);
    void close();
    // "Odds history is off: " and the reason, once, after the job that found
    // it; empty otherwise.
    QString takeOffText() { return std::exchange(m_offText, {}); }

  private:
    using Known = KnownMatches::Match;

    Result<void> openFile(const HistoryOptions& options);
    Result<int> checkSchema();
    Result<int> readSchema();
    Result<void> checkPages();
    QString fileFailure(const QString& reason) const;
    static int waitForLock(void* writer, int waitedBefore);
    Result<void> switchToWal(int busyTimeoutMs);
    Result<void> settleSchema();
    Result<void> prune(int keepDays);
    Result<void> prepare();
    Result<void> writeLoad(qint64 utc, QByteArray& records);
    Result<void> writeRecords(qint64 utc, QByteArrayView records);
    Result<void> writeRecord(const MatchRecordView& r, qint64 utc);
    Result<void> writePoint(const Known& known, bool firstInFile, qint64 utc, const double (&k)[3],
                            const MatchRecordView& r);
    Result<Known> lookUp(const MatchRecordView& r, QByteArrayView key, qint64 utc,
                         bool* addedToFile);
    Result<void> moveRecentPoints();
    Result<qint64> number(const QString& statement);
    Result<void> exec(const QString& statement);
    Result<void> run(QSqlQuery& query);
    void finalizeStatements();
    void goOff(const QString& reason);

    std::unique_ptr<HistoryConnection> m_connection;
    QString m_path; // as the messages name it
    int m_busyTimeoutMs = HistoryBusyTimeoutMs;
    QDeadlineTimer m_lockWait; // of the lock being waited for
    // PRAGMA data_version when this connection last looked: it changes when
    // another connection has committed, which makes m_known stale.
    qint64 m_dataVersion = -1;
    bool m_off = false;
    QString m_offText; // not told yet
    KnownMatches m_known;
    QByteArray m_spareKey; // the key of a record without an id
    qint64 m_moveAtPoints = HistoryMoveAtPoints;
    // Of the load being written: points_settled_until as it began, the
    // lowest id of a match it added to the file, and how many points it
    // put into points_recent.
    qint64 m_settledUntil = 0;
    qint64 m_addedFrom = 0;
    qint64 m_staged = 0;
    Result<bool> step(sqlite3_stmt* statement);
    Result<void> bindText(sqlite3_stmt* statement, int at, QByteArrayView bytes);

    // The statements of a load run straight on the connection's SQLite
    // handle: binding each value through Qt's list of QVariants costs more
    // than SQLite's own work for the row.
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;
    sqlite3* m_sqlite = nullptr;
    Statement m_findMatch, m_lastPoint, m_insertMatch, m_stagePoint, m_settlePoint, m_unsettle,
        m_touch;
};

void HistoryWriter::finalizeStatements() {
    for (Statement* statement : {&m_findMatch, &m_lastPoint, &m_insertMatch, &m_stagePoint,
                                 &m_settlePoint, &m_unsettle, &m_touch})
        statement->reset();
}

void HistoryWriter::goOff(const QString& reason) {
    if (m_off)
        return;
    m_off = true;
    finalizeStatements();
    m_known = KnownMatches();
    m_connection.reset();
    m_offText = QObject::tr("Odds history is off: ") + reason;
}

void HistoryWriter::close() {
    finalizeStatements();
    m_connection.reset();
}

// The first column of the statement's only row.
Result<qint64> HistoryWriter::number(const QString& statement) {
    QSqlQuery query(m_connection->db());
    if (!query.exec(statement) || !query.next())
        return Failure{SqlReason(query.lastError())};
    return query.value(0).toLongLong();
}

Result<void> HistoryWriter::exec(const QString& statement) {
    QSqlQuery query(m_connection->db());
    if (!query.exec(statement))
        return Failure{SqlReason(query.lastError())};
    return {};
}

// True with a row at hand, false once the statement is done. The reason of a
// failure is read here, before a Reset takes it away.
Result<bool> HistoryWriter::step(sqlite3_stmt* statement) {
    switch (sqlite3_step(statement)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        return Failure{QString::fromUtf8(sqlite3_errmsg(m_sqlite))};
    }
}

Result<void> HistoryWriter::bindText(sqlite3_stmt* statement, int at, QByteArrayView bytes) {
    // The file holds UTF-8; the feed's ASCII bytes are that already, and stay
    // in place until the statement has run. A missing element is an empty
    // text, never NULL.
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    const int bound = ascii ? sqlite3_bind_text(statement, at, bytes.isEmpty() ? "" : bytes.data(),
                                                int(bytes.size()), SQLITE_STATIC)
                            : sqlite3_bind_text(statement, at, text(bytes).toUtf8().constData(), -1,
                                                SQLITE_TRANSIENT);
    if (bound != SQLITE_OK)
        return Failure{QString::fromUtf8(sqlite3_errmsg(m_sqlite))};
    return {};
}

Result<void> HistoryWriter::run(QSqlQuery& query) {
    if (!query.exec())
        return Failure{SqlReason(query.lastError())};
    return {};
}

void HistoryWriter::start(const HistoryOptions& options) {
    m_moveAtPoints = options.moveAtPoints;
    Result<void> started = openFile(options);
    if (started.ok())
        started = prune(options.keepDays);
    if (started.ok())
        started = prepare();
    if (!started.ok())
        goOff(started.error());
}

Result<void> HistoryWriter::openFile(const HistoryOptions& options) {
    m_path = QDir::toNativeSeparators(options.path);
    const QString folder = QFileInfo(options.path).absolutePath();
    if (!QDir().mkpath(folder))
        return Failure{QObject::tr("cannot make the folder %1").arg(folder)};
    // SQLite says only "unable to open database file", and opens a file it
    // may not write read-only, to fail at the first load that moves.
    const QByteArray name = QFile::encodeName(options.path);
    const bool exists = QFile::exists(options.path);
    if (exists && faccessat(AT_FDCWD, name.constData(), R_OK | W_OK, AT_EACCESS) != 0)
        return Failure{
            QObject::tr("%1 cannot be opened for writing: %2").arg(m_path, qt_error_string(errno))};
    if (!exists &&
        faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return Failure{QObject::tr("%1 cannot be made: %2").arg(m_path, qt_error_string(errno))};
    m_connection = std::make_unique<HistoryConnection>();
    if (const Result<void> opened = m_connection->open(options.path, true, options.busyTimeoutMs);
        !opened.ok())
        return Failure{fileFailure(opened.error())};
    const QVariant handle = m_connection->db().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
        *static_cast<sqlite3* const*>(handle.constData()) == nullptr)
        return Failure{QObject::tr("Qt's SQLite driver gives no SQLite handle")};
    m_sqlite = *static_cast<sqlite3* const*>(handle.constData());
    if (sqlite3_db_readonly(m_sqlite, "main") != 0)
        return Failure{QObject::tr("%1 cannot be written").arg(m_path)};
    m_busyTimeoutMs = options.busyTimeoutMs;
    sqlite3_busy_handler(m_sqlite, &HistoryWriter::waitForLock, this);

    // Everything is read before anything is written: a file that is not ours,
    // of a newer version or damaged is left exactly as it is.
    const Result<int> found = checkSchema();
    if (!found.ok())
        return Failure{found.error()};
    if (found.value() > 0) {
        if (Result<void> whole = checkPages(); !whole.ok())
            return whole;
    }

    // WAL lets the chart read while a load is written, and another window's
    // recorder wait its turn instead of failing. A file another connection
    // already has open in WAL mode just stays so.
    if (Result<void> wal = switchToWal(options.busyTimeoutMs); !wal.ok())
        return wal;
    // points_recent and its index (about 15 MB at the move's count) stay at
    // hand from load to load.
    if (Result<void> cache = exec(QStringLiteral("PRAGMA cache_size = -32768")); !cache.ok())
        return cache;
    // In WAL mode a power cut may lose the last load, never the file.
    if (Result<void> sync = exec(QStringLiteral("PRAGMA synchronous = NORMAL")); !sync.ok())
        return sync;
    // A move grows the WAL to the size of the part of the file it rewrites;
    // once checkpointed, the file goes back to this size rather than keeping
    // that room on the disk.
    if (Result<void> limit = exec(QStringLiteral("PRAGMA journal_size_limit = 16777216"));
        !limit.ok())
        return limit;
    return found.value() < HistorySchemaVersion ? settleSchema() : Result<void>();
}

int HistoryWriter::waitForLock(void* writer, int waitedBefore) {
    auto* self = static_cast<HistoryWriter*>(writer);
    // SQLite's own busy handler's steps: short at first, for a lock about to
    // go, then longer ones.
    static constexpr int StepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    if (waitedBefore == 0) {
        self->m_lockWait.setRemainingTime(self->m_busyTimeoutMs);
        self->onWaiting();
    }
    if (self->m_lockWait.hasExpired())
        return 0;
    const int step = StepsMs[std::min<size_t>(size_t(waitedBefore), std::size(StepsMs) - 1)];
    QThread::msleep(ulong(std::min<qint64>(step, self->m_lockWait.remainingTime())));
    return 1;
}

// The tables each version of the file has, with the columns the recorder and
// the reader use; a view of version 2 as well.
struct SchemaObject {
    const char* type;
    const char* name;
    QStringList columns;
};

Result<int> HistoryWriter::checkSchema() {
    // Read in one transaction, so from one state of the file: another window
    // creating (or upgrading) the tables meanwhile must not make them look
    // like another program's. Reading writes nothing.
    if (Result<void> begun = exec(QStringLiteral("BEGIN")); !begun.ok())
        return Failure{begun.error()};
    const Result<int> found = readSchema();
    exec(QStringLiteral("COMMIT"));
    return found;
}

Result<int> HistoryWriter::readSchema() {
    QSqlQuery version(m_connection->db());
    if (!version.exec(QStringLiteral("SELECT (SELECT user_version FROM pragma_user_version), "
                                     "(SELECT count(*) FROM sqlite_schema)")) ||
        !version.next())
        return Failure{fileFailure(SqlReason(version.lastError()))};
    const int found = version.value(0).toInt();
    const int objects = version.value(1).toInt();
    version.finish();
    if (found > HistorySchemaVersion)
        return Failure{QObject::tr("%1 has version %2; this program writes "
                                   "version %3 and leaves it alone")
                           .arg(m_path)
                           .arg(found)
                           .arg(HistorySchemaVersion)};
    if (found == 0) {
        if (objects != 0)
            return Failure{QObject::tr("%1 holds tables of another program").arg(m_path)};
        return 0;
    }

    const QStringList match = {"id",     "key", "date", "time", "home",       "away",
                               "league", "k1o", "kxo",  "k2o",  "first_seen", "last_seen"};
    const QStringList point = {"match", "utc", "k1", "kx", "k2", "score", "status"};
    const std::vector<SchemaObject> expected =
        found == 1
            ? std::vector<SchemaObject>{{"table", "matches", match}, {"table", "points", point}}
            : std::vector<SchemaObject>{{"table", "matches", match},
                                        {"table", "points_settled", point},
                                        {"table", "points_recent", point},
                                        {"table", "points_settled_until", {"utc"}},
                                        {"view", "points", point}};
    for (const SchemaObject& object : expected) {
        QSqlQuery columns(m_connection->db());
        columns.prepare(
            QStringLiteral("SELECT name FROM pragma_table_info(:name) "
                           "WHERE (SELECT type FROM sqlite_schema WHERE name = :name) = :type"));
        columns.bindValue(QStringLiteral(":name"), QString::fromLatin1(object.name));
        columns.bindValue(QStringLiteral(":type"), QString::fromLatin1(object.type));
        if (!columns.exec())
            return Failure{fileFailure(SqlReason(columns.lastError()))};
        QStringList held;
        while (columns.next())
            held << columns.value(0).toString();
        for (const QString& column : object.columns) {
            if (held.contains(column))
                continue;
            const QString what = held.isEmpty()
                                     ? QObject::tr("no %1 %2").arg(object.type, object.name)
                                     : QObject::tr("no column %1 in %2").arg(column, object.name);
            return Failure{QObject::tr("%1 has version %2 but is no odds history (%3); this "
                                       "program leaves it alone")
                               .arg(m_path)
                               .arg(found)
                               .arg(what)};
        }
    }
    return found;
}

Result<void> HistoryWriter::checkPages() {
    // A damaged page may lie where no load of this run would read it; every
    // page is read once here, before the first write (about 1.5 s of CPU for
    // a file of ten million points, on the recorder's own thread).
    QSqlQuery check(m_connection->db());
    if (!check.exec(QStringLiteral("PRAGMA quick_check(1)")) || !check.next())
        return Failure{fileFailure(SqlReason(check.lastError()))};
    QString verdict = check.value(0).toString().trimmed();
    if (verdict == QLatin1String("ok"))
        return {};
    // Its first line names the database ("*** in database main ***").
    if (verdict.startsWith(QLatin1String("***")) && verdict.contains(u'\n'))
        verdict = verdict.section(u'\n', 1);
    return Failure{QObject::tr("%1 is damaged (%2); this program leaves it alone: move it away "
                               "to start a new history")
                       .arg(m_path, verdict.simplified())};
}

QString HistoryWriter::fileFailure(const QString& reason) const {
    if (m_sqlite == nullptr)
        return QObject::tr("%1: %2").arg(m_path, reason);
    // Another program holding the file is no fault of the file's.
    const int code = sqlite3_errcode(m_sqlite) & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return reason;
    // The system's reason, where there is one ("Permission denied").
    const int error = sqlite3_system_errno(m_sqlite);
    if (error != 0 && (code == SQLITE_CANTOPEN || code == SQLITE_IOERR || code == SQLITE_READONLY))
        return QObject::tr("%1: %2 (%3)").arg(m_path, reason, qt_error_string(error));
    return QObject::tr("%1: %2").arg(m_path, reason);
}

Result<void> HistoryWriter::switchToWal(int busyTimeoutMs) {
    // The switch needs the file to itself for a moment, and SQLite does not
    // wait for that: another window creating the tables of a new file right
    // now is waited for here, as long as for any other lock.
    const QDeadlineTimer deadline(busyTimeoutMs);
    for (;;) {
        const int switched =
            sqlite3_exec(m_sqlite, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (switched == SQLITE_OK)
            return {};
        if (switched != SQLITE_BUSY || deadline.hasExpired())
            return Failure{QString::fromUtf8(sqlite3_errmsg(m_sqlite))};
        QThread::msleep(5);
    }
}

Result<void> HistoryWriter::settleSchema() {
    // IMMEDIATE takes the write lock first, so two programs starting on a new
    // (or a version 1) file at once create (or upgrade) the tables once.
    if (Result<void> begun = exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return begun;
    const auto fail = [this](const QString& reason) -> Result<void> {
        exec(QStringLiteral("ROLLBACK"));
        return Failure{reason};
    };
    const Result<qint64> found = number(QStringLiteral("PRAGMA user_version"));
    if (!found.ok())
        return fail(found.error());
    QStringList statements;
    if (found.value() == 0) {
        statements = {
            QStringLiteral("CREATE TABLE matches ("
                           "id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, "
                           "date TEXT, time TEXT, home TEXT, away TEXT, league TEXT, "
                           "k1o REAL, kxo REAL, k2o REAL, "
                           "first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL)"),
            QStringLiteral("CREATE TABLE points_settled ("
                           "match INTEGER NOT NULL REFERENCES matches(id), "
                           "utc INTEGER NOT NULL, k1 REAL, kx REAL, k2 REAL, "
                           "score TEXT, status TEXT, "
                           "PRIMARY KEY (match, utc)) WITHOUT ROWID"),
            QStringLiteral("CREATE TABLE points_settled_until (utc INTEGER NOT NULL)"),
            QStringLiteral("INSERT INTO points_settled_until VALUES (0)"),
        };
    } else if (found.value() == 1) {
        // Renaming only rewrites the schema's text: the points stay where
        // they are. Version 1 stamped a match's last_seen within an hour of
        // every load that held it, so no point of the file is newer than the
        // newest last_seen plus an hour.
        statements = {
            QStringLiteral("ALTER TABLE points RENAME TO points_settled"),
            QStringLiteral("CREATE TABLE points_settled_until (utc INTEGER NOT NULL)"),
            QStringLiteral("INSERT INTO points_settled_until "
                           "SELECT coalesce(max(last_seen) + %1, 0) FROM matches")
                .arg(LastSeenStepSeconds - 1),
        };
    } else if (found.value() != HistorySchemaVersion) {
        return fail(QObject::tr("%1 has version %2; this program writes "
                                "version %3 and leaves it alone")
                        .arg(m_path)
                        .arg(found.value())
                        .arg(HistorySchemaVersion));
    }
    if (found.value() < HistorySchemaVersion) {
        statements += {
            // In load order: a load's points are appended at its end.
            QStringLiteral("CREATE TABLE points_recent ("
                           "utc INTEGER NOT NULL, "
                           "match INTEGER NOT NULL REFERENCES matches(id), "
                           "k1 REAL, kx REAL, k2 REAL, score TEXT, status TEXT, "
                           "PRIMARY KEY (utc, match)) WITHOUT ROWID"),
            QStringLiteral("CREATE INDEX points_recent_match ON points_recent (match, utc)"),
            QStringLiteral("CREATE VIEW points AS "
                           "SELECT match, utc, k1, kx, k2, score, status FROM points_settled "
                           "UNION ALL "
                           "SELECT match, utc, k1, kx, k2, score, status FROM points_recent"),
            QStringLiteral("PRAGMA user_version = %1").arg(HistorySchemaVersion),
        };
    }
    for (const QString& statement : statements)
        if (Result<void> done = exec(statement); !done.ok())
            return fail(done.error());
    if (Result<void> committed = exec(QStringLiteral("COMMIT")); !committed.ok())
        return fail(committed.error());
    return {};
}

Result<void> HistoryWriter::prune(int keepDays) {
    if (keepDays <= 0)
        return {};
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - qint64(keepDays) * 86400;
    if (Result<void> begun = exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return begun;
    // A match first seen after the cut-off has no point before it, so only
    // the older matches' ranges of the primary key are searched.
    QSqlQuery settled(m_connection->db());
    settled.prepare(QStringLiteral("DELETE FROM points_settled WHERE match IN "
                                   "(SELECT id FROM matches WHERE first_seen < :cutoff) "
                                   "AND utc < :cutoff"));
    settled.bindValue(QStringLiteral(":cutoff"), cutoff);
    QSqlQuery recent(m_connection->db());
    recent.prepare(QStringLiteral("DELETE FROM points_recent WHERE utc < :cutoff"));
    recent.bindValue(QStringLiteral(":cutoff"), cutoff);
    // Matches gone from the feed since the cut-off, with no point left.
    QSqlQuery matches(m_connection->db());
    matches.prepare(
        QStringLiteral("DELETE FROM matches WHERE last_seen < :cutoff "
                       "AND NOT EXISTS (SELECT 1 FROM points_settled WHERE match = matches.id) "
                       "AND NOT EXISTS (SELECT 1 FROM points_recent WHERE match = matches.id)"));
    matches.bindValue(QStringLiteral(":cutoff"), cutoff);
    Result<void> done = run(settled);
    if (done.ok())
        done = run(recent);
    if (done.ok())
        done = run(matches);
    if (done.ok())
        done = exec(QStringLiteral("COMMIT"));
    if (!done.ok())
        exec(QStringLiteral("ROLLBACK"));
    return done;
}

Result<void> HistoryWriter::prepare() {
    const std::pair<Statement*, const char*> statements[] = {
        {&m_findMatch, "SELECT id, last_seen FROM matches WHERE key = ?"},
        // The newer of the match's last point in each table.
        {&m_lastPoint, "SELECT k1, kx, k2, score, status FROM ("
                       "SELECT * FROM (SELECT utc, k1, kx, k2, score, status FROM points_recent "
                       "WHERE match = ?1 ORDER BY utc DESC LIMIT 1) "
                       "UNION ALL "
                       "SELECT * FROM (SELECT utc, k1, kx, k2, score, status FROM points_settled "
                       "WHERE match = ?1 ORDER BY utc DESC LIMIT 1)) "
                       "ORDER BY utc DESC LIMIT 1"},
        {&m_insertMatch, "INSERT INTO matches (key, date, time, home, away, league, k1o, kxo, "
                         "k2o, first_seen, last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
        // Two loads within one second: the later one's point stands.
        {&m_stagePoint, "INSERT OR REPLACE INTO points_recent "
                        "(match, utc, k1, kx, k2, score, status) VALUES (?, ?, ?, ?, ?, ?, ?)"},
        {&m_settlePoint, "INSERT OR REPLACE INTO points_settled "
                         "(match, utc, k1, kx, k2, score, status) VALUES (?, ?, ?, ?, ?, ?, ?)"},
        {&m_unsettle, "DELETE FROM points_settled WHERE match = ? AND utc = ?"},
        {&m_touch, "UPDATE matches SET last_seen = ? WHERE id = ? AND last_seen < ?"},
    };
    for (const auto& [statement, text] : statements) {
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v2(m_sqlite, text, -1, &prepared, nullptr) != SQLITE_OK)
            return Failure{QString::fromUtf8(sqlite3_errmsg(m_sqlite))};
        statement->reset(prepared);
    }
    return {};
}

bool HistoryWriter::write(const QDateTime& loadedAt, QByteArray records) {
    if (m_off)
        return false;
    if (Result<void> begun = exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok()) {
        goOff(begun.error());
        return false;
    }
    Result<void> done = writeLoad(loadedAt.toSecsSinceEpoch(), records);
    if (done.ok())
        done = exec(QStringLiteral("COMMIT"));
    if (!done.ok()) {
        exec(QStringLiteral("ROLLBACK"));
        goOff(done.error());
        return false;
    }
    return true;
}

Result<void> HistoryWriter::writeLoad(qint64 utc, QByteArray& records) {
    // Read under the load's write lock: another window may have moved points
    // since this one's last load.
    const Result<qint64> until = number(QStringLiteral("SELECT utc FROM points_settled_until"));
    if (!until.ok())
        return Failure{until.error()};
    m_settledUntil = until.value();
    // Another window may have recorded points since this one's last load: a
    // match that moved there and back here must be compared with the file's
    // point, not with this window's memory of its own.
    const Result<qint64> version = number(QStringLiteral("PRAGMA data_version"));
    if (!version.ok())
        return Failure{version.error()};
    if (version.value() != m_dataVersion) {
        m_known = KnownMatches();
        m_dataVersion = version.value();
    }
    m_addedFrom = std::numeric_limits<qint64>::max();
    m_staged = 0;
    const Result<void> done = writeRecords(utc, records);
    // The answer's bytes are not needed for the rest.
    records = QByteArray();
    if (!done.ok())
        return done;
    // The added matches' first points went into points_settled.
    if (m_addedFrom != std::numeric_limits<qint64>::max() && utc > m_settledUntil) {
        if (Result<void> stamped =
                exec(QStringLiteral("UPDATE points_settled_until SET utc = %1").arg(utc));
            !stamped.ok())
            return stamped;
    }
    if (m_staged == 0)
        return {};
    // Counted here, so that of two windows only the first to find enough
    // points moves them.
    const Result<qint64> recent = number(QStringLiteral("SELECT count(*) FROM points_recent"));
    if (!recent.ok())
        return Failure{recent.error()};
    return recent.value() >= m_moveAtPoints ? moveRecentPoints() : Result<void>();
}

Result<void> HistoryWriter::moveRecentPoints() {
    const Result<qint64> newest = number(QStringLiteral("SELECT max(utc) FROM points_recent"));
    if (!newest.ok())
        return Failure{newest.error()};
    const QString statements[] = {
        // In match order, each page of points_settled that takes points is
        // rewritten once. No point here has a twin there (see writePoint).
        QStringLiteral("INSERT OR REPLACE INTO points_settled "
                       "(match, utc, k1, kx, k2, score, status) "
                       "SELECT match, utc, k1, kx, k2, score, status FROM points_recent "
                       "ORDER BY match, utc"),
        QStringLiteral("DELETE FROM points_recent"),
        QStringLiteral("UPDATE points_settled_until SET utc = %1 WHERE utc < %1")
            .arg(newest.value()),
    };
    for (const QString& statement : statements)
        if (Result<void> done = exec(statement); !done.ok())
            return done;
    return {};
}

Result<HistoryWriter::Known> HistoryWriter::lookUp(const MatchRecordView& r, QByteArrayView key,
                                                   qint64 utc, bool* addedToFile) {
    // A match first seen in this run may be in the file from an earlier one
    // (or from another window): its last point there is its last point.
    Known known;
    bool inFile = false;
    {
        sqlite3_stmt* find = m_findMatch.get();
        const Reset reset{find};
        Result<void> bound = bindText(find, 1, key);
        if (!bound.ok())
            return Failure{bound.error()};
        const Result<bool> found = step(find);
        if (!found.ok())
            return Failure{found.error()};
        inFile = found.value();
        if (inFile) {
            known.id = sqlite3_column_int64(find, 0);
            known.lastSeen = sqlite3_column_int64(find, 1);
        }
    }
    if (inFile) {
        sqlite3_stmt* last = m_lastPoint.get();
        const Reset reset{last};
        sqlite3_bind_int64(last, 1, known.id);
        const Result<bool> found = step(last);
        if (!found.ok())
            return Failure{found.error()};
        if (found.value()) {
            known.hasPoint = true;
            const double k[3] = {columnNumber(last, 0), columnNumber(last, 1),
                                 columnNumber(last, 2)};
            known.point = pointOf(k, columnBytes(last, 3), columnBytes(last, 4));
        }
        return known;
    }

    sqlite3_stmt* insert = m_insertMatch.get();
    const Reset reset{insert};
    int at = 1;
    Result<void> bound;
    for (const QByteArrayView field : {key, r.date, r.time, r.home, r.away, r.liga}) {
        if (bound.ok())
            bound = bindText(insert, at++, field);
    }
    if (!bound.ok())
        return Failure{bound.error()};
    for (const QByteArrayView field : {r.k1o, r.kxo, r.k2o})
        bindNumber(insert, at++, odds(field));
    sqlite3_bind_int64(insert, at++, utc);
    sqlite3_bind_int64(insert, at++, utc);
    if (const Result<bool> inserted = step(insert); !inserted.ok())
        return Failure{inserted.error()};
    known.id = sqlite3_last_insert_rowid(m_sqlite);
    known.lastSeen = utc;
    m_addedFrom = std::min(m_addedFrom, known.id);
    *addedToFile = true;
    return known;
}

Result<void> HistoryWriter::writePoint(const Known& known, bool firstInFile, qint64 utc,
                                       const double (&k)[3], const MatchRecordView& r) {
    // A match added to the file now has the newest id: its point lands at the
    // end of points_settled, as cheap as an append.
    if (!firstInFile && (utc <= m_settledUntil || known.id >= m_addedFrom)) {
        // points_settled may hold a point of this second (another window's
        // load in the same second, a clock set back, or a match this load
        // lists twice): the later one stands, and only once.
        sqlite3_stmt* unsettle = m_unsettle.get();
        const Reset reset{unsettle};
        sqlite3_bind_int64(unsettle, 1, known.id);
        sqlite3_bind_int64(unsettle, 2, utc);
        if (const Result<bool> deleted = step(unsettle); !deleted.ok())
            return Failure{deleted.error()};
    }
    sqlite3_stmt* insert = firstInFile ? m_settlePoint.get() : m_stagePoint.get();
    const Reset reset{insert};
    sqlite3_bind_int64(insert, 1, known.id);
    sqlite3_bind_int64(insert, 2, utc);
    for (int i = 0; i < 3; ++i)
        bindNumber(insert, 3 + i, k[i]);
    Result<void> bound = bindText(insert, 6, r.score);
    if (bound.ok())
        bound = bindText(insert, 7, r.status);
    if (!bound.ok())
        return bound;
    if (const Result<bool> inserted = step(insert); !inserted.ok())
        return Failure{inserted.error()};
    m_staged += !firstInFile;
    return {};
}

Result<void> HistoryWriter::writeRecord(const MatchRecordView& r, qint64 utc) {
    // A record with neither an id nor teams and a date (junk read as a
    // record) names no match: it would become one of an empty key.
    if (TrimBlanks(r.id).isEmpty() && TrimBlanks(r.date).isEmpty() &&
        TrimBlanks(r.home).isEmpty() && TrimBlanks(r.away).isEmpty())
        return {};
    const QByteArrayView key = keyOf(r, m_spareKey);
    Known* known = m_known.find(key);
    bool firstInFile = false;
    if (known == nullptr) {
        Result<Known> looked = lookUp(r, key, utc, &firstInFile);
        if (!looked.ok())
            return Failure{looked.error()};
        known = &m_known.add(key, looked.value());
    }
    // Texts as the last load gave them are not read into numbers again.
    const quint64 texts = textsOf(r);
    if (!known->hasPoint || !known->hasTexts || texts != known->texts) {
        known->texts = texts;
        known->hasTexts = true;
        const double k[3] = {odds(r.k1n), odds(r.kxn), odds(r.k2n)};
        const quint64 point = pointOf(k, r.score, r.status);
        if (!known->hasPoint || point != known->point) {
            if (Result<void> written = writePoint(*known, firstInFile, utc, k, r); !written.ok())
                return written;
            known->hasPoint = true;
            known->point = point;
        }
    }
    if (utc - known->lastSeen >= LastSeenStepSeconds) {
        sqlite3_stmt* touch = m_touch.get();
        const Reset reset{touch};
        sqlite3_bind_int64(touch, 1, utc);
        sqlite3_bind_int64(touch, 2, known->id);
        sqlite3_bind_int64(touch, 3, utc);
        if (const Result<bool> touched = step(touch); !touched.ok())
            return Failure{touched.error()};
        known->lastSeen = utc;
    }
    return {};
}

Result<void> HistoryWriter::writeRecords(qint64 utc, QByteArrayView records) {
    Result<void> done;
    m_known.startLoad();
    ReadFeed(records, RecordBatch, [&](std::span<MatchRecordView> batch) {
        for (const MatchRecordView& r : batch) {
            if (!done.ok())
                return;
            done = writeRecord(r, utc);
        }
    });
    return done;
}

HistoryOptions DefaultHistoryOptions(const Settings& settings) {
    HistoryOptions options;
    options.path = HistoryFilePath();
    options.keepDays = settings.number(SettingKey::HistoryKeepDays);
    return options;
}

HistoryRecorder::HistoryRecorder(const HistoryOptions& options, QObject* parent)
    : QObject(parent), m_writer(std::make_unique<HistoryWriter>()) {
    // Told in the middle of a job, while the writer waits: posted to the
    // recorder, and dropped with it.
    m_writer->onWaiting = [this] { QMetaObject::invokeMethod(this, [this] { emit waiting(); }); };
    m_worker.post(
        [writer = m_writer.get(), options] {
            yieldToTheBoard();
            writer->start(options);
            return News{writer->takeOffText(), {}};
        },
        this, [this](const News& news) { tell(news); });
}

HistoryRecorder::~HistoryRecorder() {
    // Queued after every load handed over, so those are written first; the
    // worker runs it before it ends.
    m_worker.post([writer = m_writer.get()] { writer->close(); });
}

void HistoryRecorder::feedLoaded(const QDateTime& loadedAt, const QByteArray& records) {
    // The bytes stay shared with the answer; the writer lets go of them once
    // it has read them.
    m_worker.post(
        [writer = m_writer.get(), loadedAt, records]() mutable {
            const bool recorded = writer->write(loadedAt, std::move(records));
            return News{writer->takeOffText(), recorded ? loadedAt : QDateTime()};
        },
        this, [this](const News& news) { tell(news); });
}

// The writer's news is emitted on the recorder's own thread, so receivers
// there see it as any other signal of the window's.
void HistoryRecorder::tell(const News& news) {
    if (!news.off.isEmpty())
        emit off(news.off);
    if (news.recorded.isValid())
        emit loadRecorded(news.recorded);
}

} // namespace vantrel
