/*
 * Builds the feeds that the feed benchmarks read, each generated once per size and kept in a
 * static map, so later calls only look it up. admittedRecords filters a generated feed down to the
 * records that "All" admits, and movedFeed changes odds digits in place so that alternating loads
 * see movement.
 */
#include "bench/benchfeeds.h"

#include "demo/feedgenerator.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"

#include <map>

namespace vantrel::bench {

void feedSizes(benchmark::internal::Benchmark* benchmark) {
    for (const int records : {1000, 10000, 100000, 1000000})
        benchmark->Arg(records);
}

const QByteArray& benchFeed(int records) {
    static std::map<int, QByteArray> feeds;
    // Indexing the map inserts an empty array on first use; an empty feed means it is not
    // generated yet.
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

const AdmittedRecords& admittedRecords(int count) {
    static std::map<int, AdmittedRecords> cache;
    AdmittedRecords& admitted = cache[count];
    if (!admitted.records.empty())
        return admitted;
    // "All" drops the matches whose three changes are all above 1 %: generate
    // a quarter more, and more again should that not be enough.
    const int all = DropThreshold(false, false, false);
    // Each sizeof counts the terminating null, hence the minus ones: 6 + 8 = 14 bytes.
    static constexpr qsizetype MarkupBytes = sizeof "<match" - 1 + sizeof "</match>" - 1;
    // For a count of 1000 this tries 1250 matches, then 2500, then 5000, starting the records over
    // each round.
    for (int matches = count + count / 4; admitted.records.size() < std::size_t(count);
         matches *= 2) {
        admitted = {};
        for (const QByteArrayView text : CutMatchRecords(benchFeed(matches))) {
            const MatchRecordView record = ReadMatchRecord(text);
            if (!IsAdmitted(record, all))
                continue;
            admitted.records.push_back(record);
            admitted.feedBytes += text.size() + MarkupBytes;
            if (admitted.records.size() == std::size_t(count))
                break;
        }
    }
    return admitted;
}

QByteArray movedFeed(const QByteArray& feed, int tenth) {
    QByteArray moved = feed;
    qsizetype at = 0;
    // Incrementing at moves past the found tag, so the next search finds the following record.
    for (int record = 0; (at = moved.indexOf("<match", at)) >= 0; ++record, ++at) {
        if (record % 10 != tenth)
            continue;
        for (const char* tag : {"</k1n>", "</kxn>", "</k2n>"}) {
            const qsizetype end = moved.indexOf(tag, at);
            if (end <= 0)
                continue;
            // This is the last character of the value, just before its closing tag.
            char& digit = moved[end - 1];
            if (digit >= '0' && digit <= '9')
                digit = digit == '9' ? '0' : char(digit + 1);
        }
    }
    return moved;
}

} // namespace vantrel::bench
