/*
 * Shows a BoardModel's rows plus six columns of its own: date, time since the last move, 15- and
 * 60-minute falls, margin and line. The own columns are read from a shared RecentMarket snapshot.
 * Two vectors map between shown and board rows: shown_ holds the board row of each shown row, and
 * shownOf_ the reverse. A board reset or a row insert or removal resets this model; a board sort
 * becomes a layout change that keeps persistent indexes on their board rows. The per-row facts are
 * built lazily, only when a filter, an own-column sort or leagues() needs them. Otherwise each own
 * cell looks its match up in recent_, and clock_ gives "now" for ages and filter windows.
 */
#include "watch/bigboardmodel.h"

#include "feed/matchrecord.h"
#include "live/recentmarket.h"
#include "watch/watchlist.h"

#include <QDateTime>
#include <QLocale>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace vantrel {

namespace {

constexpr qint64 MinuteMs = 60 * 1000;
constexpr qint64 HourMs = 60 * MinuteMs;
constexpr qint64 DayMs = 24 * HourMs;
// Six, since the enum places the own columns directly after the board's.
constexpr int OwnColumnCount = int(BigBoardColumnCount) - int(BoardColumnCount);

// Indexed by column minus BoardColumnCount, in the enum's order; OwnHeaderTips below follows the
// same order.
const std::array<QString, OwnColumnCount> OwnCaptions = {
    QStringLiteral("Date"),   QStringLiteral("Last move"), QStringLiteral("15 min"),
    QStringLiteral("60 min"), QStringLiteral("Margin"),    QStringLiteral("Line")};

const std::array<QString, OwnColumnCount> OwnHeaderTips = {
    QStringLiteral("The match's date"),
    QStringLiteral("How long since one of the three odds changed"),
    QStringLiteral("The largest fall of the three odds over the last 15 minutes"),
    QStringLiteral("The largest fall of the three odds over the last 60 minutes"),
    QStringLiteral("The bookmaker's margin of the current 1-X-2"),
    QStringLiteral("The three odds over the last hours")};

const QString NoHistoryYet = QStringLiteral("No history yet");

bool isOwnColumn(int column) {
    return column >= BoardColumnCount && column < BigBoardColumnCount;
}

int fallWindow(int column) {
    // Index into RecentMatch::fall: 0 for the 15-minute window, else 1; callers pass only the two
    // fall columns.
    return column == BigColFall15 ? 0 : 1;
}

// An odds cell's price (its text is the feed's bytes, one a character).
std::optional<double> cellOdds(QStringView text) {
    // Each UTF-16 unit becomes one byte, so OddsValue reads the cell's bytes as the feed gave
    // them; a unit above 0xFF becomes '?'.
    QVarLengthArray<char, 16> bytes(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = char(text[i].unicode() < 0x100 ? text[i].unicode() : '?');
    return OddsValue(QByteArrayView(bytes.data(), bytes.size()));
}

std::optional<double> rowMargin(const BoardRow& row) {
    const auto one = cellOdds(row.segment(ColOdd1));
    const auto draw = cellOdds(row.segment(ColOddX));
    const auto two = cellOdds(row.segment(ColOdd2));
    // A margin needs all three prices; one cell that does not parse gives none.
    if (!one || !draw || !two)
        return std::nullopt;
    return MarginPercent(*one, *draw, *two);
}

QString percentText(double value) {
    QString text = QString::number(value, 'f', 1);
    // A small negative such as -0.04 rounds to "-0.0", which is shown as "0.0" instead.
    if (text == QLatin1StringView("-0.0"))
        text = QStringLiteral("0.0");
    return text + u'%';
}

QString oddsText(float odds) {
    // NaN marks a missing price, shown as an en dash.
    return std::isnan(odds) ? QStringLiteral("–") : QString::number(double(odds), 'f', 2);
}

QString lineTip(const RecentMatch& match) {
    static const std::array<QString, 3> Outcomes = {QStringLiteral("1"), QStringLiteral("X"),
                                                    QStringLiteral("2")};
    // Callers pass only matches whose line has at least two points, as the line tooltip checks, so
    // front() and back() always exist.
    const RecentPoint& first = match.line.front();
    const RecentPoint& last = match.line.back();
    QStringList lines;
    lines << QStringLiteral("Since %1")
                 .arg(QDateTime::fromMSecsSinceEpoch(first.at).toString(QStringLiteral("HH:mm")));
    for (std::size_t i = 0; i < Outcomes.size(); ++i)
        lines << QStringLiteral("%1: %2 → %3")
                     .arg(Outcomes[i], oddsText(first.odds[i]), oddsText(last.odds[i]));
    return lines.join(u'\n');
}

} // namespace

// Whole units, truncated. For example, 7,500,000 ms is under a day: 2 h, and 300,000 ms left over
// gives 5 min, so "2 h 5 min". An exact hour or day drops the smaller unit, and a negative age
// gives "<1 min".
QString LastMoveText(qint64 ageMs) {
    if (ageMs < MinuteMs)
        return QStringLiteral("<1 min");
    if (ageMs < HourMs)
        return QStringLiteral("%1 min").arg(ageMs / MinuteMs);
    if (ageMs < DayMs) {
        const qint64 minutes = ageMs % HourMs / MinuteMs;
        return minutes == 0 ? QStringLiteral("%1 h").arg(ageMs / HourMs)
                            : QStringLiteral("%1 h %2 min").arg(ageMs / HourMs).arg(minutes);
    }
    const qint64 hours = ageMs % DayMs / HourMs;
    return hours == 0 ? QStringLiteral("%1 d").arg(ageMs / DayMs)
                      : QStringLiteral("%1 d %2 h").arg(ageMs / DayMs).arg(hours);
}

QString FallText(double percent) {
    const QString text = percentText(percent);
    // '+' only for a rise that still prints as non-zero: 0.04 prints "0.0%" with no sign.
    // Negatives get their '-' from QString::number.
    return percent > 0 && text != QLatin1StringView("0.0%") ? u'+' + text : text;
}

std::optional<double> MarginPercent(double one, double draw, double two) {
    // Writing !(x > 0) also rejects NaN. For example, 2.0, 3.5 and 4.0 give 0.5 + 0.2857 + 0.25 -
    // 1 = 0.0357, about 3.57%.
    if (!(one > 0) || !(draw > 0) || !(two > 0))
        return std::nullopt;
    return (1 / one + 1 / draw + 1 / two - 1) * 100;
}

std::optional<double> LineMovePercent(const RecentMatch& match) {
    if (match.line.size() < 2)
        return std::nullopt;
    std::optional<double> lowest;
    // Of the three outcomes' moves from the first point to the last, the lowest is kept, because a
    // fall is negative. For example, 2.00→1.80 is -10% and 3.40→3.60 is about +5.9%, so -10 is
    // returned.
    for (std::size_t i = 0; i < 3; ++i) {
        const double first = match.line.front().odds[i];
        const double last = match.line.back().odds[i];
        // An outcome without a price at either end (0 or NaN) is skipped; with all three skipped,
        // the result is none.
        if (!(first > 0) || !(last > 0))
            continue;
        const double move = (last / first - 1) * 100;
        if (!lowest || move < *lowest)
            lowest = move;
    }
    return lowest;
}

BigBoardModel::BigBoardModel(BoardModel* board, QObject* parent)
    : QAbstractTableModel(parent), board_(board),
      clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    // Every change of the board's rows arrives as a reset here, but a sort,
    // which keeps the rows and moves them.
    connect(board_, &QAbstractItemModel::modelAboutToBeReset, this,
            &BigBoardModel::beginBoardReset);
    connect(board_, &QAbstractItemModel::modelReset, this, &BigBoardModel::endBoardReset);
    connect(board_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &BigBoardModel::beginBoardReset);
    connect(board_, &QAbstractItemModel::rowsInserted, this, &BigBoardModel::endBoardReset);
    connect(board_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &BigBoardModel::beginBoardReset);
    connect(board_, &QAbstractItemModel::rowsRemoved, this, &BigBoardModel::endBoardReset);
    connect(board_, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &BigBoardModel::beginLayoutChange);
    connect(board_, &QAbstractItemModel::layoutChanged, this, [this] {
        // The board's rows moved: the facts follow them.
        rebuildFacts();
        endLayoutChange();
    });
    connect(board_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) {
                // A board cell change is widened to every shown row in the same columns, since the
                // changed board rows can sit anywhere in the shown order.
                if (!shown_.empty())
                    emit dataChanged(index(0, topLeft.column()),
                                     index(int(shown_.size()) - 1, bottomRight.column()), roles);
            });
    connect(board_, &QAbstractItemModel::headerDataChanged, this,
            &BigBoardModel::headerDataChanged);
    // Builds shown_ for the rows the board already holds; countText_ starts from that count, so
    // tellCount signals only real changes.
    rebuildFacts();
    countText_ = countText();
}

