#include "board/boardmodel.h"

#include "base/codepage.h"
#include "base/fieldhash.h"
#include "base/memory.h"
#include "board/flagimages.h"
#include "board/flagtable.h"
#include "board/numbers.h"
#include "board/rowfacts.h"
#include "feed/feedreader.h"

#include <QBrush>
#include <QColor>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QLocale>
#include <QPalette>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>

namespace vantrel {

namespace {

constexpr Color Silver = htmlColor(0xC0C0C0);
constexpr Color Navy = htmlColor(0x000080);
constexpr QRgb Yellow = 0xFFFFFF00;

constexpr std::array<Color, BoardColumnCount> ColumnColors = {
    clWindow, clWindow, clWindow, clWindow, clWindow, Silver,   Navy,     clWindow,
    Silver,   Navy,     clWindow, Silver,   Navy,     clWindow, clWindow, clWindow};

const std::array<QString, BoardColumnCount> Captions = {
    QStringLiteral("ID"),    QStringLiteral("Fl"),   QStringLiteral("Time"),
    QStringLiteral("Home"),  QStringLiteral("Away"), QStringLiteral("old1"),
    QStringLiteral("1"),     QStringLiteral("%"),    QStringLiteral("oldX"),
    QStringLiteral("X"),     QStringLiteral("%"),    QStringLiteral("old2"),
    QStringLiteral("2"),     QStringLiteral("%"),    QStringLiteral("Score"),
    QStringLiteral("Status")};

bool isNumberColumn(int column) {
    return column == ColPercent1 || column == ColPercentX || column == ColPercent2;
}

bool isOddColumn(int column) {
    return column == ColOdd1 || column == ColOddX || column == ColOdd2;
}

bool isLeftAligned(int column) {
    return column == ColId || column == ColHome || column == ColAway;
}

bool isValidColumn(int column) {
    return column >= 0 && column < BoardColumnCount;
}

int percentSlot(int column) {
    return column == ColPercent1 ? 0 : column == ColPercentX ? 1 : 2;
}

// Writes the field's characters at `out` and returns their end. Windows-1251
// is ASCII below 0x80, and the usual field (a time, an odds, a score) is plain
// ASCII: it is widened in place, and only a field with other bytes is decoded
// through a buffer of its own. Either way one byte is one character.
QChar* putDecoded(QChar* out, QByteArrayView bytes) {
    std::uint8_t highBits = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = std::uint8_t(bytes[i]);
        highBits |= byte;
        out[i] = QChar(char16_t(byte));
    }
    if (highBits >= 0x80) {
        const QString text = fromCp1251(bytes);
        std::copy(text.cbegin(), text.cend(), out);
    }
    return out + bytes.size();
}

// A percentage field's number. The field is decoded on the stack when it is
// short ASCII, as percentages are: three conversions a row add up over a board
// of a hundred thousand.
std::optional<double> percentValue(QByteArrayView field, QChar decimalSeparator) {
    std::array<char16_t, 32> chars;
    if (field.size() > qsizetype(chars.size()) ||
        !std::all_of(field.begin(), field.end(), [](char c) { return std::uint8_t(c) < 0x80; }))
        return ParseNumberCell(fromCp1251(field), decimalSeparator);
    std::copy(field.begin(), field.end(), chars.begin());
    return ParseNumberCell(QStringView(chars.data(), field.size()), decimalSeparator);
}

QFont boardFont(int pixelSize, bool bold) {
    // Arial, or the face the font configuration puts in its place: a
    // metric-compatible one where installed, so the texts fit their columns.
    // (A style hint or a list of families would bypass that substitution.)
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QChar localeDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.front();
}

} // namespace

QRgb ResolveColor(Color color) {
    if (!isSystemColor(color))
        return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    const QPalette palette = QGuiApplication::palette();
    switch (SystemColor(systemColorIndex(color))) {
    case SystemColor::Window:
        return palette.color(QPalette::Base).rgb();
    case SystemColor::ButtonText:
        return palette.color(QPalette::ButtonText).rgb();
    case SystemColor::DarkShadow3D:
        return palette.color(QPalette::Shadow).rgb();
    }
    // The board stores no other system colour; draw any as the background.
    return palette.color(QPalette::Base).rgb();
}

