#pragma once

#include "base/result.h"

class QWidget;

namespace vantrel {

class BoardModel;
class SaveDialog;
class Settings;

// "Export CSV…": on a board with rows, asks where (offering
// "vantrel-YYYYMMDD-HHMM.csv" in the folder used last) and writes the board
// there whole or not at all; the folder is remembered in `settings`.
// Throws Error when the file cannot be written, the old one left whole; a
// Failure says the folder could not be remembered (the file is written).
Result<void> ExportBoardCsv(const BoardModel& board, SaveDialog& dialog, Settings& settings,
                            QWidget* parent);

// Ctrl+C: the board's row to the clipboard, tab-separated in the CSV's
// columns; nothing for a row the board does not have.
void CopyBoardRow(const BoardModel& board, int row);

} // namespace vantrel
