/*
 * Reports a part lookup that found no match or several matches as a failed test at the caller's
 * place, then throws so the test goes no further.
 */
#include "windowpart.h"

#include <QTest>
#include <stdexcept>

namespace vantrel::test {

void failMissingPart(const char* type, const char* name, qsizetype found,
                     const std::source_location& where) {
    // A count of zero reads as a missing part; any other count says how many parts matched.
    const QByteArray what = (found == 0 ? QByteArray("the window has no ")
                                        : QByteArray::number(found) + " parts of the window are ") +
                            type + " named \"" + name + '"';
    QTest::qFail(what.constData(), where.file_name(), int(where.line()));
    throw std::runtime_error(what.toStdString());
}

} // namespace vantrel::test
