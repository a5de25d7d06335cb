/*
 * Turns the board into a file or clipboard text. The CSV export picks a starting folder, asks the
 * save dialog for a path and writes the whole CSV atomically. It remembers the chosen folder only
 * once the write has succeeded. The row copy puts one row's text on the clipboard and ignores rows
 * outside the board.
 */
#include "app/boardexport.h"

#include "app/messages.h"
#include "app/savedialog.h"
#include "base/atomicfile.h"
#include "board/boardmodel.h"
#include "report/boardcsv.h"
#include "session/boardsession.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

namespace vantrel {

namespace {

// The folder used last, while it exists; else the documents folder, else home.
QString exportFolder(const BoardSession& session) {
    // A remembered folder that was removed, or is no longer a directory, falls through to the
    // documents location; an empty or missing documents path falls through to home.
    const QString last = session.exportFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace

void ExportBoardCsv(const BoardModel& board, SaveDialog& dialog, BoardSession& session,
                    QWidget* parent) {
    if (board.rows() == 0)
        return;
    const QString suggested =
        QDir(exportFolder(session)).filePath(ExportFileName(QDateTime::currentDateTime()));
    const QString path =
        dialog.askSavePath(parent, QObject::tr("Export CSV"), suggested,
                           QObject::tr("CSV files (*.csv);;All files (*)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // A failed write throws before the folder is kept, so a folder is remembered only after a file
    // was actually written there.
    if (const Result<void> written = WriteFileAtomically(path, BoardCsv(board)); !written.ok())
        throw Error(written.error());
    session.keepExportFolder(QFileInfo(path).absolutePath());
}

void CopyBoardRow(const BoardModel& board, int row) {
    if (row < 0 || row >= board.rows())
        return;
    QGuiApplication::clipboard()->setText(BoardRowText(board, row));
}

} // namespace vantrel
