#pragma once

#include "report/reportlines.h"

#include <vector>

namespace vantrel {

class BoardModel;

// The board's rows as the report takes them, in board order, read through
// the board's public cells.
std::vector<ReportRow> ReportRows(const BoardModel& board);

} // namespace vantrel
