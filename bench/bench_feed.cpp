// Feed reading beside the two yardsticks it is judged by: a vectorised count
// of '<' bytes (no reader can touch every tag faster than that) and a DOM
// parse of the same bytes by pugixml.
#include "bench/benchfeeds.h"
#include "feed/feedreader.h"

#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace vantrel;
using namespace vantrel::bench;

namespace {

#if defined(__x86_64__)
// 32 bytes per step: each compare gives 0xFF (-1) per '<', subtracted into
// byte counters that are summed by SAD before they can overflow (255 steps).
__attribute__((target("avx2"))) qsizetype countAvx2(const char* data, qsizetype size) {
    const __m256i lt = _mm256_set1_epi8('<');
    const __m256i zero = _mm256_setzero_si256();
    __m256i total = zero;
    qsizetype i = 0;
    while (i + 32 <= size) {
        __m256i bytes = zero;
        for (int step = 0; step < 255 && i + 32 <= size; ++step, i += 32) {
            const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            bytes = _mm256_sub_epi8(bytes, _mm256_cmpeq_epi8(chunk, lt));
        }
        total = _mm256_add_epi64(total, _mm256_sad_epu8(bytes, zero));
    }
    qsizetype count = _mm256_extract_epi64(total, 0) + _mm256_extract_epi64(total, 1) +
                      _mm256_extract_epi64(total, 2) + _mm256_extract_epi64(total, 3);
    for (; i < size; ++i)
        count += data[i] == '<';
    return count;
}
#endif

// Without AVX2 the compiler vectorises this loop at -O3 (SSE2).
qsizetype countPlain(const char* data, qsizetype size) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < size; ++i)
        count += data[i] == '<';
    return count;
}

void BM_CountLt(benchmark::State& state) {
    const QByteArray& feed = benchFeed(int(state.range(0)));
    auto count = countPlain;
    state.SetLabel("plain loop");
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        count = countAvx2;
        state.SetLabel("avx2");
    }
#endif
    if (count(feed.constData(), feed.size()) != countPlain(feed.constData(), feed.size())) {
        state.SkipWithError("the two counts differ");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(count(feed.constData(), feed.size()));
    countFeed(state, feed);
}

void BM_ReadFeed(benchmark::State& state) {
    const QByteArray& feed = benchFeed(int(state.range(0)));
    if (ReadFeed(feed).size() != std::size_t(state.range(0))) {
        state.SkipWithError("wrong record count");
        return;
    }
    for (auto _ : state) {
        std::vector<MatchRecordView> records = ReadFeed(feed);
        benchmark::DoNotOptimize(records.data());
    }
    countFeed(state, feed);
}

// pugixml at its fastest: parsing in place, on a fresh copy of the feed made
// outside the timing (the parse writes into its buffer).
void BM_Pugixml(benchmark::State& state) {
    const QByteArray& feed = benchFeed(int(state.range(0)));
    std::vector<char> buffer(feed.size());
    state.SetLabel("pugixml " + std::to_string(PUGIXML_VERSION / 1000) + "." +
                   std::to_string(PUGIXML_VERSION % 1000 / 10));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer.data(), feed.constData(), buffer.size());
        state.ResumeTiming();
        pugi::xml_document document;
        const pugi::xml_parse_result result =
            document.load_buffer_inplace(buffer.data(), buffer.size());
        if (!result) {
            state.SkipWithError(result.description());
            break;
        }
        benchmark::DoNotOptimize(document.first_child());
    }
    countFeed(state, feed);
}

} // namespace

BENCHMARK(BM_CountLt)->Apply(feedSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFeed)->Apply(feedSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml)->Apply(feedSizes)->Unit(benchmark::kMillisecond);
