/*
 * Installs a one-shot filter on `window` that, at the window's first paint event, removes itself,
 * queues `then` on the window's event loop and deletes itself later. Being parented to the window,
 * the filter goes with the window if it never paints.
 */
#include "app/firstpaint.h"

#include <QEvent>
#include <QWidget>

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
        // Returns false in every case, so the paint still reaches the window.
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

} // namespace vantrel
