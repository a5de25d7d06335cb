#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QDir>
#include <QString>

namespace vantrel {

// The remembered-credentials file "qor.log" in one directory: file access
// only; the format is credentialsfile.h's.
class CredentialsStore {
  public:
    explicit CredentialsStore(const QDir& directory);

    // The file's absolute path.
    QString filePath() const;

    // Whether there is such a file (a directory of that name is none).
    bool exists() const;

    // The whole file; fails with "Cannot open file "<full path>". <system
    // text>".
    Result<QByteArray> read() const;

    // Writes the two lines atomically, readable by the owner only; fails as
    // WriteFileAtomically does.
    Result<void> save(const QByteArray& login, const QByteArray& password) const;

    // Deletes the file; whether that worked is of no interest to anyone.
    void forget() const;

  private:
    QString path_;
};

} // namespace vantrel
