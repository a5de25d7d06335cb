#include "app/messages.h"
#include "app/tform1.h"

#include <QApplication>
#include <QIcon>
#include <QNetworkProxyFactory>
#include <QStyleFactory>

int main(int argc, char* argv[]) {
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
    form.show();
    return app.exec();
}
