#include "live/feedload.h"

#include "base/memory.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"
#include "live/feedobserver.h"

#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace vantrel {

// The records that the rows' worker reads, handed batch by batch to the
// observers' thread, so that one load's feed is read once for both. Copies of
// the batches wait in a queue of a few; their memory is kept for the loads to
// come, as fresh memory costs page faults. Each load's batches end with an
// empty one, so that loads may follow each other through one pool.
class RecordBatchPool {
  public:
    // Waits while the observers are MaxWaiting batches behind.
    void push(std::span<const MatchRecordView> batch);
    // The load's last batch has been pushed.
    void close();
    // Gives `batch`'s memory back and takes the next batch of the load, waiting
    // for it; false at the load's end.
    bool next(std::vector<MatchRecordView>& batch);

  private:
    static constexpr std::size_t MaxWaiting = 4;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<MatchRecordView>> waiting_;
    std::vector<std::vector<MatchRecordView>> spare_;
};

namespace {

// Records read and built into rows at a time: their views (about 1 MB) stay
// in the caches between the two.
constexpr qsizetype RecordBatch = 4096;

// Whether `text` holds `word`: glibc's memmem reads a body of tens of
// megabytes several times faster than QByteArrayView::contains, and a feed is
// searched whole for a refusal that is almost never there.
bool holds(QByteArrayView text, QByteArrayView word) {
    return !text.isEmpty() && memmem(text.data(), std::size_t(text.size()), word.data(),
                                     std::size_t(word.size())) != nullptr;
}

// What the service said: a whole 2xx body or the part of one that arrived
// before the connection broke; nothing for any other outcome.
QByteArrayView arrivedBody(const HttpResult& answer) {
    switch (answer.error) {
    case HttpError::None:
    case HttpError::CutOff:
    case HttpError::Timeout:
        return answer.body;
    case HttpError::NoConnection:
    case HttpError::ErrorStatus:
    case HttpError::TooLarge:
    case HttpError::Untrusted:
        break;
    }
    return {};
}

// The records of a body: a record cut before its "</match>" would come back
// empty, so a broken body keeps only the records that arrived whole.
QByteArrayView wholeRecords(const HttpResult& answer, QByteArrayView arrived) {
    if (answer.error == HttpError::None)
        return arrived;
    static constexpr QByteArrayView close("</match>");
    const qsizetype last = arrived.lastIndexOf(close);
    return last < 0 ? QByteArrayView() : arrived.first(last + close.size());
}

// Pays, on the observers' thread, the page faults of the fresh memory that the
// worker is about to build a board's rows into. It sees each batch of records
// as soon as the worker has read it, before the worker builds its rows, and
// populates the room for the rows the drop filter admits in it and about as
// many more. Populating never changes a byte, so it needs no lock; of the room
// the worker does not fill, it touches at most a batch's worth.
class RowMemoryPrefetch : public FeedObserver {
  public:
    RowMemoryPrefetch(const BoardRow* rows, qsizetype capacity, int dropThreshold)
        : rows_(rows), capacity_(capacity), dropThreshold_(dropThreshold) {}

    void beginLoad(const QDateTime&) override {}
    void observe(std::span<const MatchRecordView> records) override {
        const qsizetype admitted =
            std::count_if(records.begin(), records.end(), [this](const auto& record) {
                return IsAdmitted(record, dropThreshold_);
            });
        admitted_ += admitted;
        const qsizetype upTo = std::min(admitted_ + admitted, capacity_);
        if (upTo <= populated_)
            return;
        PopulateForWriting(rows_ + populated_, (upTo - populated_) * qsizetype(sizeof(BoardRow)));
        populated_ = upTo;
    }
    void endLoad() override {}

  private:
    const BoardRow* rows_;
    qsizetype capacity_;
    int dropThreshold_;
    qsizetype admitted_ = 0;
    qsizetype populated_ = 0;
};

// Bodies smaller than this are built into fresh memory without help: their
// page faults take less than handing the work over.
constexpr qsizetype PrefetchFromBytes = 1 << 20;

} // namespace

