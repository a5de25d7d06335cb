#pragma once

#include <QByteArray>
#include <benchmark/benchmark.h>

namespace vantrel::bench {

// The record counts every feed benchmark runs at; state.range(0) holds one.
void feedSizes(benchmark::internal::Benchmark* benchmark);

// The demo service's feed of `records` matches, generated once per program and
// kept, so that generating it is never timed.
const QByteArray& benchFeed(int records);

// Reports the feed's bytes per second (so MB/s shows beside each time), and
// the record count and feed size for scripts/bench-report.py.
void countFeed(benchmark::State& state, const QByteArray& feed);

} // namespace vantrel::bench
