#pragma once

#include <QStringView>
#include <vector>

namespace vantrel {

class BoardModel;

// A cell the find bar selects: the first of home, away and the league (the
// flag's cell, whose hint it is) that holds the text.
struct FindHit {
    int row = -1;
    int column = -1;
    bool operator==(const FindHit&) const = default;
};

// Every row whose home, away or league holds `text`, case ignored in any
// script (the letters folded one by one: "зен" is found in "Зенит"), in board
// order. Nothing for the empty text.
std::vector<FindHit> FindRows(const BoardModel& board, QStringView text);

// Where the find moves from the row `current` (-1 for none).
enum class FindStep {
    Here,     // the first hit at or after `current`: typing keeps a row that still fits
    Next,     // the first after it
    Previous, // the last before it
};

// The index in `hits` of the hit to select, wrapping past either end of the
// board; -1 when there is none.
int FindStepIndex(const std::vector<FindHit>& hits, int current, FindStep step);

} // namespace vantrel
