#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <optional>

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

    // The whole file, or nullopt with "Cannot open file "<full path>". <system
    // text>" in *error.
    std::optional<QByteArray> read(QString* error) const;

    // Writes the two lines atomically, readable by the owner only. Returns the
    // empty text, or the error text of WriteFileAtomically.
    QString save(const QByteArray& login, const QByteArray& password) const;

    // Deletes the file; whether that worked is of no interest to anyone.
    void forget() const;

  private:
    QString path_;
};

} // namespace vantrel
