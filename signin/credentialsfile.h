#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace vantrel {

inline constexpr const char CredentialsFileName[] = "qor.log";

// Text-file lines: a line ends at CR LF, a lone CR or a lone LF; the last line
// counts without a break; a break at the very end adds no empty line; a NUL
// byte ends the text.
QList<QByteArray> SplitTextLines(QByteArrayView bytes);

// Each line followed by CR LF.
QByteArray JoinTextLines(const QList<QByteArray>& lines);

// The remembered login and password as far as the file holds them. `error` is
// "List index out of bounds (N)" when line N (zero-based) is missing.
struct StoredCredentials {
    QList<QByteArray> lines; // at most the two lines the file has
    QString error;
    bool ok() const { return error.isEmpty(); }
};
StoredCredentials ParseCredentials(QByteArrayView bytes);

QByteArray FormatCredentials(const QByteArray& login, const QByteArray& password);

} // namespace vantrel
