/*
 * Finds the board rows holding a text and steps among them. FindRows scans each row once, keeping
 * at most one hit per row (home before away before the league hint), so hits come in ascending row
 * order, which FindStepIndex's binary search by row needs; stepping past either end wraps around.
 */
#include "board/boardfind.h"

#include "board/boardmodel.h"

#include <QString>
#include <algorithm>
#include <limits>

namespace vantrel {

std::vector<FindHit> FindRows(const BoardModel& board, QStringView text) {
    std::vector<FindHit> hits;
    if (text.isEmpty())
        return hits;
    const int rows = board.rows();
    for (int row = 0; row < rows; ++row) {
        if (board.cellText(ColHome, row).contains(text, Qt::CaseInsensitive))
            hits.push_back({row, ColHome});
        else if (board.cellText(ColAway, row).contains(text, Qt::CaseInsensitive))
            hits.push_back({row, ColAway});
        else if (board.cellHint(ColFlag, row).contains(text, Qt::CaseInsensitive))
            hits.push_back({row, ColFlag});
    }
    return hits;
}

int FindStepIndex(const std::vector<FindHit>& hits, int current, FindStep step) {
    if (hits.empty())
        return -1;
    const auto byRow = [](const FindHit& hit, int row) { return hit.row < row; };
    switch (step) {
    case FindStep::Here:
    case FindStep::Next: {
        const int from = step == FindStep::Here ? current : current + 1;
        const auto at = std::lower_bound(hits.begin(), hits.end(), from, byRow);
        // With hits on rows 2, 5 and 9 and current 9, Next searches from row 10, finds nothing and
        // wraps to index 0.
        return at == hits.end() ? 0 : int(at - hits.begin());
    }
    case FindStep::Previous: {
        // With no row chosen, the search backwards starts past the last row.
        const int before = current < 0 ? std::numeric_limits<int>::max() : current;
        const auto at = std::lower_bound(hits.begin(), hits.end(), before, byRow);
        // With current 2 there is no hit before it, so this wraps to index 2 (row 9).
        return at == hits.begin() ? int(hits.size()) - 1 : int(at - hits.begin()) - 1;
    }
    }
    return -1;
}

} // namespace vantrel
