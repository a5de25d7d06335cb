// Board rows built over the rows of an earlier load must be the rows built
// from nothing: whatever the two feeds hold, however the earlier rows were
// sorted. The input is split into the two feeds at a place its first bytes give.
#include "board/boardmodel.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"

#include <cstdint>
#include <cstdlib>

using namespace vantrel;

namespace {

struct Built {
    BoardRows rows;
    std::vector<qsizetype> leftOff;
};

Built build(QByteArrayView feed, int threshold, QChar separator, BoardRows recycled) {
    BoardRowBuilder builder(separator);
    builder.recycle(std::move(recycled));
    builder.reserve(MaxWholeRecords(feed));
    Built built;
    qsizetype before = 0;
    // Small batches, so that a load's rows are built over several calls.
    ReadFeed(feed, 3, [&](std::span<MatchRecordView> batch) {
        const auto admitted = std::remove_if(
            batch.begin(), batch.end(), [&](const auto& r) { return !IsAdmitted(r, threshold); });
        for (const RowFailure& failure : builder.AddMatchRows(std::span(batch.begin(), admitted)))
            built.leftOff.push_back(before + failure.record);
        before += admitted - batch.begin();
    });
    built.rows = builder.take();
    return built;
}

bool sameRow(const BoardRow& a, const BoardRow& b) {
    return a.texts == b.texts && a.ends == b.ends && a.flag == b.flag && a.colors == b.colors &&
           a.source == b.source &&
           std::equal(a.percents.begin(), a.percents.end(), b.percents.begin(),
                      [](double x, double y) { return x == y || (x != x && y != y); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    const qsizetype split = input.isEmpty() ? 0 : (data[0] | data[1] << 8) % (input.size() + 1);
    const QByteArrayView earlier = input.first(split), later = input.sliced(split);
    const int threshold = (data[2] & 3) == 0 ? 1 : -10 * (data[2] & 3);
    const QChar separator = data[2] & 4 ? QLatin1Char(',') : QLatin1Char('.');
    // The earlier rows as a sorted board leaves them, or in feed order.
    const int sortColumn = (data[2] >> 3) % (BoardColumnCount + 1) - 1;

    BoardRows recycled = build(earlier, threshold, separator, {}).rows;
    if (sortColumn >= 0)
        SortBoardRows(recycled, sortColumn,
                      data[2] & 0x80 ? Qt::DescendingOrder : Qt::AscendingOrder);
    const Built over = build(later, threshold, separator, std::move(recycled));
    const Built fresh = build(later, threshold, separator, {});
    if (over.leftOff != fresh.leftOff || over.rows.size() != fresh.rows.size())
        std::abort();
    for (std::size_t i = 0; i < fresh.rows.size(); ++i) {
        if (!sameRow(over.rows[i], fresh.rows[i]))
            std::abort();
    }
    return 0;
}
