// The program's command line: what each argument list asks for, the hosts'
// precedence (option, then environment variable, then the default built in),
// and the real program's output and exit status for --help, --version and a
// wrong argument.

#include "app/commandline.h"
#include "service/config.h"
#include "testserver.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace vantrel;

// Tests the command line in two ways: ParseCommandLine is called directly on argument lists, and
// the built program is started as a child process. The parse rows check the action, the exit code
// and the hosts kept for a run. They also check that an error's text starts with its reason,
// followed by the usage line. The host tests set environment variables before parsing, and scope
// guards undo those variables even when a comparison returns early, so no row leaks state into the
// next. The program rows read what the child writes to standard output and standard error.
Q_DECLARE_METATYPE(vantrel::CommandLine::Action)

namespace {

using vantrel::test::HungMs;

// exitCode stays -1 when the child does not finish within HungMs or does not exit normally. An
// expected 0 or 2 then fails the comparison, and no partial output is read.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The real program with `arguments`, without a display: --help and --version
// must not need one, and a wrong argument must end it before it looks.
Run runProgram(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // QT_QPA_PLATFORM is cleared as well as the display variables, so an inherited choice such as
    // offscreen cannot give the child a platform it would otherwise lack.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    // VANTREL_BINARY is a compile-time string naming the program to start.
    process.start(QStringLiteral(VANTREL_BINARY), arguments);
    Run run;
    // On a timeout or an abnormal exit, the default Run comes back with exitCode -1 and empty
    // texts.
    if (!process.waitForFinished(HungMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    // Both channels are read only after the child has finished. QProcess keeps them apart by
    // default, so stdout and stderr can be checked separately.
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

  private slots:
    void parse_data();
    void parse();
    void hostPrecedence_data();
    void hostPrecedence();
    void hostVariables_data();
    void hostVariables();
    void program_data();
    void program();
};

// The host columns are only compared for Run rows, and the reason column only for Error rows. The
// empty strings in the other rows are never looked at.
void TestCommandLine::parse_data() {
    using Action = CommandLine::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("serviceHost");
    QTest::addColumn<QString>("siteHost");
    QTest::addColumn<QString>("reason"); // the start of the error text

    QTest::newRow("nothing") << QStringList{} << Action::Run << ""
                             << ""
                             << "";
    QTest::newRow("service host") << QStringList{"--service-host", "127.0.0.1:8089"} << Action::Run
                                  << "127.0.0.1:8089"
                                  << ""
                                  << "";
    QTest::newRow("both hosts, = form, https")
        << QStringList{"--service-host=https://odds.test:8443", "--site-host", "www.test"}
        << Action::Run << "https://odds.test:8443"
        << "www.test"
        << "";
    // The option is given twice; the expected site host is b.test, not a.test.
    QTest::newRow("the last of a repeated option counts")
        << QStringList{"--site-host", "a.test", "--site-host", "b.test"} << Action::Run << ""
        << "b.test"
        << "";
    QTest::newRow("help") << QStringList{"--help"} << Action::Help << ""
                          << ""
                          << "";
    QTest::newRow("-h") << QStringList{"-h"} << Action::Help << ""
                        << ""
                        << "";
    QTest::newRow("help wins over a host")
        << QStringList{"--service-host", "x.test", "--help"} << Action::Help << ""
        << ""
        << "";
    QTest::newRow("version") << QStringList{"--version"} << Action::Version << ""
                             << ""
                             << "";
    QTest::newRow("-v") << QStringList{"-v"} << Action::Version << ""
                        << ""
                        << "";
    // Qt's own options such as -platform parse as a plain Run with no hosts. They are not reported
    // as unknown.
    QTest::newRow("Qt's own options pass")
        << QStringList{"-platform", "offscreen", "-reverse"} << Action::Run << ""
        << ""
        << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << Action::Error << ""
                                    << ""
                                    << "vantrel: Unknown option 'bogus'.";
    QTest::newRow("unknown short option") << QStringList{"-x"} << Action::Error << ""
                                          << ""
                                          << "vantrel: Unknown option 'x'.";
    QTest::newRow("host without its value") << QStringList{"--service-host"} << Action::Error << ""
                                            << ""
                                            << "vantrel: Missing value after '--service-host'.";
    // An empty value after "=" is refused, unlike an empty environment variable, which
    // hostVariables expects to be taken as unset.
    QTest::newRow("empty host") << QStringList{"--site-host="} << Action::Error << ""
                                << ""
                                << "vantrel: --site-host wants [https://]host[:port], not ''.";
    QTest::newRow("host with a blank")
        << QStringList{"--service-host", "odds test"} << Action::Error << ""
        << ""
        << "vantrel: --service-host wants [https://]host[:port], not 'odds test'.";
    QTest::newRow("a scheme without a host")
        << QStringList{"--service-host", "https://"} << Action::Error << ""
        << ""
        << "vantrel: --service-host wants [https://]host[:port], not 'https://'.";
    QTest::newRow("a scheme and a port without a host")
        << QStringList{"--service-host=http://:8089"} << Action::Error << ""
        << ""
        << "vantrel: --service-host wants [https://]host[:port], not 'http://:8089'.";
    QTest::newRow("a port without a host")
        << QStringList{"--site-host", ":8080"} << Action::Error << ""
        << ""
        << "vantrel: --site-host wants [https://]host[:port], not ':8080'.";
    // A flag that takes no value is refused when one is attached with "=".
    QTest::newRow("a value where none is taken")
        << QStringList{"--version=2"} << Action::Error << ""
        << ""
        << "vantrel: Unexpected value after '--version'.";
    QTest::newRow("a stray argument") << QStringList{"report.html"} << Action::Error << ""
                                      << ""
                                      << "vantrel: Unexpected argument 'report.html'.";
}

void TestCommandLine::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, serviceHost);
    QFETCH(QString, siteHost);
    QFETCH(QString, reason);
    // A program name goes in front so the list has the shape of a whole argv, with the name ahead
    // of the options.
    const CommandLine line = ParseCommandLine(QStringList{"vantrel"} + arguments);
    QCOMPARE(line.action, action);
    // exitCode() is 2 for Error and 0 for Run, Help and Version alike.
    QCOMPARE(line.exitCode(), action == CommandLine::Action::Error ? 2 : 0);
    if (action == CommandLine::Action::Run) {
        QCOMPARE(line.serviceHost, serviceHost);
        QCOMPARE(line.siteHost, siteHost);
    }
    // The error text must open with the reason, then a newline and the usage heading. For example,
    // --bogus gives "vantrel: Unknown option 'bogus'.\nUsage: vantrel [options]\n" followed by the
    // rest of the usage.
    if (action == CommandLine::Action::Error) {
        // The reason, then the usage.
        QVERIFY2(line.text.startsWith(reason + QLatin1String("\nUsage: vantrel [options]\n")),
                 qPrintable(line.text));
    }
}

void TestCommandLine::hostPrecedence_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("variable"); // empty: not set
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("site");

