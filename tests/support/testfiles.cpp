#include "testfiles.h"

#include <QDesktopServices>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel::test {

namespace {

void restoreVariable(const char* name, const QByteArray& saved) {
    if (saved.isNull())
        qunsetenv(name);
    else
        qputenv(name, saved);
}

// A variable that was not set is kept as a null array, and unset again.
QByteArray savedVariable(const char* name) {
    return qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
}

} // namespace

XdgFolders::XdgFolders()
    : savedConfig_(savedVariable("XDG_CONFIG_HOME")), savedData_(savedVariable("XDG_DATA_HOME")) {
    fresh();
}

XdgFolders::~XdgFolders() {
    restoreVariable("XDG_CONFIG_HOME", savedConfig_);
    restoreVariable("XDG_DATA_HOME", savedData_);
}

void XdgFolders::fresh() {
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
}

QString XdgFolders::configHome() const {
    return dir_->filePath(QStringLiteral("config"));
}

QString XdgFolders::dataHome() const {
    return dir_->filePath(QStringLiteral("data"));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

int modeOf(const QString& path) {
    struct stat status {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

void makeSocketFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY2(size_t(name.size()) < sizeof(address.sun_path), name.constData());
    std::copy(name.begin(), name.end(), address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY2(socket >= 0, strerror(errno));
    const int bound = bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int error = errno;
    close(socket);
    QVERIFY2(bound == 0, strerror(error));
}

PlainUserFileAccess::PlainUserFileAccess() {
    if (geteuid() != 0)
        return;
    // nobody's ids, without root's group. glibc changes the ids of every
    // thread of the process (the kernel's calls change the calling thread's
    // only), so threads already running, such as a recorder's, check files as
    // nobody too. The real and saved ids stay root's: the ids can go back.
    constexpr uid_t nobody = 65534;
    groups_.resize(size_t(std::max(getgroups(0, nullptr), 0)));
    if (getgroups(int(groups_.size()), groups_.data()) != int(groups_.size()))
        groups_.clear();
    changed_ = true;
    ok_ = setgroups(0, nullptr) == 0 && setegid(nobody) == 0 && seteuid(nobody) == 0;
}

PlainUserFileAccess::~PlainUserFileAccess() {
    if (!changed_)
        return;
    seteuid(0);
    setegid(0);
    setgroups(groups_.size(), groups_.data());
    // Changing the effective id made the process undumpable; a debugger or
    // a core dump of a later failure should find it as before.
    prctl(PR_SET_DUMPABLE, 1);
}

void InReadOnlyFolder(const QString& folder, const std::function<void()>& act) {
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Left after the plain user's access has ended: root may always change it.
    const auto writable = qScopeGuard([&folder] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    });
    const PlainUserFileAccess plainUser;
    QVERIFY(plainUser.ok());
    act();
}

UrlRecorder::UrlRecorder() {
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "handle");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "handle");
}

UrlRecorder::~UrlRecorder() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void UrlRecorder::handle(const QUrl& url) {
    opened.append(url);
    if (onOpen)
        onOpen();
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
}

} // namespace vantrel::test
