#pragma once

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
// after: any thread may read it. Indexed by slot, the row's place when the
// facts were made; a board sorted since keeps the slots and reorders only
// its map of rows to slots.
struct RowFacts {
    static std::shared_ptr<const RowFacts> Of(std::span<const BoardRow> rows);

    int size() const { return int(league.size()); }

    // Home, away and league of each row, case-folded, back to back, each
    // ended by U+0000 (which no search text holds): one buffer to search at once.
    QString text;
    std::vector<qint32> textEnds;
    std::vector<int> league;    // index into leagues
    std::vector<double> lowest; // the lowest of the three percentages
    std::vector<char> live;
    // The leagues on the board, sorted, each once.
    QStringList leagues;
};

} // namespace vantrel
