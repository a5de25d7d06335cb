#include "report/reportfile.h"

#include "base/atomicfile.h"

namespace vantrel {

QString WriteReportFile(const QString& path, const QByteArray& bytes) {
    return WriteFileAtomically(path, bytes);
}

} // namespace vantrel
