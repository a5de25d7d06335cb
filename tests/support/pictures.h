#pragma once

#include <QImage>
#include <QString>

namespace vantrel::test {

// Where two pictures first differ, in words ("pixel 3,7: ff000000 against
// ffffffff", or their sizes); empty where they are the same, pixel for pixel.
QString FirstPixelDifference(const QImage& shown, const QImage& expected);

} // namespace vantrel::test
