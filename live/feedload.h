#pragma once

#include "board/boardmodel.h"
#include "service/httpclient.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

class FeedObserver;
class FeedTextObserver;
class RecordBatchPool;

// How one feed load ended.
struct FeedLoadOutcome {
    enum class Kind {
        Refused,   // the answer holds "Failed": the service refused the credentials
        NoRecords, // no "<match" in what arrived
        Loaded,    // records were read (possibly none admitted)
    };
    Kind kind = Kind::NoRecords;
    int rows = 0;    // rows now on the board
    int leftOff = 0; // admitted records whose percentage did not convert
    QString firstLeftOffError;
    int records = 0; // records read, admitted or not
    // Whether a record read converts into a row, admitted or not: records of
    // which none does are no feed, but a service gone wrong.
    bool readable = false;
    // Why the first record does not convert, when none does.
    QString unreadableError;
    HttpError error = HttpError::None; // how the request went
    QString errorText;
    int status = 0;
    // When the answer was complete (UTC); null for a load read without one.
    QDateTime answeredAt;
    // Whether the board took this load's rows: a load that keeps the rows on
    // screen gives them up only for a whole answer with records.
    bool replaced = false;

    // Records came, and not one of them converts.
    bool unreadable() const { return records > 0 && !readable; }
    // A whole answer with records, not all of them unreadable (or an empty
    // list of matches): the service and the connection did their part.
    bool succeeded() const {
        return kind == Kind::Loaded && error == HttpError::None && !unreadable();
    }
};

// How a load treats the rows on the board.
enum class FeedLoadMode {
    Clear, // empty the board first: every outcome starts from nothing
    Keep,  // leave the rows on screen until a load that succeeded replaces them
};

// The sort a load applies to its rows, the one the user chose last.
struct BoardPlace {
    int sortColumn = -1; // -1: the feed's order
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};

// A load's rows, built from one answer, before any model takes them.
struct BuiltLoad {
    FeedLoadOutcome outcome;
    BoardRows rows;
};

// Sees every record that BuildLoad reads of an answer that succeeded, in feed
// order, before the drop filter, batch by batch; the views are valid only
// during the call.
using RecordSink = std::function<void(std::span<const MatchRecordView>)>;

// Reads one answer of the service into rows. Only a whole 2xx body, or the
// part of one that arrived before the connection broke, is read: an error
// status, no answer and an oversized body read as empty. "Failed" anywhere in
// what arrived is a refusal; of a broken body only the records closed before
// the break count. Admitted records whose percentage does not convert are
// left off and counted; the rest become rows in feed order, then sorted as
// `place` says. The rows are written over `recycled` (rows that left a
// board), reusing their memory; a load that builds none gives them back as
// its rows. `seeRecords` sees the records of a load that succeeded (a whole
// answer with a record that converts), all of them, and none of any other
// load. Touches no model: runs on any thread.
BuiltLoad BuildLoad(const HttpResult& answer, int dropThreshold, QChar decimalSeparator,
                    const BoardPlace& place = {}, const QDateTime& answeredAt = {},
                    BoardRows recycled = {}, const RecordSink& seeRecords = {});

// BuildLoad on this thread, its rows put on `board` in place of the rows it holds.
FeedLoadOutcome FillBoard(const HttpResult& answer, int dropThreshold, BoardModel& board);

// One asynchronous feed load: GET the feed; cut, read, filter and build the
// rows on a worker thread; then put them on the board in one step. A load
// that starts the board anew builds its rows over the rows it took off the
// board; the rows that leave the board otherwise are freed on the worker,
// unless the loader keeps spare memory for loads that come often.
class FeedLoader : public QObject {
    Q_OBJECT

  public:
    FeedLoader(HttpClient* client, BoardModel* board, QObject* parent = nullptr);
    // Waits for the worker: an observer may not be called once its owner goes.
    ~FeedLoader() override;

    // `observer` sees every record of each load that succeeded (a whole
    // answer with a record that converts), on the observers' worker thread,
    // one load at a time, mostly while the rows are built. Add observers
    // before the first load; each must outlive the loader.
    void addObserver(FeedObserver* observer);
    // `observer` is handed the whole records of the same loads, on the
    // observers' thread, once they have seen them. Same rules as addObserver.
    void addTextObserver(FeedTextObserver* observer);

    // Starts a load; a load still running is forgotten (its answer ignored).
    void start(const QUrl& url, int dropThreshold, FeedLoadMode mode = FeedLoadMode::Clear,
               const BoardPlace& place = {});
    bool isRunning() const { return m_running; }

    // With `keep`, the rows that leave the board and the memory of the last
    // answer's body are kept for the next load to be read and built into:
    // the memory of a second board and a body while idle, against page faults
    // for a whole board and body at every load. Off by default.
    void setKeepsSpareMemory(bool keep);

  signals:
    void progress(qint64 received);
    // The board is about to take a load's rows: the last moment to note
    // where the user is on the old ones.
    void aboutToReplaceRows();
    // The board holds the load's rows (the count label tells them); the
    // observers may still be at work. finished() follows.
    void rowsReplaced();
    void finished(const vantrel::FeedLoadOutcome& outcome);

  private:
    void onAnswer(const HttpResult& result);
    void onBuilt(BuiltLoad& built, QFuture<void> observed);
    // Keeps rows for the next load to build over; a board kept before them
    // is freed on the worker.
    void keepSpare(BoardRows rows);
    // Rows that left the board after a load: kept, or freed on the worker
    // (then, with `trim`, the allocator's free pages are handed back).
    void putAside(BoardRows rows, bool trim);
    void freeLater(BoardRows rows, bool trim);

    HttpClient* m_client;
    BoardModel* m_board;
    std::vector<FeedObserver*> m_observers;
    std::vector<FeedTextObserver*> m_textObservers;
    BoardRows m_spareRows;
    bool m_keepSpares = false;
    // One worker thread: the rows of loads are built and old rows freed in order.
    QThreadPool m_worker;
    // One thread for the observers, beside the rows' worker: they see one
    // load at a time, in order, the records the worker reads.
    QThreadPool m_observerWorker;
    std::shared_ptr<RecordBatchPool> m_batchPool;
    quint64 m_request = 0;
    quint64 m_generation = 0;
    bool m_running = false;
    int m_dropThreshold = 1;
    FeedLoadMode m_mode = FeedLoadMode::Clear;
    BoardPlace m_place;
};

} // namespace vantrel
