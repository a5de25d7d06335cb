#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

struct MatchAlert;

class BoardModel;

// The three outcomes in the board's order: home win "1", draw "X", away win "2".
inline constexpr int OutcomeCount = 3;
inline constexpr std::array<QChar, OutcomeCount> OutcomeNames = {u'1', u'X', u'2'};

using ThreeOdds = std::array<std::optional<double>, OutcomeCount>;

// One recorded moment of a match: its current odds (an empty one where the
// feed gave none or no number), score and status.
struct ChartPoint {
    QDateTime at; // UTC
    ThreeOdds odds;
    QString score;
    QString status;

    // The same odds, score and status: a load that brings it records no move.
    bool sameState(const ChartPoint& other) const {
        return odds == other.odds && score == other.score && status == other.status;
    }
};

// An alert that fired for the match and what moved: the outcome (0..2, -1
// when the alert does not say) and its move in per cent (NaN when it does not
// say), by the rule named.
struct ChartAlert {
    QDateTime at; // UTC
    int outcome = -1;
    double percent = std::numeric_limits<double>::quiet_NaN();
    QString rule;
};

// Everything the odds history window shows of one match. No widgets, so the
// window's data is built and checked apart from it.
struct MatchChartData {
    QByteArray key; // MatchKey, Windows-1251
    QString home;
    QString away;
    QString league;
    ThreeOdds opening;
    std::vector<ChartPoint> points; // in time order
    std::vector<QDateTime> alerts;  // when alerts fired for the match (UTC), nothing more known
    std::vector<ChartAlert> movedAlerts; // alerts that say what moved
    // The latest load that had the match (UTC): its odds still stood then,
    // though the last change may be long before. Invalid where not known.
    QDateTime lastLoad;
};

// The chart's value axis: the odds themselves, or each outcome's move in per
// cent from its opening, all three on one axis.
enum class ChartScale { Odds, Percent };

// One line under the chart: an outcome's opening odds, its latest, the lowest
// and highest of its recorded points, and the move from the opening to the
// latest in per cent. Each is empty where the data does not give it.
struct OutcomeSummary {
    std::optional<double> opening;
    std::optional<double> now;
    std::optional<double> lowest;
    std::optional<double> highest;
    std::optional<double> movePercent;

    bool operator==(const OutcomeSummary&) const = default;
};

OutcomeSummary SummarizeOutcome(const MatchChartData& data, int outcome);

// An odds with two decimals; "—" where it is unknown.
QString OddsText(const std::optional<double>& odds);
// A move with one decimal and its sign ("−9.5 %", "+12.0 %", "0.0 %"); "—"
// where it is unknown.
QString MoveText(const std::optional<double>& percent);

// A board cell's odds as a price, by the feed's rule (OddsValue): empty for
// no price.
std::optional<double> ParseOdds(QStringView text);

// The moment the lines run on to: the last point's, or the latest load's
// where that is later. Invalid without points.
QDateTime LineEnd(const MatchChartData& data);

// The points of an outcome's step line, x in milliseconds since the epoch: a
// value holds until the next point changes it, so each change adds a vertical
// step. A point without that odds continues the line as it was; the line
// runs on to the last point's moment, or to `end` where that is later, as the
// value still holds then.
std::vector<QPointF> StepLine(std::span<const ChartPoint> points, int outcome,
                              const QDateTime& end = {});

// What an outcome's per cent is measured from: its opening odds, or where the
// opening is unknown its first recorded odds. Empty where neither is known.
struct PercentBase {
    std::optional<double> odds;
    bool isOpening = false;

    bool operator==(const PercentBase&) const = default;
};
PercentBase PercentBaseOf(const MatchChartData& data, int outcome);

// The move from `base` to `odds` in per cent: odds / base − 1.
double PercentFrom(double odds, double base);
// An odds line as per cent from `base`, point by point.
std::vector<QPointF> PercentLine(std::span<const QPointF> line, double base);
// The per-cent axis's title; it names the outcomes measured from their first
// recorded odds.
QString PercentAxisTitle(const MatchChartData& data);

// A value axis fitted to the values shown: from a round `low` to a round
// `high` in ticks of a round `step` (1, 2 or 5 times a power of ten), the
// values with a small margin inside. Labels need `decimals` digits.
struct AxisRange {
    double low = 0;
    double high = 0;
    double step = 0;
    int decimals = 0;

    int tickCount() const;
};
// The values from `low` to `high`; a span under `minSpan` (a flat line, a
// single point) is widened to it around its middle (to 1 where `minSpan` is
// not above 0). The range never goes
// below `floor` (odds are never below 0).
AxisRange FitAxis(double low, double high, double minSpan,
                  double floor = std::numeric_limits<double>::lowest());

// The three odds standing at `at`: each outcome's last known odds at a point
// not later than `at`. Empty before the first point and after the lines' end.
ThreeOdds OddsAt(const MatchChartData& data, const QDateTime& at);
// The cross-hair's reading at `at` (shown as `at` is given, local or UTC):
// the time and the three odds standing then, in per cent mode with each
// one's move from its base.
QString CrossHairText(const MatchChartData& data, const QDateTime& at, ChartScale scale);

// An alert's mark on the time axis: "Alert: 1 −12.0 %" and its rule, or
// "alert" where it does not say what moved.
QString AlertMarkText(const ChartAlert& alert);

// The chart's mark of an alert that fired at `at`: the outcome that moved, how
// far, and the rule ("fall since the opening", "steam, 15 min").
ChartAlert ChartAlertOf(const MatchAlert& alert, const QDateTime& at);

// A line of many points cut to what `buckets` columns of pixels can show: the
// x span is cut into that many equal parts, and of each part's points the
// first, the lowest, the highest and the last are kept, in their order. Drawn
// one part to a pixel, it looks as the whole line does; drawing the whole
// line costs time with every point. A line of at most 4 points a part is
// kept whole.
std::vector<QPointF> ThinLine(std::span<const QPointF> line, int buckets);

// A mark on the time axis: the moment and what happened then (the new score
// and/or status, or an alert). Marks that share a moment are one.
struct TimeMark {
    QDateTime at;
    QString text;

    bool operator==(const TimeMark&) const = default;
};

// The score and status changes between consecutive points and the alerts, in
// time order.
std::vector<TimeMark> TimeMarks(const MatchChartData& data);

// The window's data from a board row: the match's names, its opening odds and
// one point, the row's current odds, score and status at `at`.
MatchChartData ChartDataFromBoardRow(const BoardModel& board, int row, const QDateTime& at);

// Appends the points of `more` that come after the last point and differ from
// the point before them; returns how many it took.
int AppendChartPoints(MatchChartData& data, std::span<const ChartPoint> more);

} // namespace vantrel
