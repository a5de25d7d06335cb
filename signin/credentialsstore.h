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

    // Room for the longest login and password the sign-in page takes (two
    // boxes of 32767 characters), their line breaks, and a little more.
    static constexpr qint64 MaxCredentialsFileSize = 64 * 1024 + 64;

    // The whole file; fails with "Cannot open file "<full path>". <system
    // text>", or with "Cannot read file "<full path>". ..." for a file larger
    // than MaxCredentialsFileSize, which is not read further.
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
