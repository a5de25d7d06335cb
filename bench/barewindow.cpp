// The peer of the start-up benchmark: a bare Qt widget window of the main
// window's size, built with the same Qt and nothing else, that tells its first
// frame the way the program does: one line on $VANTREL_FIRST_PAINT_FD, the
// CLOCK_MONOTONIC time in nanoseconds, queued behind the frame's paint.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

void tellFirstPaint() {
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
    [[maybe_unused]] const ssize_t written = ::write(fd, line, std::size_t(length));
    ::close(fd);
}

class BareWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        if (painted_)
            return;
        painted_ = true;
        QMetaObject::invokeMethod(this, tellFirstPaint, Qt::QueuedConnection);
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
    window.show();
    return app.exec();
}