BoardRowBuilder::BoardRowBuilder(QChar decimalSeparator)
    : sourceSeed_(QHashSeed::globalSeed() ^ (std::size_t(decimalSeparator.unicode()) << 40)),
      decimalSeparator_(decimalSeparator) {}

std::size_t BoardRowBuilder::sourceOf(const MatchRecordView& record) const {
    FieldHash hash(sourceSeed_);
    record.forEachField([&](int, QByteArrayView field) { hash.add(field); });
    const std::size_t value = hash.value();
    return value == 0 ? 1 : value;
}

QString BoardRowBuilder::numberText(double value) {
    if (std::trunc(value) != value || std::abs(value) >= WholeTextLimit)
        return NumberCellText(value, decimalSeparator_);
    if (wholeTexts_.empty())
        wholeTexts_.resize(2 * WholeTextLimit + 1);
    QString& text = wholeTexts_[std::size_t(int(value) + WholeTextLimit)];
    if (text.isNull())
        text = NumberCellText(value, decimalSeparator_);
    return text;
}

namespace {

// Characters of room a recycled row's text is given when it has to grow.
constexpr qsizetype RecycledTextSlack = 8;

// Each byte as the character of the same value.
QChar* putBytes(QChar* out, QByteArrayView bytes) {
    for (const char byte : bytes)
        *out++ = QChar(char16_t(std::uint8_t(byte)));
    return out;
}

} // namespace

bool BoardRow::hasKey(QByteArrayView key) const {
    const QStringView own = segment(KeySegment);
    return own.size() == key.size() &&
           std::equal(own.begin(), own.end(), key.begin(),
                      [](QChar c, char byte) { return c.unicode() == std::uint8_t(byte); });
}

QString RowFailure::error() const {
    return NumberCellError(fromCp1251(field));
}

bool BoardRowBuilder::AddMatchRow(const MatchRecordView& record, BoardRow& row,
                                  QByteArrayView* badField) {
    // The percentages first: a row whose percentage does not convert is never
    // built, so none is left half-built on the board. They are tried in column
    // order, so the error names the first bad one.
    const std::array<QByteArrayView, 3> percentFields = {record.pr1, record.prx, record.pr2};
    std::array<QString, 3> percentTexts;
    for (std::size_t i = 0; i < percentFields.size(); ++i) {
        const std::optional<double> value = percentValue(percentFields[i], decimalSeparator_);
        if (!value) {
            *badField = percentFields[i];
            return false;
        }
        row.percents[i] = *value;
        percentTexts[i] = numberText(*value);
    }

    // Segments in column order, then the league; a column that is not a field
    // of the record (the flag's) stays empty. The code page maps one byte to
    // one character, so the buffer's size is known up front.
    const std::array<QByteArrayView, BoardColumnCount> fields = {
        record.id,  {}, record.time,  record.home,  record.away, record.k1o,
        record.k1n, {}, record.kxo,   record.kxn,   {},          record.k2o,
        record.k2n, {}, record.score, record.status};
    const MatchKeyParts key = KeyParts(record);
    qsizetype size = record.liga.size();
    for (const QByteArrayView part : key.all())
        size += part.size();
    for (const QByteArrayView field : fields)
        size += field.size();
    for (const QString& text : percentTexts)
        size += text.size();
    if (row.texts.isDetached() && row.texts.capacity() >= size) {
        row.texts.resize(size);
    } else if (row.texts.isNull()) {
        row.texts = QString(size, Qt::Uninitialized);
    } else {
        // A recycled row grown out of its text: room for the few characters
        // more that the next load's odds and per cents may need.
        QString texts;
        texts.reserve(size + RecycledTextSlack);
        texts.resize(size);
        row.texts = std::move(texts);
    }
    QChar* const begin = row.texts.data();
    QChar* out = begin;
    for (int column = 0; column < BoardColumnCount; ++column) {
        if (isNumberColumn(column)) {
            const QString& text = percentTexts[std::size_t(percentSlot(column))];
            out = std::copy(text.cbegin(), text.cend(), out);
        } else {
            out = putDecoded(out, fields[std::size_t(column)]);
        }
        row.ends[std::size_t(column)] = qint32(out - begin);
    }
    out = putDecoded(out, record.liga);
    row.ends[BoardRow::LeagueSegment] = qint32(out - begin);
    for (const QByteArrayView part : key.all())
        out = putBytes(out, part);
    row.ends[BoardRow::KeySegment] = qint32(out - begin);
    row.flag = LeagueFlagIndex(record.liga);

    row.colors = ColumnColors;
    // Each percentage cell's colour depends on its own value alone.
    for (const int column : {ColPercent1, ColPercentX, ColPercent2}) {
        const double value = row.percents[std::size_t(percentSlot(column))];
        if (const std::optional<Color> color = PercentColor(NumberCellInteger(value)))
            row.colors[std::size_t(column)] = *color;
    }
    if (const std::optional<Color> color = StatusColor(row.segment(ColStatus)))
        row.colors[ColStatus] = *color;
    return true;
}

