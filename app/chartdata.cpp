/*
 * Derives what the match chart draws from a match's odds history: per-outcome summaries, step
 * lines, percent lines, axis ranges with round ticks, the odds under the cross-hair, thinned lines
 * and marks on the time axis. Data can begin as one point read from a board row and grow through
 * AppendChartPoints, which only adds points later than the last. OddsAt relies on points being in
 * rising time. Outcomes are indexed 0 to OutcomeCount − 1 in OutcomeNames order; the same index
 * selects openings, point odds and alert outcomes.
 */
#include "app/chartdata.h"

#include "alerts/alertrules.h"
#include "base/codepage.h"
#include "board/boardmodel.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace vantrel {

// Points without odds for this outcome are skipped, so `now` is the last known odds rather than
// the last point's, and lowest and highest cover known odds only. movePercent needs both an
// opening and a known odds: opening 2.00 and now 1.80 give −10 %.
OutcomeSummary SummarizeOutcome(const MatchChartData& data, int outcome) {
    OutcomeSummary summary;
    summary.opening = data.opening[std::size_t(outcome)];
    for (const ChartPoint& point : data.points) {
        const std::optional<double>& value = point.odds[std::size_t(outcome)];
        if (!value)
            continue;
        summary.now = value;
        summary.lowest = summary.lowest ? std::min(*summary.lowest, *value) : *value;
        summary.highest = summary.highest ? std::max(*summary.highest, *value) : *value;
    }
    if (summary.opening && summary.now)
        summary.movePercent = (*summary.now - *summary.opening) / *summary.opening * 100.0;
    return summary;
}

QString OddsText(const std::optional<double>& odds) {
    return odds ? QString::number(*odds, 'f', 2) : QStringLiteral("—");
}

QString MoveText(const std::optional<double>& percent) {
    if (!percent)
        return QStringLiteral("—");
    // Rounded first, so that a move too small to show reads "0.0 %", not "−0.0 %".
    const double shown = std::round(*percent * 10.0) / 10.0;
    // The sign is written apart from the number, a minus sign (U+2212) or '+': −3.26 rounds to
    // −3.3 and reads "−3.3 %"; 0.04 rounds to 0 and reads "0.0 %" with no sign.
    QString text = QString::number(std::abs(shown), 'f', 1) + QStringLiteral(" %");
    if (shown < 0)
        text.prepend(QChar(0x2212));
    else if (shown > 0)
        text.prepend(QLatin1Char('+'));
    return text;
}

std::optional<double> ParseOdds(QStringView text) {
    // The board's cells are the feed's texts decoded: the feed's rule reads
    // them as it reads the feed.
    return OddsValue(toCp1251(text.trimmed()));
}

// The line runs on to the last load when that is later than the last point, so odds unchanged
// since then still reach it; no points give an invalid time.
QDateTime LineEnd(const MatchChartData& data) {
    if (data.points.empty())
        return {};
    const QDateTime& last = data.points.back().at;
    return data.lastLoad.isValid() && data.lastLoad > last ? data.lastLoad.toUTC() : last;
}

// Odds drawn as steps: a change adds a point at the old value at the change's time, then one at
// the new value. Example: 2.0 at t1, 2.0 at t2, 1.9 at t3 give (t1, 2.0), (t3, 2.0), (t3, 1.9). A
// last point holds the value to the later of the last point's time and `end`.
std::vector<QPointF> StepLine(std::span<const ChartPoint> points, int outcome,
                              const QDateTime& end) {
    std::vector<QPointF> line;
    for (const ChartPoint& point : points) {
        const std::optional<double>& value = point.odds[std::size_t(outcome)];
        if (!value)
            continue;
        const qreal x = qreal(point.at.toMSecsSinceEpoch());
        if (!line.empty()) {
            if (line.back().y() == *value)
                continue;
            line.emplace_back(x, line.back().y());
        }
        line.emplace_back(x, *value);
    }
    if (!line.empty()) {
        qreal last = qreal(points.back().at.toMSecsSinceEpoch());
        if (end.isValid())
            last = std::max(last, qreal(end.toMSecsSinceEpoch()));
        if (last > line.back().x())
            line.emplace_back(last, line.back().y());
    }
    return line;
}

