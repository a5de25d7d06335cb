// Feed reading beside the two yardsticks it is judged by: a vectorised count
// of '<' bytes (no reader can touch every tag faster than that) and a DOM
// parse of the same bytes by pugixml.
#include "base/memory.h"
#include "bench/benchfeeds.h"
#include "feed/feedreader.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// pugixml's memory: one block, written through before the timing and reused
// by every parse. Its DOM takes several times the feed (a 64-byte node for
// each element and each text), and faulting that in afresh on each parse
// would time the system's page faults, not the parser.
class PugixmlArena {
  public:
    // Measures how much a parse of `buffer` allocates, then holds that much,
    // touched, for the parses to come.
    explicit PugixmlArena(std::vector<char> buffer) {
        instance_ = this;
        pugi::set_memory_management_functions(countingAllocate, countingDeallocate);
        {
            pugi::xml_document document;
            ok_ = document.load_buffer_inplace(buffer.data(), buffer.size(), Options, Encoding);
        }
        // In huge pages where it spans them, as ReadFeed's records are.
        const std::size_t size = peak_ + peak_ / 8 + 4096;
        memory_.reserve(size);
        AdviseHugePages(memory_.data(), qsizetype(size));
        memory_.resize(size);
        pugi::set_memory_management_functions(allocate, deallocate);
    }
    ~PugixmlArena() {
        pugi::set_memory_management_functions(std::malloc, std::free);
        instance_ = nullptr;
    }

    bool measuredParseOk() const { return ok_; }
    // Between parses, once the document is gone.
    void reset() { used_ = 0; }

    // The same options at every size: the default parse, in place, and the
    // bytes taken as they are (the feed declares windows-1251, which pugixml
    // does not convert; auto-detection would fall back to this).
    static constexpr unsigned Options = pugi::parse_default;
    static constexpr pugi::xml_encoding Encoding = pugi::encoding_utf8;

  private:
    static constexpr std::size_t Align = alignof(std::max_align_t);

    // The first parse through malloc, counting the bytes in use.
    static void* countingAllocate(std::size_t size) {
        auto* block = static_cast<std::size_t*>(std::malloc(size + Align));
        if (!block)
            return nullptr;
        *block = size;
        instance_->inUse_ += size + Align;
        instance_->peak_ = std::max(instance_->peak_, instance_->inUse_);
        return reinterpret_cast<char*>(block) + Align;
    }
    static void countingDeallocate(void* pointer) {
        auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - Align);
        instance_->inUse_ -= *block + Align;
        std::free(block);
    }

    // Then a bump allocator over the arena; a parse that outgrows it fails
    // (out of memory) and stops the benchmark.
    static void* allocate(std::size_t size) {
        PugixmlArena& arena = *instance_;
        const std::size_t start = (arena.used_ + Align - 1) & ~(Align - 1);
        if (start + size > arena.memory_.size())
            return nullptr;
        arena.used_ = start + size;
        return arena.memory_.data() + start;
    }
    static void deallocate(void*) {}

    static inline PugixmlArena* instance_ = nullptr;
    std::vector<char> memory_;
    std::size_t used_ = 0;
    std::size_t inUse_ = 0;
    std::size_t peak_ = 0;
    bool ok_ = false;
};

// pugixml at its fastest: parsing in place, on a fresh copy of the feed made
// outside the timing (the parse writes into its buffer), into memory already
// mapped. ReadFeed, beside it, faults in the memory of its records on every
// call.
void BM_Pugixml(benchmark::State& state) {
    const QByteArray& feed = benchFeed(int(state.range(0)));
    std::vector<char> buffer(feed.begin(), feed.end());
    PugixmlArena arena(buffer);
    if (!arena.measuredParseOk()) {
        state.SkipWithError("pugixml could not parse the feed");
        return;
    }
    state.SetLabel("pugixml " + std::to_string(PUGIXML_VERSION / 1000) + "." +
                   std::to_string(PUGIXML_VERSION % 1000 / 10));
    std::optional<pugi::xml_document> document;
    for (auto _ : state) {
        state.PauseTiming();
        document.reset();
        arena.reset();
        std::memcpy(buffer.data(), feed.constData(), buffer.size());
        document.emplace();
        state.ResumeTiming();
        const pugi::xml_parse_result result = document->load_buffer_inplace(
            buffer.data(), buffer.size(), PugixmlArena::Options, PugixmlArena::Encoding);
        if (!result) {
            state.SkipWithError(result.description());
            break;
        }
        benchmark::DoNotOptimize(document->first_child());
    }
    document.reset(); // the timing has ended with the loop
    countFeed(state, feed);
}

} // namespace

BENCHMARK(BM_CountLt)->Apply(feedSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFeed)->Apply(feedSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml)->Apply(feedSizes)->Unit(benchmark::kMillisecond);
