#include "base/memory.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantrel {

#if defined(__linux__)
namespace {

// madvise over the whole pages of `page` bytes inside [data, data + size).
void adviseWholePages(const void* data, qsizetype size, std::uintptr_t page, int advice) {
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (from + page - 1) & ~(page - 1);
    const std::uintptr_t last = (from + std::uintptr_t(size)) & ~(page - 1);
    if (size > 0 && last > first)
        madvise(reinterpret_cast<void*>(first), last - first, advice);
}

} // namespace
#endif

void AdviseHugePages(const void* data, qsizetype size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    adviseWholePages(data, size, 2 << 20, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

void PopulateForWriting(const void* data, qsizetype size) {
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it
#endif
    // A piece at a time: the kernel holds the process's memory map while it
    // faults a range in, and a thread that maps memory meanwhile waits for it,
    // and every thread that faults a page waits behind that one, the window's
    // too. Pieces of 512 KiB keep such a wait well under a frame.
    constexpr std::uintptr_t Piece = 512 << 10;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (from + page - 1) & ~(page - 1);
    const std::uintptr_t last = (from + std::uintptr_t(std::max<qsizetype>(size, 0))) & ~(page - 1);
    for (std::uintptr_t at = first; at < last; at += Piece)
        madvise(reinterpret_cast<void*>(at), std::min(Piece, last - at), MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

void ReleasePages(const void* data, qsizetype size) {
#if defined(__linux__)
    adviseWholePages(data, size, std::uintptr_t(sysconf(_SC_PAGESIZE)), MADV_DONTNEED);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

void SetAllocatorPolicy() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, MmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, TrimThresholdBytes);
#endif
}

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace vantrel