bool BoardRowBuilder::converts(const MatchRecordView& record, QByteArrayView* badField) const {
    for (const QByteArrayView field : {record.pr1, record.prx, record.pr2}) {
        if (!percentValue(field, decimalSeparator_)) {
            *badField = field;
            return false;
        }
    }
    return true;
}

std::vector<RowFailure> BoardRowBuilder::AddMatchRows(std::span<const MatchRecordView> records) {
    std::vector<RowFailure> failures;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::size_t source = sourceOf(records[i]);
        if (takeRecycled(records[i], source)) {
            ++built_;
            continue;
        }
        // Built in place: a row is too wide to build aside and move. A record
        // that does not convert leaves its slot for the next one.
        BoardRow& row = built_ < rows_.size() ? rows_[built_] : rows_.emplace_back();
        QByteArrayView badField;
        if (AddMatchRow(records[i], row, &badField)) {
            row.source = source;
            ++built_;
        } else {
            row.source = 0;
            failures.push_back({qsizetype(i), badField});
        }
    }
    return failures;
}

bool BoardRowBuilder::takeRecycled(const MatchRecordView& record, std::size_t source) {
    if (built_ >= rows_.size())
        return false;
    // A feed keeps its order from one load to the next: the next slot mostly
    // holds the record's own row, or that of its match before it moved.
    const BoardRow& next = rows_[built_];
    if (next.source == source)
        return true;
    if (const MatchKeyParts key = KeyParts(record); key.count == 1 && next.hasKey(key.parts[0]))
        return false;
    // Matches came or went, or the board was sorted: look the record up.
    if (rows_.size() >= std::numeric_limits<std::uint32_t>::max() / 4)
        return false;
    if (recycledBySource_.empty())
        indexRecycled();
    const std::size_t slot = recycledBySource_.find(OpenIndex::fold(source), [&](std::size_t at) {
        return at >= built_ && rows_[at].source == source;
    });
    if (slot == OpenIndex::NotFound)
        return false;
    // The row in the way moves to the taken row's slot, and its entry with it.
    const std::size_t displaced = rows_[built_].source;
    std::swap(rows_[slot], rows_[built_]);
    if (displaced != 0)
        recycledBySource_.repoint(OpenIndex::fold(displaced), built_, slot);
    return true;
}

void BoardRowBuilder::indexRecycled() {
    recycledBySource_.reserve(rows_.size() - built_);
    for (std::size_t slot = built_; slot < rows_.size(); ++slot) {
        const std::size_t source = rows_[slot].source;
        if (source == 0)
            continue;
        // Two rows of one record: the first is enough.
        const quint32 hash = OpenIndex::fold(source);
        if (recycledBySource_.find(hash, [&](std::size_t at) {
                return rows_[at].source == source;
            }) == OpenIndex::NotFound)
            recycledBySource_.insert(hash, slot);
    }
}

