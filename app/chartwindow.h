#pragma once

#include "app/chartdata.h"
#include "app/oddshistorywindow.h"

#include <QWidget>
#include <array>
#include <span>

class QCategoryAxis;
class QChart;
class QChartView;
class QDateTimeAxis;
class QGraphicsLineItem;
class QLabel;
class QLineSeries;
class QToolButton;
class QValueAxis;

namespace vantrel {

// The odds history of one match: the three current odds over time as step
// lines up to the latest load, the opening odds as dashed levels, score,
// status and alert marks on a time axis above the chart, and one summary line
// per outcome below it. The value axis shows the odds or, to compare the
// outcomes' moves, each one's per cent since its opening (P switches); it is
// fitted to the lines. A cross-hair under the pointer reads the time and the
// odds standing then. A window of its own that deletes itself when closed
// (Esc or Ctrl+W closes it). Used on the GUI thread alone.
class ChartWindow : public OddsHistoryWindow {
    Q_OBJECT
  public:
    explicit ChartWindow(MatchChartData data, QWidget* parent = nullptr);

    const MatchChartData& data() const override { return data_; }
    void setData(MatchChartData data) override;
    int appendPoints(std::span<const ChartPoint> points, const QDateTime& loadedAt = {}) override;
    void setLastLoad(const QDateTime& loadedAt) override;
    void addAlert(const ChartAlert& alert) override;
    void addAlert(const QDateTime& at) override;

    ChartScale scale() const override { return scale_; }
    void setScale(ChartScale scale) override;
    // What the cross-hair reads; empty while the pointer is off the plot.
    QString crossHairText() const;

    // The chart's parts, for a look from outside.
    QChart* chart() const { return chart_; }
    QLineSeries* oddsSeries(int outcome) const { return odds_[std::size_t(outcome)]; }
    QLineSeries* openingSeries(int outcome) const { return opening_[std::size_t(outcome)]; }
    QDateTimeAxis* timeAxis() const { return timeAxis_; }
    QCategoryAxis* marksAxis() const { return marksAxis_; }
    QValueAxis* valueAxis() const { return oddsAxis_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showData();
    void showValueAxis(double low, double high);
    // The cross-hair at the pointer's place in the view's viewport; none
    // when that is off the plot.
    void pointAt(std::optional<QPointF> viewportPos);
    void showCrossHair();
    void showTitle();
    void showSummary();

    MatchChartData data_;
    ChartScale scale_ = ChartScale::Odds;
    // The pointer's place in the view's viewport, and the time under it (ms
    // since the epoch) with its x in the chart while it is over the plot.
    std::optional<QPointF> pointerPos_;
    std::optional<qint64> pointerAt_;
    qreal pointerX_ = 0;
    QLabel* flag_ = nullptr;
    QLabel* title_ = nullptr;
    QChartView* view_ = nullptr;
    QChart* chart_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* oddsAxis_ = nullptr;
    QCategoryAxis* marksAxis_ = nullptr;
    std::array<QLineSeries*, OutcomeCount> odds_{};
    std::array<QLineSeries*, OutcomeCount> opening_{};
    QToolButton* oddsScale_ = nullptr;
    QToolButton* percentScale_ = nullptr;
    QGraphicsLineItem* crossLine_ = nullptr;
    QLabel* crossHair_ = nullptr;
    QLabel* note_ = nullptr;
    // Per outcome: opening, now, lowest, highest, move.
    std::array<std::array<QLabel*, 5>, OutcomeCount> summary_{};
};

// A new window for the match, made in this library. The program's executable
// has its own, which makes it in the chart module it loads the first time
// (app/chartmodule.cpp): the linker then takes none of the chart code from the
// library. Null where the window cannot be made.
ChartWindow* MakeChartWindow(MatchChartData data);

} // namespace vantrel
