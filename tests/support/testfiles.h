#pragma once

// Small helpers shared by the window tests: files as the program leaves them,
// and the URLs it asks the desktop to open.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace vantrel::test {

// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes the file whole or fails the running test.
void writeFile(const QString& path, const QByteArray& bytes);
// The file's permission bits as the system holds them; -1 when it is missing.
int modeOf(const QString& path);

// Leaves a Unix socket at `path`: a file that exists but that no one, root
// included, can open. Fails the running test when it cannot.
void makeSocketFile(const QString& path);

// For as long as it lives, XDG_CONFIG_HOME and XDG_DATA_HOME point into a
// temporary folder of its own: a window under test neither reads nor writes
// the user's settings and data. Made empty; fresh() empties it again.
class XdgFolders {
  public:
    XdgFolders();
    ~XdgFolders();
    XdgFolders(const XdgFolders&) = delete;
    XdgFolders& operator=(const XdgFolders&) = delete;
    void fresh();
    QString configHome() const;
    QString dataHome() const;
    bool ok() const { return dir_->isValid(); }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    QByteArray savedConfig_, savedData_;
};

// Runs `act` with the process's file access checked like a plain user's while
// `folder` may be read but not written; the folder is writable again
// afterwards, whatever happened. Fails the running test when it cannot.
void InReadOnlyFolder(const QString& folder, const std::function<void()>& act);

// For as long as it lives, the process's file access is checked like a plain
// user's, on every thread: for root the effective ids become nobody's, which
// drops root's dispensation from file modes. ok() tells whether that took.
class PlainUserFileAccess {
  public:
    PlainUserFileAccess();
    ~PlainUserFileAccess();
    PlainUserFileAccess(const PlainUserFileAccess&) = delete;
    PlainUserFileAccess& operator=(const PlainUserFileAccess&) = delete;
    bool ok() const { return ok_; }

  private:
    bool changed_ = false;
    bool ok_ = true;
    std::vector<gid_t> groups_; // root's supplementary groups, given back
};

// Takes the URLs the window asks the desktop to open, for "file" and "http",
// while it lives.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    UrlRecorder();
    ~UrlRecorder() override;

    QList<QUrl> opened;
    std::function<void()> onOpen; // runs as each URL is opened

  public slots:
    void handle(const QUrl& url);
};

// Sets a file size limit for as long as it lives; a write past it fails
// (instead of the process getting SIGXFSZ), for root as well.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

  private:
    rlimit saved_{};
    void (*handler_)(int);
    bool ok_ = false;
};

} // namespace vantrel::test