void BoardRowBuilder::reserve(qsizetype rows) {
    rows_.reserve(built_ + std::size_t(rows));
    AdviseHugePages(rows_.data(), qsizetype(rows_.capacity() * sizeof(BoardRow)));
}

void BoardRowBuilder::recycle(BoardRows rows) {
    if (built_ == 0 && rows_.empty())
        rows_ = std::move(rows);
}

BoardRows BoardRowBuilder::take() {
    // Slots left over (fewer rows than the recycled board had) go with it.
    rows_.resize(built_);
    built_ = 0;
    recycledBySource_.clear();
    BoardRows rows;
    rows.swap(rows_);
    return rows;
}

std::vector<int> SortBoardRows(BoardRows& rows, int column, Qt::SortOrder order) {
    const std::size_t count = rows.size();
    std::vector<int> newRowOf(count);
    std::iota(newRowOf.begin(), newRowOf.end(), 0);
    if (column < 0 || column >= BoardColumnCount || count < 2)
        return newRowOf;

    // Sort a permutation over keys pulled out of the rows, then move each row
    // once: comparing inside the wide rows would miss the cache at every step.
    std::vector<int> permutation(count);
    std::iota(permutation.begin(), permutation.end(), 0);
    const auto sortBy = [&](const auto& keys) {
        if (order == Qt::AscendingOrder)
            std::stable_sort(permutation.begin(), permutation.end(),
                             [&keys](int a, int b) { return keys[a] < keys[b]; });
        else
            std::stable_sort(permutation.begin(), permutation.end(),
                             [&keys](int a, int b) { return keys[b] < keys[a]; });
    };
    if (column == ColFlag) {
        std::vector<int> keys(count);
        for (std::size_t i = 0; i < count; ++i)
            keys[i] = rows[i].flag;
        sortBy(keys);
    } else if (isNumberColumn(column)) {
        std::vector<double> keys(count);
        for (std::size_t i = 0; i < count; ++i)
            keys[i] = rows[i].percents[std::size_t(percentSlot(column))];
        sortBy(keys);
    } else {
        // QStringView orders by UTF-16 code unit: case counts.
        std::vector<QStringView> keys(count);
        for (std::size_t i = 0; i < count; ++i)
            keys[i] = rows[i].segment(column);
        sortBy(keys);
    }

    BoardRows sorted;
    sorted.reserve(count);
    for (std::size_t to = 0; to < count; ++to) {
        sorted.push_back(std::move(rows[std::size_t(permutation[to])]));
        newRowOf[std::size_t(permutation[to])] = int(to);
    }
    rows.swap(sorted);
    return newRowOf;
}

BoardModel::BoardModel(QObject* parent)
    : QAbstractTableModel(parent), decimalSeparator_(localeDecimalSeparator()),
      normalFont_(boardFont(14, false)), boldFont_(boardFont(14, true)),
      statusFont_(boardFont(12, false)) {}

void BoardModel::setDecimalSeparator(QChar separator) {
    decimalSeparator_ = separator;
}

void BoardModel::appendRows(BoardRows rows) {
    if (rows.empty())
        return;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    forgetFacts();
    // Onto an empty board: take the rows as they are.
    if (rows_.empty())
        rows_.swap(rows);
    else
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
    endInsertRows();
}

void BoardModel::appendRow(BoardRow row) {
    const int at = int(rows_.size());
    beginInsertRows({}, at, at);
    forgetFacts();
    rows_.push_back(std::move(row));
    endInsertRows();
}

void BoardModel::clear() {
    beginResetModel();
    // Give the memory back: a board is refilled from scratch on every load.
    BoardRows().swap(rows_);
    forgetFacts();
    endResetModel();
}

void BoardModel::forgetFacts() {
    facts_.reset();
    factSlots_.clear();
}

void BoardModel::takeFacts(std::shared_ptr<const RowFacts> facts) {
    facts_ = std::move(facts);
    factSlots_ = facts_ ? facts_->slotOfRow : std::vector<int>();
}