BigBoardModel::~BigBoardModel() = default;

qint64 BigBoardModel::now() const {
    return clock_();
}

void BigBoardModel::setClock(std::function<qint64()> msSinceEpoch) {
    clock_ = std::move(msSinceEpoch);
}

void BigBoardModel::setRecent(std::shared_ptr<const RecentMarket> recent) {
    // Without a filter or an own sort, neither the row set nor the order depends on recent moves.
    // The facts are only marked stale, so they take in the new snapshot when next built.
    if (!needsFacts()) {
        // No row comes or goes: only the own columns show anew.
        recent_ = std::move(recent);
        factsStale_ = true;
        if (!shown_.empty())
            emit dataChanged(index(0, BoardColumnCount),
                             index(int(shown_.size()) - 1, BigBoardColumnCount - 1));
        return;
    }
    beginLayoutChange();
    // The facts point into the snapshot: the old one goes only once they are
    // made anew.
    std::shared_ptr<const RecentMarket> old = std::exchange(recent_, std::move(recent));
    // Facts that exist are pointed at the new snapshot before refilter reads them; stale ones read
    // recent_ when ensureFacts builds them.
    if (!factsStale_)
        facts_.attachRecent(recent_.get());
    refilter();
    endLayoutChange();
    old.reset();
    // Rows that kept their place also show new own-column values, and the layout change does not
    // report that.
    if (!shown_.empty())
        emit dataChanged(index(0, BoardColumnCount),
                         index(int(shown_.size()) - 1, BigBoardColumnCount - 1));
}

