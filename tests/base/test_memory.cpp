// Populating memory ahead of a write: every whole page of the range is backed
// afterwards, the pages around it are not, and no byte changes. Releasing
// pages: the whole pages of the range are handed back, every byte around them
// stays. The allocator's thresholds stay where they were set.
#include "base/memory.h"

#include <QTest>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace vantrel;

namespace {

// Fresh anonymous 4 KiB pages reaching a page past offset + size, and the
// whole pages of [offset, offset + size) within them.
struct Pages {
    Pages(qsizetype offset, qsizetype size)
        : page(sysconf(_SC_PAGESIZE)), mapped(((offset + size) / page + 2) * page),
          firstWhole((offset + page - 1) / page), endWhole((offset + size) / page) {
        void* at = mmap(nullptr, std::size_t(mapped), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        map = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
        // Not backed until written; MADV_NOHUGEPAGE keeps them 4 KiB.
        if (map)
            madvise(map, std::size_t(mapped), MADV_NOHUGEPAGE);
    }
    ~Pages() {
        if (map)
            munmap(map, std::size_t(mapped));
    }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    bool inside(qsizetype p) const { return p >= firstWhole && p < endWhole; }
    // The first page whose residency is not `insideResident` inside the range
    // and the opposite outside it, or -1.
    qsizetype firstPageOtherThan(bool insideResident) const {
        std::vector<unsigned char> resident(std::size_t(mapped / page));
        if (mincore(map, std::size_t(mapped), resident.data()) != 0)
            return 0;
        for (qsizetype p = 0; p < qsizetype(resident.size()); ++p)
            if (bool(resident[std::size_t(p)] & 1) != (inside(p) == insideResident))
                return p;
        return -1;
    }

    const qsizetype page, mapped, firstWhole, endWhole;
    char* map = nullptr;
};

} // namespace

class TestMemory : public QObject {
    Q_OBJECT
  private slots:
    void populateForWriting_data();
    void populateForWriting();
    void releasePages_data();
    void releasePages();
    void allocatorPolicy_data();
    void allocatorPolicy();
};

namespace {

// The ranges both populating and releasing are tried on; the page's size.
qsizetype addRanges() {
    QTest::addColumn<qsizetype>("offset"); // from the start of the mapping
    QTest::addColumn<qsizetype>("size");
    const qsizetype page = sysconf(_SC_PAGESIZE);
    QTest::newRow("one page") << page << page;
    QTest::newRow("less than a page: nothing") << page + 1 << page - 2;
    QTest::newRow("pages between two page middles") << page / 2 << 5 * page;
    return page;
}

} // namespace

void TestMemory::populateForWriting_data() {
    const qsizetype page = addRanges();
    QTest::newRow("across several pieces, starting mid-page")
        << page + 7 << qsizetype(3 << 20) + 5 * page;
}

void TestMemory::populateForWriting() {
    QFETCH(qsizetype, offset);
    QFETCH(qsizetype, size);
    Pages pages(offset, size);
    QVERIFY(pages.map);

    PopulateForWriting(pages.map + offset, size);

    QCOMPARE(pages.firstPageOtherThan(true), qsizetype(-1));
    for (qsizetype at = 0; at < pages.mapped; at += 997)
        QCOMPARE(pages.map[at], '\0');
}

void TestMemory::releasePages_data() {
    const qsizetype page = addRanges();
    QTest::newRow("from a page's start to a page's middle") << 2 * page << 3 * page + 100;
    QTest::newRow("from a page's middle to a page's end") << page + 100 << 3 * page - 100;
}

void TestMemory::releasePages() {
    QFETCH(qsizetype, offset);
    QFETCH(qsizetype, size);
    Pages pages(offset, size);
    QVERIFY(pages.map);
    for (qsizetype at = 0; at < pages.mapped; ++at)
        pages.map[at] = char('a' + at % 26);

    ReleasePages(pages.map + offset, size);

    QCOMPARE(pages.firstPageOtherThan(false), qsizetype(-1));
    for (qsizetype at = 0; at < pages.mapped; ++at) {
        const bool released = pages.inside(at / pages.page);
        if (pages.map[at] != (released ? '\0' : char('a' + at % 26)))
            QFAIL(qPrintable(QStringLiteral("byte %1").arg(at)));
    }
}

// The allocator's thresholds stay where they were set: a block below the
// threshold comes from an arena, also after a larger one was freed, and one
// well above it from the system.
void TestMemory::allocatorPolicy_data() {
    QTest::addColumn<qsizetype>("freedBefore"); // a block of this size, taken and freed
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("fromTheSystem");
    const qsizetype threshold = MmapThresholdBytes;
    QTest::newRow("a megabyte, at the start") << qsizetype(0) << qsizetype(1 << 20) << false;
    QTest::newRow("just below the threshold") << qsizetype(0) << threshold - 4096 << false;
    QTest::newRow("twice the threshold") << qsizetype(0) << threshold * 2 << true;
    QTest::newRow("a megabyte, after a block of twice the threshold was freed")
        << threshold * 2 << qsizetype(1 << 20) << false;
    QTest::newRow("8 MB, after a block of 8 MB was freed")
        << qsizetype(8 << 20) << qsizetype(8 << 20) << false;
}

void TestMemory::allocatorPolicy() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("The address sanitizer's allocator stands in for glibc's, thresholds and all.");
#endif
    QFETCH(qsizetype, freedBefore);
    QFETCH(qsizetype, size);
    QFETCH(bool, fromTheSystem);
    SetAllocatorPolicy();
    if (freedBefore > 0) {
        char* block = static_cast<char*>(std::malloc(std::size_t(freedBefore)));
        std::memset(block, 1, std::size_t(freedBefore));
        const volatile char* read = block;
        QCOMPARE(read[freedBefore - 1], 1);
        std::free(block);
    }
    const std::size_t mappedBefore = mallinfo2().hblks;
    volatile char* block = static_cast<char*>(std::malloc(std::size_t(size)));
    block[0] = 1;
    const std::size_t mapped = mallinfo2().hblks;
    std::free(const_cast<char*>(block));
    QCOMPARE(mapped > mappedBefore, fromTheSystem);
}

QTEST_GUILESS_MAIN(TestMemory)
#include "test_memory.moc"