BuiltLoad BuildLoad(const HttpResult& answer, int dropThreshold, QChar decimalSeparator,
                    const BoardPlace& place, const QDateTime& answeredAt, BoardRows recycled,
                    const RecordSink& seeRecords) {
    BuiltLoad built;
    FeedLoadOutcome& outcome = built.outcome;
    outcome.answeredAt = answeredAt;
    outcome.error = answer.error;
    outcome.errorText = answer.errorText;
    outcome.status = answer.status;

    // A refusal is told from everything that arrived: a refusal page cut short
    // is still one.
    const QByteArrayView arrived = arrivedBody(answer);
    const QByteArrayView body = wholeRecords(answer, arrived);
    if (holds(arrived, "Failed")) {
        outcome.kind = FeedLoadOutcome::Kind::Refused;
        built.rows = std::move(recycled);
        return built;
    }
    if (!holds(body, "<match")) {
        built.rows = std::move(recycled);
        return built;
    }

    outcome.kind = FeedLoadOutcome::Kind::Loaded;
    // Read, filtered and built a batch at a time: the views of all the records
    // of a large feed would take nearly as much as the feed.
    BoardRowBuilder builder(decimalSeparator);
    builder.recycle(std::move(recycled));
    builder.reserve(MaxWholeRecords(body));
    // Only a whole answer is seen, and only once a record shows that it is a
    // feed. That is nearly always the first record: the batches go to the
    // observers as they are read. An answer whose first batch holds no record
    // that converts is shown to them after the build, read a second time, if
    // a later record converts.
    const bool seen = seeRecords && answer.error == HttpError::None;
    bool deferred = false;
    ReadFeed(body, RecordBatch, [&](std::span<MatchRecordView> batch) {
        if (batch.empty())
            return;
        for (auto record = batch.begin(); !outcome.readable && record != batch.end(); ++record) {
            QByteArrayView badField;
            outcome.readable = builder.converts(*record, &badField);
            if (!outcome.readable && outcome.unreadableError.isEmpty())
                outcome.unreadableError = RowFailure{0, badField}.error();
        }
        outcome.records += int(batch.size());
        deferred = deferred || !outcome.readable;
        if (seen && !deferred)
            seeRecords(batch);
        const auto admitted =
            std::remove_if(batch.begin(), batch.end(),
                           [&](const MatchRecordView& r) { return !IsAdmitted(r, dropThreshold); });
        const std::vector<RowFailure> failures = builder.add(std::span(batch.begin(), admitted));
        if (outcome.leftOff == 0 && !failures.empty())
            outcome.firstLeftOffError = failures.front().error();
        outcome.leftOff += int(failures.size());
    });
    if (outcome.readable)
        outcome.unreadableError.clear();
    if (seen && deferred && outcome.readable)
        ReadFeed(body, RecordBatch, [&](std::span<MatchRecordView> batch) {
            if (!batch.empty())
                seeRecords(batch);
        });
    built.rows = builder.take();
    if (place.sortColumn >= 0)
        SortBoardRows(built.rows, place.sortColumn, place.sortOrder);
    outcome.rows = int(built.rows.size());
    return built;
}

void RecordBatchPool::push(std::span<const MatchRecordView> batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < MaxWaiting; });
    std::vector<MatchRecordView> copy;
    if (!spare_.empty()) {
        copy = std::move(spare_.back());
        spare_.pop_back();
    }
    copy.assign(batch.begin(), batch.end());
    waiting_.push_back(std::move(copy));
    changed_.notify_all();
}

void RecordBatchPool::close() {
    const std::lock_guard lock(mutex_);
    waiting_.push_back({});
    changed_.notify_all();
}

bool RecordBatchPool::next(std::vector<MatchRecordView>& batch) {
    std::unique_lock lock(mutex_);
    if (batch.capacity() != 0) {
        batch.clear();
        spare_.push_back(std::move(batch));
    }
    changed_.wait(lock, [this] { return !waiting_.empty(); });
    batch = std::move(waiting_.front());
    waiting_.pop_front();
    changed_.notify_all();
    // The empty batch that close() queued ends the load.
    return !batch.empty();
}

