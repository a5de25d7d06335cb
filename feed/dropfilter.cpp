#include "feed/dropfilter.h"

#include "board/numbers.h"

namespace vantrel {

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
