#pragma once

#include "feed/matchrecord.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <vector>

namespace vantrel::bench {

// The record counts every feed benchmark runs at; state.range(0) holds one.
void feedSizes(benchmark::internal::Benchmark* benchmark);

// The demo service's feed of `records` matches, generated once per program and
// kept, so that generating it is never timed.
const QByteArray& benchFeed(int records);

// Reports the feed's bytes per second (so MB/s shows beside each time), and
// the record count and feed size for scripts/bench-report.py.
void countFeed(benchmark::State& state, const QByteArray& feed);

// The first `count` records of a generated feed that "All" admits, read into
// views of the cached feed, and how many feed bytes they take ("<match" to
// "</match>" each): what a feed load hands the board.
struct AdmittedRecords {
    std::vector<MatchRecordView> records;
    qint64 feedBytes = 0;
};
const AdmittedRecords& admittedRecords(int count);

// The feed with the three current odds of every tenth match moved (the
// matches at positions `tenth`, `tenth` + 10, ...): the last digit of each
// value one up (9 to 0), so that no byte count changes. Loads that take turns
// between the two each move 10 % of the odds.
QByteArray movedFeed(const QByteArray& feed, int tenth = 0);

} // namespace vantrel::bench