    QTest::newRow("option over variable")
        << "127.0.0.1:9" << QByteArray("127.0.0.1:8") << "127.0.0.1:9"
        << "127.0.0.1:9";
    QTest::newRow("option alone") << "https://o.test" << QByteArray() << "https://o.test"
                                  << "https://o.test";
    QTest::newRow("variable over default") << "" << QByteArray("127.0.0.1:8") << "127.0.0.1:8"
                                           << "127.0.0.1:8";
    QTest::newRow("default") << "" << QByteArray() << VANTREL_DEFAULT_SERVICE_HOST
                             << VANTREL_DEFAULT_SITE_HOST;
}

void TestCommandLine::hostPrecedence() {
    QFETCH(QString, option);
    QFETCH(QByteArray, variable);
    QFETCH(QString, service);
    QFETCH(QString, site);
    // The guard clears the stored hosts and unsets both variables after the row, even when a
    // QCOMPARE has returned early. It unsets them rather than restoring earlier values.
    const auto restore = qScopeGuard([] {
        SetCommandLineHosts({}, {});
        qunsetenv("VANTREL_SERVICE_HOST");
        qunsetenv("VANTREL_SITE_HOST");
    });
    // An empty QByteArray in the row means the variable is unset, not set to empty.
    for (const char* name : {"VANTREL_SERVICE_HOST", "VANTREL_SITE_HOST"}) {
        if (variable.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, variable);
    }
    QStringList arguments{"vantrel"};
    // With no option, the parser sees only the program name, so the variable or the built-in
    // default has to supply the host.
    if (!option.isEmpty())
        arguments << "--service-host" << option << "--site-host" << option;
    const CommandLine line = ParseCommandLine(arguments);
    QCOMPARE(line.action, CommandLine::Action::Run);
    // The parsed hosts are handed over and the result is read back through ServiceHost and
    // SiteHost. The check therefore covers the whole chain of option, variable and default, not
    // the parse alone.
    SetCommandLineHosts(line.serviceHost, line.siteHost);
    QCOMPARE(ServiceHost(), service);
    QCOMPARE(SiteHost(), site);
}

