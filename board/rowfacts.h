#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

struct BoardRow;

// `text` case-folded one code unit for one, as RowFacts folds the rows' names:
// a search text folded so meets them whatever case either was typed in.
QString FoldedForSearch(QStringView text);

// Whether a status cell says the match is being played ("LIVE", "HT", any case).
bool IsLiveStatus(QStringView status);

// What the big board's filters read of each row of a board, pulled out of the
// rows in one pass so that a filter change is a tight loop over plain arrays.
// Made next to the rows, on the thread that built them, and never changed
// after: any thread may read it. Indexed by slot: the rows in the feed's
// order where the maker knows it, so that what else is kept in that order
// (the recent moves) meets them in one sequential pass however the board is
// sorted. A board sorted since keeps the slots and reorders only its map of
// rows to slots.
struct RowFacts {
    // The facts of `rows`, slot s made of rows[rowOfSlot[s]] (each row once),
    // or of rows[s] where `rowOfSlot` is empty.
    static std::shared_ptr<const RowFacts> Of(std::span<const BoardRow> rows,
                                              std::span<const int> rowOfSlot = {});

    int size() const { return int(league.size()); }
    // The match key (MatchKey) of a slot's row, as the feed's bytes.
    QByteArrayView key(int slot) const {
        const qint32 start = slot == 0 ? 0 : keyEnds[std::size_t(slot) - 1];
        return QByteArrayView(keys.constData() + start, keyEnds[std::size_t(slot)] - start);
    }
    // The slot of each row as the rows were handed over; empty where each
    // row is in its own slot.
    std::vector<int> slotOfRow;

    // Home, away and league of each row, case-folded, back to back, each
    // ended by U+0000 (which no search text holds): one buffer to search at once.
    QString text;
    std::vector<qint32> textEnds;
    std::vector<int> league;    // index into leagues
    std::vector<double> lowest; // the lowest of the three percentages
    std::vector<char> live;
    QByteArray keys;
    std::vector<qint32> keyEnds;
    // The leagues on the board, sorted, each once.
    QStringList leagues;
};

} // namespace vantrel