// The opening odds when known (isOpening true), else the first point's odds for the outcome; an
// outcome never quoted gets an empty base.
PercentBase PercentBaseOf(const MatchChartData& data, int outcome) {
    if (const std::optional<double>& opening = data.opening[std::size_t(outcome)])
        return {opening, true};
    for (const ChartPoint& point : data.points)
        if (const std::optional<double>& odds = point.odds[std::size_t(outcome)])
            return {odds, false};
    return {};
}

double PercentFrom(double odds, double base) {
    return (odds / base - 1.0) * 100.0;
}

std::vector<QPointF> PercentLine(std::span<const QPointF> line, double base) {
    std::vector<QPointF> percent;
    percent.reserve(line.size());
    for (const QPointF& point : line)
        percent.emplace_back(point.x(), PercentFrom(point.y(), base));
    return percent;
}

// Each outcome measured from its first point rather than an opening is listed in the title, joined
// by commas; outcomes with no odds at all are not listed.
QString PercentAxisTitle(const MatchChartData& data) {
    QStringList fromFirst;
    for (int outcome = 0; outcome < OutcomeCount; ++outcome) {
        const PercentBase base = PercentBaseOf(data, outcome);
        if (base.odds && !base.isOpening)
            fromFirst << QString(OutcomeNames[std::size_t(outcome)]);
    }
    if (fromFirst.isEmpty())
        return QStringLiteral("Change since the opening, %");
    return QStringLiteral("Change since the opening (%1: since the first point), %")
        .arg(fromFirst.join(QStringLiteral(", ")));
}

// Ticks from low to high inclusive: low 0, high 10, step 2 give 6; without a step only the two
// ends count.
int AxisRange::tickCount() const {
    return step > 0 ? int(std::lround((high - low) / step)) + 1 : 2;
}

// Widens a span narrower than minSpan around its middle and adds 5 % on each side. It then takes
// the smallest step of 1, 2 or 5 times a power of ten at least a sixth of the span, else ten times
// it, and snaps the ends outward to steps. Example: 1.8 to 2.2 becomes 1.78 to 2.22, rough 0.073,
// magnitude 0.01, none fits, so the step is 0.1 and the range 1.7 to 2.3.
AxisRange FitAxis(double low, double high, double minSpan, double floor) {
    if (low > high)
        std::swap(low, high);
    // A flat line needs some span to fit ticks into.
    if (!(minSpan > 0))
        minSpan = 1.0;
    if (high - low < minSpan) {
        const double middle = (low + high) / 2;
        low = middle - minSpan / 2;
        high = middle + minSpan / 2;
    }
    const double margin = (high - low) * 0.05;
    low -= margin;
    high += margin;
    // About six ticks apart, of 1, 2 or 5 times a power of ten.
    const double rough = (high - low) / 6;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * magnitude;
    for (const double nice : {1.0, 2.0, 5.0}) {
        if (nice * magnitude >= rough) {
            step = nice * magnitude;
            break;
        }
    }
    // The tolerance keeps a value on a tick from a tick more through rounding.
    constexpr double Tolerance = 1e-9;
    AxisRange range;
    range.step = step;
    range.low = std::floor(low / step + Tolerance) * step;
    range.high = std::ceil(high / step - Tolerance) * step;
    // The low end is raised to the first tick at or above `floor`, keeping it on a step: floor 1.0
    // with step 0.3 gives 1.2.
    if (range.low < floor)
        range.low = std::ceil(floor / step - Tolerance) * step;
    // The fewest digits after the point that show the step exactly, at most 9: step 0.05 gives 2,
    // step 5 gives 0.
    for (range.decimals = 0; range.decimals < 9; ++range.decimals) {
        const double scaled = step * std::pow(10.0, range.decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-6)
            break;
    }
    return range;
}

