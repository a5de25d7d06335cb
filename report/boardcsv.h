#pragma once

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vantrel {

class BoardModel;

// The columns of the CSV export and of a copied row: "League" where the flag
// stands, then every visible column after it, each under the board's caption.
QStringList ExportCaptions(const BoardModel& board);

// One row's fields in those columns, as the board shows them but for the
// percentages, whose decimal separator is always ".".
QStringList ExportFields(const BoardModel& board, int row);

// The fields joined by `separator`, RFC 4180 style: a field holding the
// separator, a quote, a CR or an LF is quoted, its quotes doubled.
QString JoinFields(const QStringList& fields, QChar separator);

// A field that a spreadsheet would run as a formula (it starts with "=", "+",
// "-", "@", a tab or a CR and is no plain number, as a team name from a
// hostile feed may) with an apostrophe before it, which spreadsheets read as
// "text follows"; any other field as it is.
QString DefuseFormula(const QString& field);

// The CSV file: UTF-8, the captions, then every row in board order, each line
// ending in CR LF, each field defused as DefuseFormula says.
QByteArray BoardCsv(const BoardModel& board);

// A row as the clipboard takes it: tab-separated, no line end.
QString BoardRowText(const BoardModel& board, int row);

// "vantrel-YYYYMMDD-HHMM.csv" for the moment `at`.
QString ExportFileName(const QDateTime& at);

} // namespace vantrel
