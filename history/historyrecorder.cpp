#include "history/historyrecorder.h"

#include "base/codepage.h"
#include "feed/feedreader.h"

#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantrel {

namespace {

// The fields a record is packed with, in this order.
enum PackedField { Key, K1n, Kxn, K2n, Score, Status, Date, Time, Home, Away, Liga, K1o, Kxo, K2o };
constexpr int PackedFieldCount = 14;

// A match's last_seen is written at most this often: stamping the matches of
// every load would rewrite much of the matches table each time.
constexpr qint64 LastSeenStepSeconds = 3600;

// Writes a field with its length at `out`; returns the end.
char* pack(char* out, QByteArrayView field) {
    const qint32 size = qint32(field.size());
    std::memcpy(out, &size, sizeof size);
    std::memcpy(out + sizeof size, field.data(), size_t(size));
    return out + sizeof size + size;
}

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

bool sameOdds(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

QVariant sqlNumber(double value) {
    return std::isnan(value) ? QVariant(QMetaType::fromType<double>()) : QVariant(value);
}

double readNumber(const QVariant& value) {
    return value.isNull() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble();
}

QString text(QByteArrayView bytes) {
    return fromCp1251(bytes);
}

} // namespace

// The recorder's thread's side: the connection, the last point of every match
// seen in this run, and the statements that write a load.
class HistoryWriter {
  public:
    std::function<void(const QString&)> onOff;
    std::function<void(const QDateTime&)> onRecorded;

    void start(const HistoryOptions& options);
    void write(const QDateTime& loadedAt, const QByteArray& packed);
    void close();

  private:
    // The last recorded point of a match, and when its last_seen was written.
    struct Known {
        qint64 id = 0;
        bool hasPoint = false;
        double k[3] = {0, 0, 0};
        QByteArray score; // Windows-1251, as the feed gives them
        QByteArray status;
        qint64 lastSeen = 0;
        // A hash of the five texts as the last load gave them: a record
        // whose texts are the same is not read into numbers again.
        size_t texts = 0;
    };

    Result<void> openFile(const HistoryOptions& options);
    Result<void> createSchema();
    Result<void> prune(int keepDays);
    Result<void> prepare();
    Result<void> writeRecords(qint64 utc, const QByteArray& packed);
    Result<Known> lookUp(const QByteArrayView* fields, qint64 utc);
    Result<void> exec(const QString& statement);
    Result<void> run(QSqlQuery& query);
    void goOff(const QString& reason);

