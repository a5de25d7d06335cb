#pragma once

// Certificates for TLS tests, made with the openssl command line when the
// test runs, in a directory of their own that goes with the object: a CA the
// client is told to trust, and server certificates that it must or must not
// accept. No private key lives in the source tree.
//
//     TestCertificates certificates;
//     QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
//     TestServer server(certificates.serverConfiguration(TestCertificates::Trusted));
//     qputenv("VANTREL_CA_FILE", certificates.caFile().toLocal8Bit());

#include <QMetaType>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

namespace vantrel::test {

class TestCertificates {
  public:
    enum Kind {
        Trusted,   // for 127.0.0.1, signed by the CA of caFile()
        Untrusted, // for 127.0.0.1, signed by another CA that nobody trusts
        Expired,   // for 127.0.0.1, signed by the CA, its validity ended
        OtherHost, // signed by the CA, for another host name only
    };

    TestCertificates();

    // Adds the columns "kind" and "qtText" and one row for each certificate
    // the client must refuse, with Qt's text for it.
    static void addRefusedRows();

    // Why the certificates could not be made; empty when they were.
    QString error() const { return error_; }
    // The PEM file of the CA that signs all but Untrusted.
    QString caFile() const;
    QString certificateFile(Kind kind) const;
    QString keyFile(Kind kind) const;
    // A server's TLS settings with that certificate and its key.
    QSslConfiguration serverConfiguration(Kind kind) const;

  private:
    bool openssl(const QStringList& arguments);
    bool makeCa(const QString& name);
    bool makeLeaf(Kind kind, const QString& ca, const QString& subjectAltName, int days);

    QTemporaryDir dir_;
    QString error_;
};

} // namespace vantrel::test

Q_DECLARE_METATYPE(vantrel::test::TestCertificates::Kind)
