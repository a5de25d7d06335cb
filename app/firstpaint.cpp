#include "app/firstpaint.h"

#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace vantrel {

namespace {

class FirstPaintFilter : public QObject {
  public:
    FirstPaintFilter(QWidget* window, std::function<void()> then)
        : QObject(window), window_(window), then_(std::move(then)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            window_->removeEventFilter(this);
            QMetaObject::invokeMethod(window_, std::move(then_), Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

  private:
    QWidget* window_;
    std::function<void()> then_;
};

} // namespace

void AfterFirstPaint(QWidget* window, std::function<void()> then) {
    window->installEventFilter(new FirstPaintFilter(window, std::move(then)));
}

void TellFirstPaint() {
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("VANTREL_FIRST_PAINT_FD", &ok);
    if (!ok || fd < 0)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%lld\n",
                                     static_cast<long long>(now.tv_sec) * 1000000000LL +
                                         static_cast<long long>(now.tv_nsec));
    // The reader may have gone; nothing is owed to it.
    [[maybe_unused]] const ssize_t written = ::write(fd, line, std::size_t(length));
    ::close(fd);
}

} // namespace vantrel
