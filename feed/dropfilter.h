#pragma once

#include "feed/matchrecord.h"

#include <QByteArrayView>

namespace vantrel {

// The drop filter's reading of a trimmed percentage field: optional sign and
// decimal digits fitting a signed 32-bit integer; anything else reads as 0.
int PercentValue(QByteArrayView text);

// The signed threshold the filter radios choose: ">30 %" wins over ">20 %",
// which wins over ">10 %"; "All" is none of them and gives 1, so a match whose
// three changes are all 2 or more stays hidden even then.
int DropThreshold(bool over10Chosen, bool over20Chosen, bool over30Chosen);

// A record is admitted when any of its three percentage values is at most the
// threshold (the bound itself included).
bool IsAdmitted(const MatchRecordView& record, int dropThreshold);

} // namespace vantrel