// Times before the first point or after LineEnd give no odds. Otherwise each outcome takes its
// odds from the last point at or before `at` that has them, so an outcome missing from recent
// points shows its earlier value.
ThreeOdds OddsAt(const MatchChartData& data, const QDateTime& at) {
    ThreeOdds odds;
    if (data.points.empty() || at < data.points.front().at || at > LineEnd(data))
        return odds;
    // The pointer moves often and a match may have many points: the last
    // point not later than `at` is found by halves, and from there back each
    // outcome's last odds.
    auto point = std::upper_bound(data.points.begin(), data.points.end(), at,
                                  [](const QDateTime& t, const ChartPoint& p) { return t < p.at; });
    // The walk back stops once every outcome is found or the first point is passed; an outcome
    // never quoted stays empty.
    std::size_t missing = odds.size();
    while (missing > 0 && point != data.points.begin()) {
        --point;
        for (std::size_t i = 0; i < odds.size(); ++i) {
            if (!odds[i] && point->odds[i]) {
                odds[i] = point->odds[i];
                --missing;
            }
        }
    }
    return odds;
}

// The time, then each outcome's name and odds. On the percent scale a known value also gets its
// move from the percent base in brackets: 1.80 on base 2.00 adds "(−10.0 %)".
QString CrossHairText(const MatchChartData& data, const QDateTime& at, ChartScale scale) {
    const ThreeOdds odds = OddsAt(data, at);
    QString text = at.toString(QStringLiteral("dd.MM HH:mm:ss"));
    for (int outcome = 0; outcome < OutcomeCount; ++outcome) {
        const std::optional<double>& value = odds[std::size_t(outcome)];
        text += QStringLiteral("    ") + OutcomeNames[std::size_t(outcome)] + QLatin1Char(' ') +
                OddsText(value);
        if (scale != ChartScale::Percent || !value)
            continue;
        if (const std::optional<double> base = PercentBaseOf(data, outcome).odds)
            text += QStringLiteral(" (") + MoveText(PercentFrom(*value, *base)) + QLatin1Char(')');
    }
    return text;
}

// The alert's outcome character is looked up in OutcomeNames; one not found gives −1. A steam
// alert carries its change and its minutes; any other kind carries its fall since the opening.
ChartAlert ChartAlertOf(const MatchAlert& alert, const QDateTime& at) {
    const auto outcome =
        std::find(OutcomeNames.begin(), OutcomeNames.end(), QChar::fromLatin1(alert.outcome));
    const bool steam = alert.kind == AlertKind::Steam;
    return {.at = at,
            .outcome = outcome == OutcomeNames.end() ? -1 : int(outcome - OutcomeNames.begin()),
            .percent = steam ? alert.change : double(alert.fall),
            .rule = steam ? QCoreApplication::translate("Chart", "steam, %1 min").arg(alert.minutes)
                          : QCoreApplication::translate("Chart", "fall since the opening")};
}

QString AlertMarkText(const ChartAlert& alert) {
    // An outcome out of range or a non-finite percent falls back to the bare word.
    if (alert.outcome < 0 || alert.outcome >= OutcomeCount || !std::isfinite(alert.percent))
        return QStringLiteral("alert");
    QString text = QStringLiteral("Alert: ") + OutcomeNames[std::size_t(alert.outcome)] +
                   QLatin1Char(' ') + MoveText(alert.percent);
    if (!alert.rule.isEmpty())
        text += QStringLiteral(" (") + alert.rule + QLatin1Char(')');
    return text;
}