BoardRows BoardModel::replaceRows(BoardRows rows, std::shared_ptr<const RowFacts> facts) {
    if (facts && std::size_t(facts->size()) != rows.size())
        facts.reset();
    if (rows_.empty()) {
        // Onto an empty board the rows come as one insertion, as a fill does.
        if (!rows.empty()) {
            beginInsertRows({}, 0, int(rows.size()) - 1);
            rows_.swap(rows);
            takeFacts(std::move(facts));
            endInsertRows();
        }
        return rows;
    }
    beginResetModel();
    rows_.swap(rows);
    takeFacts(std::move(facts));
    endResetModel();
    return rows;
}

QByteArray BoardModel::matchKey(int row) const {
    const BoardRow* r = rowAt(row);
    return r ? r->segment(BoardRow::KeySegment).toLatin1() : QByteArray();
}

int BoardModel::rowOfKey(QByteArrayView key) const {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].hasKey(key))
            return int(row);
    }
    return -1;
}

int BoardModel::rows() const {
    return int(rows_.size());
}

const BoardRow* BoardModel::rowAt(int row) const {
    return row >= 0 && std::size_t(row) < rows_.size() ? &rows_[std::size_t(row)] : nullptr;
}

QString BoardModel::cellText(int column, int row) const {
    const BoardRow* r = rowAt(row);
    if (!r || !isValidColumn(column))
        return {};
    if (column == ColFlag)
        return QString::number(r->flag);
    return r->segment(column).toString();
}

Color BoardModel::cellColor(int column, int row) const {
    const BoardRow* r = rowAt(row);
    if (!r || !isValidColumn(column))
        return clWindow;
    return r->colors[std::size_t(column)];
}

QString BoardModel::cellHint(int column, int row) const {
    const BoardRow* r = rowAt(row);
    if (!r || column != ColFlag)
        return {};
    return r->segment(BoardRow::LeagueSegment).toString();
}

int BoardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int BoardModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : BoardColumnCount;
}

QVariant BoardModel::data(const QModelIndex& index, int role) const {
    const BoardRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    const int column = index.column();
    if (!row || !isValidColumn(column))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (column == ColFlag)
            return {};
        return row->segment(column).toString();
    case Qt::DecorationRole:
        if (column == ColFlag)
            return FlagPicture(row->flag);
        return {};
    case Qt::ToolTipRole: {
        const QStringView league = row->segment(BoardRow::LeagueSegment);
        if (column == ColFlag && !league.isEmpty())
            return league.toString();
        return {};
    }
    case Qt::BackgroundRole:
        return QBrush(QColor(ResolveColor(row->colors[std::size_t(column)])));
    case Qt::ForegroundRole:
        if (isOddColumn(column) || column == ColStatus)
            return QBrush(QColor(Yellow));
        return QBrush(QColor(ResolveColor(clBtnText)));
    case Qt::FontRole:
        if (isOddColumn(column) || column == ColScore)
            return boldFont_;
        if (column == ColStatus)
            return statusFont_;
        return normalFont_;
    case Qt::TextAlignmentRole:
        // An int, as the views of this Qt version read it.
        return int(isLeftAligned(column) ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant BoardModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= BoardColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        // The flag column's header is its picture alone.
        if (section == ColFlag)
            return {};
        return Captions[section];
    case Qt::DecorationRole:
        if (section == ColFlag)
            return HeaderFlagPicture();
        return {};
    case Qt::ToolTipRole:
        if (section == ColFlag)
            return Captions[section];
        return {};
    case Qt::BackgroundRole:
        return QBrush(QColor(BoardHeaderColor));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

Qt::ItemFlags BoardModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void BoardModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= BoardColumnCount || rows_.size() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<int> newRowOf = SortBoardRows(rows_, column, order);
    if (facts_) {
        // The facts stay as they were made; only the rows' map to them moves.
        std::vector<int> mapped(rows_.size());
        for (std::size_t row = 0; row < newRowOf.size(); ++row)
            mapped[std::size_t(newRowOf[row])] = factSlots_.empty() ? int(row) : factSlots_[row];
        factSlots_ = std::move(mapped);
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(this->index(newRowOf[std::size_t(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace vantrel
