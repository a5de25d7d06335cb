/*
 * Test helpers that fill a BoardModel from feed records, choosing how row facts arrive, and build
 * RecentMarket snapshots and RecentMatch values for the big board's tests.
 */
#include "watchboard.h"

#include "board/rowfacts.h"

namespace vantrel::test {

void putRows(BoardModel& board, const QList<FeedRecord>& records, FactsCome facts) {
    board.setDecimalSeparator(QLatin1Char('.'));
    // All records are copied into owned before any view is made, so growing owned cannot move a
    // record a view was already made from.
    std::vector<MatchRecord> owned;
    for (const FeedRecord& record : records)
        owned.push_back(record.fields());
    std::vector<MatchRecordView> views;
    for (const MatchRecord& record : owned)
        views.push_back(toView(record));
    BoardRowBuilder builder(QLatin1Char('.'));
    builder.AddMatchRows(views);
    BoardRows rows = builder.take();
    std::vector<int> newRowOf;
    // Only WithSortedRows sorts, by home team descending; the row mapping the sort returns goes to
    // RowFacts::Of, which otherwise gets an empty one.
    if (facts == FactsCome::WithSortedRows)
        newRowOf = SortBoardRows(rows, ColHome, Qt::DescendingOrder);
    std::shared_ptr<const RowFacts> made =
        facts == FactsCome::Later ? nullptr : RowFacts::Of(rows, newRowOf);
    board.replaceRows(std::move(rows), std::move(made));
}

std::shared_ptr<const RecentMarket> recentOf(const QList<WatchedRecord>& matches) {
    auto market = std::make_shared<RecentMarket>();
    for (const WatchedRecord& match : matches)
        if (match.recent)
            market->add(*match.recent);
    return market;
}

RecentMatch recentMatch(const QByteArray& id, qint64 kickOff, qint64 lastMoveAt) {
    RecentMatch match;
    match.key = id;
    match.date = QStringLiteral("01.06");
    match.kickOff = kickOff;
    match.lastMoveAt = lastMoveAt;
    return match;
}

QStringList idsOf(const QAbstractItemModel& model) {
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.index(row, 0).data().toString();
    return ids;
}

} // namespace vantrel::test
