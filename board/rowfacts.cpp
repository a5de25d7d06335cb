/*
 * Builds the read-only per-row facts that the board's filters scan: home, away and league names
 * case-folded into one text buffer, match keys in one byte buffer, a league number, the lowest
 * percentage and a live flag for each row. Of() first walks the rows to size both buffers exactly,
 * then fills them slot by slot through rowAt, which reads rowOfSlot when it is given. Folding goes
 * through a lookup table below U+0500 and through Qt above it, always one code unit out for one
 * in, so FoldedForSearch text lines up with the rows' text. Leagues are numbered in the order they
 * are met, then renumbered into sorted order.
 */
#include "board/rowfacts.h"

#include "board/boardmodel.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <array>

namespace vantrel {

namespace {

// The case folding of the code units below U+0500 (Latin and Cyrillic, the
// letters a Windows-1251 feed holds), looked up rather than asked of Qt's
// tables one character at a time.
const std::array<char16_t, 0x500>& foldTable() {
    // Built on the first call only; a function-local static is initialised once even when several
    // threads reach it together.
    static const std::array<char16_t, 0x500> table = [] {
        std::array<char16_t, 0x500> folded{};
        for (std::size_t unit = 0; unit < folded.size(); ++unit)
            folded[unit] = QChar(char16_t(unit)).toCaseFolded().unicode();
        return folded;
    }();
    return table;
}

// Writes `text` case-folded at `out`, one code unit for one, and returns the end.
QChar* putFolded(QChar* out, QStringView text) {
    const std::array<char16_t, 0x500>& table = foldTable();
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // Past the table, surrogate halves are copied unchanged and other units fold through Qt
        // one at a time; each branch writes exactly one unit.
        if (unit < table.size())
            *out++ = QChar(table[unit]);
        else if (c.isSurrogate())
            *out++ = c;
        else
            *out++ = c.toCaseFolded();
    }
    // The end is returned so the caller can keep writing the separators and the next name after
    // it.
    return out;
}

// Whether `text` is `upper` (capitals of ASCII) in any case.
bool isAsciiWord(QStringView text, QLatin1StringView upper) {
    // A different length can never match, so no character is compared.
    if (text.size() != upper.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Only a to z are raised by 32; every other unit must already equal the capital. For
        // example, "Ht" becomes "HT" and matches.
        if ((unit >= u'a' && unit <= u'z' ? char16_t(unit - 32) : unit) !=
            char16_t(upper[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

QString FoldedForSearch(QStringView text) {
    // Sized to the input because putFolded writes exactly one unit per unit, so every
    // uninitialised unit gets overwritten.
    QString folded(text.size(), Qt::Uninitialized);
    putFolded(folded.data(), text);
    return folded;
}

bool IsLiveStatus(QStringView status) {
    // Surrounding blanks are dropped first, so " live " still counts as live.
    status = status.trimmed();
    return isAsciiWord(status, QLatin1StringView("LIVE")) ||
           isAsciiWord(status, QLatin1StringView("HT"));
}

std::shared_ptr<const RowFacts> RowFacts::Of(std::span<const BoardRow> allRows,
                                             std::span<const int> rowOfSlot) {
    auto facts = std::make_shared<RowFacts>();
    const std::size_t count = allRows.size();
    // Maps a slot to its row: the identity when rowOfSlot is empty, otherwise rowOfSlot's entry.
    const auto rowAt = [&](std::size_t slot) -> const BoardRow& {
        return allRows[rowOfSlot.empty() ? slot : std::size_t(rowOfSlot[slot])];
    };
    qsizetype textSize = 0;
    qsizetype keysSize = 0;
    for (const BoardRow& row : allRows) {
        // The +3 makes room for the U+0000 written after each of the three names, so the fill pass
        // lands exactly on the buffer's end.
        textSize += row.segment(ColHome).size() + row.segment(ColAway).size() +
                    row.segment(BoardRow::LeagueSegment).size() + 3;
        keysSize += row.segment(BoardRow::KeySegment).size();
    }
    facts->text = QString(textSize, Qt::Uninitialized);
    QChar* const textStart = facts->text.data();
    QChar* out = textStart;
    facts->keys = QByteArray(keysSize, Qt::Uninitialized);
    char* const keysStart = facts->keys.data();
    char* keyOut = keysStart;
    facts->textEnds.assign(count, 0);
    facts->keyEnds.assign(count, 0);
    facts->league.assign(count, 0);
    facts->lowest.assign(count, 0);
    facts->live.assign(count, 0);
    // The inverse of rowOfSlot. For example, rowOfSlot {2, 0, 1} gives slotOfRow {1, 2, 0}.
    if (!rowOfSlot.empty()) {
        facts->slotOfRow.assign(count, 0);
        for (std::size_t slot = 0; slot < count; ++slot)
            facts->slotOfRow[std::size_t(rowOfSlot[slot])] = int(slot);
    }

    // Leagues numbered as first met, renumbered in sorted order at the end.
    QHash<QStringView, int> leagueIndex;
    QList<QStringView> leaguesMet;
    for (std::size_t at = 0; at < count; ++at) {
        const BoardRow& row = rowAt(at);
        const QStringView league = row.segment(BoardRow::LeagueSegment);
        out = putFolded(out, row.segment(ColHome));
        *out++ = QChar(0);
        out = putFolded(out, row.segment(ColAway));
        *out++ = QChar(0);
        out = putFolded(out, league);
        *out++ = QChar(0);
        // The offset just past the row's last U+0000; the row's text starts at the previous slot's
        // end, or at 0 for slot 0.
        facts->textEnds[at] = qint32(out - textStart);
        // The row keeps the key's bytes one a character.
        for (const QChar c : row.segment(BoardRow::KeySegment))
            *keyOut++ = char(c.unicode());
        facts->keyEnds[at] = qint32(keyOut - keysStart);

        // Rows of one league mostly come together.
        if (at > 0 && league == rowAt(at - 1).segment(BoardRow::LeagueSegment)) {
            facts->league[at] = facts->league[at - 1];
        } else if (const auto known = leagueIndex.constFind(league); known != leagueIndex.cend()) {
            facts->league[at] = *known;
        } else {
            // A league not met before gets the next free number, so numbers run 0, 1, 2, and so on
            // in the order first met.
            facts->league[at] = int(leaguesMet.size());
            leagueIndex.insert(league, facts->league[at]);
            leaguesMet.append(league);
        }
        // The smallest of the row's percents; this is the value the filters compare against.
        facts->lowest[at] = *std::min_element(row.percents.begin(), row.percents.end());
        facts->live[at] = IsLiveStatus(row.segment(ColStatus));
    }

    // Sorts the met leagues' numbers by name, comparing code units. For example, met {Spain,
    // England, Italy} gives order {1, 2, 0} and sortedIndex {2, 0, 1}, so Spain's rows go from 0
    // to 2.
    std::vector<int> order(std::size_t(leaguesMet.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return leaguesMet[a].compare(leaguesMet[b]) < 0; });
    std::vector<int> sortedIndex(order.size());
    facts->leagues.reserve(qsizetype(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
        sortedIndex[std::size_t(order[i])] = int(i);
        // toString copies the name, so leagues does not point into the rows the way the hash's
        // views do.
        facts->leagues.append(leaguesMet[order[i]].toString());
    }
    for (int& league : facts->league)
        league = sortedIndex[std::size_t(league)];
    return facts;
}

} // namespace vantrel
