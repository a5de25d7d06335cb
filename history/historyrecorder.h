#pragma once

#include "base/memory.h"
#include "base/settings.h"
#include "base/worker.h"
#include "history/historydb.h"
#include "live/feedobserver.h"
#include "live/recentodds.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

namespace vantrel {

class HistoryWriter;

// Recent points are moved into the table ordered by match once there are
// this many: about 20 loads of a 100k feed with 10 % moved, small enough for
// the recent table and its index to stay in the page cache.
inline constexpr qint64 HistoryMoveAtPoints = 200'000;

// Where and how the recorder keeps the history.
struct HistoryOptions {
    QString path;
    int keepDays = 0; // points older than this many days go at start-up; 0 keeps all
    int busyTimeoutMs = HistoryBusyTimeoutMs;
    qint64 moveAtPoints = HistoryMoveAtPoints;
    // Hands the allocator's free memory back to the system, on the recorder's
    // thread, once it has caught up with loads that waited for it or with a
    // load that filled SQLite's cache.
    std::function<void()> releaseFreeMemory = ReleaseFreeMemory;
};
// HistoryFilePath(), and the days kept from the setting "history/keepDays".
HistoryOptions DefaultHistoryOptions(const Settings& settings);

// Records the odds history from every completed load: for every record of
// the load (admitted by the drop filter or not), a point when the match's
// current odds, score or status differ from its last recorded point, and one
// point at the match's first sight. Points the file already holds count as
// recorded, so a restart records nothing for a match that did not move.
//
// The loader hands the recorder each load's feed text whole, shared with its
// answer rather than copied; the recorder's own thread reads the records out
// of it, compares them with what it keeps of every match (a few dozen bytes a
// match, see KnownMatches) and writes the file with a connection of its own,
// one transaction per load, in the order the loads came. It lets go of the
// text once it has read it. Neither the loader's thread nor the window ever
// waits for the reading or the disk. At start-up that thread opens the file,
// creates the tables in a new one (or upgrades one of version 1) and removes
// points older than `keepDays` days, then reads what it holds of the latest
// load's recent odds for recentRead().
//
// A match's first point goes into points_settled, the table ordered by match,
// where it lands at the end (its match is the newest). Every later point goes
// into points_recent, a small table in load order; once that holds
// `moveAtPoints` points, the load's transaction moves them all into
// points_settled in match order, so that each page there is rewritten once
// per many loads rather than at every load. The view `points` shows both.
//
// A file that cannot be used (damaged, of a newer version, not an odds
// history, locked for longer than the busy time-out, read-only, on a full
// disk) is never written, truncated or repaired: the recorder says so once
// through off() and records nothing more in this run. All that can be checked
// at the start (the tables, every page) is checked before the first write.
// Several programs may record into one file at once; SQLite's locks keep it
// whole, and a load that follows another program's commit is compared with
// the file's last points rather than the recorder's memory of its own.
class HistoryRecorder : public QObject, public FeedTextObserver {
    Q_OBJECT

  public:
    explicit HistoryRecorder(const HistoryOptions& options, QObject* parent = nullptr);
    // Writes the loads already handed over, then closes the file.
    ~HistoryRecorder() override;

    // Only queues the load for the recorder's thread.
    void feedLoaded(const QDateTime& loadedAt, const QByteArray& records) override;

  signals:
    // "Odds history is off: " and the reason; at most once per recorder.
    void off(const QString& statusText);
    // The points of the load answered at `loadedAt` are in the file.
    void loadRecorded(const QDateTime& loadedAt);
    // Another connection holds the file and the recorder waits for it, for at
    // most the busy time-out; once per wait.
    void waiting();
    // What the file held of the recent odds of its latest load's matches
    // when it was opened (see ReadRecentSeed); only where that load was
    // recent and held any.
    void recentRead(std::shared_ptr<const RecentSeed> seed);

  private:
    // What a job of the writer has to tell.
    struct News {
        QString off;                              // the text of off(), or none
        QDateTime recorded;                       // the load whose points are in the file, or none
        std::shared_ptr<const RecentSeed> recent; // read at the start, or none
    };
    void tell(const News& news);

    // Used on the worker's thread alone; declared first, so it outlives it.
    std::unique_ptr<HistoryWriter> writer_;
    // Loads handed over and not written yet.
    std::atomic<int> queuedLoads_ = 0;
    // The worker's: the most loads that waited at once since none did.
    int backlog_ = 0;
    std::function<void()> releaseFreeMemory_;
    Worker worker_{QStringLiteral("history")};
};

} // namespace vantrel
