#pragma once

#include "base/result.h"

#include <QList>
#include <QString>

class QSslError;

namespace vantrel {

// What the user is told when the service's certificate fails verification:
// the fixed lead-in and Qt's own text for each failure.
QString UntrustedCertificateText(const QList<QSslError>& errors);

// Adds the CA certificates of the PEM file named by $VANTREL_CA_FILE to the
// system's trusted ones, for every TLS connection made from now on. Qt's
// OpenSSL backend reads neither SSL_CERT_FILE nor SSL_CERT_DIR, so a service
// with a private CA needs this. Fails for a file that cannot be read or holds
// no certificate; an unset or empty variable touches nothing.
Result<void> TrustCaFileFromEnvironment();

} // namespace vantrel
