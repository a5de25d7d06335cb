#pragma once

#include "app/chartdata.h"

#include <QWidget>
#include <array>
#include <span>

class QCategoryAxis;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QValueAxis;

namespace vantrel {

// The odds history of one match: the three current odds over time as step
// lines, the opening odds as dashed levels, score, status and alert marks on
// a time axis above the chart, and one summary line per outcome below it.
// A window of its own that deletes itself when closed (Esc or Ctrl+W closes it).
class ChartWindow : public QWidget {
    Q_OBJECT
  public:
    explicit ChartWindow(MatchChartData data, QWidget* parent = nullptr);

    const MatchChartData& data() const { return data_; }
    const QByteArray& matchKey() const { return data_.key; }

    // Everything shown replaced, as after a fresh load of the match's history.
    void setData(MatchChartData data);
    // New points of the match while the window is open: those after the last
    // one shown are added. Returns how many were.
    int appendPoints(std::span<const ChartPoint> points);
    // An alert that fired for the match, marked on the time axis.
    void addAlert(const QDateTime& at);

    // The chart's parts, for a look from outside.
    QChart* chart() const { return chart_; }
    QLineSeries* oddsSeries(int outcome) const { return odds_[std::size_t(outcome)]; }
    QLineSeries* openingSeries(int outcome) const { return opening_[std::size_t(outcome)]; }
    QDateTimeAxis* timeAxis() const { return timeAxis_; }
    QCategoryAxis* marksAxis() const { return marksAxis_; }

  private:
    void showData();
    void showTitle();
    void showSummary();

    MatchChartData data_;
    QLabel* flag_ = nullptr;
    QLabel* title_ = nullptr;
    QChartView* view_ = nullptr;
    QChart* chart_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* oddsAxis_ = nullptr;
    QCategoryAxis* marksAxis_ = nullptr;
    std::array<QLineSeries*, OutcomeCount> odds_{};
    std::array<QLineSeries*, OutcomeCount> opening_{};
    QLabel* note_ = nullptr;
    // Per outcome: opening, now, lowest, highest, move.
    std::array<std::array<QLabel*, 5>, OutcomeCount> summary_{};
};

} // namespace vantrel
