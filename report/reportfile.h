#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

namespace vantrel {

inline constexpr const char ReportFileName[] = "report.html";

// The report file: written whole or not at all.
Result<void> WriteReportFile(const QString& path, const QByteArray& bytes);

} // namespace vantrel
