#include "report/reportlines.h"

#include "base/codepage.h"
#include "base/memory.h"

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

// Writes the characters escaped at `out` and returns their end. `chars` are
// bytes, or characters below 0x80.
template <typename Chars> char* putEscaped(char* out, const Chars& chars) {
    for (const auto c : chars) {
        const QByteArrayView escape = escapeOf(byteOf(c));
        if (escape.isEmpty())
            *out++ = byteOf(c);
        else
            out = std::copy(escape.begin(), escape.end(), out);
    }
    return out;
}

// How many bytes putEscaped() writes for `chars`.
template <typename Chars> qsizetype escapedSize(const Chars& chars) {
    qsizetype size = 0;
    for (const auto c : chars)
        size += qMax(escapeOf(byteOf(c)).size(), qsizetype(1));
    return size;
}

char* put(char* out, QByteArrayView bytes) {
    return std::copy(bytes.begin(), bytes.end(), out);
}

// A cell text's bytes in the report: the text escaped because team and league
// names come from the service and must not turn into markup in the browser.
// The four escaped characters are ASCII, which the code page keeps as they
// are and no other character turns into, so escaping the encoded bytes gives
// what encoding the escaped text would; and an ASCII text, the usual cell, is
// its own encoding. Calls write(chars) with the characters to escape.
template <typename Write> void withCodePage(const QString& text, QByteArray& scratch, Write write) {
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        write(QStringView(text));
        return;
    }
    if (scratch.size() < text.size())
        scratch.resize(text.size());
    write(QByteArrayView(scratch.constData(), toCp1251(text, scratch.data())));
}

constexpr QByteArrayView CellEnd("</td>");
constexpr QByteArrayView LineEnd("\r\n");

// The report as a list of lines, without their line breaks.
class LineList {
  public:
    explicit LineList(qsizetype rows) { lines_.reserve(15 + 14 * rows); }

    // `text` is a literal: the lines refer to it rather than copy it.
    void line(QByteArrayView text) { lines_ << QByteArray::fromRawData(text.data(), text.size()); }

    void cell(QByteArrayView opening, const QString& text) {
        withCodePage(text, scratch_, [&](const auto& chars) {
            QByteArray line(opening.size() + escapedSize(chars) + CellEnd.size(),
                            Qt::Uninitialized);
            put(putEscaped(put(line.data(), opening), chars), CellEnd);
            lines_ << line;
        });
    }

    QList<QByteArray> take() { return std::move(lines_); }

  private:
    QList<QByteArray> lines_;
    QByteArray scratch_;
};

// How many bytes the report takes when no cell text needs escaping and every
// one is ASCII, as nearly all are: the size to start the file's buffer with.
class SizeEstimate {
  public:
    void line(QByteArrayView text) { size_ += text.size() + LineEnd.size(); }
    void cell(QByteArrayView opening, const QString& text) {
        size_ += opening.size() + text.size() + CellEnd.size() + LineEnd.size();
    }
    qsizetype size() const { return size_; }

  private:
    qsizetype size_ = 0;
};

// The report as the file's bytes, every line followed by CR LF, in one buffer.
class ByteWriter {
  public:
    explicit ByteWriter(qsizetype expected)
        : bytes_(expected, Qt::Uninitialized), out_(bytes_.data()) {
        AdviseHugePages(bytes_.data(), bytes_.size());
    }

    void line(QByteArrayView text) {
        out_ = put(put(room(text.size() + LineEnd.size()), text), LineEnd);
    }

    void cell(QByteArrayView opening, const QString& text) {
        withCodePage(text, scratch_, [&](const auto& chars) {
            char* out = room(opening.size() + escapedSize(chars) + CellEnd.size() + LineEnd.size());
            out_ = put(put(putEscaped(put(out, opening), chars), CellEnd), LineEnd);
        });
    }

    QByteArray take() {
        bytes_.truncate(out_ - bytes_.constData());
        return std::move(bytes_);
    }