void BigBoardModel::setWatchList(const WatchList* watched) {
    watched_ = watched;
    watchListChanged();
}

void BigBoardModel::watchListChanged() {
    // Stale facts read watched_ when they are built.
    if (!factsStale_)
        facts_.markWatched(watched_);
    // Only "watched only" changes which rows show; otherwise a repaint is enough.
    if (filter_.watchedOnly)
        relayout();
    if (!shown_.empty())
        emit dataChanged(index(0, 0), index(int(shown_.size()) - 1, BigBoardColumnCount - 1));
}

void BigBoardModel::setFilter(const BoardFilter& filter) {
    filter_ = filter;
    relayout();
}

QString BigBoardModel::countText() const {
    QLocale c(QLocale::C);
    // The C locale with default options keeps the group separator: 4712 gives "4,712" on any
    // system locale.
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return QStringLiteral("%1 of %2").arg(c.toString(shownRows()), c.toString(allRows()));
}

int BigBoardModel::sourceRow(int row) const {
    // Out of range gives -1, which data() answers with an empty QVariant.
    return row >= 0 && std::size_t(row) < shown_.size() ? shown_[std::size_t(row)] : -1;
}

int BigBoardModel::rowOfSource(int boardRow) const {
    return boardRow >= 0 && std::size_t(boardRow) < shownOf_.size()
               ? shownOf_[std::size_t(boardRow)]
               : -1;
}

const RecentMatch* BigBoardModel::recentMatch(int row) const {
    return recentOfBoardRow(sourceRow(row));
}

const RecentMatch* BigBoardModel::recentOfBoardRow(int boardRow) const {
    if (boardRow < 0 || boardRow >= board_->rows())
        return nullptr;
    // Once the facts are built, they hold each board row's match; a board row beyond their count
    // gets none.
    if (!factsStale_)
        return boardRow < facts_.rows() ? facts_.recent(boardRow) : nullptr;
    // Without the facts, for the few rows on screen: one lookup each.
    return recent_ ? recent_->find(board_->matchKey(boardRow)) : nullptr;
}

QStringList BigBoardModel::leagues() const {
    ensureFacts();
    return facts_.leagues();
}

bool BigBoardModel::needsFacts() const {
    // Any non-empty filter, or a sort on one of the own columns.
    return !filter_.isEmpty() || isOwnColumn(sortColumn_);
}

void BigBoardModel::ensureFacts() const {
    if (!factsStale_)
        return;
    // Built from every board row, the snapshot and the watch list; the facts are mutable so that
    // const readers such as leagues() can build them.
    facts_.build(*board_, recent_.get(), watched_);
    factsStale_ = false;
}

const RecentMatch* BigBoardModel::RecentMatchOf(const QModelIndex& lineCell) {
    // Reads back the pointer ownData stored as const void* under Qt::UserRole; an empty QVariant
    // gives null. It points into recent_ and lives only as long as that snapshot.
    return static_cast<const RecentMatch*>(lineCell.data(Qt::UserRole).value<const void*>());
}

void BigBoardModel::rebuildFacts() {
    // Made when a filter or an own column's sort needs them: a board shown
    // whole costs a load nothing here.
    factsStale_ = true;
    refilter();
}

