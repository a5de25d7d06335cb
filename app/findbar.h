#pragma once

#include "board/boardfind.h"

#include <QFrame>

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

namespace vantrel {

class BoardModel;

// The find bar under the board: hidden until opened; typing selects the next
// row whose home, away or league holds the text, and the bar tells which hit
// of how many it is. It only moves the selection: every row stays shown.
class FindBar : public QFrame {
    Q_OBJECT
  public:
    // Lies along the bottom of `grid`'s parent; the grid gives up the room
    // while the bar is open.
    FindBar(QTableView* grid, BoardModel* board);

    // Shows the bar (where hidden) and puts the keyboard in its box, the text
    // selected.
    void open();
    // Hides the bar and gives the keyboard back to the grid.
    void close();

    // The next or previous hit from the grid's current row, wrapping.
    void findNext();
    void findPrevious();

    QLineEdit* edit() const { return edit_; }
    QLabel* countLabel() const { return count_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void find(FindStep step);
    // "3 of 17", "No match", or nothing for an empty box; after the board
    // changes under the bar, the count of hits where the grid's row is none.
    void showCount(const std::vector<FindHit>& hits, int index);
    void recount();

    QTableView* grid_;
    BoardModel* board_;
    QLineEdit* edit_;
    QLabel* count_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* close_;
};

} // namespace vantrel
