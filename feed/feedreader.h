#pragma once

#include "feed/matchrecord.h"

#include <QByteArrayView>
#include <functional>
#include <span>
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

// The same records, in the same order, handed to `take` in batches of about
// `batchSize` as they are read (records that wait for one "</match>" come in
// one batch), so that the views of a large feed's records (272 bytes each)
// never all exist at once. The views point into `feed`; the batch's storage is
// reused after `take` returns, and `take` may reorder it.
void ReadFeed(QByteArrayView feed, qsizetype batchSize,
              const std::function<void(std::span<MatchRecordView>)>& take);

// How many records with all their elements a text of this size can hold at
// most: room enough for the records of a feed (one of sparser records may
// hold more).
qsizetype MaxWholeRecords(QByteArrayView text);

// Trim bytes <= 0x20 from both ends.
QByteArrayView TrimBlanks(QByteArrayView text);

} // namespace vantrel
