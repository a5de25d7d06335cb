#pragma once

#include "base/worker.h"
#include "board/boardmodel.h"
#include "service/httpclient.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

class FeedObserver;
class FeedTextObserver;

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
    // Where the sort kept from the board put each row of the feed's order;
    // empty where the rows stay in that order.
    std::vector<int> newRowOf;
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
    // Its workers end first, each running what was posted to it; then its
    // observers go.
    ~FeedLoader() override;

    // Takes `observer` for the loader's life and returns it for its owner's
    // use. It sees every record of each load that succeeded (a whole answer
    // with a record that converts), on the observers' worker thread, one load
    // at a time, mostly while the rows are built. A QObject observer becomes
    // the loader's child. Add observers before the first load.
    template <std::derived_from<FeedObserver> Observer>
    Observer* addObserver(std::unique_ptr<Observer> observer) {
        Observer* added = adopt(std::move(observer));
        observers_.push_back(added);
        return added;
    }
    // The same for an observer that is handed the whole records of the same
    // loads, on the observers' thread, once the observers have seen them.
    template <std::derived_from<FeedTextObserver> Observer>
    Observer* addTextObserver(std::unique_ptr<Observer> observer) {
        Observer* added = adopt(std::move(observer));
        textObservers_.push_back(added);
        return added;
    }

    // Starts a load; a load still running is forgotten (its answer ignored).
    void start(const QUrl& url, int dropThreshold, FeedLoadMode mode = FeedLoadMode::Clear,
               const BoardPlace& place = {});
    bool isRunning() const { return running_; }

    // With `keep`, the rows that leave the board and the memory of the last
    // answer's body are kept for the next load to be read and built into:
    // the memory of a second board and a body while idle, against page faults
    // for a whole board and body at every load. Off by default.
    void setKeepsSpareMemory(bool keep);
    // With `make`, the loads started from now on also make their rows' facts
    // (RowFacts), on the rows' worker, and the board takes them with the
    // rows: for the filters of a big board that is open. Off by default.
    void setMakesRowFacts(bool make);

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
    struct LoadJob;

    // Kept until the loader's members are gone: a QObject as the loader's
    // child (QObject deletes it after them), any other here.
    template <typename Observer> Observer* adopt(std::unique_ptr<Observer> observer) {
        Observer* adopted = observer.get();
        if constexpr (std::derived_from<Observer, QObject>)
            observer.release()->setParent(this);
        else
            heldObservers_.push_back(std::shared_ptr<void>(std::move(observer)));
        return adopted;
    }

    void onAnswer(const HttpResult& result);
    void onBuilt(LoadJob& job, quint64 sequence);
    // Runs `handBack` (a load's deliveries, its finished answer) once those of
    // every answer taken before it have run. A load's observers end in answer
    // order, but a continuation attached to a future already finished runs at
    // once, ahead of one queued earlier: without this, an older load's
    // results could land after a newer one's.
    void handBackInOrder(quint64 sequence, std::function<void()> handBack);
    // Keeps rows for the next load to build over; a board kept before them
    // is freed on the worker.
    void keepSpare(BoardRows rows);
    // Rows that left the board after a load: kept, or freed on the worker
    // (then, with `trim`, the allocator's free pages are handed back).
    void putAside(BoardRows rows, bool trim);
    void freeLater(BoardRows rows, bool trim);

    HttpClient* client_;
    BoardModel* board_;
    // Declared before the workers, so that they outlive them.
    std::vector<std::shared_ptr<void>> heldObservers_;
    std::vector<FeedObserver*> observers_;
    std::vector<FeedTextObserver*> textObservers_;
    // What the observers' owners set for the load started last.
    std::vector<std::function<void()>> loadSettings_;
    BoardRows spareRows_;
    bool keepSpares_ = false;
    bool makesRowFacts_ = false;
    // The memory of record batches handed to the observers, kept for the
    // loads to come; the rows' worker alone uses it.
    std::shared_ptr<std::vector<std::vector<MatchRecordView>>> spareBatches_;
    quint64 request_ = 0;
    quint64 generation_ = 0;
    // The answers taken, numbered as they go to the workers, and the number
    // whose results are handed back next; those that came early wait here.
    quint64 answersTaken_ = 0;
    quint64 handBackNext_ = 0;
    std::map<quint64, std::function<void()>> waitingHandBacks_;
    bool running_ = false;
    int dropThreshold_ = 1;
    FeedLoadMode mode_ = FeedLoadMode::Clear;
    BoardPlace place_;
    // The observers see the records on a thread of their own, one load at a
    // time, in order, as the rows' worker reads them.
    Worker observersWorker_{QStringLiteral("feed observers")};
    // The rows of loads are built and old rows freed here, in order. Declared
    // last, so it ends first: a build may still hand records to the observers.
    Worker rowsWorker_{QStringLiteral("feed rows")};
};

} // namespace vantrel
