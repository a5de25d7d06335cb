#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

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

// Everything the odds history window shows of one match. No widgets, so the
// window's data is built and checked apart from it.
struct MatchChartData {
    QByteArray key; // MatchKey, Windows-1251
    QString home;
    QString away;
    QString league;
    ThreeOdds opening;
    std::vector<ChartPoint> points; // in time order
    std::vector<QDateTime> alerts;  // when alerts fired for the match (UTC)
};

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

// The points of an outcome's step line, x in milliseconds since the epoch: a
// value holds until the next point changes it, so each change adds a vertical
// step. A point without that odds continues the line as it was; the line
// runs on to the last point's moment, as the value still holds then.
std::vector<QPointF> StepLine(std::span<const ChartPoint> points, int outcome);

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
