#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vantrel {

class BoardModel;
struct RowFacts;
class RecentMarket;
struct RecentMatch;
class WatchList;

// What the big board shows of the board: every criterion set must hold.
struct BoardFilter {
    enum class KickOff { Any, LiveNow, WithinHour, Within3Hours, Within12Hours, Within24Hours };
    QString text;        // any case, found in home, away or league; empty: any
    QStringList leagues; // the leagues shown; empty: every league
    KickOff kickOff = KickOff::Any;
    int movedWithinMinutes = 0; // 0: any; else one of the three current odds changed within it
    double fallAtLeast = 0;     // per cent; > 0: the lowest of the row's three percentages is at
                                // most -fallAtLeast
    bool watchedOnly = false;

    bool isEmpty() const;
    bool operator==(const BoardFilter&) const = default;
};

QJsonObject FilterToJson(const BoardFilter& filter);
// Unknown or bad members read as their defaults.
BoardFilter FilterFromJson(const QJsonObject& json);

// What a filter asks of each board row: the rows' facts (made next to the
// rows where the board got them so, else here) and, in the same slots, each
// match's recent moves and watched mark, so that each change of the filter is
// one tight pass over plain arrays. Window's thread only; it keeps pointers into the
// RecentMarket it was built from, which must outlive it.
class BoardFacts {
  public:
    void build(const BoardModel& board, const RecentMarket* recent, const WatchList* watched);
    // Only the recent moves again, for a new snapshot over the same rows.
    void attachRecent(const RecentMarket* recent);
    // Only the watched marks again, after the watch-list changed.
    void markWatched(const WatchList* watched);

    int rows() const { return int(kickOff_.size()); }
    // The leagues on the board, sorted, each once.
    const QStringList& leagues() const;
    // The recent moves of a board row's match, null where none are known.
    const RecentMatch* recent(int row) const { return recent_[slotOf(std::size_t(row))]; }

    // The board rows that pass, in board order; `nowMs` (ms since the epoch)
    // is the moment the kick-off and "moved within" windows are counted from.
    std::vector<int> filter(const BoardFilter& filter, qint64 nowMs) const;

  private:
    // Which slots of the facts hold the text, by slot.
    std::vector<char> textHits(const BoardFilter& filter) const;
    std::size_t slotOf(std::size_t row) const {
        return slots_.empty() ? row : std::size_t(slots_[row]);
    }

    std::shared_ptr<const RowFacts> facts_;
    std::vector<int> slots_; // the facts' slot of each row; empty: the row's own
    // By slot, as the facts are.
    std::vector<qint64> kickOff_;  // 0: unknown
    std::vector<qint64> lastMove_; // 0: none seen
    std::vector<char> watched_;
    std::vector<const RecentMatch*> recent_;
};

} // namespace vantrel
