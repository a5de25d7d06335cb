#pragma once

#include "alerts/steamrule.h"
#include "watch/boardfilter.h"
#include "watch/presets.h"

#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QTableView;
class QTimer;
class QToolButton;

namespace vantrel {

class BigBoardModel;
class BoardModel;
class BoardSession;
class LeaguePicker;
class LineDelegate;
class MovesDelegate;
struct MarketMoves;
struct RecentMarket;

// The match keys of the board's rows that the filters of the preset `name`
// (kept in the session's settings) show now; none for no such preset.
SteamScopeKeys KeysOfPreset(BoardModel* board, const BoardSession& session, const QString& name);

// The big board: the board's rows in a window of its own that grows, with
// columns of its own (the date, the last move, the falls of the last 15 and 60
// minutes, the margin, a line of the odds) and a bar of filters that hide rows.
// It shows the board's model through BigBoardModel: marks, tooltips and the
// sort by a board column are the main board's. Made the first time the user
// asks for it; its geometry, columns and presets are kept in the settings.
class BigBoardWindow : public QWidget {
    Q_OBJECT
  public:
    // `board` and `session` must outlive the window; `parent` is the main
    // window, which closes it as it goes.
    BigBoardWindow(BoardModel* board, BoardSession* session, QWidget* parent);
    ~BigBoardWindow() override;

    // Shows the window where it was last, or raises it.
    void present();

    BigBoardModel* model() const { return model_; }
    QTableView* view() const { return view_; }

    // The filters as the bar sets them.
    BoardFilter filterFromBar() const;
    // The bar set to `filter`, which then applies.
    void showFilter(const BoardFilter& filter);

    // The main board's current cell moved to this board row: the big board
    // follows where it shows the row.
    void followBoardRow(int boardRow);

  signals:
    // The user moved to another row here: the main board follows.
    void boardRowChosen(int boardRow);
    // The user asked for the history of this board row's match.
    void chartWanted(int boardRow);
    // "Watch" for the row of this match.
    void watchWanted(int boardRow);
    // The presets changed (saved, deleted).
    void presetsChanged();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Down or Enter in the filter's box goes on to the board's rows.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The loads bring the rows' facts along while the window is shown and
    // its filter or sort reads them.
    void tellFactsWanted();
    void createBar();
    void createView();
    void createActions();
    void applyFilter();
    void showCount();
    void showSortIndicator();
    void sortClicked(int column);
    void keepLayout();
    void loadPresets();
    void choosePreset(int index);
    void showSteamPreset();
    void askPresetName();
    void savePreset(const QString& name);
    void deletePreset();
    int currentBoardRow() const;

    BoardModel* board_;
    BoardSession* session_;
    BigBoardModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    MovesDelegate* moves_ = nullptr;
    LineDelegate* lines_ = nullptr;
    QLineEdit* text_ = nullptr;
    QToolButton* leaguesButton_ = nullptr;
    LeaguePicker* leagues_ = nullptr;
    QComboBox* kickOff_ = nullptr;
    QSpinBox* movedWithin_ = nullptr;
    QDoubleSpinBox* fallAtLeast_ = nullptr;
    QCheckBox* watchedOnly_ = nullptr;
    QComboBox* presets_ = nullptr;
    QAction* steamForPreset_ = nullptr;
    QToolButton* savePreset_ = nullptr;
    QToolButton* deletePreset_ = nullptr;
    QLabel* count_ = nullptr;
    QMenu* menu_ = nullptr;
    // The filters that depend on the clock apply anew as time passes.
    QTimer* clockFilter_ = nullptr;
    PresetBook book_;
    // The own column sorted last and its direction; -1: the board's sort.
    int ownSortColumn_ = -1;
    Qt::SortOrder ownSortOrder_ = Qt::AscendingOrder;
    bool restored_ = false;
    // Set while the bar is filled from a preset: its changes apply once, at the end.
    bool fillingBar_ = false;
    // Set while the current row follows the main board: not told back.
    bool following_ = false;
};

} // namespace vantrel
