#include "live/feedload.h"

#include "base/memory.h"
#include "board/rowfacts.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"
#include "live/feedobserver.h"

#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>

namespace vantrel {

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

    void beginLoad(const LoadStart&) override {}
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
    OnLoaderThread endLoad() override { return {}; }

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
        const std::vector<RowFailure> failures =
            builder.AddMatchRows(std::span(batch.begin(), admitted));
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
        built.newRowOf = SortBoardRows(built.rows, place.sortColumn, place.sortOrder);
    outcome.rows = int(built.rows.size());
    return built;
}

namespace {

// One load as the observers' thread sees it: what it hands to them, and
// whether they have begun it.
struct ObservedLoad {
    std::vector<FeedObserver*> observers;
    std::vector<FeedTextObserver*> textObservers;
    std::vector<std::function<void()>> settings; // taken as the load started
    std::unique_ptr<RowMemoryPrefetch> prefetch; // the first observer, when there
    LoadStart start;
    HttpResult answer; // its body shared, not copied
    bool begun = false;
};

// What the observers hand back at a load's end, in their order.
using Deliveries = std::vector<FeedObserver::OnLoaderThread>;

// Shows a batch of the load's records to its observers, on their thread;
// the first batch begins the load. The batch comes back emptied, its memory
// kept for the batches to come.
std::vector<MatchRecordView> observeBatch(ObservedLoad& load, std::vector<MatchRecordView> batch) {
    if (!std::exchange(load.begun, true)) {
        for (const auto& settle : load.settings)
            if (settle)
                settle();
        for (FeedObserver* observer : load.observers)
            observer->beginLoad(load.start);
    }
    for (FeedObserver* observer : load.observers)
        observer->observe(batch);
    batch.clear();
    return batch;
}

// Ends the load for its observers, then hands the answer to the text
// observers. A load that was handed no records (a refusal, an answer without
// a record that converts) is shown to none.
Deliveries endObservedLoad(ObservedLoad& load) {
    Deliveries deliveries;
    if (!load.begun)
        return deliveries;
    for (FeedObserver* observer : load.observers)
        if (FeedObserver::OnLoaderThread delivery = observer->endLoad())
            deliveries.push_back(std::move(delivery));
    for (FeedTextObserver* observer : load.textObservers)
        observer->feedLoaded(load.start.loadedAt, load.answer.body);
    return deliveries;
}

// Hands the records that the rows' worker reads to the observers' worker, a
// batch a job, so that one load's feed is read once for both. A few batches
// wait there at most: the reader waits for the oldest one beyond that, and
// takes its memory back, as fresh memory costs page faults.
class BatchHandover {
  public:
    BatchHandover(Worker& observers, std::shared_ptr<ObservedLoad> load,
                  std::vector<std::vector<MatchRecordView>>& spare)
        : observers_(observers), load_(std::move(load)), spare_(spare) {}

    void push(std::span<const MatchRecordView> batch) {
        if (waiting_.size() >= MaxWaiting) {
            spare_.push_back(waiting_.front().takeResult());
            waiting_.pop_front();
        }
        std::vector<MatchRecordView> copy;
        if (!spare_.empty()) {
            copy = std::move(spare_.back());
            spare_.pop_back();
        }
        copy.assign(batch.begin(), batch.end());
        waiting_.push_back(observers_.post([load = load_, copy = std::move(copy)]() mutable {
            return observeBatch(*load, std::move(copy));
        }));
    }
    // After the last batch: the observers' answer, once they have ended the
    // load.
    QFuture<Deliveries> close() {
        for (QFuture<std::vector<MatchRecordView>>& batch : waiting_)
            if (batch.isFinished())
                spare_.push_back(batch.takeResult());
        waiting_.clear();
        return observers_.post([load = load_] { return endObservedLoad(*load); });
    }

