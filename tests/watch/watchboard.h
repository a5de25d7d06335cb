#pragma once

// A small board for the big board's tests: matches told by id, each with the
// recent moves a test gives it, against a fixed clock.

#include "board/boardmodel.h"
#include "feedrecord.h"
#include "live/recentmarket.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace vantrel::test {

// The clock the tests' models read: a fixed moment.
inline constexpr qint64 Now = 1'750'000'000'000;
inline constexpr qint64 Minute = 60 * 1000;
inline constexpr qint64 Hour = 60 * Minute;

// A match of the board and what the run knows of its moves; no recent moves
// where `recent` is empty.
struct WatchedRecord {
    FeedRecord record;
    std::optional<RecentMatch> recent;
};

// How the rows' facts come to the board: made there when a filter asks, or
// with the rows as a load brings them, in the feed's order, the rows either
// in that order or sorted by their home team (a sort the board kept).
enum class FactsCome { Later, WithTheRows, WithSortedRows };

// The board's rows in place of those it holds (decimal point '.').
void putRows(BoardModel& board, const QList<FeedRecord>& records,
             FactsCome facts = FactsCome::Later);
std::shared_ptr<const RecentMarket> recentOf(const QList<WatchedRecord>& matches);
// A RecentMatch keyed as the record's id.
RecentMatch recentMatch(const QByteArray& id, qint64 kickOff, qint64 lastMoveAt = 0);
// The ids of a model's rows, top to bottom (column 0).
QStringList idsOf(const QAbstractItemModel& model);

} // namespace vantrel::test
