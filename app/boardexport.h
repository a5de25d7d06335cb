#pragma once

class QWidget;

namespace vantrel {

class BoardModel;
class BoardSession;
class SaveDialog;

// "Export CSV…": on a board with rows, asks where (offering
// "vantrel-YYYYMMDD-HHMM.csv" in the folder used last) and writes the board
// there whole or not at all; the folder is remembered by `session`, which
// tells it when it cannot be. Throws Error when the file cannot be written,
// the old one left whole.
void ExportBoardCsv(const BoardModel& board, SaveDialog& dialog, BoardSession& session,
                    QWidget* parent);

// Ctrl+C: the board's row to the clipboard, tab-separated in the CSV's
// columns; nothing for a row the board does not have.
void CopyBoardRow(const BoardModel& board, int row);

} // namespace vantrel
