/*
 * Runs Qt's file dialog in save mode for FileSaveDialog and returns the first selected path, or an
 * empty string when the dialog is rejected or nothing is selected.
 */
#include "app/savedialog.h"

#include <QFileDialog>

namespace vantrel {

QString FileSaveDialog::askSavePath(QWidget* parent, const QString& title, const QString& suggested,
                                    const QString& filter, const QString& suffix) {
    QFileDialog dialog(parent, title, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    // Selects the suggested path as well, so its name is offered in the dialog.
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace vantrel
