/*
 * Supports TLS toward the odds service. It turns Qt's certificate errors into one message, and it
 * can add a PEM CA file named by VANTREL_CA_FILE to the process-wide default SSL configuration,
 * which requests made after it use.
 */
#include "service/tls.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>

namespace vantrel {

// Error texts are deduplicated in first-seen order, since several errors can give the same string;
// an empty list still yields the prefix alone.
QString UntrustedCertificateText(const QList<QSslError>& errors) {
    QStringList texts;
    for (const QSslError& error : errors)
        if (!texts.contains(error.errorString()))
            texts << error.errorString();
    return QStringLiteral("The odds service's certificate is not trusted: ") +
           texts.join(QStringLiteral("; "));
}

Result<void> TrustCaFileFromEnvironment() {
    const QString path = qEnvironmentVariable("VANTREL_CA_FILE");
    // A missing or empty variable is success, with nothing changed.
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QCoreApplication::translate("vantrel",
                                                   "The CA file \"%1\" "
                                                   "(VANTREL_CA_FILE) cannot be read: %2")
                           .arg(path, file.errorString())};
    QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    // Null certificates are dropped, so a file holding only unparsable data fails below rather
    // than installing nothing.
    certificates.removeIf([](const QSslCertificate& certificate) { return certificate.isNull(); });
    if (certificates.isEmpty())
        return Failure{QCoreApplication::translate("vantrel", "The CA file \"%1\" "
                                                              "(VANTREL_CA_FILE) holds no PEM "
                                                              "certificate.")
                           .arg(path)};
    // From the system's list each time, so that a second sign-in adds nothing twice.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return {};
}

} // namespace vantrel