void BigBoardModel::refilter() {
    if (!needsFacts()) {
        // Nothing filters, so every board row shows, in board order.
        shown_.resize(std::size_t(board_->rows()));
        std::iota(shown_.begin(), shown_.end(), 0);
    } else {
        ensureFacts();
        // Kick-off and "moved within" windows count from now(), so the same filter can show other
        // rows later.
        shown_ = facts_.filter(filter_, now());
    }
    if (isOwnColumn(sortColumn_)) {
        const qint64 at = now();
        std::vector<std::pair<double, int>> known;
        std::vector<int> empty;
        known.reserve(shown_.size());
        for (const int boardRow : shown_) {
            // Rows without a value are set aside so they end up last in either direction.
            if (const std::optional<double> value = sortValue(sortColumn_, boardRow, at))
                known.emplace_back(*value, boardRow);
            else
                empty.push_back(boardRow);
        }
        // The stable sort keeps the board's order among equal values; descending flips the
        // comparator instead of reversing, which keeps that tie order too.
        if (sortOrder_ == Qt::AscendingOrder)
            std::stable_sort(known.begin(), known.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        else
            std::stable_sort(known.begin(), known.end(),
                             [](const auto& a, const auto& b) { return b.first < a.first; });
        // shown_ keeps its size, so it is rewritten in place: rows with values first, then the
        // empty ones in their earlier order.
        std::size_t to = 0;
        for (const auto& entry : known)
            shown_[to++] = entry.second;
        for (const int boardRow : empty)
            shown_[to++] = boardRow;
    }
    // The reverse map leaves each hidden board row at -1.
    shownOf_.assign(std::size_t(board_->rows()), -1);
    for (std::size_t row = 0; row < shown_.size(); ++row)
        shownOf_[std::size_t(shown_[row])] = int(row);
}

void BigBoardModel::beginLayoutChange() {
    emit layoutAboutToBeChanged();
    // Each persistent index is stored with the board row behind it, so endLayoutChange can find
    // where that row now shows.
    layoutBefore_ = persistentIndexList();
    layoutSources_.clear();
    layoutSources_.reserve(layoutBefore_.size());
    for (const QModelIndex& index : std::as_const(layoutBefore_))
        layoutSources_.append(QPersistentModelIndex(board_->index(sourceRow(index.row()), 0)));
}

void BigBoardModel::endLayoutChange() {
    QModelIndexList after;
    after.reserve(layoutBefore_.size());
    for (qsizetype i = 0; i < layoutBefore_.size(); ++i) {
        // A board row that vanished or is now hidden maps to an invalid index, which drops that
        // persistent index.
        const int row = rowOfSource(layoutSources_[i].isValid() ? layoutSources_[i].row() : -1);
        after.append(row < 0 ? QModelIndex() : index(row, layoutBefore_[i].column()));
    }
    // Persistent indexes have to be moved before layoutChanged is emitted.
    changePersistentIndexList(layoutBefore_, after);
    layoutBefore_.clear();
    layoutSources_.clear();
    emit layoutChanged();
    // A filter or a rebuild can change how many rows show.
    tellCount();
}

void BigBoardModel::relayout() {
    beginLayoutChange();
    refilter();
    endLayoutChange();
    // needsFactsChanged is emitted only when the answer flips.
    if (needsFacts() != neededFacts_) {
        neededFacts_ = !neededFacts_;
        emit needsFactsChanged(neededFacts_);
    }
}

void BigBoardModel::beginBoardReset() {
    // Board row inserts and removals also arrive here: shown_ maps rows by number, so any of these
    // changes resets this model.
    beginResetModel();
}

void BigBoardModel::endBoardReset() {
    // Inside the reset, shown_ and shownOf_ are rebuilt for the new rows before views read again.
    rebuildFacts();
    endResetModel();
    tellCount();
}

void BigBoardModel::tellCount() {
    QString text = countText();
    // Equal text sends no signal, for example after a sort that keeps the count.
    if (text == countText_)
        return;
    countText_ = std::move(text);
    emit countChanged(countText_);
}

int BigBoardModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(shown_.size());
}

int BigBoardModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : BigBoardColumnCount;
}

