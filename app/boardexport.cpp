#include "app/boardexport.h"

#include "app/messages.h"
#include "app/savedialog.h"
#include "base/atomicfile.h"
#include "base/settings.h"
#include "board/boardmodel.h"
#include "report/boardcsv.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

namespace vantrel {

namespace {

// The folder used last, while it exists; else the documents folder, else home.
QString exportFolder(const Settings& settings) {
    const QString last = settings.text(SettingKey::ExportFolder);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace

Result<void> ExportBoardCsv(const BoardModel& board, SaveDialog& dialog, Settings& settings,
                            QWidget* parent) {
    if (board.rows() == 0)
        return {};
    const QString suggested =
        QDir(exportFolder(settings)).filePath(ExportFileName(QDateTime::currentDateTime()));
    const QString path =
        dialog.askSavePath(parent, QObject::tr("Export CSV"), suggested,
                           QObject::tr("CSV files (*.csv);;All files (*)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return {};
    if (const Result<void> written = WriteFileAtomically(path, BoardCsv(board)); !written.ok())
        throw Error(written.error());
    return settings.set(SettingKey::ExportFolder, QFileInfo(path).absolutePath());
}

void CopyBoardRow(const BoardModel& board, int row) {
    if (row < 0 || row >= board.rows())
        return;
    QGuiApplication::clipboard()->setText(BoardRowText(board, row));
}

} // namespace vantrel
