#pragma once

#include <Qt>
#include <map>

namespace vantrel {

// What a click on a board header asks for: a column sorts ascending the first
// time, a click on the column already sorted reverses it, and a column that the
// user comes back to sorts in the direction it had last.
class HeaderSortRule {
  public:
    // The direction to sort `column` in for this click; the column becomes the
    // sorted one.
    Qt::SortOrder click(int column);

    // The column sorted last, -1 before the first click.
    int sortedColumn() const { return sorted_; }

  private:
    int sorted_ = -1;
    std::map<int, Qt::SortOrder> last_;
};

} // namespace vantrel
