/*
 * Hands the report bytes unchanged to WriteFileAtomically at the given path.
 */
#include "report/reportfile.h"

#include "base/atomicfile.h"

namespace vantrel {

Result<void> WriteReportFile(const QString& path, const QByteArray& bytes) {
    return WriteFileAtomically(path, bytes);
}

} // namespace vantrel
