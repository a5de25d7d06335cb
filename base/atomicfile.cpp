#include "base/atomicfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace vantrel {

namespace {

// The system's text without the trailing full stop or blanks, since the error
// box adds its own full stop.
QString systemText(QString text) {
    while (!text.isEmpty() && (text.back() == QLatin1Char('.') || text.back().isSpace()))
        text.chop(1);
    return text;
}

QString cannotCreate(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), systemText(reason));
}

// Why a write failed. Qt keeps no reason for a write cut short ("Unknown
// error"): the system's, left by the call that failed, says it.
QString writeFailure(const QFileDevice& file, int code) {
    return code != 0 ? qt_error_string(code) : file.errorString();
}

// A write that failed (a full disk, a file size limit): which file, and why.
QString cannotWrite(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot write file \"%1\". %2")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), systemText(reason));
}

} // namespace

Result<void> WriteFileAtomically(const QString& path, const QByteArray& bytes,
                                 std::optional<QFileDevice::Permissions> permissions) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{cannotCreate(path, file.errorString())};
    if (permissions && !file.setPermissions(*permissions)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Failure{cannotCreate(path, reason)};
    }
    // A short write while the buffer is flushed does not make commit() fail
    // (it would rename the cut file into place): flush here and check.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = writeFailure(file, errno);
        file.cancelWriting();
        return Failure{cannotWrite(path, reason)};
    }
    errno = 0;
    if (!file.commit()) {
        // commit() flushes what is still buffered before the rename.
        if (file.error() == QFileDevice::WriteError)
            return Failure{cannotWrite(path, writeFailure(file, errno))};
        return Failure{cannotCreate(path, file.errorString())};
    }
    return {};
}

} // namespace vantrel
