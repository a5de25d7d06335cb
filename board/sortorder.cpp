/*
 * Remembers each column's last direction and which column is sorted now, so that every header
 * click yields the direction the rule above describes.
 */
#include "board/sortorder.h"

namespace vantrel {

Qt::SortOrder HeaderSortRule::click(int column) {
    const auto known = last_.find(column);
    Qt::SortOrder order = Qt::AscendingOrder;
    if (known != last_.end()) {
        order = known->second;
        if (column == sorted_)
            order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    last_[column] = order;
    sorted_ = column;
    return order;
}

} // namespace vantrel