namespace {

// Shows the records the rows' worker hands over to the observers, on the
// observers' thread: every record in feed order, before the drop filter,
// batch by batch, then the answer to the text observers. The worker hands
// over the records of a load that succeeded alone: a load it hands none of
// (a refusal, an answer without a record that converts) is shown to none.
void observeLoad(RecordBatchPool& batches, const HttpResult& answer,
                 std::span<FeedObserver* const> observers,
                 std::span<FeedTextObserver* const> textObservers, const QDateTime& answeredAt) {
    const QDateTime loadedAt = answeredAt.isValid() ? answeredAt : QDateTime::currentDateTimeUtc();
    bool observed = false;
    std::vector<MatchRecordView> batch;
    while (batches.next(batch)) {
        if (!observed) {
            observed = true;
            for (FeedObserver* observer : observers)
                observer->beginLoad(loadedAt);
        }
        for (FeedObserver* observer : observers)
            observer->observe(batch);
    }
    if (!observed)
        return;
    for (FeedObserver* observer : observers)
        observer->endLoad();
    // A whole answer: shared, not copied.
    for (FeedTextObserver* observer : textObservers)
        observer->feedLoaded(loadedAt, answer.body);
}

} // namespace

FeedLoadOutcome FillBoard(const HttpResult& answer, int dropThreshold, BoardModel& board) {
    BuiltLoad built = BuildLoad(answer, dropThreshold, board.decimalSeparator());
    if (built.outcome.kind == FeedLoadOutcome::Kind::Loaded) {
        board.replaceRows(std::move(built.rows));
        built.outcome.replaced = true;
    }
    built.outcome.rows = board.rows();
    return built.outcome;
}

FeedLoader::FeedLoader(HttpClient* client, BoardModel* board, QObject* parent)
    : QObject(parent), m_client(client), m_board(board) {
    m_worker.setMaxThreadCount(1);
    m_observerWorker.setMaxThreadCount(1);
    m_observerWorker.setExpiryTimeout(-1);
    // The worker keeps its thread between loads: a refresh every 30 s needs
    // no new thread each time.
    m_worker.setExpiryTimeout(-1);
    connect(m_client, &HttpClient::progress, this, [this](quint64 id, qint64 received, qint64) {
        if (id == m_request)
            emit progress(received);
    });
}

FeedLoader::~FeedLoader() {
    m_worker.waitForDone();
    m_observerWorker.waitForDone();
}

void FeedLoader::addObserver(FeedObserver* observer) {
    m_observers.push_back(observer);
}

void FeedLoader::addTextObserver(FeedTextObserver* observer) {
    m_textObservers.push_back(observer);
}

void FeedLoader::keepSpare(BoardRows rows) {
    if (rows.empty())
        return;
    // The larger board is kept: the smaller one's memory would not hold the
    // larger one's rows. The other is freed on the worker: freeing a hundred
    // thousand rows is too slow for the window.
    if (rows.size() < m_spareRows.size())
        rows.swap(m_spareRows);
    auto doomed = std::make_shared<BoardRows>(std::move(m_spareRows));
    m_spareRows = std::move(rows);
    if (!doomed->empty())
        m_worker.start([doomed] { BoardRows().swap(*doomed); });
}

void FeedLoader::freeLater(BoardRows rows, bool trim) {
    auto doomed = std::make_shared<BoardRows>(std::move(rows));
    if (doomed->empty() && !trim)
        return;
    m_worker.start([doomed, trim] {
        BoardRows().swap(*doomed);
        if (trim)
            ReleaseFreeMemory();
    });
}

void FeedLoader::putAside(BoardRows rows, bool trim) {
    if (m_keepSpares)
        keepSpare(std::move(rows));
    else
        freeLater(std::move(rows), trim);
}

void FeedLoader::setKeepsSpareMemory(bool keep) {
    m_keepSpares = keep;
    m_client->setReusesBodyMemory(keep);
    if (!keep && !m_running)
        freeLater(std::move(m_spareRows), true);
}

void FeedLoader::start(const QUrl& url, int dropThreshold, FeedLoadMode mode,
                       const BoardPlace& place) {
    ++m_generation;
    m_running = true;
    m_mode = mode;
    m_place = place;
    m_dropThreshold = dropThreshold;
    // Emptied before the request, so every outcome starts from nothing.
    if (mode == FeedLoadMode::Clear)
        keepSpare(m_board->replaceRows({}));
    m_request = m_client->get(url, this, [this](const HttpResult& result) { onAnswer(result); });
}

