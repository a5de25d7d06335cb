#pragma once

#include <QtGlobal>

namespace vantrel {

// Asks the system to back the whole 2 MiB pages inside [data, data + size)
// with huge pages when they are first touched. Faulting a large fresh buffer
// in 4 KiB at a time can cost more than filling it. Only an advice: nothing
// changes where it is not taken.
void AdviseHugePages(const void* data, qsizetype size);

// Has the system back the whole pages inside [data, data + size) now, as a
// write would, without changing a byte: another thread can pay the page
// faults of memory that the caller's thread is about to fill. Only a hint:
// does nothing where the system cannot.
void PopulateForWriting(const void* data, qsizetype size);

// Hands the whole pages inside [data, data + size) back to the system at once;
// they read as zeros from then on. Only for memory that its owner alone holds
// and will not read again, such as the part of a large answer already read:
// the memory stays allocated, and freeing it later is as before.
void ReleasePages(const void* data, qsizetype size);

// Fixes the allocator's thresholds, which glibc otherwise moves as blocks are
// freed: the size from which a block comes straight from the system rises to
// that of the largest such block freed (up to 32 MiB), and the free memory an
// arena keeps at its top to twice that. A process whose loads take and free
// hundreds of megabytes on several threads kept tens of megabytes after each
// of them that the next large load did not reuse (a second window's load of a
// million records started 25 to 140 MB higher than the first). Blocks of 32
// MiB and more come from the system from the start, and an arena's top keeps
// at most 4 MiB. Called once, first thing in main.
void SetAllocatorPolicy();
inline constexpr qsizetype MmapThresholdBytes = qsizetype(32) << 20;
inline constexpr qsizetype TrimThresholdBytes = qsizetype(4) << 20;

// Hands the whole free pages that the allocator keeps back to the system,
// in every thread's arena. A large board or download leaves hundreds of
// megabytes of them, which no other thread's allocations would reuse.
void ReleaseFreeMemory();

} // namespace vantrel
