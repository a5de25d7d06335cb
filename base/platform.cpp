/*
 * Wraps system calls for thread priority, access checks and a startup timing line; where the
 * platform lacks the priority or access calls, those functions return nothing or do nothing.
 */
#include "base/platform.h"

#include <QFile>

#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace vantrel {

void LowerThisThreadPriority() {
#if defined(__linux__)
    // With PRIO_PROCESS and the id from gettid, setpriority changes only this thread's nice value
    // on Linux, not the whole process's.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
#endif
}

#if defined(__unix__) || defined(__APPLE__)
namespace {

// The effective user's access, as opening would check it.
std::optional<QString> noAccess(const QString& path, int mode) {
    // AT_EACCESS checks with the effective user and group, as opening does, rather than the real
    // ones that plain access() uses.
    if (faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) != 0)
        return qt_error_string(errno);
    return std::nullopt;
}

} // namespace
#endif

std::optional<QString> NoReadWriteAccess(const QString& file) {
#if defined(__unix__) || defined(__APPLE__)
    return noAccess(file, R_OK | W_OK);
#else
    Q_UNUSED(file);
    return std::nullopt;
#endif
}

std::optional<QString> NoCreateAccess(const QString& folder) {
#if defined(__unix__) || defined(__APPLE__)
    // Making a file in a folder needs write and search permission on the folder itself.
    return noAccess(folder, W_OK | X_OK);
#else
    Q_UNUSED(folder);
    return std::nullopt;
#endif
}

void TellFirstPaint() {
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("VANTREL_FIRST_PAINT_FD", &ok);
    if (!ok || fd < 0)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    // Seconds and nanoseconds as one count: 2 s and 5 ns give "2000000005\n".
    const int length = std::snprintf(line, sizeof line, "%lld\n",
                                     static_cast<long long>(now.tv_sec) * 1000000000LL +
                                         static_cast<long long>(now.tv_nsec));
    // The reader may have gone; nothing is owed to it.
    [[maybe_unused]] const ssize_t written = ::write(fd, line, std::size_t(length));
    ::close(fd);
}

} // namespace vantrel
