/*
 * Builds the HTML report of the board's rows and saves it in a chosen folder. ReportRows copies
 * each row's cell texts, the colours of the three percent cells and the league hint into ReportRow
 * values; SaveBoardReport turns them into bytes and writes them as one file.
 */
#include "report/boardreport.h"

#include "board/boardmodel.h"
#include "report/reportfile.h"

namespace vantrel {

std::vector<ReportRow> ReportRows(const BoardModel& board) {
    const int rows = board.rows();
    std::vector<ReportRow> report;
    report.reserve(std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
        ReportRow line;
        line.time = board.cellText(ColTime, row);
        line.home = board.cellText(ColHome, row);
        line.away = board.cellText(ColAway, row);
        line.odd1 = board.cellText(ColOdd1, row);
        line.percent1 = board.cellText(ColPercent1, row);
        line.color1 = board.cellColor(ColPercent1, row);
        line.oddX = board.cellText(ColOddX, row);
        line.percentX = board.cellText(ColPercentX, row);
        line.colorX = board.cellColor(ColPercentX, row);
        line.odd2 = board.cellText(ColOdd2, row);
        line.percent2 = board.cellText(ColPercent2, row);
        line.color2 = board.cellColor(ColPercent2, row);
        line.score = board.cellText(ColScore, row);
        line.status = board.cellText(ColStatus, row);
        // The league comes from the flag column's hint, as in the CSV export.
        line.league = board.cellHint(ColFlag, row);
        report.push_back(std::move(line));
    }
    return report;
}

Result<QString> SaveBoardReport(const BoardModel& board, const QDir& folder) {
    const QString path = folder.absoluteFilePath(QLatin1String(ReportFileName));
    // A write failure comes back as its error alone; the path is returned only once the file has
    // been written.
    if (const Result<void> written =
            WriteReportFile(path, ReportBytes(ReportRows(board), ResolveColor));
        !written.ok())
        return Failure{written.error()};
    return path;
}

} // namespace vantrel