    std::unique_ptr<HistoryConnection> m_connection;
    bool m_off = false;
    // By key; looked up with views into the packed load, without a copy.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };
    std::unordered_map<std::string, Known, KeyHash, std::equal_to<>> m_known;
    std::optional<QSqlQuery> m_findMatch, m_lastPoint, m_insertMatch, m_insertPoint, m_touch;
};

void HistoryWriter::goOff(const QString& reason) {
    if (m_off)
        return;
    m_off = true;
    m_findMatch.reset();
    m_lastPoint.reset();
    m_insertMatch.reset();
    m_insertPoint.reset();
    m_touch.reset();
    m_known.clear();
    m_connection.reset();
    onOff(QObject::tr("Odds history is off: ") + reason);
}

void HistoryWriter::close() {
    m_findMatch.reset();
    m_lastPoint.reset();
    m_insertMatch.reset();
    m_insertPoint.reset();
    m_touch.reset();
    m_connection.reset();
}

Result<void> HistoryWriter::exec(const QString& statement) {
    QSqlQuery query(m_connection->db());
    if (!query.exec(statement))
        return Failure{SqlReason(query.lastError())};
    return {};
}

Result<void> HistoryWriter::run(QSqlQuery& query) {
    if (!query.exec())
        return Failure{SqlReason(query.lastError())};
    return {};
}

void HistoryWriter::start(const HistoryOptions& options) {
    Result<void> started = openFile(options);
    if (started.ok())
        started = prune(options.keepDays);
    if (started.ok())
        started = prepare();
    if (!started.ok())
        goOff(started.error());
}

Result<void> HistoryWriter::openFile(const HistoryOptions& options) {
    const QString folder = QFileInfo(options.path).absolutePath();
    if (!QDir().mkpath(folder))
        return Failure{QObject::tr("cannot make the folder %1").arg(folder)};
    m_connection = std::make_unique<HistoryConnection>();
    if (const Result<void> opened = m_connection->open(options.path, true, options.busyTimeoutMs);
        !opened.ok())
        return opened;

    // Read before anything is written: a file that is not ours, or is of a
    // newer version, is left exactly as it is.
    QSqlQuery version(m_connection->db());
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        return Failure{SqlReason(version.lastError())};
    const int found = version.value(0).toInt();
    version.finish();
    if (found > HistorySchemaVersion)
        return Failure{QObject::tr("the history file has version %1; this program writes "
                                   "version %2 and leaves it alone")
                           .arg(found)
                           .arg(HistorySchemaVersion)};
    if (found == 0) {
        QSqlQuery tables(m_connection->db());
        if (!tables.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema")) || !tables.next())
            return Failure{SqlReason(tables.lastError())};
        if (tables.value(0).toInt() != 0)
            return Failure{QObject::tr("%1 holds tables of another program").arg(options.path)};
    }

    // WAL lets the chart read while a load is written, and another window's
    // recorder wait its turn instead of failing. A mode that cannot change
    // now (another connection has the file open) is left as it is.
    if (Result<void> wal = exec(QStringLiteral("PRAGMA journal_mode = WAL")); !wal.ok())
        return wal;
    // A load's points scatter over the points table (it is ordered by
    // match): pages read once stay at hand for the next load.
    if (Result<void> cache = exec(QStringLiteral("PRAGMA cache_size = -32768")); !cache.ok())
        return cache;
    // In WAL mode a power cut may lose the last load, never the file.
    if (Result<void> sync = exec(QStringLiteral("PRAGMA synchronous = NORMAL")); !sync.ok())
        return sync;
    return found == 0 ? createSchema() : Result<void>();
}

Result<void> HistoryWriter::createSchema() {
    // IMMEDIATE takes the write lock first, so two programs starting on a new
    // file at once create the tables once.
    if (Result<void> begun = exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return begun;
    const auto fail = [this](const QString& reason) -> Result<void> {
        exec(QStringLiteral("ROLLBACK"));
        return Failure{reason};
    };
    QSqlQuery version(m_connection->db());
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        return fail(SqlReason(version.lastError()));
    const int found = version.value(0).toInt();
    version.finish();
    if (found == 0) {
        const QString statements[] = {
            QStringLiteral("CREATE TABLE matches ("
                           "id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, "
                           "date TEXT, time TEXT, home TEXT, away TEXT, league TEXT, "
                           "k1o REAL, kxo REAL, k2o REAL, "
                           "first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL)"),
            QStringLiteral("CREATE TABLE points ("
                           "match INTEGER NOT NULL REFERENCES matches(id), "
                           "utc INTEGER NOT NULL, k1 REAL, kx REAL, k2 REAL, "
                           "score TEXT, status TEXT, "
                           "PRIMARY KEY (match, utc)) WITHOUT ROWID"),
            QStringLiteral("PRAGMA user_version = %1").arg(HistorySchemaVersion),
        };
        for (const QString& statement : statements)
            if (Result<void> done = exec(statement); !done.ok())
                return fail(done.error());
    } else if (found != HistorySchemaVersion) {
        return fail(QObject::tr("the history file has version %1; this program writes "
                                "version %2 and leaves it alone")
                        .arg(found)
                        .arg(HistorySchemaVersion));
    }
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
    QSqlQuery points(m_connection->db());
    points.prepare(QStringLiteral("DELETE FROM points WHERE match IN "
                                  "(SELECT id FROM matches WHERE first_seen < :cutoff) "
                                  "AND utc < :cutoff"));
    points.bindValue(QStringLiteral(":cutoff"), cutoff);
    // Matches gone from the feed since the cut-off, with no point left.
    QSqlQuery matches(m_connection->db());
    matches.prepare(QStringLiteral("DELETE FROM matches WHERE last_seen < :cutoff AND NOT "
                                   "EXISTS (SELECT 1 FROM points WHERE match = matches.id)"));
    matches.bindValue(QStringLiteral(":cutoff"), cutoff);
    Result<void> done = run(points);
    if (done.ok())
        done = run(matches);
    if (done.ok())
        done = exec(QStringLiteral("COMMIT"));
    if (!done.ok())
        exec(QStringLiteral("ROLLBACK"));
    return done;
}

Result<void> HistoryWriter::prepare() {
    const std::pair<std::optional<QSqlQuery>*, QString> statements[] = {
        {&m_findMatch, QStringLiteral("SELECT id, last_seen FROM matches WHERE key = ?")},
        {&m_lastPoint, QStringLiteral("SELECT k1, kx, k2, score, status FROM points "
                                      "WHERE match = ? ORDER BY utc DESC LIMIT 1")},
        {&m_insertMatch,
         QStringLiteral("INSERT INTO matches (key, date, time, home, away, league, k1o, kxo, "
                        "k2o, first_seen, last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")},
        // Two loads within one second: the later one's point stands.
        {&m_insertPoint,
         QStringLiteral("INSERT OR REPLACE INTO points (match, utc, k1, kx, k2, score, status) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)")},
        {&m_touch, QStringLiteral("UPDATE matches SET last_seen = ? WHERE id = ? AND "
                                  "last_seen < ?")},
    };
    for (const auto& [query, statement] : statements) {
        query->emplace(m_connection->db());
        if (!(*query)->prepare(statement))
            return Failure{SqlReason((*query)->lastError())};
    }
    return {};
}

void HistoryWriter::write(const QDateTime& loadedAt, const QByteArray& packed) {
    if (m_off)
        return;
    if (Result<void> begun = exec(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok()) {
        goOff(begun.error());
        return;
    }
    Result<void> done = writeRecords(loadedAt.toSecsSinceEpoch(), packed);
    if (done.ok())
        done = exec(QStringLiteral("COMMIT"));
    if (!done.ok()) {
        exec(QStringLiteral("ROLLBACK"));
        goOff(done.error());
        return;
    }
    onRecorded(loadedAt);
}

Result<HistoryWriter::Known> HistoryWriter::lookUp(const QByteArrayView* fields, qint64 utc) {
    // A match first seen in this run may be in the file from an earlier one
    // (or from another window): its last point there is its last point.
    Known known;
    QSqlQuery& find = *m_findMatch;
    find.addBindValue(text(fields[Key]));
    if (Result<void> found = run(find); !found.ok())
        return Failure{found.error()};
    if (find.next()) {
        known.id = find.value(0).toLongLong();
        known.lastSeen = find.value(1).toLongLong();
        find.finish();
        QSqlQuery& last = *m_lastPoint;
        last.addBindValue(known.id);
        if (Result<void> read = run(last); !read.ok())
            return Failure{read.error()};
        if (last.next()) {
            known.hasPoint = true;
            for (int i = 0; i < 3; ++i)
                known.k[i] = readNumber(last.value(i));
            known.score = toCp1251(last.value(3).toString());
            known.status = toCp1251(last.value(4).toString());
        }
        last.finish();
        return known;
    }
    find.finish();
    QSqlQuery& insert = *m_insertMatch;
    insert.addBindValue(text(fields[Key]));
    for (const PackedField field : {Date, Time, Home, Away, Liga})
        insert.addBindValue(text(fields[field]));
    for (const PackedField field : {K1o, Kxo, K2o})
        insert.addBindValue(sqlNumber(odds(fields[field])));
    insert.addBindValue(utc);
    insert.addBindValue(utc);
    if (Result<void> inserted = run(insert); !inserted.ok())
        return Failure{inserted.error()};
    known.id = insert.lastInsertId().toLongLong();
    known.lastSeen = utc;
    return known;
}

Result<void> HistoryWriter::writeRecords(qint64 utc, const QByteArray& packed) {
    const char* at = packed.constData();
    const char* const end = at + packed.size();
    QByteArrayView fields[PackedFieldCount];
    while (at < end) {
        for (QByteArrayView& field : fields) {
            qint32 size = 0;
            std::memcpy(&size, at, sizeof size);
            at += sizeof size;
            field = QByteArrayView(at, size);
            at += size;
        }
        const std::string_view key(fields[Key].data(), size_t(fields[Key].size()));
        auto it = m_known.find(key);
        if (it == m_known.end()) {
            Result<Known> looked = lookUp(fields, utc);
            if (!looked.ok())
                return Failure{looked.error()};
            it = m_known.emplace(key, looked.value()).first;
        }
        Known& known = it->second;
        const size_t texts =
            qHashMulti(0, fields[K1n], fields[Kxn], fields[K2n], fields[Score], fields[Status]);
        if (!known.hasPoint || texts != known.texts) {
            known.texts = texts;
            const double k[3] = {odds(fields[K1n]), odds(fields[Kxn]), odds(fields[K2n])};
            const bool moved = !known.hasPoint || !sameOdds(k[0], known.k[0]) ||
                               !sameOdds(k[1], known.k[1]) || !sameOdds(k[2], known.k[2]) ||
                               known.score != fields[Score] || known.status != fields[Status];
            if (moved) {
                QSqlQuery& insert = *m_insertPoint;
                insert.addBindValue(known.id);
                insert.addBindValue(utc);
                for (const double value : k)
                    insert.addBindValue(sqlNumber(value));
                insert.addBindValue(text(fields[Score]));
                insert.addBindValue(text(fields[Status]));
                if (Result<void> inserted = run(insert); !inserted.ok())
                    return inserted;
                known.hasPoint = true;
                std::copy(k, k + 3, known.k);
                known.score = fields[Score].toByteArray();
                known.status = fields[Status].toByteArray();
            }
        }
        if (utc - known.lastSeen >= LastSeenStepSeconds) {
            QSqlQuery& touch = *m_touch;
            touch.addBindValue(utc);
            touch.addBindValue(known.id);
            touch.addBindValue(utc);
            if (Result<void> touched = run(touch); !touched.ok())
                return touched;
            known.lastSeen = utc;
        }
    }
    return {};
}

HistoryOptions DefaultHistoryOptions() {
    HistoryOptions options;
    options.path = HistoryFilePath();
    options.keepDays = HistoryKeepDays();
    return options;
}

HistoryRecorder::HistoryRecorder(const HistoryOptions& options, QObject* parent)
    : QObject(parent), m_writer(std::make_unique<HistoryWriter>()) {
    // The writer's news is emitted on the recorder's own thread, so receivers
    // there see it as any other signal of the window's.
    m_writer->onOff = [this](const QString& text) {
        QMetaObject::invokeMethod(this, [this, text] { emit off(text); });
    };
    m_writer->onRecorded = [this](const QDateTime& loadedAt) {
        QMetaObject::invokeMethod(this, [this, loadedAt] { emit loadRecorded(loadedAt); });
    };
    m_thread.setObjectName(QStringLiteral("history"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_context,
                              [writer = m_writer.get(), options] { writer->start(options); });
}

HistoryRecorder::~HistoryRecorder() {
    // Queued after every load handed over, so those are written first.
    QMetaObject::invokeMethod(m_context, [writer = m_writer.get(), thread = &m_thread] {
        writer->close();
        thread->quit();
    });
    m_thread.wait();
    delete m_context;
}

void HistoryRecorder::beginLoad(const QDateTime& loadedAt) {
    m_loadedAt = loadedAt;
    // Loads are alike in size: room for the last one saves growing into it.
    m_packed.reserve(m_lastPackedSize);
}

void HistoryRecorder::observe(std::span<const MatchRecordView> records) {
    for (const MatchRecordView& r : records) {
        const QByteArray key = MatchKey(r);
        const QByteArrayView fields[PackedFieldCount] = {key,      r.k1n,  r.kxn,  r.k2n,  r.score,
                                                         r.status, r.date, r.time, r.home, r.away,
                                                         r.liga,   r.k1o,  r.kxo,  r.k2o};
        qsizetype size = 0;
        for (const QByteArrayView field : fields)
            size += qsizetype(sizeof(qint32)) + field.size();
        // Written in place: appending field by field costs more than the copy.
        const qsizetype used = m_packed.size();
        if (m_packed.capacity() < used + size)
            m_packed.reserve(std::max(2 * m_packed.capacity(), used + size));
        m_packed.resize(used + size);
        char* out = m_packed.data() + used;
        for (const QByteArrayView field : fields)
            out = pack(out, field);
    }
}

void HistoryRecorder::endLoad() {
    m_lastPackedSize = m_packed.size();
    // The buffer moves to the writer; the next load starts a new one.
    QMetaObject::invokeMethod(m_context,
                              [writer = m_writer.get(), loadedAt = m_loadedAt,
                               packed = std::move(m_packed)] { writer->write(loadedAt, packed); });
    m_packed = QByteArray();
}

} // namespace vantrel
