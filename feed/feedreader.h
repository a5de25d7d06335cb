#pragma once

#include "feed/matchrecord.h"

#include <QByteArrayView>
#include <vector>

namespace vantrel {

// The feed is read by exact, case-sensitive substring search, not as XML:
// a record starts at "<match" (followed by ">" or ASCII whitespace, or at the
// very end of the text) and runs to the first "</match>" after it; an element
// is "<name>" value "</name>", first occurrence wins.

// Value of the first <name>...</name> in text; empty when either tag is missing.
// The result is a view into `text`.
QByteArrayView GetTag(QByteArrayView text, QByteArrayView name);

// The record texts of a feed, in feed order, as views into `feed`.
std::vector<QByteArrayView> CutMatchRecords(QByteArrayView feed);

// One record text into its fields (views into `record`); id, date and time
// untrimmed, the other fourteen trimmed of bytes <= 0x20 at both ends.
MatchRecordView ReadMatchRecord(QByteArrayView record);

// Cut and read a whole feed in one linear pass; the same result as
// ReadMatchRecord over every CutMatchRecords text, without rescanning text that
// several unclosed records share. Views into `feed`.
std::vector<MatchRecordView> ReadFeed(QByteArrayView feed);

// Trim bytes <= 0x20 from both ends.
QByteArrayView TrimBlanks(QByteArrayView text);

} // namespace vantrel
