#include "app/commandline.h"
#include "app/firstpaint.h"
#include "app/messages.h"
#include "app/pagelayout.h"
#include "app/tform1.h"
#include "base/memory.h"
#include "base/platform.h"
#include "base/worker.h"
#include "service/config.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QNetworkProxyFactory>
#include <QStyleFactory>
#include <QtConcurrent>
#include <cstdio>
#include <fontconfig/fontconfig.h>

int main(int argc, char* argv[]) {
    vantrel::SetAllocatorPolicy();
    // Read before the application exists: --help and --version need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const vantrel::CommandLine command = vantrel::ParseCommandLine(arguments);
    if (command.action != vantrel::CommandLine::Action::Run) {
        std::FILE* out = command.action == vantrel::CommandLine::Action::Error ? stderr : stdout;
        std::fputs(command.text.toLocal8Bit().constData(), out);
        return command.exitCode();
    }
    vantrel::SetCommandLineHosts(command.serviceHost, command.siteHost);

    // The first text laid out waits for the font database. fontconfig's own
    // start, parsing its configuration files, needs no application: a pool
    // thread does it while the application connects to the display.
    QFuture<void> fontConfiguration = QtConcurrent::run([] { FcInit(); });
    QApplication app(argc, argv);
    // The rest, the database and the font itself, on a worker while this
    // thread builds the window; it takes fontconfig as the pool thread left it.
    vantrel::Worker fonts(QStringLiteral("fonts"));
    fonts.post([fontConfiguration]() mutable {
        fontConfiguration.waitForFinished();
        QFontDatabase::families();
        QFontMetrics(vantrel::ArialFont(14)).horizontalAdvance(QStringLiteral("LOGIN"));
    });
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // The version probe goes through the system's proxy settings.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    vantrel::MessageBoxSink messages;
    // The first frame comes before everything the sign-in page does not show.
    vantrel::TForm1 form(&messages, QDir::current(), nullptr,
                         vantrel::TForm1::Build::FirstFrameFirst);
    vantrel::AfterFirstPaint(&form, [] {
        vantrel::TellFirstPaint();
        // The icon is no part of the window's frame, and a window made with it
        // renders the SVG at four sizes for the window manager before its first
        // paint: set afterwards, the window takes it as a change.
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/vantrel/icon.svg")));
    });
    form.show();
    return app.exec();
}