void FeedLoader::onAnswer(const HttpResult& result) {
    // A load started since has made this answer stale.
    if (result.id != m_request || m_request == 0)
        return;
    m_request = 0;
    const QDateTime answeredAt = QDateTime::currentDateTimeUtc();
    auto built = std::make_shared<BuiltLoad>();
    built->rows = std::move(m_spareRows);
    const quint64 generation = m_generation;
    std::vector<FeedObserver*> observers = m_observers;
    // Only a whole answer is observed: a broken one, whatever it brought,
    // reaches none of the observers.
    const bool observable = result.error == HttpError::None;
    std::shared_ptr<RowMemoryPrefetch> prefetch;
    if (observable && built->rows.empty() && result.body.size() >= PrefetchFromBytes) {
        // No rows to build over (the window's first load): the rows' room is
        // taken here, so that the observers' thread can fault it in.
        built->rows.reserve(std::size_t(MaxWholeRecords(result.body)));
        AdviseHugePages(built->rows.data(), qsizetype(built->rows.capacity() * sizeof(BoardRow)));
        prefetch = std::make_shared<RowMemoryPrefetch>(
            built->rows.data(), qsizetype(built->rows.capacity()), m_dropThreshold);
        observers.insert(observers.begin(), prefetch.get());
    }
    // The observers see the records on a thread of their own as the worker
    // reads them for the rows: the board need not wait for them.
    std::shared_ptr<RecordBatchPool> batches;
    QFuture<void> observed = QtFuture::makeReadyFuture();
    if (observable && (!observers.empty() || !m_textObservers.empty())) {
        if (!m_batchPool)
            m_batchPool = std::make_shared<RecordBatchPool>();
        batches = m_batchPool;
        observed = QtConcurrent::run(
            &m_observerWorker, [batches, result, observers = std::move(observers), prefetch,
                                textObservers = m_textObservers, answeredAt] {
                observeLoad(*batches, result, observers, textObservers, answeredAt);
            });
    }
    QtConcurrent::run(&m_worker, [built, result, batches, threshold = m_dropThreshold,
                                  separator = m_board->decimalSeparator(), place = m_place,
                                  answeredAt, trim = m_mode == FeedLoadMode::Clear] {
        // The network thread's buffers, freed as the body was taken out of
        // them, would otherwise stay with the process beside the body and the
        // rows. Only for a load that starts the board anew: a refresh's
        // memory is used again at the next refresh, and trimming it would
        // make it fresh memory, paid for in page faults, every time.
        if (trim)
            ReleaseFreeMemory();
        RecordSink seeRecords;
        if (batches)
            seeRecords = [&batches](std::span<const MatchRecordView> batch) {
                batches->push(batch);
            };
        // The observers wait for the end of the load's batches, however the
        // build ends.
        const auto closeBatches = qScopeGuard([&batches] {
            if (batches)
                batches->close();
        });
        *built = BuildLoad(result, threshold, separator, place, answeredAt, std::move(built->rows),
                           seeRecords);
    }).then(this, [this, built, generation, observed] {
        if (generation != m_generation) {
            putAside(std::move(built->rows), true);
            return;
        }
        onBuilt(*built, observed);
    });
}

void FeedLoader::onBuilt(BuiltLoad& built, QFuture<void> observed) {
    // Taken before the signals below: a slot of theirs may start the next load.
    const quint64 generation = m_generation;
    FeedLoadOutcome& outcome = built.outcome;
    if (m_mode == FeedLoadMode::Clear ? outcome.kind == FeedLoadOutcome::Kind::Loaded
                                      : outcome.succeeded()) {
        emit aboutToReplaceRows();
        putAside(m_board->replaceRows(std::move(built.rows)), m_mode == FeedLoadMode::Clear);
        outcome.replaced = true;
        emit rowsReplaced();
    } else {
        putAside(std::move(built.rows), true);
    }
    outcome.rows = m_board->rows();
    // Finished once the observers have seen the load too: what they keep for
    // the window (what moved, the alerts) is ready when the window hears of it.
    observed.then(this, [this, outcome, generation] {
        if (generation != m_generation)
            return;
        m_running = false;
        emit finished(outcome);
    });
}

} // namespace vantrel