// Shortens a long line for drawing. The x range is cut into `buckets` equal slices, and each run
// of consecutive points in one slice keeps only its first, lowest, highest and last point, in
// order, so peaks and steps survive. With x rising, each slice is one run, so 1000 points in 100
// buckets keep at most 400. A bucket count below 1, or at most four points per bucket, returns the
// line whole.
std::vector<QPointF> ThinLine(std::span<const QPointF> line, int buckets) {
    if (buckets < 1 || line.size() <= std::size_t(buckets) * 4)
        return {line.begin(), line.end()};
    const qreal from = line.front().x();
    const qreal width = line.back().x() - from;
    std::vector<QPointF> thin;
    thin.reserve(std::size_t(buckets) * 4);
    std::size_t begin = 0;
    while (begin < line.size()) {
        const auto bucketOf = [&](const QPointF& point) {
            // The last point sits at exactly from + width and would map to slice `buckets`, so it
            // is clamped into the last one; a line of zero width is one slice.
            return width > 0 ? std::min(buckets - 1, int((point.x() - from) / width * buckets)) : 0;
        };
        const int bucket = bucketOf(line[begin]);
        std::size_t end = begin + 1;
        std::size_t low = begin;
        std::size_t high = begin;
        for (; end < line.size() && bucketOf(line[end]) == bucket; ++end) {
            if (line[end].y() < line[low].y())
                low = end;
            if (line[end].y() > line[high].y())
                high = end;
        }
        std::array<std::size_t, 4> kept = {begin, low, high, end - 1};
        // Sorting and dropping repeated indices keep a one-point run, or a low that is also the
        // first point, from being added twice.
        std::sort(kept.begin(), kept.end());
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (i == 0 || kept[i] != kept[i - 1])
                thin.push_back(line[kept[i]]);
        begin = end;
    }
    return thin;
}

// A point whose score or status differs from the one before it adds the new values, score first;
// the first point has nothing to compare and adds no mark. Plain alert times add "alert", and
// moved alerts add their full text.
std::vector<TimeMark> TimeMarks(const MatchChartData& data) {
    std::vector<TimeMark> marks;
    for (std::size_t i = 1; i < data.points.size(); ++i) {
        const ChartPoint& before = data.points[i - 1];
        const ChartPoint& point = data.points[i];
        QStringList changes;
        if (point.score != before.score)
            changes << point.score;
        if (point.status != before.status)
            changes << point.status;
        if (!changes.isEmpty())
            marks.push_back({point.at, changes.join(QLatin1Char(' '))});
    }
    for (const QDateTime& alert : data.alerts)
        marks.push_back({alert, QStringLiteral("alert")});
    for (const ChartAlert& alert : data.movedAlerts)
        marks.push_back({alert.at, AlertMarkText(alert)});
    // Stable, so marks of one moment keep the order above (changes, alerts, moved alerts) when
    // merged into one text.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const TimeMark& a, const TimeMark& b) { return a.at < b.at; });
    // Marks of one moment become one: the axis has one place for each.
    std::vector<TimeMark> merged;
    for (TimeMark& mark : marks) {
        if (!merged.empty() && merged.back().at == mark.at)
            merged.back().text += QLatin1Char(' ') + mark.text;
        else
            merged.push_back(std::move(mark));
    }
    return merged;
}

// One-point data from what the board row shows now: openings from the old-odds columns, the
// point's odds from the current ones, each parsed as the feed's text. The point's time is kept in
// UTC.
MatchChartData ChartDataFromBoardRow(const BoardModel& board, int row, const QDateTime& at) {
    MatchChartData data;
    data.key = board.matchKey(row);
    data.home = board.cellText(ColHome, row);
    data.away = board.cellText(ColAway, row);
    data.league = board.cellHint(ColFlag, row);
    ChartPoint point;
    point.at = at.toUTC();
    const std::array<std::array<int, 2>, OutcomeCount> columns = {
        {{ColOld1, ColOdd1}, {ColOldX, ColOddX}, {ColOld2, ColOdd2}}};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        data.opening[i] = ParseOdds(board.cellText(columns[i][0], row));
        point.odds[i] = ParseOdds(board.cellText(columns[i][1], row));
    }
    point.score = board.cellText(ColScore, row);
    point.status = board.cellText(ColStatus, row);
    data.points.push_back(std::move(point));
    return data;
}

// A point is taken only when it is later than the last kept point and not sameState with it; each
// taken point becomes the new last. Overlapping replays and repeats of the same state therefore
// add nothing, and the first point into empty data is always taken. Returns how many were added.
int AppendChartPoints(MatchChartData& data, std::span<const ChartPoint> more) {
    int taken = 0;
    for (const ChartPoint& point : more) {
        if (!data.points.empty() &&
            (point.at <= data.points.back().at || point.sameState(data.points.back())))
            continue;
        data.points.push_back(point);
        ++taken;
    }
    return taken;
}

} // namespace vantrel
