#include "signin/credentialsstore.h"

#include "base/atomicfile.h"
#include "signin/credentialsfile.h"

#include <QFile>
#include <QFileInfo>

namespace vantrel {

CredentialsStore::CredentialsStore(const QDir& directory)
    : path_(directory.absoluteFilePath(QLatin1String(CredentialsFileName))) {}

QString CredentialsStore::filePath() const {
    return path_;
}

bool CredentialsStore::exists() const {
    const QFileInfo info(path_);
    return info.exists() && !info.isDir();
}

Result<QByteArray> CredentialsStore::read() const {
    const QString shown = QDir::toNativeSeparators(path_);
    const auto failure = [&shown](const char* what, const QString& reason) {
        return Failure{
            QStringLiteral("Cannot %1 file \"%2\". %3").arg(QLatin1String(what), shown, reason)};
    };
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return failure("open", file.errorString());
    // Read no further than a login and a password can reach: a file that goes
    // on (a log written over it, a device) is damaged, and never read whole.
    QByteArray bytes = file.read(MaxCredentialsFileSize + 1);
    if (bytes.size() > MaxCredentialsFileSize)
        return failure("read", QStringLiteral("It holds more than %1 bytes, too many for a "
                                              "login and a password")
                                   .arg(MaxCredentialsFileSize));
    if (file.error() != QFileDevice::NoError)
        return failure("read", file.errorString());
    return bytes;
}

Result<void> CredentialsStore::save(const QByteArray& login, const QByteArray& password) const {
    // The password is stored in plain text: nobody but the owner may read it.
    return WriteFileAtomically(path_, FormatCredentials(login, password),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void CredentialsStore::forget() const {
    QFile::remove(path_);
}

} // namespace vantrel
