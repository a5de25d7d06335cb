#pragma once

#include "base/result.h"
#include "report/reportlines.h"

#include <QDir>
#include <QString>
#include <vector>

namespace vantrel {

class BoardModel;

// The board's rows as the report takes them, in board order, read through
// the board's public cells.
std::vector<ReportRow> ReportRows(const BoardModel& board);

// "Save Report": the board's report written whole as "report.html" in
// `folder`; gives back the file's absolute path.
Result<QString> SaveBoardReport(const BoardModel& board, const QDir& folder);

} // namespace vantrel
