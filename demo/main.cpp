// vantrel-demo-service: a local stand-in for the odds service, for trying the
// client by hand and for its end-to-end tests.

#include "base/codepage.h"
#include "demo/demoservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

// A whole number from an option, within [low, high]; false otherwise.
template <typename Number>
bool readNumber(const QCommandLineParser& parser, const QString& name, Number low, Number high,
                Number& value) {
    // Each Number type goes through the one unsigned 64-bit parse, and the bounds are widened to
    // compare. With "--port 70000", for example, 70000 is above 65535 and is refused. Every call
    // here passes 0 as low, so a negative bound is never widened.
    bool ok = false;
    const qulonglong read = parser.value(name).toULongLong(&ok);
    if (!ok || read < qulonglong(low) || read > qulonglong(high)) {
        std::fprintf(stderr, "vantrel-demo-service: --%s wants a whole number from %llu to %llu\n",
                     qPrintable(name), qulonglong(low), qulonglong(high));
        return false;
    }
    // The narrowing cast keeps the value, since read was checked to lie within [low, high].
    value = Number(read);
    return true;
}

// The server's TLS settings from a PEM certificate (its chain after it) and a
// PEM key, RSA or EC; nullopt after telling why not.
std::optional<QSslConfiguration> tlsFrom(const QString& certificatePath, const QString& keyPath) {
    // fromPath gives every certificate in the file in order, so the first is the server's own and
    // the rest form its chain. An empty list means no PEM certificate was read.
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath, QSsl::Pem);
    if (chain.isEmpty()) {
        std::fprintf(stderr, "vantrel-demo-service: no PEM certificate in %s\n",
                     qPrintable(certificatePath));
        return std::nullopt;
    }
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vantrel-demo-service: cannot read %s: %s\n", qPrintable(keyPath),
                     qPrintable(keyFile.errorString()));
        return std::nullopt;
    }
    const QByteArray pem = keyFile.readAll();
    // QSslKey must be told the key's algorithm, so RSA is tried first and then EC. No passphrase
    // is passed, so an encrypted key reads as null both times.
    QSslKey key(pem, QSsl::Rsa);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Ec);
    if (key.isNull()) {
        std::fprintf(stderr, "vantrel-demo-service: no unencrypted PEM RSA or EC key in %s\n",
                     qPrintable(keyPath));
        return std::nullopt;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // A server with VerifyNone asks its clients for no certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace

// Exits with 2 for a bad argument, with 1 when TLS support or the listening socket is unavailable,
// and otherwise with the event loop's result.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-demo-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A demo odds service on 127.0.0.1: serves the probe file of release " VANTREL_VERSION
        " and answers the login script with a feed whose odds move between requests\n"
        "(a little around the same values; with --drift, the way a live market moves).\n"
        "Prints \"listening on PORT\" as its first line."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one."),
         QStringLiteral("PORT"), QStringLiteral("8089")},
        {QStringLiteral("account"),
         QStringLiteral("Another accepted LOGIN:PASSWORD besides demo:demo (repeatable)."),
         QStringLiteral("LOGIN:PASSWORD")},
        {QStringLiteral("matches"), QStringLiteral("Matches in every feed."), QStringLiteral("N"),
         QStringLiteral("80")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the match list and its odds."),
         QStringLiteral("SEED"), QStringLiteral("1")},
        {QStringLiteral("delay-ms"), QStringLiteral("Wait this long before every answer."),
         QStringLiteral("MS"), QStringLiteral("0")},
        {QStringLiteral("drift"),
         QStringLiteral("Move the market with every feed answer, as a live one moves: odds fall "
                        "(more often) and rise, matches kick off, score and finish, finished "
                        "ones leave and new ones come. The same --seed gives the same answers.")},
        {QStringLiteral("junk-from"),
         QStringLiteral("From the Nth feed answer on (the sign-in's is 0), answer with a record "
                        "cut short and bytes that are no feed, as a service gone wrong may."),
         QStringLiteral("N")},
        {QStringLiteral("withdrawn"),
         QStringLiteral("Answer 404 to every probe, as for a release no longer served.")},
        {QStringLiteral("tls-cert"),
         QStringLiteral("Serve HTTPS with this PEM certificate (its chain may follow it)."),
         QStringLiteral("FILE")},
        {QStringLiteral("tls-key"), QStringLiteral("The PEM private key of --tls-cert."),
         QStringLiteral("FILE")},
    });
    // process() itself deals with --help and unknown options and exits before any of the checks
    // below.
    parser.process(app);

    vantrel::DemoOptions options;
    quint16 port = 0;
    // Options with a default read that default when absent, so all four are always parsed. The
    // first one that fails stops the rest and exits with 2.
    if (!readNumber<quint16>(parser, QStringLiteral("port"), 0, 65535, port) ||
        !readNumber<int>(parser, QStringLiteral("matches"), 0, 10'000'000, options.matches) ||
        !readNumber<quint64>(parser, QStringLiteral("seed"), 0, std::numeric_limits<quint64>::max(),
                             options.seed) ||
        !readNumber<int>(parser, QStringLiteral("delay-ms"), 0, 3'600'000, options.delayMs))
        return 2;
    // --junk-from has no default, so it is read only when given; an empty value would fail the
    // number check.
    if (parser.isSet(QStringLiteral("junk-from"))) {
        quint64 junkFrom = 0;
        if (!readNumber<quint64>(parser, QStringLiteral("junk-from"), 0,
                                 std::numeric_limits<quint64>::max(), junkFrom))
            return 2;
        options.junkFrom = junkFrom;
    }
    options.withdrawn = parser.isSet(QStringLiteral("withdrawn"));
    options.drift = parser.isSet(QStringLiteral("drift"));
    const bool certificateSet = parser.isSet(QStringLiteral("tls-cert"));
    // The TLS options go in pairs: one without the other is an argument error, not plain HTTP.
    if (certificateSet != parser.isSet(QStringLiteral("tls-key"))) {
        std::fprintf(stderr, "vantrel-demo-service: --tls-cert and --tls-key go together\n");
        return 2;
    }
    if (certificateSet) {
        // This is checked before the files are read, so a missing TLS backend exits with 1 (the
        // environment) rather than 2 (the arguments).
        if (!QSslSocket::supportsSsl()) {
            std::fprintf(stderr, "vantrel-demo-service: Qt has no TLS backend here\n");
            return 1;
        }
        options.tls = tlsFrom(parser.value(QStringLiteral("tls-cert")),
                              parser.value(QStringLiteral("tls-key")));
        if (!options.tls)
            return 2;
    }
    // The first ':' splits the login from the password, so "a:b:c" gives login "a" and password
    // "b:c". A colon at position 0 (empty login) or no colon (-1) is refused, but an empty
    // password is accepted. Both parts are stored as Windows-1251 bytes.
    for (const QString& account : parser.values(QStringLiteral("account"))) {
        const qsizetype colon = account.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            std::fprintf(stderr, "vantrel-demo-service: --account wants LOGIN:PASSWORD\n");
            return 2;
        }
        options.accounts.append(
            {vantrel::toCp1251(account.left(colon)), vantrel::toCp1251(account.mid(colon + 1))});
    }

    vantrel::DemoService service(options);
    // A port of 0 lets the system choose, so the port printed below is read back from the service
    // once it listens.
    if (!service.listen(port)) {
        std::fprintf(stderr, "vantrel-demo-service: cannot listen on 127.0.0.1:%u: %s\n",
                     unsigned(port), qPrintable(service.errorString()));
        return 1;
    }
    std::printf("listening on %u\n", unsigned(service.port()));
    // When stdout is a pipe, stdio buffers it fully, so without the flush a test waiting for this
    // first line would not see it.
    std::fflush(stdout);
    return app.exec();
}
