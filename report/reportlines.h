#pragma once

#include "board/colors.h"

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>
#include <functional>
#include <vector>

namespace vantrel {

// Resolves a system colour (negative Color) to RGB.
using SystemColorResolver = std::function<QRgb(Color)>;

// "#RRGGBB", upper-case hex; a negative value is resolved first.
QByteArray ColorToHtml(Color color, const SystemColorResolver& resolve);

// What the report takes of one board row, in the report's column order.
struct ReportRow {
    QString time;
    QString home;
    QString away;
    QString odd1;
    QString percent1;
    Color color1 = clWindow;
    QString oddX;
    QString percentX;
    Color colorX = clWindow;
    QString odd2;
    QString percent2;
    Color color2 = clWindow;
    QString score;
    QString status;
    QString league; // the flag cell's hint
};

// The fifteen header lines, then fourteen lines per row, each Windows-1251
// without its line break. Cell texts are HTML-escaped.
QList<QByteArray> ReportLines(const std::vector<ReportRow>& rows,
                              const SystemColorResolver& resolve);

// The lines joined, each followed by CR LF.
QByteArray ReportBytes(const QList<QByteArray>& lines);

// The report file's bytes written straight from the rows: the same bytes as
// ReportBytes(ReportLines(rows, resolve)) without the list of lines between
// them (a report of a large board has over a million lines).
QByteArray ReportBytes(const std::vector<ReportRow>& rows, const SystemColorResolver& resolve);

} // namespace vantrel
