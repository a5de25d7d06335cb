/*
 * Converts between the board's number-cell text and doubles, using a decimal separator that is
 * always passed in and never read from the C locale. ParseNumberCell accepts a strict form and
 * hands an ASCII copy to from_chars. NumberCellText writes a value back with at most fifteen
 * significant digits. NumberCellInteger rounds a value to an int, half to even, clamped to the int
 * range. NumberCellError words the message for text that does not parse.
 */
#include "board/numbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace vantrel {

namespace {

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<double> ParseNumberCell(QStringView text, QChar decimalSeparator) {
    // The accepted form is checked here and copied in plain ASCII with a point,
    // so the conversion itself never depends on the C locale.
    std::string ascii;
    ascii.reserve(std::size_t(text.size()) + 1);
    qsizetype i = 0;
    const qsizetype size = text.size();
    const auto copyDigits = [&] {
        const qsizetype start = i;
        while (i < size && isDigit(text[i].unicode()))
            ascii.push_back(char(text[i++].unicode()));
        return i - start;
    };

    // Only spaces may pad the text, at either end. A plus sign is dropped because from_chars does
    // not accept one.
    while (i < size && text[i] == u' ')
        ++i;
    if (i < size && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            ascii.push_back('-');
        ++i;
    }
    // Digits may stand on one side of the separator alone. With ',' as separator, "5," and ",5"
    // parse, but "," alone fails the check below.
    qsizetype mantissaDigits = copyDigits();
    if (i < size && text[i] == decimalSeparator) {
        ++i;
        ascii.push_back('.');
        mantissaDigits += copyDigits();
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    // The exponent needs at least one digit of its own, so "1e" and "1e+" are rejected.
    if (i < size && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        ascii.push_back('e');
        if (i < size && (text[i] == u'+' || text[i] == u'-'))
            ascii.push_back(char(text[i++].unicode()));
        if (copyDigits() == 0)
            return std::nullopt;
    }
    while (i < size && text[i] == u' ')
        ++i;
    // Anything left over rejects the whole text, for example a '.' when the separator is ','.
    if (i != size)
        return std::nullopt;

    double value = 0;
    const char* end = ascii.data() + ascii.size();
    const auto [ptr, ec] = std::from_chars(ascii.data(), end, value);
    // A magnitude beyond the double range is no number a cell can hold.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

QString NumberCellError(QStringView text) {
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

QString NumberCellText(double value, QChar decimalSeparator) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    // Fifteen significant digits, correctly rounded: "d.dddddddddddddde±x".
    char buffer[32];
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    const std::string_view text(buffer, std::size_t(end - buffer));
    const std::size_t ePos = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (char c : text.substr(0, ePos))
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    // Trailing zeros go, so 1500 (to_chars gives "1.50000000000000e+03") keeps the digits "15".
    // Zero keeps one "0".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    // from_chars takes no leading '+', so the exponent's plus sign is stepped over.
    std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+' ? 1 : 0), end, exponent);

    QString out;
    // Zero, negative zero included, reads as "0".
    if (negative && digits != "0")
        out += u'-';
    const int digitCount = int(digits.size());
    // Very small or large magnitudes use exponent form, with no plus sign. For example, 1.5e20
    // with ',' reads "1,5E20".
    if (exponent < -5 || exponent >= 15) {
        out += QLatin1Char(digits[0]);
        if (digitCount > 1) {
            out += decimalSeparator;
            out += QLatin1StringView(digits.data() + 1, digitCount - 1);
        }
        out += u'E';
        out += QString::number(exponent);
    } else if (exponent < 0) {
        out += u'0';
        out += decimalSeparator;
        out += QString(-exponent - 1, u'0');
        out += QLatin1StringView(digits.data(), digitCount);
    } else {
        const int integerDigits = exponent + 1;
        // For 1500 the exponent is 3, so there are four integer digits and "15" is padded to
        // "1500". For 12.5 the digits "125" split into "12,5".
        if (digitCount <= integerDigits) {
            out += QLatin1StringView(digits.data(), digitCount);
            out += QString(integerDigits - digitCount, u'0');
        } else {
            out += QLatin1StringView(digits.data(), integerDigits);
            out += decimalSeparator;
            out += QLatin1StringView(digits.data() + integerDigits, digitCount - integerDigits);
        }
    }
    return out;
}

int NumberCellInteger(double value) {
    if (std::isnan(value))
        return 0;
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double rounded = floor;
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3, which
    // is odd, so the result is -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        rounded = floor + 1.0;
    // For an infinity the fraction is NaN, so no step is added. The infinite floor is then clamped
    // to INT_MAX or INT_MIN.
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

} // namespace vantrel
