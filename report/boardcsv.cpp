/*
 * Turns the board's visible rows into CSV text for export and into tab-separated text for the
 * clipboard. ExportCaptions and ExportFields share one column order, with the league, taken from
 * the flag column's hint, first. JoinFields quotes fields where needed. BoardCsv also defuses each
 * data field before joining it, while the clipboard row is joined as it is.
 */
#include "report/boardcsv.h"

#include "board/boardmodel.h"

#include <QRegularExpression>
#include <array>

namespace vantrel {

namespace {

// The flag's place holds the league; the id stays hidden here as on screen.
constexpr std::array<int, 14> ExportColumns = {
    ColTime, ColHome,     ColAway, ColOld1, ColOdd1,     ColPercent1, ColOldX,
    ColOddX, ColPercentX, ColOld2, ColOdd2, ColPercent2, ColScore,    ColStatus};

bool isPercentColumn(int column) {
    return column == ColPercent1 || column == ColPercentX || column == ColPercent2;
}

bool needsQuotes(const QString& field, QChar separator) {
    for (const QChar c : field) {
        if (c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            return true;
    }
    return false;
}

// A spreadsheet takes a field that starts with one of these for a formula.
bool looksLikeFormula(const QString& field) {
    // "-1.5" or "+12" stays as it is, since a sign before a plain number is no formula, while
    // "=SUM(A1)" or "-5%" gets the apostrophe.
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    if (field.isEmpty() || !QStringLiteral("=+-@\t\r").contains(field.front()))
        return false;
    return !plainNumber.match(field).hasMatch();
}

} // namespace

QString DefuseFormula(const QString& field) {
    return looksLikeFormula(field) ? QLatin1Char('\'') + field : field;
}

QStringList ExportCaptions(const BoardModel& board) {
    // League leads, giving 15 captions for the 14 export columns, as many as ExportFields gives
    // fields.
    QStringList captions{QStringLiteral("League")};
    for (const int column : ExportColumns)
        captions << board.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return captions;
}

QStringList ExportFields(const BoardModel& board, int row) {
    QStringList fields{board.cellHint(ColFlag, row)};
    for (const int column : ExportColumns) {
        QString text = board.cellText(column, row);
        // A number cell's text uses the separator for its fraction alone.
        if (isPercentColumn(column))
            text.replace(board.decimalSeparator(), QLatin1Char('.'));
        fields << text;
    }
    return fields;
}

QString JoinFields(const QStringList& fields, QChar separator) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += separator;
        const QString& field = fields.at(i);
        if (needsQuotes(field, separator)) {
            QString quoted = field;
            // A field `say "hi", ok` becomes `"say ""hi"", ok"`; the replace works on a copy, so
            // the caller's list is untouched.
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            line += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            line += field;
        }
    }
    return line;
}

QByteArray BoardCsv(const BoardModel& board) {
    static constexpr QLatin1String LineEnd("\r\n");
    // The caption line is not defused, only the data rows below it.
    QString text = JoinFields(ExportCaptions(board), QLatin1Char(',')) + LineEnd;
    const int rows = board.rows();
    for (int row = 0; row < rows; ++row) {
        QStringList fields = ExportFields(board, row);
        // Defusing runs before joining, so the added apostrophe lands inside any quotes that
        // JoinFields puts around the field.
        for (QString& field : fields)
            field = DefuseFormula(field);
        text += JoinFields(fields, QLatin1Char(',')) + LineEnd;
    }
    return text.toUtf8();
}

QString BoardRowText(const BoardModel& board, int row) {
    return JoinFields(ExportFields(board, row), QLatin1Char('\t'));
}

QString ExportFileName(const QDateTime& at) {
    // Formatted in `at`'s own time spec and to the minute only, so two exports made in the same
    // minute get the same name.
    return QStringLiteral("vantrel-") + at.toString(QStringLiteral("yyyyMMdd-HHmm")) +
           QStringLiteral(".csv");
}

} // namespace vantrel
