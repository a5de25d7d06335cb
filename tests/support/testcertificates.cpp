/*
 * Builds a throwaway set of certificates in a temporary directory by running the openssl command
 * line: two self-signed CAs, then four server certificates, each signed by one of them. The
 * constructor makes them in a fixed order, because each leaf needs its CA's key and certificate on
 * disk first. The first failing step ends the `&&` chain and leaves its reason in error_. Files
 * are named after the Kind, so certificateFile(), keyFile() and serverConfiguration() only build
 * paths and read back what the constructor wrote.
 */
#include "testcertificates.h"

#include "testserver.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QTest>

namespace vantrel::test {

namespace {

// Arguments shared by every `openssl req`: a new prime256v1 elliptic-curve key, written without a
// pass phrase so that QSslKey can load it; serverConfiguration() reads it as QSsl::Ec to match.
const QStringList EcKey = {
    QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

// The file stem for each kind, e.g. OtherHost gives "other-host.pem", "other-host.key",
// "other-host.csr" and "other-host.ext"; a value outside the enum gives an empty stem.
QString kindName(TestCertificates::Kind kind) {
    switch (kind) {
    case TestCertificates::Trusted:
        return QStringLiteral("trusted");
    case TestCertificates::Untrusted:
        return QStringLiteral("untrusted");
    case TestCertificates::Expired:
        return QStringLiteral("expired");
    case TestCertificates::OtherHost:
        return QStringLiteral("other-host");
    }
    return {};
}

} // namespace

TestCertificates::TestCertificates() {
    // Without a directory no openssl runs, and error_ is the only thing a caller can check.
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary directory: ") + dir_.errorString();
        return;
    }
    // Three leaves share this name, so Untrusted and Expired differ from Trusted only in their
    // signer or their dates.
    const QString localhost = QStringLiteral("subjectAltName=IP:127.0.0.1");
    // A negative number of days makes a certificate that ended before it began.
    (void)(makeCa(QStringLiteral("ca")) && makeCa(QStringLiteral("stranger-ca")) &&
           makeLeaf(Trusted, QStringLiteral("ca"), localhost, 2) &&
           makeLeaf(Untrusted, QStringLiteral("stranger-ca"), localhost, 2) &&
           makeLeaf(Expired, QStringLiteral("ca"), localhost, -1) &&
           makeLeaf(OtherHost, QStringLiteral("ca"),
                    QStringLiteral("subjectAltName=DNS:other.vantrel.test"), 2));
}

// Only the first CA's file; "stranger-ca.pem" is never handed out, which is what makes Untrusted
// untrusted.
QString TestCertificates::caFile() const {
    return dir_.filePath(QStringLiteral("ca.pem"));
}

QString TestCertificates::certificateFile(Kind kind) const {
    return dir_.filePath(kindName(kind) + QStringLiteral(".pem"));
}

QString TestCertificates::keyFile(Kind kind) const {
    return dir_.filePath(kindName(kind) + QStringLiteral(".key"));
}

// Starts from Qt's default configuration, so protocols and ciphers stay Qt's; the chain holds just
// the leaf.
QSslConfiguration TestCertificates::serverConfiguration(Kind kind) const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(
        QSslCertificate::fromPath(certificateFile(kind), QSsl::Pem));
    QFile key(keyFile(kind));
    // A key file that cannot be opened leaves the configuration without a private key rather than
    // failing here.
    if (key.open(QIODevice::ReadOnly))
        configuration.setPrivateKey(QSslKey(&key, QSsl::Ec));
    // Only the client verifies; the server asks for no client certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// Runs in dir_, so every relative file name in the arguments is read and written there; merged
// channels put openssl's stderr into the message below.
bool TestCertificates::openssl(const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // Bounded only to end a hung run: openssl may be slow on a busy machine.
    if (process.waitForFinished(HungMs) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return true;
    // Each failure overwrites error_, but the constructor stops at the first one, so error_ names
    // the step that broke.
    error_ = QStringLiteral("openssl %1 failed: %2 %3")
                 .arg(arguments.join(QLatin1Char(' ')), process.errorString(),
                      QString::fromLocal8Bit(process.readAll()));
    return false;
}

// Self-signed (`-x509`), marked as a CA and allowed to sign certificates, so a verifier accepts it
// as an issuer; the name in the subject tells the two CAs apart.
bool TestCertificates::makeCa(const QString& name) {
    return openssl(
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + EcKey +
        QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                    QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Vantrel test ") + name, QStringLiteral("-addext"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

// Three steps: write the extension file, make a key and a signing request, then have the CA sign
// it for `days` days. For example, (Expired, "ca", …, -1) leaves expired.ext, expired.key,
// expired.csr and expired.pem, signed with ca.key.
bool TestCertificates::makeLeaf(Kind kind, const QString& ca, const QString& subjectAltName,
                                int days) {
    const QString name = kindName(kind);
    const QString extensions = name + QStringLiteral(".ext");
    QFile file(dir_.filePath(extensions));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(subjectAltName.toLatin1() + "\nextendedKeyUsage=serverAuth\n") < 0) {
        error_ = file.errorString();
        return false;
    }
    file.close();
    return openssl(QStringList{QStringLiteral("req")} + EcKey +
                   QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                               QStringLiteral("-out"), name + QStringLiteral(".csr"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=") + name}) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    name + QStringLiteral(".csr"), QStringLiteral("-CA"),
                    ca + QStringLiteral(".pem"), QStringLiteral("-CAkey"),
                    ca + QStringLiteral(".key"), QStringLiteral("-days"), QString::number(days),
                    QStringLiteral("-extfile"), extensions, QStringLiteral("-out"),
                    name + QStringLiteral(".pem")});
}

// Trusted has no row, since only refused kinds belong here. Each qtText is the string QSslError
// gives for the error that kind should cause, so a test can look for that exact text.
void TestCertificates::addRefusedRows() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("qtText"); // Qt's text for the certificate; empty: trusted
    QTest::newRow("signed by an unknown CA")
        << Untrusted << QSslError(QSslError::UnableToGetLocalIssuerCertificate).errorString();
    QTest::newRow("expired") << Expired << QSslError(QSslError::CertificateExpired).errorString();
    QTest::newRow("for another host name")
        << OtherHost << QSslError(QSslError::HostNameMismatch).errorString();
}

} // namespace vantrel::test
