/*
 * Turns a record's three percentage fields into integers and admits the record when any is at or
 * below a threshold picked from the filter choices. A field that is not an optional sign and
 * digits reads as 0, so under "All" (threshold 1) it admits its record, but under ">10 %" (-10) it
 * does not.
 */
#include "feed/dropfilter.h"

#include <climits>
#include <cstdint>

namespace vantrel {

int PercentValue(QByteArrayView text) {
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == '-';
    if (!text.isEmpty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    if (i == text.size())
        return 0;
    // The magnitude of INT_MIN, the largest a signed 32-bit value may have.
    const std::int64_t limit = std::int64_t(INT_MAX) + (negative ? 1 : 0);
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so the magnitude never outgrows 64 bits: "-2147483648" reads
        // as INT_MIN, while "2147483648" reads as 0.
        if (magnitude > limit)
            return 0;
    }
    return int(negative ? -magnitude : magnitude);
}

int DropThreshold(bool over10Chosen, bool over20Chosen, bool over30Chosen) {
    if (over30Chosen)
        return -30;
    if (over20Chosen)
        return -20;
    if (over10Chosen)
        return -10;
    return 1;
}

bool IsAdmitted(const MatchRecordView& record, int dropThreshold) {
    return dropThreshold >= PercentValue(record.pr1) || dropThreshold >= PercentValue(record.prx) ||
           dropThreshold >= PercentValue(record.pr2);
}

} // namespace vantrel
