// The peer of the start-up benchmark: a bare Qt widget window of the main
// window's size, built with the same Qt and nothing else, that tells its first
// frame the way the program does: one line on $VANTREL_FIRST_PAINT_FD, the
// CLOCK_MONOTONIC time in nanoseconds, queued behind the frame's paint. With
// --text it also shows one line of text, so it reads the fonts' configuration
// and opens a font as any window that shows text must.
#include "base/platform.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        if (painted_)
            return;
        painted_ = true;
        QMetaObject::invokeMethod(this, vantrel::TellFirstPaint, Qt::QueuedConnection);
    }

  private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(803, 589);
    if (app.arguments().contains(QStringLiteral("--text"))) {
        auto* line = new QLabel(QStringLiteral("Sign in to the odds service"), &window);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(14);
        line->setFont(font);
        line->move(20, 20);
    }
    window.show();
    return app.exec();
}
