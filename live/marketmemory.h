#pragma once

#include "live/feedobserver.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringView>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

// How long a mark of what moved stays on the board, fading, after the load
// that saw the move.
inline constexpr qint64 MoveFadeMs = 5 * 60 * 1000;

// One value of a match that changed from one load to a later one.
struct CellMove {
    enum class Kind : quint8 {
        None,
        Fell,    // odds, lower than before
        Rose,    // odds, higher than before
        Changed, // a score or a status, or odds that are no number
    };
    Kind kind = Kind::None;
    qint64 at = 0;    // when the load that saw the change was complete (ms since the epoch, UTC)
    QByteArray was;   // the value before, Windows-1251
    qint64 wasAt = 0; // when the load that held `was` was complete

    bool moved() const { return kind != Kind::None; }
};

// The marks of one match: its three current odds (1, X, 2), its score, its
// status, and when it first appeared if that was after the first load.
struct MatchMoves {
    std::array<CellMove, 3> odds;
    CellMove score;
    CellMove status;
    qint64 newAt = 0; // 0: the match is not new

    bool any() const;
};

// What one load changed, counted over the records admitted by the load's drop
// filter: the rows the user sees.
struct MoveCounts {
    int odds = 0; // odds values that moved
    int newMatches = 0;
    int scores = 0;
    int statuses = 0;

    bool operator==(const MoveCounts&) const = default;
};

// "12 odds moved, 2 new matches, 1 score changed"; parts that are 0 are left
// out, and a load in which nothing moved says "Nothing moved".
QString MovesSummary(const MoveCounts& counts);

// The tooltip of a moved cell: "1.95, was 2.10 at 15:31:40" (local time).
QString MoveTooltip(QStringView current, const CellMove& move);

// How strongly a mark made at `at` shows at `now`: 1 when new, fading to 0
// after MoveFadeMs, 0 from then on.
double MarkStrength(qint64 at, qint64 now);

// What the window shows after a load: every match with a mark that has not
// faded yet, by MatchKey, and what the load itself changed. Never changed
// once made, so the window may read it on its own thread.
struct MarketMoves {
    qint64 loadedAt = 0;
    bool compared = false; // false after the first load: nothing to compare with
    MoveCounts counts;
    QHash<QByteArray, MatchMoves> matches;

    const MatchMoves* find(const QByteArray& key) const;
};

// The memory of the last values of every match of the feed, for the run:
// every record a load brings, admitted or not, keyed by MatchKey. After every
// load but the first, each match is compared with its values at the previous
// load that held it. Runs on the loader's thread; the window takes the result
// with latest() once it hears that the load finished.
class MarketMemory : public FeedObserver {
  public:
    MarketMemory();
    ~MarketMemory() override;

    // The drop threshold of the loads to come, so that the counts are those of
    // the rows on the board; without one, every record counts.
    void setDropThreshold(std::optional<int> threshold);

    void beginLoad(const QDateTime& loadedAt) override;
    void observe(std::span<const MatchRecordView> records) override;
    void endLoad() override;

    // The result of the last load that finished; null before the first. Safe
    // from any thread.
    std::shared_ptr<const MarketMoves> latest() const;

  private:
    // One match as the last load that held it saw it: its key and its values
    // (the three current odds, the score, the status) back to back in one
    // buffer, so that comparing a match touches one block of memory.
    struct Remembered {
        static constexpr int Fields = 5;
        QByteArray texts;
        std::array<int, Fields + 1> ends{}; // of the key, then of each value
        qint64 seenAt = 0;
        quint32 seenInLoad = 0;
        int mark = -1;       // into marks_, or none
        QByteArray shownKey; // the key on its own, made once the match is marked

        QByteArrayView key() const;
        QByteArrayView field(int k) const;
        void set(QByteArrayView key, const std::array<QByteArrayView, Fields>& values);
    };
    // An open-addressed table of the matches by key: the hash and the slot in
    // remembered_ (0 for an empty entry, else slot + 1), side by side so that a
    // lookup costs one cache line.
    struct Entry {
        quint64 hash = 0;
        quint64 slot = 0;
    };

    void observeOne(const MatchRecordView& record);
    std::optional<std::size_t> find(QByteArrayView key, quint64 hash) const;
    void insert(quint64 hash, std::size_t slot);
    MatchMoves& marksOf(std::size_t slot);
    void dropMark(int mark);

    std::vector<Remembered> remembered_;
    std::vector<Entry> table_;
    // Marks that have not faded yet, and the slot of each.
    std::vector<MatchMoves> marks_;
    std::vector<std::size_t> markOwners_;
    quint32 loads_ = 0;        // loads begun
    std::size_t expected_ = 0; // the slot the next record most likely has
    qint64 loadedAt_ = 0;
    MoveCounts counts_;
    std::atomic<bool> filtered_{false};
    std::atomic<int> threshold_{0};
    bool filterThisLoad_ = false;
    int thresholdThisLoad_ = 0;

    mutable QMutex latestMutex_;
    std::shared_ptr<const MarketMoves> latest_;
    // The result before the latest, kept so that the window, dropping it,
    // is seldom the last holder: it is freed here, off the window's thread.
    std::shared_ptr<const MarketMoves> retired_;
};

} // namespace vantrel
