#pragma once

#include <QByteArray>
#include <QString>

namespace vantrel {

inline constexpr const char ReportFileName[] = "report.html";

// The report file: written whole or not at all.
QString WriteReportFile(const QString& path, const QByteArray& bytes);

} // namespace vantrel
