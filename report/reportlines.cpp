#include "report/reportlines.h"

#include "service/codepage.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

namespace vantrel {

namespace {

using HtmlColor = std::array<char, 7>;

// "#RRGGBB" of an RGB colour.
HtmlColor htmlColor(int red, int green, int blue) {
    static constexpr char hex[] = "0123456789ABCDEF";
    return {'#',
            hex[red >> 4],
            hex[red & 0xF],
            hex[green >> 4],
            hex[green & 0xF],
            hex[blue >> 4],
            hex[blue & 0xF]};
}

HtmlColor htmlColor(Color color, const SystemColorResolver& resolve) {
    if (isSystemColor(color)) {
        const QRgb rgb = resolve(color);
        return htmlColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
    }
    return htmlColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QByteArrayView escapeOf(char byte) {
    switch (byte) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    default:
        return {};
    }
}

char byteOf(char byte) {
    return byte;
}
char byteOf(QChar c) {
    return char(c.unicode());
}

// The opening, the characters escaped, and "</td>", in one allocation: a
// report of a large board has over a million cell lines. `chars` are bytes,
// or characters below 0x80.
template <typename Chars> QByteArray escapedLine(QByteArrayView opening, const Chars& chars) {
    static constexpr QByteArrayView close("</td>");
    qsizetype size = opening.size() + close.size();
    for (const auto c : chars)
        size += qMax(escapeOf(byteOf(c)).size(), qsizetype(1));
    QByteArray line(size, Qt::Uninitialized);
    char* out = std::copy(opening.begin(), opening.end(), line.data());
    for (const auto c : chars) {
        const QByteArrayView escape = escapeOf(byteOf(c));
        if (escape.isEmpty())
            *out++ = byteOf(c);
        else
            out = std::copy(escape.begin(), escape.end(), out);
    }
    std::copy(close.begin(), close.end(), out);
    return line;
}

// One cell line: the opening, the cell text and "</td>". The text is escaped
// because team and league names come from the service and must not turn into
// markup in the browser. The four escaped characters are ASCII, which the
// code page keeps as they are and no other character turns into, so escaping
// the encoded bytes gives what encoding the escaped text would; and an ASCII
// text, the usual cell, is its own encoding.
QByteArray cellLine(QByteArrayView opening, const QString& text) {
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return escapedLine(opening, QStringView(text));
    return escapedLine(opening, toCp1251(text));
}

// The system colours resolved once per report, not once per cell: resolving
// one asks the application for its palette.
class ColorCache {
  public:
    explicit ColorCache(const SystemColorResolver& resolve) : resolve_(resolve) {}

    HtmlColor html(Color color) {
        if (!isSystemColor(color))
            return htmlColor(color, resolve_);
        const auto known = system_.find(color);
        if (known != system_.end())
            return known->second;
        return system_.emplace(color, htmlColor(color, resolve_)).first->second;
    }

  private:
    const SystemColorResolver& resolve_;
    std::map<Color, HtmlColor> system_;
};

QByteArray percentLine(ColorCache& colors, Color color, const QString& text) {
    static constexpr QByteArrayView start("<td align=center bgcolor=");
    std::array<char, start.size() + std::tuple_size_v<HtmlColor> + 1> opening;
    const HtmlColor html = colors.html(color);
    *std::copy(html.begin(), html.end(), std::copy(start.begin(), start.end(), opening.begin())) =
        '>';
    return cellLine(QByteArrayView(opening.data(), opening.size()), text);
}

} // namespace

QByteArray ColorToHtml(Color color, const SystemColorResolver& resolve) {
    const HtmlColor html = htmlColor(color, resolve);
    return QByteArray(html.data(), html.size());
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

    // The fixed lines are shared, not copied.
    static const QByteArray rowStart("<tr>");
    static const QByteArray rowEnd("</tr>");
    ColorCache colors(resolve);
    for (const ReportRow& row : rows) {
        lines << rowStart;
        lines << cellLine("<td align=center>", row.time);
        lines << cellLine("<td>", row.home);
        lines << cellLine("<td>", row.away);
        lines << cellLine("<td align=center><b>", row.odd1);
        lines << percentLine(colors, row.color1, row.percent1);
        lines << cellLine("<td align=center><b>", row.oddX);
        lines << percentLine(colors, row.colorX, row.percentX);
        lines << cellLine("<td align=center><b>", row.odd2);
        lines << percentLine(colors, row.color2, row.percent2);
        lines << cellLine("<td align=center>", row.score);
        lines << cellLine("<td align=center>", row.status);
        lines << cellLine("<td>", row.league);
        lines << rowEnd;
    }
    return lines;
}

QByteArray ReportBytes(const QList<QByteArray>& lines) {
    static constexpr QByteArrayView lineEnd("\r\n");
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + lineEnd.size();
    if (size == 0)
        return {};
    // Filled in place: appending a million lines one by one costs more than
    // copying them.
    QByteArray bytes(size, Qt::Uninitialized);
    char* out = bytes.data();
    for (const QByteArray& line : lines)
        out = std::copy(lineEnd.begin(), lineEnd.end(), std::copy(line.begin(), line.end(), out));
    return bytes;
}

} // namespace vantrel
