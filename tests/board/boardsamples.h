#pragma once

// A sample record and a readable colour name, shared by the tests that fill a
// board: the board's own and the report's, which reads the board.

#include "board/boardmodel.h"
#include "board/colors.h"

#include <QColor>
#include <QString>

namespace vantrel::test {

// A readable name for a stored colour, so a failed comparison says which.
inline QString describe(Color color) {
    if (color == clWindow)
        return QStringLiteral("window");
    if (isSystemColor(color))
        return QStringLiteral("system %1").arg(systemColorIndex(color));
    return QColor(ResolveColor(color)).name(QColor::HexRgb).toUpper();
}

inline MatchRecord sampleRecord() {
    MatchRecord r;
    r.id = "1001";
    r.date = "2024-05-01";
    r.time = "18:30";
    r.home = "Arsenal";
    r.away = "Chelsea";
    r.liga = "England. Premier League";
    r.k1o = "2.10";
    r.kxo = "3.40";
    r.k2o = "3.60";
    r.k1n = "1.95";
    r.kxn = "3.50";
    r.k2n = "3.90";
    r.pr1 = "-7";
    r.prx = "3";
    r.pr2 = "8";
    r.score = "1:0";
    r.status = "LIVE";
    return r;
}

} // namespace vantrel::test
