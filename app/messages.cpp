/*
 * Backs Error, which keeps its message both as the runtime_error text and as a QString, and
 * MessageBoxSink, whose two boxes differ only in icon and go through one helper.
 */
#include "app/messages.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace vantrel {

Error::Error(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

namespace {

void showBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

void MessageBoxSink::showMessage(const QString& text) {
    showBox(QMessageBox::NoIcon, text);
}

void MessageBoxSink::showError(const QString& text) {
    showBox(QMessageBox::Critical, text);
}

QString ErrorBoxText(const QString& message) {
    // Compares character codes: a trailing letter or digit sorts after '.' and gets a full stop,
    // while ')' or '!' sorts before it and gets none; an empty message stays empty.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace vantrel
