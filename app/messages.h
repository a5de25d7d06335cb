#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <stdexcept>
#include <utility>

namespace vantrel {

// An error that ends a handler at the failing step; the general error handler
// shows its message.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& message);
    const QString& message() const { return message_; }

  private:
    QString message_;
};

// Where the program's modal boxes go: real message boxes in the program, a
// recorder in tests.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    // A box with the text and an OK button.
    virtual void showMessage(const QString& text) = 0;
    // The general error handler's box: error icon and an OK button.
    virtual void showError(const QString& text) = 0;
};

// Application-modal QMessageBox boxes titled with the application's name.
class MessageBoxSink final : public MessageSink {
  public:
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
};

// Keeps every box's text instead of showing it.
class RecordingMessageSink final : public MessageSink {
  public:
    void showMessage(const QString& text) override { messages.append(text); }
    void showError(const QString& text) override { errors.append(text); }

    QStringList messages;
    QStringList errors;
};

// The error box's text: the message, with a full stop added when its last
// character sorts after "." (so "...)" and "...." get none).
QString ErrorBoxText(const QString& message);

// The general error handler: runs `handler`; an exception that escapes it is
// shown in the error box and the program goes on. Qt's event loop must never
// see an exception, so every handler runs through this.
template <typename Handler> void Guarded(MessageSink& sink, Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const Error& e) {
        sink.showError(ErrorBoxText(e.message()));
    } catch (const std::exception& e) {
        sink.showError(ErrorBoxText(QString::fromLocal8Bit(e.what())));
    }
}

// A functor for QObject::connect that runs `handler` guarded; signal
// arguments are dropped. The sink must outlive the connection.
template <typename Handler> auto GuardedSlot(MessageSink& sink, Handler handler) {
    return [&sink, handler = std::move(handler)]() mutable { Guarded(sink, handler); };
}

} // namespace vantrel