// errStart ends in a newline, so the variable's reason must be followed directly by a line break.
void TestCommandLine::hostVariables_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("errStart");

    QTest::newRow("a host") << QByteArray("VANTREL_SERVICE_HOST") << QByteArray("127.0.0.1:8089")
                            << QStringList{} << "";
    QTest::newRow("empty, as if unset")
        << QByteArray("VANTREL_SITE_HOST") << QByteArray("") << QStringList{} << "";
    QTest::newRow("a scheme without a host")
        << QByteArray("VANTREL_SERVICE_HOST") << QByteArray("https://") << QStringList{}
        << "vantrel: $VANTREL_SERVICE_HOST wants [https://]host[:port], not 'https://'.\n";
    QTest::newRow("a port alone")
        << QByteArray("VANTREL_SITE_HOST") << QByteArray(":8080") << QStringList{}
        << "vantrel: $VANTREL_SITE_HOST wants [https://]host[:port], not ':8080'.\n";
    // The variable holds a value that is refused on its own, yet parsing still succeeds because an
    // option for the same host is given.
    QTest::newRow("an option makes a bad variable moot")
        << QByteArray("VANTREL_SERVICE_HOST") << QByteArray("https://")
        << QStringList{"--service-host", "127.0.0.1:8089"} << "";
}

void TestCommandLine::hostVariables() {
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QStringList, arguments);
    QFETCH(QString, errStart);
    // qgetenv returns an empty array both for an unset variable and for an empty one. wasSet tells
    // these apart, so the guard can put back exactly the earlier state.
    const QByteArray before = qgetenv(variable.constData());
    const bool wasSet = qEnvironmentVariableIsSet(variable.constData());
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv(variable.constData(), before);
        else
            qunsetenv(variable.constData());
    });
    // qputenv with an empty value sets the variable to empty rather than removing it, which is
    // what the "empty, as if unset" row needs.
    qputenv(variable.constData(), value);
    // Only the action, and for errors the start of the text, are checked here; the hosts are not.
    const CommandLine line = ParseCommandLine(QStringList{QStringLiteral("vantrel")} + arguments);
    if (errStart.isEmpty()) {
        QCOMPARE(line.action, CommandLine::Action::Run);
    } else {
        QCOMPARE(line.action, CommandLine::Action::Error);
        QVERIFY2(line.text.startsWith(errStart), qPrintable(line.text));
    }
}

// out and errStart are prefixes. The "bad host" row checks the error only as far as "wants".
void TestCommandLine::program_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errStart");

    QTest::newRow("--version") << QStringList{"--version"} << 0 << "Vantrel 2.6.2\n"
                               << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: vantrel [options]\n"
                            << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "vantrel: Unknown option 'bogus'.\n"
                                       "Usage: vantrel [options]\n";
    QTest::newRow("bad host") << QStringList{"--service-host", "a b"} << 2 << ""
                              << "vantrel: --service-host wants";
    QTest::newRow("a host that is a port alone")
        << QStringList{"--site-host", ":8080"} << 2 << ""
        << "vantrel: --site-host wants [https://]host[:port], not ':8080'.\n"
           "Usage: vantrel [options]\n";
}

// A child that hung or crashed leaves exitCode -1, so the first comparison fails before any output
// is examined.
void TestCommandLine::program() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errStart);
    const Run run = runProgram(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // A successful run writes to stdout and nothing to stderr. A failing run writes nothing to
    // stdout.
    if (exitCode == 0) {
        QVERIFY2(run.out.startsWith(out), qPrintable(run.out));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    } else {
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.startsWith(errStart), qPrintable(run.err));
    }
    // Every row has at least one argument, so first() always has an element to return.
    if (arguments.first() == QLatin1String("--help")) {
        // Every option of the program is told, and none of Qt's.
        for (const char* option : {"--help", "--version", "--service-host <HOST>",
                                   "--site-host <HOST>", "VANTREL_SERVICE_HOST"})
            QVERIFY2(run.out.contains(QLatin1String(option)), option);
        // No "platform" anywhere in the help shows that Qt's own options are left out of the
        // listing.
        QVERIFY(!run.out.contains(QLatin1String("platform")));
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