  private:
    // Where `size` more bytes go; grows the buffer by half when they do not
    // fit (escaped texts, which the estimate leaves out, are rare).
    char* room(qsizetype size) {
        const qsizetype used = out_ - bytes_.constData();
        if (bytes_.size() - used < size) {
            bytes_.resize(std::max(used + size, bytes_.size() + bytes_.size() / 2));
            out_ = bytes_.data() + used;
            AdviseHugePages(out_, bytes_.size() - used);
        }
        return out_;
    }

    QByteArray bytes_;
    QByteArray scratch_;
    char* out_;
};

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

template <typename Out>
void percentCell(Out& out, ColorCache& colors, Color color, const QString& text) {
    static constexpr QByteArrayView start("<td align=center bgcolor=");
    std::array<char, start.size() + std::tuple_size_v<HtmlColor> + 1> opening;
    const HtmlColor html = colors.html(color);
    *std::copy(html.begin(), html.end(), std::copy(start.begin(), start.end(), opening.begin())) =
        '>';
    out.cell(QByteArrayView(opening.data(), opening.size()), text);
}

// The report's lines in order, through out.line(literal) for a fixed line and
// out.cell(opening, text) for a cell line (the opening, the text and "</td>").
template <typename Out>
void writeReport(const std::vector<ReportRow>& rows, const SystemColorResolver& resolve, Out& out) {
    static constexpr QByteArrayView header[] = {
        "<table border=1>",
        "<tr bgcolor=#cc0000>",
        "<td align=center><b><font color=#ffffff>Time</td>",
        "<td align=center><b><font color=#ffffff>Home</td>",
        "<td align=center><b><font color=#ffffff>Away</td>",
        "<td align=center><b><font color=#ffffff>Odd1</td>",
        "<td align=center><b><font color=#ffffff>%</td>",
        "<td align=center><b><font color=#ffffff>OddX</td>",
        "<td align=center><b><font color=#ffffff>%</td>",
        "<td align=center><b><font color=#ffffff>Odd2</td>",
        "<td align=center><b><font color=#ffffff>%</td>",
        "<td align=center><b><font color=#ffffff>Score</td>",
        "<td align=center><b><font color=#ffffff>Status</td>",
        "<td align=center><b><font color=#ffffff>League</td>",
        "</tr>",
    };
    for (const QByteArrayView line : header)
        out.line(line);

    ColorCache colors(resolve);
    for (const ReportRow& row : rows) {
        out.line("<tr>");
        out.cell("<td align=center>", row.time);
        out.cell("<td>", row.home);
        out.cell("<td>", row.away);
        out.cell("<td align=center><b>", row.odd1);
        percentCell(out, colors, row.color1, row.percent1);
        out.cell("<td align=center><b>", row.oddX);
        percentCell(out, colors, row.colorX, row.percentX);
        out.cell("<td align=center><b>", row.odd2);
        percentCell(out, colors, row.color2, row.percent2);
        out.cell("<td align=center>", row.score);
        out.cell("<td align=center>", row.status);
        out.cell("<td>", row.league);
        out.line("</tr>");
    }
}

} // namespace

QByteArray ColorToHtml(Color color, const SystemColorResolver& resolve) {
    const HtmlColor html = htmlColor(color, resolve);
    return QByteArray(html.data(), html.size());
}

QList<QByteArray> ReportLines(const std::vector<ReportRow>& rows,
                              const SystemColorResolver& resolve) {
    LineList lines(qsizetype(rows.size()));
    writeReport(rows, resolve, lines);
    return lines.take();
}

QByteArray ReportBytes(const QList<QByteArray>& lines) {
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + LineEnd.size();
    if (size == 0)
        return {};
    // Filled in place: appending a million lines one by one costs more than
    // copying them.
    QByteArray bytes(size, Qt::Uninitialized);
    char* out = bytes.data();
    for (const QByteArray& line : lines)
        out = put(put(out, line), LineEnd);
    return bytes;
}

QByteArray ReportBytes(const std::vector<ReportRow>& rows, const SystemColorResolver& resolve) {
    SizeEstimate estimate;
    writeReport(rows, resolve, estimate);
    ByteWriter bytes(estimate.size());
    writeReport(rows, resolve, bytes);
    return bytes.take();
}

} // namespace vantrel
