#include "bench/benchfeeds.h"

#include "demo/feedgenerator.h"

#include <map>

namespace vantrel::bench {

void feedSizes(benchmark::internal::Benchmark* benchmark) {
    for (const int records : {1000, 10000, 100000, 1000000})
        benchmark->Arg(records);
}

const QByteArray& benchFeed(int records) {
    static std::map<int, QByteArray> feeds;
    QByteArray& feed = feeds[records];
    if (feed.isEmpty()) {
        FeedOptions options;
        options.matches = records;
        feed = GenerateFeed(options);
    }
    return feed;
}

void countFeed(benchmark::State& state, const QByteArray& feed) {
    state.SetBytesProcessed(state.iterations() * feed.size());
    state.counters["records"] = double(state.range(0));
    state.counters["bytes"] = double(feed.size());
}

} // namespace vantrel::bench
