#include "app/commandline.h"
#include "app/firstpaint.h"
#include "app/messages.h"
#include "app/tform1.h"
#include "service/config.h"

#include <QApplication>
#include <QIcon>
#include <QNetworkProxyFactory>
#include <QStyleFactory>
#include <cstdio>

int main(int argc, char* argv[]) {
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

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vantrel/icon.svg")));

    // The version probe goes through the system's proxy settings.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    vantrel::MessageBoxSink messages;
    vantrel::TForm1 form(&messages);
    vantrel::AfterFirstPaint(&form, vantrel::TellFirstPaint);
    form.show();
    return app.exec();
}
