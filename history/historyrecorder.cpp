#include "history/historyrecorder.h"

#include "base/codepage.h"
#include "base/fieldhash.h"
#include "base/memory.h"
#include "base/platform.h"
#include "feed/feedreader.h"
#include "history/knownmatches.h"
#include "history/recentseed.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <span>

namespace vantrel {

namespace {

// Records read at a time: their views (170 KB) stay in the caches while they
// are looked up and compared, and cost few page faults when the loader has
// handed the free memory back since the last load.
constexpr qsizetype RecordBatch = 512;

// An odds text as the file keeps it: NaN (NULL) where it is no price.
double odds(QByteArrayView text) {
    return OddsValue(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

// The bytes of a feed read at a time before those behind the reading are
// handed back.
constexpr qsizetype ReleaseStepBytes = 4 << 20;

// SQLite's cache after a load, beyond which the allocator's free memory is
// handed back: several times what a refresh of 100k matches leaves in it (up
// to 3 MB).
constexpr qint64 TrimAfterCacheBytes = 4 << 20;

// Where the last of the fields of `batch` ends, from `feed`'s start.
qsizetype endOfFields(std::span<const MatchRecordView> batch, const char* feed) {
    const char* end = feed;
    for (const MatchRecordView& record : batch)
        record.forEachField([&](int, QByteArrayView field) {
            if (!field.isNull())
                end = std::max(end, field.data() + field.size());
        });
    return end - feed;
}

// Resets a statement and clears its values when it goes.
struct Reset {
    HistoryStatement& statement;
    ~Reset() { statement.reset(); }
};

// A text column as the Windows-1251 bytes the feed gave.
QByteArray columnBytes(const HistoryStatement& statement, int column) {
    return toCp1251(statement.text(column));
}

QString text(QByteArrayView bytes) {
    return fromCp1251(bytes);
}

// The seed of the hashes below; they live for the run only.
constexpr std::size_t HashSeed = 0x5eed;

// The current odds, score and status texts as a record gives them.
quint64 textsOf(const MatchRecordView& r) {
    return FieldHash(HashSeed).add(r.k1n).add(r.kxn).add(r.k2n).add(r.score).add(r.status).value();
}

// A point's values: the odds as numbers, the score and status as the feed's bytes.
quint64 pointOf(const double (&k)[3], QByteArrayView score, QByteArrayView status) {
    return FieldHash(HashSeed).add(k[0]).add(k[1]).add(k[2]).add(score).add(status).value();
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
    // What the file holds of the latest load's recent odds, or null.
    std::shared_ptr<const RecentSeed> readRecentSeed();
    // Frees the file's pages kept at hand from the last load; the bytes they
    // took.
    qint64 releaseCache();
    // "Odds history is off: " and the reason, once, after the job that found
    // it; empty otherwise.
    QString takeOffText() { return std::exchange(offText_, {}); }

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
    Result<void> writeRecords(qint64 utc, const QByteArray& records);
    Result<void> writeRecord(const MatchRecordView& r, qint64 utc);
    Result<void> writePoint(const Known& known, bool firstInFile, qint64 utc, const double (&k)[3],
                            const MatchRecordView& r);
    Result<Known> lookUp(const MatchRecordView& r, QByteArrayView key, qint64 utc,
                         bool* addedToFile);
    Result<void> moveRecentPoints();
    Result<qint64> number(const QString& statement);
    Result<void> exec(const QString& statement);
    // Undoes the transaction of a step that failed. A rollback that fails
    // too leaves nothing written: SQLite drops the open transaction when the
    // connection closes, and the file is refused from then on anyway.
    void rollBack();
    void finalizeStatements();
    void goOff(const QString& reason);

    std::unique_ptr<HistoryConnection> connection_;
    QString path_; // as the messages name it
    int busyTimeoutMs_ = HistoryBusyTimeoutMs;
    QDeadlineTimer lockWait_; // of the lock being waited for
    // PRAGMA data_version when this connection last looked: it changes when
    // another connection has committed, which makes known_ stale.
    qint64 dataVersion_ = -1;
    bool off_ = false;
    QString offText_; // not told yet
    KnownMatches known_;
    QByteArray spareKey_; // the key of a record without an id
    qint64 moveAtPoints_ = HistoryMoveAtPoints;
    // Of the load being written: points_settled_until as it began, the
    // lowest id of a match it added to the file, and how many points it
    // put into points_recent.
    qint64 settledUntil_ = 0;
    qint64 addedFrom_ = 0;
    qint64 staged_ = 0;
    static Result<void> bindText(HistoryStatement& statement, int at, QByteArrayView bytes);

    // The statements of a load, prepared once.
    HistoryStatement findMatch_, lastPoint_, insertMatch_, stagePoint_, settlePoint_, unsettle_,
        touch_;
};

void HistoryWriter::finalizeStatements() {
    for (HistoryStatement* statement : {&findMatch_, &lastPoint_, &insertMatch_, &stagePoint_,
                                        &settlePoint_, &unsettle_, &touch_})
        *statement = HistoryStatement();
}

void HistoryWriter::goOff(const QString& reason) {
    if (off_)
        return;
    off_ = true;
    finalizeStatements();
    known_ = KnownMatches();
    connection_.reset();
    offText_ = QObject::tr("Odds history is off: ") + reason;
}

qint64 HistoryWriter::releaseCache() {
    return connection_ ? connection_->releaseCache() : 0;
}

void HistoryWriter::close() {
    finalizeStatements();
    connection_.reset();
}

// The first column of the statement's only row.
Result<qint64> HistoryWriter::number(const QString& statement) {
    return connection_->number(statement);
}

void HistoryWriter::rollBack() {
    static_cast<void>(exec(QStringLiteral("ROLLBACK")));
}

Result<void> HistoryWriter::exec(const QString& statement) {
    return connection_->exec(statement);
}

Result<void> HistoryWriter::bindText(HistoryStatement& statement, int at, QByteArrayView bytes) {
    // The file holds UTF-8; the feed's ASCII bytes are that already, and stay
    // in place until the statement has run.
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    return ascii ? statement.bindUnchanged(at, bytes) : statement.bind(at, text(bytes));
}

void HistoryWriter::start(const HistoryOptions& options) {
    moveAtPoints_ = options.moveAtPoints;
    Result<void> started = openFile(options);
    if (started.ok())
        started = prune(options.keepDays);
    if (started.ok())
        started = prepare();
    if (!started.ok())
        goOff(started.error());
}

std::shared_ptr<const RecentSeed> HistoryWriter::readRecentSeed() {
    if (off_)
        return nullptr;
    const Result<std::shared_ptr<const RecentSeed>> seed =
        ReadRecentSeed(*connection_, QDateTime::currentMSecsSinceEpoch());
    // A file that cannot be read here fails the first load's write, which
    // says so; until then the move columns only wait for the run's own loads.
    if (!seed.ok() || seed.value()->matches.empty())
        return nullptr;
    return seed.value();
}

Result<void> HistoryWriter::openFile(const HistoryOptions& options) {
    path_ = QDir::toNativeSeparators(options.path);
    const QString folder = QFileInfo(options.path).absolutePath();
    if (!QDir().mkpath(folder))
        return Failure{QObject::tr("cannot make the folder %1").arg(folder)};
    // SQLite says only "unable to open database file", and opens a file it
    // may not write read-only, to fail at the first load that moves.
    if (QFile::exists(options.path)) {
        if (const std::optional<QString> denied = NoReadWriteAccess(options.path))
            return Failure{QObject::tr("%1 cannot be opened for writing: %2").arg(path_, *denied)};
    } else if (const std::optional<QString> denied = NoCreateAccess(folder)) {
        return Failure{QObject::tr("%1 cannot be made: %2").arg(path_, *denied)};
    }
    connection_ = std::make_unique<HistoryConnection>();
    if (const Result<void> opened = connection_->open(options.path, true, options.busyTimeoutMs);
        !opened.ok()) {
        connection_.reset();
        return Failure{fileFailure(opened.error())};
    }
    if (connection_->isReadOnly())
        return Failure{QObject::tr("%1 cannot be written").arg(path_)};
    busyTimeoutMs_ = options.busyTimeoutMs;
    connection_->setBusyHandler(&HistoryWriter::waitForLock, this);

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
    // Up to 8 MB of pages at hand within a load (a move of the recent
    // points reads many), while the system's page cache holds the rest of
    // the file for the moves' reads; freed once the recorder has caught up.
    if (Result<void> cache = exec(QStringLiteral("PRAGMA cache_size = -8192")); !cache.ok())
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
        self->lockWait_.setRemainingTime(self->busyTimeoutMs_);
        self->onWaiting();
    }
    if (self->lockWait_.hasExpired())
        return 0;
    const int step = StepsMs[std::min<size_t>(size_t(waitedBefore), std::size(StepsMs) - 1)];
    QThread::msleep(ulong(std::min<qint64>(step, self->lockWait_.remainingTime())));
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
    // Ends a transaction that only read: what it read stands either way.
    static_cast<void>(exec(QStringLiteral("COMMIT")));
    return found;
}

Result<int> HistoryWriter::readSchema() {
    qint64 found = 0;
    qint64 objects = 0;
    {
        HistoryStatement version;
        Result<void> prepared = connection_->prepare(
            QStringLiteral("SELECT (SELECT user_version FROM pragma_user_version), "
                           "(SELECT count(*) FROM sqlite_schema)"),
            version);
        if (!prepared.ok())
            return Failure{fileFailure(prepared.error())};
        const Result<bool> row = version.step();
        if (!row.ok() || !row.value())
            return Failure{fileFailure(row.ok() ? QString() : row.error())};
        found = version.integer(0);
        objects = version.integer(1);
    }
    if (found > HistorySchemaVersion)
        return Failure{QObject::tr("%1 has version %2; this program writes "
                                   "version %3 and leaves it alone")
                           .arg(path_)
                           .arg(found)
                           .arg(HistorySchemaVersion)};
    if (found == 0) {
        if (objects != 0)
            return Failure{QObject::tr("%1 holds tables of another program").arg(path_)};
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
        HistoryStatement columns;
        Result<void> done = connection_->prepare(
            QStringLiteral("SELECT name FROM pragma_table_info(?1) "
                           "WHERE (SELECT type FROM sqlite_schema WHERE name = ?1) = ?2"),
            columns);
        if (done.ok())
            done = columns.bind(1, QString::fromLatin1(object.name));
        if (done.ok())
            done = columns.bind(2, QString::fromLatin1(object.type));
        if (!done.ok())
            return Failure{fileFailure(done.error())};
        QStringList held;
        for (;;) {
            const Result<bool> row = columns.step();
            if (!row.ok())
                return Failure{fileFailure(row.error())};
            if (!row.value())
                break;
            held << columns.text(0);
        }
        for (const QString& column : object.columns) {
            if (held.contains(column))
                continue;
            const QString what = held.isEmpty()
                                     ? QObject::tr("no %1 %2").arg(object.type, object.name)
                                     : QObject::tr("no column %1 in %2").arg(column, object.name);
            return Failure{QObject::tr("%1 has version %2 but is no odds history (%3); this "
                                       "program leaves it alone")
                               .arg(path_)
                               .arg(found)
                               .arg(what)};
        }
    }
    return int(found);
}

Result<void> HistoryWriter::checkPages() {
    // A damaged page may lie where no load of this run would read it; every
    // page is read once here, before the first write (about 1.5 s of CPU for
    // a file of ten million points, on the recorder's own thread).
    QString verdict;
    {
        HistoryStatement check;
        Result<void> prepared =
            connection_->prepare(QStringLiteral("PRAGMA quick_check(1)"), check);
        if (!prepared.ok())
            return Failure{fileFailure(prepared.error())};
        const Result<bool> row = check.step();
        if (!row.ok() || !row.value())
            return Failure{fileFailure(row.ok() ? QString() : row.error())};
        verdict = check.text(0).trimmed();
    }
    if (verdict == QLatin1String("ok"))
        return {};
    // Its first line names the database ("*** in database main ***").
    if (verdict.startsWith(QLatin1String("***")) && verdict.contains(u'\n'))
        verdict = verdict.section(u'\n', 1);
    return Failure{QObject::tr("%1 is damaged (%2); this program leaves it alone: move it away "
                               "to start a new history")
                       .arg(path_, verdict.simplified())};
}

QString HistoryWriter::fileFailure(const QString& reason) const {
    if (!connection_)
        return QObject::tr("%1: %2").arg(path_, reason);
    // Another program holding the file is no fault of the file's.
    if (connection_->lastFailedBusy())
        return reason;
    // The system's reason, where there is one ("Permission denied").
    if (const int error = connection_->lastSystemError(); error != 0)
        return QObject::tr("%1: %2 (%3)").arg(path_, reason, qt_error_string(error));
    return QObject::tr("%1: %2").arg(path_, reason);
}

Result<void> HistoryWriter::switchToWal(int busyTimeoutMs) {
    // The switch needs the file to itself for a moment, and SQLite does not
    // wait for that: another window creating the tables of a new file right
    // now is waited for here, as long as for any other lock.
    const QDeadlineTimer deadline(busyTimeoutMs);
    for (;;) {
        const Result<void> switched = exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        if (switched.ok())
            return {};
        if (!connection_->lastFailedBusy() || deadline.hasExpired())
            return switched;
        QThread::msleep(5);
    }
}

Result<void> HistoryWriter::settleSchema() {
    // IMMEDIATE takes the write lock first, so two programs starting on a new
    // (or a version 1) file at once create (or upgrade) the tables once.
    if (Result<void> begun = exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return begun;
    const auto fail = [this](const QString& reason) -> Result<void> {
        rollBack();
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
                .arg(HistoryLastSeenStepSeconds - 1),
        };
    } else if (found.value() != HistorySchemaVersion) {
        return fail(QObject::tr("%1 has version %2; this program writes "
                                "version %3 and leaves it alone")
                        .arg(path_)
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
    const QString statements[] = {
        QStringLiteral("DELETE FROM points_settled WHERE match IN "
                       "(SELECT id FROM matches WHERE first_seen < ?1) "
                       "AND utc < ?1"),
        QStringLiteral("DELETE FROM points_recent WHERE utc < ?1"),
        // Matches gone from the feed since the cut-off, with no point left.
        QStringLiteral("DELETE FROM matches WHERE last_seen < ?1 "
                       "AND NOT EXISTS (SELECT 1 FROM points_settled WHERE match = matches.id) "
                       "AND NOT EXISTS (SELECT 1 FROM points_recent WHERE match = matches.id)"),
    };
    Result<void> done;
    for (const QString& text : statements) {
        HistoryStatement statement;
        if (done.ok())
            done = connection_->prepare(text, statement);
        if (!done.ok())
            break;
        statement.bind(1, cutoff);
        done = statement.run();
    }
    if (done.ok())
        done = exec(QStringLiteral("COMMIT"));
    if (!done.ok())
        rollBack();
    return done;
}

Result<void> HistoryWriter::prepare() {
    const std::pair<HistoryStatement*, const char*> statements[] = {
        {&findMatch_, "SELECT id, last_seen FROM matches WHERE key = ?"},
        // The newer of the match's last point in each table.
        {&lastPoint_, "SELECT k1, kx, k2, score, status FROM ("
                      "SELECT * FROM (SELECT utc, k1, kx, k2, score, status FROM points_recent "
                      "WHERE match = ?1 ORDER BY utc DESC LIMIT 1) "
                      "UNION ALL "
                      "SELECT * FROM (SELECT utc, k1, kx, k2, score, status FROM points_settled "
                      "WHERE match = ?1 ORDER BY utc DESC LIMIT 1)) "
                      "ORDER BY utc DESC LIMIT 1"},
        {&insertMatch_, "INSERT INTO matches (key, date, time, home, away, league, k1o, kxo, "
                        "k2o, first_seen, last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
        // Two loads within one second: the later one's point stands.
        {&stagePoint_, "INSERT OR REPLACE INTO points_recent "
                       "(match, utc, k1, kx, k2, score, status) VALUES (?, ?, ?, ?, ?, ?, ?)"},
        {&settlePoint_, "INSERT OR REPLACE INTO points_settled "
                        "(match, utc, k1, kx, k2, score, status) VALUES (?, ?, ?, ?, ?, ?, ?)"},
        {&unsettle_, "DELETE FROM points_settled WHERE match = ? AND utc = ?"},
        {&touch_, "UPDATE matches SET last_seen = ? WHERE id = ? AND last_seen < ?"},
    };
    for (const auto& [statement, text] : statements)
        if (Result<void> prepared = connection_->prepare(QString::fromLatin1(text), *statement);
            !prepared.ok())
            return prepared;
    return {};
}

bool HistoryWriter::write(const QDateTime& loadedAt, QByteArray records) {
    if (off_)
        return false;
    if (Result<void> begun = exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok()) {
        goOff(begun.error());
        return false;
    }
    Result<void> done = writeLoad(loadedAt.toSecsSinceEpoch(), records);
    if (done.ok())
        done = exec(QStringLiteral("COMMIT"));
    if (!done.ok()) {
        rollBack();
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
    settledUntil_ = until.value();
    // Another window may have recorded points since this one's last load: a
    // match that moved there and back here must be compared with the file's
    // point, not with this window's memory of its own.
    const Result<qint64> version = number(QStringLiteral("PRAGMA data_version"));
    if (!version.ok())
        return Failure{version.error()};
    if (version.value() != dataVersion_) {
        known_ = KnownMatches();
        dataVersion_ = version.value();
    }
    addedFrom_ = std::numeric_limits<qint64>::max();
    staged_ = 0;
    const Result<void> done = writeRecords(utc, records);
    // The answer's bytes are not needed for the rest.
    records = QByteArray();
    if (!done.ok())
        return done;
    // The added matches' first points went into points_settled.
    if (addedFrom_ != std::numeric_limits<qint64>::max() && utc > settledUntil_) {
        if (Result<void> stamped =
                exec(QStringLiteral("UPDATE points_settled_until SET utc = %1").arg(utc));
            !stamped.ok())
            return stamped;
    }
    if (staged_ == 0)
        return {};
    // Counted here, so that of two windows only the first to find enough
    // points moves them.
    const Result<qint64> recent = number(QStringLiteral("SELECT count(*) FROM points_recent"));
    if (!recent.ok())
        return Failure{recent.error()};
    return recent.value() >= moveAtPoints_ ? moveRecentPoints() : Result<void>();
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
        HistoryStatement& find = findMatch_;
        const Reset reset{find};
        Result<void> bound = bindText(find, 1, key);
        if (!bound.ok())
            return Failure{bound.error()};
        const Result<bool> found = find.step();
        if (!found.ok())
            return Failure{found.error()};
        inFile = found.value();
        if (inFile) {
            known.id = find.integer(0);
            known.lastSeen = find.integer(1);
        }
    }
    if (inFile) {
        HistoryStatement& last = lastPoint_;
        const Reset reset{last};
        last.bind(1, known.id);
        const Result<bool> found = last.step();
        if (!found.ok())
            return Failure{found.error()};
        if (found.value()) {
            known.hasPoint = true;
            const double k[3] = {last.number(0), last.number(1), last.number(2)};
            known.point = pointOf(k, columnBytes(last, 3), columnBytes(last, 4));
        }
        return known;
    }

    HistoryStatement& insert = insertMatch_;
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
        insert.bind(at++, odds(field));
    insert.bind(at++, utc);
    insert.bind(at++, utc);
    if (const Result<bool> inserted = insert.step(); !inserted.ok())
        return Failure{inserted.error()};
    known.id = connection_->lastInsertId();
    known.lastSeen = utc;
    addedFrom_ = std::min(addedFrom_, known.id);
    *addedToFile = true;
    return known;
}

Result<void> HistoryWriter::writePoint(const Known& known, bool firstInFile, qint64 utc,
                                       const double (&k)[3], const MatchRecordView& r) {
    // A match added to the file now has the newest id: its point lands at the
    // end of points_settled, as cheap as an append.
    if (!firstInFile && (utc <= settledUntil_ || known.id >= addedFrom_)) {
        // points_settled may hold a point of this second (another window's
        // load in the same second, a clock set back, or a match this load
        // lists twice): the later one stands, and only once.
        HistoryStatement& unsettle = unsettle_;
        const Reset reset{unsettle};
        unsettle.bind(1, known.id);
        unsettle.bind(2, utc);
        if (const Result<bool> deleted = unsettle.step(); !deleted.ok())
            return Failure{deleted.error()};
    }
    HistoryStatement& insert = firstInFile ? settlePoint_ : stagePoint_;
    const Reset reset{insert};
    insert.bind(1, known.id);
    insert.bind(2, utc);
    for (int i = 0; i < 3; ++i)
        insert.bind(3 + i, k[i]);
    Result<void> bound = bindText(insert, 6, r.score);
    if (bound.ok())
        bound = bindText(insert, 7, r.status);
    if (!bound.ok())
        return bound;
    if (const Result<bool> inserted = insert.step(); !inserted.ok())
        return Failure{inserted.error()};
    staged_ += !firstInFile;
    return {};
}

Result<void> HistoryWriter::writeRecord(const MatchRecordView& r, qint64 utc) {
    // A record with neither an id nor teams and a date (junk read as a
    // record) names no match: it would become one of an empty key.
    if (TrimBlanks(r.id).isEmpty() && TrimBlanks(r.date).isEmpty() &&
        TrimBlanks(r.home).isEmpty() && TrimBlanks(r.away).isEmpty())
        return {};
    const QByteArrayView key = MatchKeyView(r, spareKey_);
    Known* known = known_.find(key);
    bool firstInFile = false;
    if (known == nullptr) {
        Result<Known> looked = lookUp(r, key, utc, &firstInFile);
        if (!looked.ok())
            return Failure{looked.error()};
        known = &known_.add(key, looked.value());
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
    if (utc - known->lastSeen >= HistoryLastSeenStepSeconds) {
        HistoryStatement& touch = touch_;
        const Reset reset{touch};
        touch.bind(1, utc);
        touch.bind(2, known->id);
        touch.bind(3, utc);
        if (const Result<bool> touched = touch.step(); !touched.ok())
            return Failure{touched.error()};
        known->lastSeen = utc;
    }
    return {};
}

Result<void> HistoryWriter::writeRecords(qint64 utc, const QByteArray& records) {
    Result<void> done;
    known_.startLoad(utc);
    qsizetype released = 0;
    ReadFeed(records, RecordBatch, [&](std::span<MatchRecordView> batch) {
        for (const MatchRecordView& r : batch) {
            if (!done.ok())
                return;
            done = writeRecord(r, utc);
        }
        // The reader goes on after the batch's last field: the bytes before
        // it are read. Once the loader has let go of the answer, they go back
        // to the system a few megabytes at a time, rather than all at the
        // commit: a large market's answer would stay whole beside the
        // writer's own memory, the board and what the observers keep.
        const qsizetype readTo = endOfFields(batch, records.constData());
        if (readTo - released >= ReleaseStepBytes && records.isDetached()) {
            ReleasePages(records.constData(), readTo);
            released = readTo;
        }
    });
    // A match away longer, should it come back, is looked up in the file.
    if (done.ok())
        known_.forgetGone(utc - OffFeedKeepMs / 1000);
    return done;
}

HistoryOptions DefaultHistoryOptions(const Settings& settings) {
    HistoryOptions options;
    options.path = HistoryFilePath();
    options.keepDays = settings.number(SettingKey::HistoryKeepDays);
    return options;
}

HistoryRecorder::HistoryRecorder(const HistoryOptions& options, QObject* parent)
    : QObject(parent), writer_(std::make_unique<HistoryWriter>()),
      releaseFreeMemory_(options.releaseFreeMemory) {
    // Told in the middle of a job, while the writer waits: posted to the
    // recorder, and dropped with it.
    writer_->onWaiting = [this] { QMetaObject::invokeMethod(this, [this] { emit waiting(); }); };
    worker_.post(
        [writer = writer_.get(), options] {
            // The board's threads come first: see LowerThisThreadPriority.
            LowerThisThreadPriority();
            writer->start(options);
            return News{writer->takeOffText(), {}, writer->readRecentSeed()};
        },
        this, [this](const News& news) { tell(news); });
}

HistoryRecorder::~HistoryRecorder() {
    // Queued after every load handed over, so those are written first; the
    // worker runs it before it ends.
    worker_.post([writer = writer_.get()] { writer->close(); });
}

void HistoryRecorder::feedLoaded(const QDateTime& loadedAt, const QByteArray& records) {
    // The bytes stay shared with the answer; the writer lets go of them once
    // it has read them. Captured as a QByteArray of the job's own, not a
    // const one: a const copy would be copied again into the writer rather
    // than moved, and would hold the bytes until the job's end.
    const int waiting = ++queuedLoads_;
    worker_.post(
        [this, writer = writer_.get(), loadedAt, records = QByteArray(records), waiting]() mutable {
            backlog_ = std::max(backlog_, waiting);
            const bool recorded = writer->write(loadedAt, std::move(records));
            // Loads that came faster than they were written held their
            // answers until now: freed one after the other, on this thread
            // and others, they leave their room with the allocator. Given
            // back once none waits; a recorder that keeps up trims nothing.
            if (--queuedLoads_ == 0) {
                // SQLite's cache keeps every page it read, up to its size, while
                // a load of a refreshed market touches a fraction of them: the
                // file's pages stay in the system's page cache, read back at the
                // next load for a few ms, instead of 8 MB kept in the process.
                const qint64 cached = writer->releaseCache();
                // A cache that large was filled by a move of the recent points
                // or a market's first sight, seldom: its pages, freed on this
                // thread, would stay with the allocator until the next one.
                if (std::exchange(backlog_, 0) > 1 || cached > TrimAfterCacheBytes)
                    releaseFreeMemory_();
            }
            return News{writer->takeOffText(), recorded ? loadedAt : QDateTime(), {}};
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
    if (news.recent)
        emit recentRead(news.recent);
}

} // namespace vantrel
