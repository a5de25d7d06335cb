#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vantrel {

// The service, "qor.log" and "report.html" all speak single-byte
// Windows-1251; these convert at those edges.
QString fromCp1251(QByteArrayView bytes);
// Characters the code page cannot hold become "?".
QByteArray toCp1251(QStringView text);

} // namespace vantrel
