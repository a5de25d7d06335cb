#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vantrel {

// Where the program asks for a file to write: a real dialog in the program, a
// stand-in in tests.
class SaveDialog {
  public:
    virtual ~SaveDialog() = default;
    // The path chosen, empty when the user cancels. `suggested` is the full
    // path offered; `suffix` is added to a name typed without one.
    virtual QString askSavePath(QWidget* parent, const QString& title, const QString& suggested,
                                const QString& filter, const QString& suffix) = 0;
};

// Qt's file dialog, asking before it replaces a file.
class FileSaveDialog final : public SaveDialog {
  public:
    QString askSavePath(QWidget* parent, const QString& title, const QString& suggested,
                        const QString& filter, const QString& suffix) override;
};

// Answers every question with `answer` and keeps what it was offered.
class RecordingSaveDialog final : public SaveDialog {
  public:
    QString askSavePath(QWidget*, const QString&, const QString& suggested, const QString&,
                        const QString&) override {
        offered.append(suggested);
        return answer;
    }

    QString answer;
    QStringList offered;
};

} // namespace vantrel
