#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

namespace vantrel {

// Replaces the file at `path` with `bytes` through a temporary file renamed
// into place, so a failed write leaves the old file whole. `permissions`, when
// given, are set on the new file before anyone can open it. Fails with
// "Cannot create file "<full path>". <system text>" when the file cannot be
// created or put in place, or "Cannot write file "<full path>". <system
// text>" when the bytes cannot be written (a full disk).
Result<void>
WriteFileAtomically(const QString& path, const QByteArray& bytes,
                    std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace vantrel
