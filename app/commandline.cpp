#include "app/commandline.h"

#include "service/config.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace vantrel {

namespace {

// The options QGuiApplication and QApplication read from the command line
// themselves: the program accepts them and says nothing of them.
void addQtOptions(QCommandLineParser& parser) {
    const auto add = [&parser](const char* name, bool takesValue) {
        QCommandLineOption option(QLatin1String(name), QString(),
                                  takesValue ? QStringLiteral("value") : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    };
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin",
                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display",
                             "geometry", "style", "stylesheet", "qmljsdebugger"})
        add(name, true);
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
        add(name, false);
}

// The help text with the program's own name: without an application object
// Qt writes a placeholder there, with one the full path it was started by.
QString usage(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    return QStringLiteral("Usage: vantrel [options]") + text.mid(text.indexOf(QLatin1Char('\n')));
}

// A host option's value, checked the way the requests will use it.
bool isHost(const QString& host) {
    return !host.trimmed().isEmpty() && SiteUrl(host).isValid() && !SiteUrl(host).host().isEmpty();
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Vantrel: a board of football matches and how their betting odds move.\n"
        "Each host is [https://]host[:port]; an option wins over its environment variable,\n"
        "the variable over the default built in."));
    // Qt's options are single-dash words; -h and -v stay the short names.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption serviceHost(
        QStringLiteral("service-host"),
        QStringLiteral("The odds service (else $VANTREL_SERVICE_HOST, else %1).")
            .arg(QLatin1String(VANTREL_DEFAULT_SERVICE_HOST)),
        QStringLiteral("HOST"));
    const QCommandLineOption siteHost(
        QStringLiteral("site-host"),
        QStringLiteral("The vendor's web site (else $VANTREL_SITE_HOST, else %1).")
            .arg(QLatin1String(VANTREL_DEFAULT_SITE_HOST)),
        QStringLiteral("HOST"));
    parser.addOptions({help, version, serviceHost, siteHost});
    addQtOptions(parser);

    CommandLine line;
    const auto error = [&](const QString& reason) {
        line.action = CommandLine::Action::Error;
        line.text = QStringLiteral("vantrel: ") + reason + QLatin1Char('\n') + usage(parser);
        return line;
    };
    if (!parser.parse(arguments))
        return error(parser.errorText());
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        line.text = usage(parser);
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        line.text = QStringLiteral("Vantrel " VANTREL_VERSION "\n");
        return line;
    }
    if (!parser.positionalArguments().isEmpty())
        return error(QStringLiteral("Unexpected argument '%1'.")
                         .arg(parser.positionalArguments().constFirst()));
    // The last one given counts, as with any repeated option.
    for (const auto& [option, value] :
         {std::pair{&serviceHost, &line.serviceHost}, std::pair{&siteHost, &line.siteHost}}) {
        if (!parser.isSet(*option))
            continue;
        *value = parser.values(*option).constLast();
        if (!isHost(*value))
            return error(QStringLiteral("--%1 wants [https://]host[:port], not '%2'.")
                             .arg(option->names().constFirst(), *value));
    }
    // A variable that no option overrides is checked as strictly: a bad one
    // would otherwise surface only as a sign-in that cannot reach anything.
    for (const auto& [option, variable] : {std::pair{&serviceHost, "VANTREL_SERVICE_HOST"},
                                           std::pair{&siteHost, "VANTREL_SITE_HOST"}}) {
        const QString value = qEnvironmentVariable(variable);
        if (!parser.isSet(*option) && !value.isEmpty() && !isHost(value))
            return error(QStringLiteral("$%1 wants [https://]host[:port], not '%2'.")
                             .arg(QLatin1String(variable), value));
    }
    return line;
}

} // namespace vantrel