  private:
    static constexpr std::size_t MaxWaiting = 4;
    Worker& observers_;
    std::shared_ptr<ObservedLoad> load_;
    std::vector<std::vector<MatchRecordView>>& spare_;
    std::deque<QFuture<std::vector<MatchRecordView>>> waiting_;
};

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

// A load from its answer to the board: its rows, and the observers' answer.
struct FeedLoader::LoadJob {
    BuiltLoad built;
    std::shared_ptr<const RowFacts> facts;
    QFuture<Deliveries> observed = QtFuture::makeReadyFuture(Deliveries());
};

FeedLoader::FeedLoader(HttpClient* client, BoardModel* board, QObject* parent)
    : QObject(parent), client_(client), board_(board),
      spareBatches_(std::make_shared<std::vector<std::vector<MatchRecordView>>>()) {
    connect(client_, &HttpClient::progress, this, [this](quint64 id, qint64 received, qint64) {
        if (id == request_)
            emit progress(received);
    });
}

FeedLoader::~FeedLoader() = default;

void FeedLoader::keepSpare(BoardRows rows) {
    if (rows.empty())
        return;
    // The larger board is kept: the smaller one's memory would not hold the
    // larger one's rows. The other is freed on the worker: freeing a hundred
    // thousand rows is too slow for the window.
    if (rows.size() < spareRows_.size())
        rows.swap(spareRows_);
    auto doomed = std::make_shared<BoardRows>(std::move(spareRows_));
    spareRows_ = std::move(rows);
    if (!doomed->empty())
        rowsWorker_.post([doomed] { BoardRows().swap(*doomed); });
}

void FeedLoader::freeLater(BoardRows rows, bool trim) {
    auto doomed = std::make_shared<BoardRows>(std::move(rows));
    if (doomed->empty() && !trim)
        return;
    rowsWorker_.post([doomed, trim] {
        BoardRows().swap(*doomed);
        if (trim)
            ReleaseFreeMemory();
    });
}

void FeedLoader::putAside(BoardRows rows, bool trim) {
    if (keepSpares_)
        keepSpare(std::move(rows));
    else
        freeLater(std::move(rows), trim);
}

void FeedLoader::setKeepsSpareMemory(bool keep) {
    keepSpares_ = keep;
    client_->setReusesBodyMemory(keep);
    if (!keep && !running_)
        freeLater(std::move(spareRows_), true);
}

void FeedLoader::setMakesRowFacts(bool make) {
    makesRowFacts_ = make;
}

void FeedLoader::start(const QUrl& url, int dropThreshold, FeedLoadMode mode,
                       const BoardPlace& place) {
    ++generation_;
    running_ = true;
    mode_ = mode;
    place_ = place;
    dropThreshold_ = dropThreshold;
    loadSettings_.clear();
    for (FeedObserver* observer : observers_)
        loadSettings_.push_back(observer->takeLoadSettings());
    // Emptied before the request, so every outcome starts from nothing.
    if (mode == FeedLoadMode::Clear)
        keepSpare(board_->replaceRows({}));
    request_ = client_->get(url, this, [this](const HttpResult& result) { onAnswer(result); });
}

void FeedLoader::onAnswer(const HttpResult& result) {
    // A load started since has made this answer stale.
    if (result.id != request_ || request_ == 0)
        return;
    request_ = 0;
    const QDateTime answeredAt = QDateTime::currentDateTimeUtc();
    auto job = std::make_shared<LoadJob>();
    job->built.rows = std::move(spareRows_);
    const quint64 generation = generation_;
    const quint64 sequence = answersTaken_++;
    // Only a whole answer is observed: a broken one, whatever it brought,
    // reaches none of the observers.
    std::shared_ptr<ObservedLoad> observed;
    if (result.error == HttpError::None) {
        observed = std::make_shared<ObservedLoad>();
        observed->observers = observers_;
        observed->textObservers = textObservers_;
        observed->settings = std::move(loadSettings_);
        observed->start = {answeredAt, dropThreshold_};
        observed->answer = result;
        BoardRows& rows = job->built.rows;
        if (rows.empty() && result.body.size() >= PrefetchFromBytes) {
            // No rows to build over (the window's first load): the rows' room
            // is taken here, so that the observers' thread can fault it in.
            rows.reserve(std::size_t(MaxWholeRecords(result.body)));
            AdviseHugePages(rows.data(), qsizetype(rows.capacity() * sizeof(BoardRow)));
            observed->prefetch = std::make_unique<RowMemoryPrefetch>(
                rows.data(), qsizetype(rows.capacity()), dropThreshold_);
            observed->observers.insert(observed->observers.begin(), observed->prefetch.get());
        }
        if (observed->observers.empty() && observed->textObservers.empty())
            observed.reset();
    }
    rowsWorker_.post(
        [job, result, observed, spareBatches = spareBatches_, observers = &observersWorker_,
         threshold = dropThreshold_, separator = board_->decimalSeparator(), place = place_,
         answeredAt, trim = mode_ == FeedLoadMode::Clear, makeFacts = makesRowFacts_] {
            // The network thread's buffers, freed as the body was taken out of
            // them, would otherwise stay with the process beside the body and
            // the rows. Only for a load that starts the board anew: a
            // refresh's memory is used again at the next refresh, and trimming
            // it would make it fresh memory, paid for in page faults, every
            // time.
            if (trim)
                ReleaseFreeMemory();
            // The observers see the records as they are read for the rows:
            // the board need not wait for them.
            std::optional<BatchHandover> handover;
            RecordSink seeRecords;
            if (observed) {
                handover.emplace(*observers, observed, *spareBatches);
                seeRecords = [&handover](std::span<const MatchRecordView> batch) {
                    handover->push(batch);
                };
            }
            {
                // The observers end the load however the build ends.
                const auto closeHandover = qScopeGuard([&] {
                    if (handover)
                        job->observed = handover->close();
                });
                job->built = BuildLoad(result, threshold, separator, place, answeredAt,
                                       std::move(job->built.rows), seeRecords);
            }
            // Next to the rows, while the observers finish, in the feed's
            // order: the window's thread would spend a frame's time and more
            // on them.
            if (makeFacts && !job->built.rows.empty())
                job->facts = RowFacts::Of(job->built.rows, job->built.newRowOf);
        },
        this,
        [this, job, generation, sequence] {
            if (generation != generation_) {
                putAside(std::move(job->built.rows), true);
                // The observers saw the load all the same: what they keep of
                // it still reaches their owners.
                job->observed.then(this, [this, sequence](const Deliveries& deliveries) {
                    handBackInOrder(sequence, [deliveries] {
                        for (const auto& delivery : deliveries)
                            delivery();
                    });
                });
                return;
            }
            onBuilt(*job, sequence);
        });
}

void FeedLoader::handBackInOrder(quint64 sequence, std::function<void()> handBack) {
    waitingHandBacks_.emplace(sequence, std::move(handBack));
    while (!waitingHandBacks_.empty() && waitingHandBacks_.begin()->first == handBackNext_) {
        const std::function<void()> next = std::move(waitingHandBacks_.begin()->second);
        waitingHandBacks_.erase(waitingHandBacks_.begin());
        ++handBackNext_;
        next();
    }
}

void FeedLoader::onBuilt(LoadJob& job, quint64 sequence) {
    // Taken before the signals below: a slot of theirs may start the next load.
    const quint64 generation = generation_;
    FeedLoadOutcome& outcome = job.built.outcome;
    if (mode_ == FeedLoadMode::Clear ? outcome.kind == FeedLoadOutcome::Kind::Loaded
                                     : outcome.succeeded()) {
        emit aboutToReplaceRows();
        putAside(board_->replaceRows(std::move(job.built.rows), std::move(job.facts)),
                 mode_ == FeedLoadMode::Clear);
        outcome.replaced = true;
        emit rowsReplaced();
    } else {
        putAside(std::move(job.built.rows), true);
    }
    outcome.rows = board_->rows();
    // Finished once the observers have seen the load too and handed back
    // what they keep for the window (what moved, the alerts).
    job.observed.then(this, [this, outcome, generation, sequence](const Deliveries& deliveries) {
        handBackInOrder(sequence, [this, outcome, generation, deliveries] {
            for (const auto& delivery : deliveries)
                delivery();
            if (generation != generation_)
                return;
            running_ = false;
            emit finished(outcome);
        });
    });
}

} // namespace vantrel
