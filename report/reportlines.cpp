#include "report/reportlines.h"

#include "service/codepage.h"

namespace vantrel {

namespace {

// One cell line: the opening, the cell text and "</td>". The text is escaped
// because team and league names come from the service and must not turn into
// markup in the browser.
QByteArray cellLine(QByteArrayView opening, const QString& text) {
    QByteArray line(opening.data(), opening.size());
    line += toCp1251(text.toHtmlEscaped());
    line += "</td>";
    return line;
}

QByteArray percentOpening(Color color, const SystemColorResolver& resolve) {
    return "<td align=center bgcolor=" + ColorToHtml(color, resolve) + '>';
}

} // namespace

QByteArray ColorToHtml(Color color, const SystemColorResolver& resolve) {
    int red, green, blue;
    if (isSystemColor(color)) {
        const QRgb rgb = resolve(color);
        red = qRed(rgb);
        green = qGreen(rgb);
        blue = qBlue(rgb);
    } else {
        red = color & 0xFF;
        green = (color >> 8) & 0xFF;
        blue = (color >> 16) & 0xFF;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    const char html[] = {'#',
                         hex[red >> 4],
                         hex[red & 0xF],
                         hex[green >> 4],
                         hex[green & 0xF],
                         hex[blue >> 4],
                         hex[blue & 0xF]};
    return QByteArray(html, sizeof html);
}

QList<QByteArray> ReportLines(const std::vector<ReportRow>& rows,
                              const SystemColorResolver& resolve) {
    QList<QByteArray> lines;
    lines.reserve(15 + 14 * qsizetype(rows.size()));
    lines << "<table border=1>"
          << "<tr bgcolor=#cc0000>";
    for (const char* label : {"Time", "Home", "Away", "Odd1", "%", "OddX", "%", "Odd2", "%",
                              "Score", "Status", "League"})
        lines << QByteArray("<td align=center><b><font color=#ffffff>") + label + "</td>";
    lines << "</tr>";

    for (const ReportRow& row : rows) {
        lines << "<tr>";
        lines << cellLine("<td align=center>", row.time);
        lines << cellLine("<td>", row.home);
        lines << cellLine("<td>", row.away);
        lines << cellLine("<td align=center><b>", row.odd1);
        lines << cellLine(percentOpening(row.color1, resolve), row.percent1);
        lines << cellLine("<td align=center><b>", row.oddX);
        lines << cellLine(percentOpening(row.colorX, resolve), row.percentX);
        lines << cellLine("<td align=center><b>", row.odd2);
        lines << cellLine(percentOpening(row.color2, resolve), row.percent2);
        lines << cellLine("<td align=center>", row.score);
        lines << cellLine("<td align=center>", row.status);
        lines << cellLine("<td>", row.league);
        lines << "</tr>";
    }
    return lines;
}

QByteArray ReportBytes(const QList<QByteArray>& lines) {
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const QByteArray& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace vantrel
