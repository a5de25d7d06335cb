#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

namespace vantrel {

// A number cell's conversion: optional blanks, optional sign, digits with an
// optional fraction after `decimalSeparator`, optional exponent, optional
// blanks. nullopt for anything else, the empty text included.
std::optional<double> ParseNumberCell(QStringView text, QChar decimalSeparator);

// "'%s' is not a valid floating point value" for the field's text.
QString NumberCellError(QStringView text);

// A number cell read as text: general form, up to 15 significant digits, no
// trailing zeros, `decimalSeparator` for the point (-12, 5, 7, 7.5).
QString NumberCellText(double value, QChar decimalSeparator);

// A number cell read as an integer: nearest, a half going to the even
// neighbour; saturates at the int range.
int NumberCellInteger(double value);

} // namespace vantrel
