#pragma once

#include "base/openindex.h"
#include "live/feedobserver.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>
#include <optional>
#include <string>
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
    qint64 at = 0; // when the load that saw the change was complete (ms since the epoch, UTC)
    // The value before, Windows-1251; short enough, as values are, to be kept
    // inline, so that copying the marks of a match allocates nothing.
    std::string was;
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

// A match with marks, as a result of a load shows it: made once and then
// shared, unchanged, by every later result until its marks change or fade.
struct MarkedMatch {
    std::string key; // inline for an id: copying the marks reads no other memory
    quint32 hash = 0;
    MatchMoves moves;
};

// What the window shows after a load: every match with a mark that has not
// faded yet, by MatchKey, and what the load itself changed. Never changed
// once made, so the window may read it on its own thread.
struct MarketMoves {
    qint64 loadedAt = 0;
    bool compared = false; // false after the first load: nothing to compare with
    MoveCounts counts;
    qint64 newestMarkAt = 0; // when the newest of the marks was made; 0 for none

    const MatchMoves* find(QByteArrayView key) const;
    // The matches with a mark.
    std::size_t size() const { return marked_.size(); }
    bool isEmpty() const { return marked_.empty(); }

  private:
    friend class MarketMemory;
    void index();

    std::vector<std::shared_ptr<const MarkedMatch>> marked_;
    OpenIndex index_; // over marked_, by key
};

// The memory of the last values of every match of the feed: every record a
// load brings, admitted or not, keyed by MatchKey. After every load but the
// first, each match is compared with its values at the previous load that
// held it. A match off the feed for longer than OffFeedKeepMs is forgotten
// (once such matches make up a good part of the memory): it comes back as a
// new match. The counts are those of the rows the load's drop filter
// puts on the board (every record, for a load without one). Runs on the
// loader's observers' thread; each load's result crosses to the loader's
// thread with the load's finished answer, where the window reads it with
// latest().
class MarketMemory : public FeedObserver {
  public:
    MarketMemory();
    ~MarketMemory() override;

    void beginLoad(const LoadStart& load) override;
    void observe(std::span<const MatchRecordView> records) override;
    // Hands the load's result over: latest() gives it once that has run.
    OnLoaderThread endLoad() override;

    // The result of the last load handed over; null before the first. On the
    // loader's thread.
    std::shared_ptr<const MarketMoves> latest() const { return latest_; }

    // What the memory holds for its matches, to measure it: how many, the
    // bytes of their keys and values, and the bytes left behind by values
    // that outgrew their room, not yet reclaimed. On the loader's thread.
    struct Footprint {
        std::size_t matches = 0;
        std::size_t textBytes = 0;
        std::size_t wastedBytes = 0;
    };
    Footprint footprint() const;

  private:
    static constexpr int Fields = 5; // the three current odds, the score, the status

    // One match: where its texts are, and the load that last held it. Its
    // texts are one block in a chunk: the key's length and the key, then the
    // room for the values and, in it, the five values' lengths and bytes.
    // Lengths are 7 bits a byte, so short texts cost one byte each.
    struct Slot {
        quint32 chunk = 0;
        quint32 offset = 0;
        quint32 seenInLoad = 0; // 1 for the first load
        qint32 mark = -1;       // into marks_, or none
    };
    // A block read: views into its chunk.
    struct Block {
        QByteArrayView key;
        char* room = nullptr; // the values' lengths and bytes start here
        std::size_t roomSize = 0;
        std::size_t size = 0; // of the whole block
    };
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    // A match's marks. Copied before a change once a result has shared them.
    struct Mark {
        std::shared_ptr<MarkedMatch> shown;
        std::size_t slot = 0;
        quint32 madeInLoad = 0;
        qint64 oldest = 0; // the earliest of its marks' times: when one may fade
        qint64 newest = 0;
    };

    void observeOne(const MatchRecordView& record);
    Slot& slot(std::size_t at);
    const Slot& slot(std::size_t at) const;
    Block block(const Slot& slot) const;
    static std::array<QByteArrayView, Fields> valuesOf(const Block& block);
    static bool sameValues(const Block& block, const std::array<QByteArrayView, Fields>& values);
    // Stores a block; `room` beyond what the values need.
    void append(Slot& slot, QByteArrayView key, const std::array<QByteArrayView, Fields>& values,
                std::size_t room);
    void setValues(Slot& slot, const std::array<QByteArrayView, Fields>& values);
    void compact();
    // Forgets the matches off the feed for longer than OffFeedKeepMs, without
    // marks, once they are worth the rebuild.
    void forgetGone(qint64 loadedAt);
    std::optional<std::size_t> find(QByteArrayView key, quint32 hash) const;
    MatchMoves& marksOf(std::size_t slot, QByteArrayView key, quint32 hash);
    void dropMark(std::size_t mark);

    std::vector<std::unique_ptr<Slot[]>> slotPages_;
    std::size_t matches_ = 0;
    std::vector<Chunk> chunks_;
    std::size_t chunkUsed_ = 0; // of the last chunk
    std::size_t textBytes_ = 0;
    std::size_t wastedBytes_ = 0;
    // The matches' slots by key; at most four fifths full, as it is sized to
    // the whole market, and a miss still ends after a few entries.
    OpenIndex index_{80, 1024};
    std::vector<Mark> marks_;
    std::vector<qint64> loadTimes_; // of each load begun, the first at 0
    std::size_t expected_ = 0;      // the slot the next record most likely has
    std::size_t resume_ = 0;        // where the order went on before the last jump
    std::size_t seenThisLoad_ = 0;  // matches the load has held so far
    MoveCounts counts_;
    std::optional<int> thresholdThisLoad_;

    // The loader's thread's: the result handed over last.
    std::shared_ptr<const MarketMoves> latest_;
    // The observers' thread's: the last result made and the one before it,
    // kept so that the window, dropping the one it showed, is seldom the last
    // holder: they are freed here, off the window's thread.
    std::shared_ptr<const MarketMoves> made_;
    std::shared_ptr<const MarketMoves> retired_;
};

} // namespace vantrel
