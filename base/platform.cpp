#include "base/platform.h"

#include <QFile>

#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace vantrel {

void LowerThisThreadPriority() {
#if defined(__linux__)
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
#endif
}

#if defined(__unix__) || defined(__APPLE__)
namespace {

// The effective user's access, as opening would check it.
std::optional<QString> noAccess(const QString& path, int mode) {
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
    return noAccess(folder, W_OK | X_OK);
#else
    Q_UNUSED(folder);
    return std::nullopt;
#endif
}

} // namespace vantrel
