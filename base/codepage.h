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
// The same bytes written at `out`, which has room for text.size() bytes (a
// character outside the BMP takes two UTF-16 units and gives one byte);
// returns their end.
char* toCp1251(QStringView text, char* out);

} // namespace vantrel