std::optional<double> BigBoardModel::sortValue(int column, int boardRow, qint64 at) const {
    const RecentMatch* match = recentOfBoardRow(boardRow);
    switch (column) {
    case BigColDate:
        // A kick-off of 0 means none is known, so the cell sorts as empty.
        if (match && match->kickOff != 0)
            return double(match->kickOff);
        return std::nullopt;
    case BigColLastMove:
        if (match && match->lastMoveAt != 0)
            return double(at - match->lastMoveAt);
        return std::nullopt;
    case BigColFall15:
    case BigColFall60:
        if (match && match->hasFall(fallWindow(column)))
            return match->fall[std::size_t(fallWindow(column))];
        return std::nullopt;
    case BigColMargin:
        if (const BoardRow* row = board_->rowAt(boardRow))
            return rowMargin(*row);
        return std::nullopt;
    case BigColLine:
        if (match)
            return LineMovePercent(*match);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QVariant BigBoardModel::ownData(int column, int boardRow, int role) const {
    // The roles a view asks of every cell it paints, answered without looking
    // the match up.
    switch (role) {
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::FontRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
        // Drawn as the board's plain cells.
        return board_->data(board_->index(boardRow, ColTime), role);
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::UserRole:
    case BigBoardSortRole:
        break;
    default:
        return {};
    }
    // The match is looked up only for roles that need it.
    const RecentMatch* match = recentOfBoardRow(boardRow);
    const qint64 at = now();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case BigColDate:
            return match ? match->date : QString();
        case BigColLastMove:
            if (match && match->lastMoveAt != 0)
                return LastMoveText(at - match->lastMoveAt);
            return QString();
        case BigColFall15:
        case BigColFall60:
            if (match && match->hasFall(fallWindow(column)))
                return FallText(match->fall[std::size_t(fallWindow(column))]);
            return QString();
        case BigColMargin:
            if (const std::optional<double> margin = sortValue(column, boardRow, at))
                return percentText(*margin);
            return QString();
        default:
            return QString();
        }
    case Qt::ToolTipRole:
        switch (column) {
        case BigColDate:
            // A date gives no tip; a missing match or an empty date says no history is known yet.
            return match && !match->date.isEmpty() ? QVariant() : QVariant(NoHistoryYet);
        case BigColLastMove:
            if (!match)
                return NoHistoryYet;
            if (match->lastMoveAt == 0)
                return QStringLiteral("No move seen yet");
            return QDateTime::fromMSecsSinceEpoch(match->lastMoveAt)
                .toString(QStringLiteral("'Moved at' HH:mm"));
        case BigColFall15:
        case BigColFall60:
            return match && match->hasFall(fallWindow(column)) ? QVariant()
                                                               : QVariant(NoHistoryYet);
        case BigColMargin:
            return sortValue(column, boardRow, at)
                       ? QVariant()
                       : QVariant(QStringLiteral("Not every odds priced"));
        case BigColLine:
            return match && match->line.size() >= 2 ? QVariant(lineTip(*match))
                                                    : QVariant(NoHistoryYet);
        default:
            return {};
        }
    case Qt::UserRole:
        // Only the line column gives the match pointer, read back by RecentMatchOf; the other
        // columns fall through to the sort value.
        if (column == BigColLine)
            return match ? QVariant::fromValue(static_cast<const void*>(match)) : QVariant();
        [[fallthrough]];
    case BigBoardSortRole:
        // A double, or an empty QVariant where the cell has no value.
        if (const std::optional<double> value = sortValue(column, boardRow, at))
            return *value;
        return {};
    default:
        return {};
    }
}

QVariant BigBoardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // A row outside shown_ gives no data.
    const int boardRow = sourceRow(index.row());
    if (boardRow < 0)
        return {};
    if (isOwnColumn(index.column()))
        return ownData(index.column(), boardRow, role);
    return board_->data(board_->index(boardRow, index.column()), role);
}

QVariant BigBoardModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside both column ranges go to the base class; the board's
    // columns are answered by the board.
    if (orientation != Qt::Horizontal || !isOwnColumn(section))
        return orientation == Qt::Horizontal && section >= 0 && section < BoardColumnCount
                   ? board_->headerData(section, orientation, role)
                   : QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return OwnCaptions[std::size_t(section - BoardColumnCount)];
    case Qt::ToolTipRole:
        return OwnHeaderTips[std::size_t(section - BoardColumnCount)];
    default:
        // Background and alignment as the board's header.
        return board_->headerData(ColTime, orientation, role);
    }
}

Qt::ItemFlags BigBoardModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Not editable, since every cell is either computed or the board's.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void BigBoardModel::sort(int column, Qt::SortOrder order) {
    // -1 or any column out of range drops the own sort. The board's own order, sorted or not, then
    // shows through relayout.
    if (column < 0 || column >= BigBoardColumnCount) {
        sortColumn_ = -1;
        sortOrder_ = Qt::AscendingOrder;
        relayout();
        return;
    }
    sortColumn_ = column;
    sortOrder_ = order;
    // For a board column, the board sorts itself, and its layout signals then rebuild the facts
    // and shown_ here in the board's new order.
    if (isOwnColumn(column))
        relayout();
    else
        board_->sort(column, order);
}

} // namespace vantrel
