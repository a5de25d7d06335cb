// The whole feed path that needs no widgets: cut, read, drop filter, number
// cells, colour rules and report lines, on arbitrary bytes.
#include "base/codepage.h"
#include "board/colors.h"
#include "board/flagtable.h"
#include "board/numbers.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"
#include "report/reportlines.h"

#include <cstdint>
#include <cstdlib>

using namespace vantrel;

namespace {

QString percentText(QByteArrayView field, Color& color) {
    const QString text = fromCp1251(field);
    const auto number = ParseNumberCell(text, QLatin1Char('.'));
    if (!number) {
        (void)NumberCellError(text);
        return text;
    }
    if (const auto c = PercentColor(NumberCellInteger(*number)))
        color = *c;
    return NumberCellText(*number, QLatin1Char(','));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView feed(reinterpret_cast<const char*>(data), qsizetype(size));

    const std::vector<MatchRecordView> records = ReadFeed(feed);
    const std::vector<QByteArrayView> texts = CutMatchRecords(feed);
    // The one-pass reader must agree with cutting and reading record by record.
    if (records.size() != texts.size())
        std::abort();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!(records[i] == ReadMatchRecord(texts[i])))
            std::abort();
    }

    std::vector<ReportRow> rows;
    for (const MatchRecordView& r : records) {
        for (int threshold : {1, -10, -20, -30})
            (void)IsAdmitted(r, threshold);
        const int flag = LeagueFlagIndex(r.liga);
        if (flag < 0 || flag >= FlagPictureCount)
            std::abort();
        ReportRow row;
        row.time = fromCp1251(r.time);
        row.home = fromCp1251(r.home);
        row.away = fromCp1251(r.away);
        row.odd1 = fromCp1251(r.k1n);
        row.percent1 = percentText(r.pr1, row.color1);
        row.oddX = fromCp1251(r.kxn);
        row.percentX = percentText(r.prx, row.colorX);
        row.odd2 = fromCp1251(r.k2n);
        row.percent2 = percentText(r.pr2, row.color2);
        row.score = fromCp1251(r.score);
        row.status = fromCp1251(r.status);
        (void)StatusColor(row.status);
        row.league = fromCp1251(r.liga);
        rows.push_back(std::move(row));
    }
    const auto white = [](Color) { return QRgb(0xFFFFFFFF); };
    const QList<QByteArray> lines = ReportLines(rows, white);
    if (lines.size() != qsizetype(15 + 14 * rows.size()))
        std::abort();
    // The file's bytes written straight from the rows are the lines joined.
    if (ReportBytes(rows, white) != ReportBytes(lines))
        std::abort();

    // A tag name taken from the input itself.
    if (size > 2) {
        const qsizetype nameLength = data[0] % 8;
        if (qsizetype(size) > 1 + nameLength)
            (void)GetTag(feed.sliced(1 + nameLength), feed.sliced(1, nameLength));
    }
    (void)PercentValue(feed.first(qMin<qsizetype>(feed.size(), 16)));
    return 0;
}
