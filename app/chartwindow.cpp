/*
 * Shows one match's odds history in a window of its own: three step lines with their dashed
 * opening levels, score, status and alert marks along the top, a cross-hair reading under the
 * pointer, and a summary table. The constructor builds the widgets once. setData, appendPoints,
 * setLastLoad, addAlert and setScale change data_ or the scale and redraw through showData, which
 * rebuilds every series, axis, mark and summary from data_ and then re-reads the cross-hair.
 * Pointer moves reach pointAt through the viewport's event filter; pointAt turns the pointer's x
 * into a moment on the time axis, and showCrossHair prints what stood then.
 */
#include "app/chartwindow.h"

#include "base/codepage.h"
#include "board/flagimages.h"
#include "board/flagtable.h"

#include <QAction>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <limits>

namespace vantrel {

namespace {

// Line colours by outcome, in the OutcomeNames order 1, X, 2.
constexpr std::array<QRgb, OutcomeCount> OutcomeColors = {0xFF1565C0, 0xFFEF6C00, 0xFF7B1FA2};
// The board's sense: a fall green, a rise red.
constexpr QRgb FallColor = 0xFF2E7D32;
constexpr QRgb RiseColor = 0xFFC62828;
// Used for the cross-hair, the marks' lines and a move that is unknown or under 0.05 % either way.
constexpr QRgb QuietColor = 0xFF616161;

// Columns a line is thinned to: about the width of a large chart in pixels.
constexpr int LineBuckets = 1024;

constexpr qint64 MinuteMs = 60 * 1000;
constexpr qint64 DayMs = 24 * 60 * MinuteMs;

// Captions of the summary's columns; they also name the value labels, with the outcome appended
// (for example "now1" or "moveX"). The order is showSummary's order of texts, and showSummary
// colours the last column.
const std::array<const char*, 5> SummaryColumns = {"opening", "now", "lowest", "highest", "move"};

// Zero-width spaces make a mark's label unique: the axis keeps one category
// per label, and two moments may well bring the same score.
QString uniqueLabel(const QString& text, const QStringList& taken) {
    // For example, if "1:0" is taken, the label becomes "1:0" followed by one zero-width space; if
    // that is also taken, two are appended, and so on.
    QString label = text;
    while (taken.contains(label))
        label += QChar(0x200B);
    return label;
}

} // namespace

// Builds the header, the chart, the cross-hair label, the note and the summary grid, top to
// bottom, then draws the data once. The window deletes itself when closed.
ChartWindow::ChartWindow(MatchChartData data, QWidget* parent)
    : OddsHistoryWindow(parent, Qt::Window), data_(std::move(data)) {
    setObjectName(QStringLiteral("ChartWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(780, 540);
    // A look at a match and back to the board: Esc or Ctrl+W closes it.
    auto* closeKeys = new QAction(this);
    closeKeys->setObjectName(QStringLiteral("closeChart"));
    closeKeys->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    closeKeys->setShortcutContext(Qt::WindowShortcut);
    addAction(closeKeys);
    connect(closeKeys, &QAction::triggered, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    flag_ = new QLabel(this);
    flag_->setObjectName(QStringLiteral("flag"));
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setTextFormat(Qt::RichText);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title_->setFont(titleFont);
    header->addWidget(flag_);
    header->addWidget(title_, 1);
    // Odds, or per cent since the opening to compare the outcomes' moves: P
    // switches.
    oddsScale_ = new QToolButton(this);
    oddsScale_->setObjectName(QStringLiteral("oddsScale"));
    oddsScale_->setText(tr("Odds"));
    percentScale_ = new QToolButton(this);
    percentScale_->setObjectName(QStringLiteral("percentScale"));
    percentScale_->setText(tr("Per cent"));
    // The group keeps the two buttons exclusive. setScale still sets both checked states, because
    // P changes the scale without a click.
    auto* scales = new QButtonGroup(this);
    for (QToolButton* button : {oddsScale_, percentScale_}) {
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        scales->addButton(button);
        header->addWidget(button);
    }
    oddsScale_->setChecked(true);
    oddsScale_->setToolTip(tr("The odds themselves (P switches)"));
    percentScale_->setToolTip(
        tr("Each outcome's move since the opening, in per cent (P switches)"));
    connect(oddsScale_, &QToolButton::clicked, this, [this] { setScale(ChartScale::Odds); });
    connect(percentScale_, &QToolButton::clicked, this, [this] { setScale(ChartScale::Percent); });
    auto* switchScale = new QAction(this);
    switchScale->setObjectName(QStringLiteral("switchScale"));
    switchScale->setShortcut(QKeySequence(Qt::Key_P));
    switchScale->setShortcutContext(Qt::WindowShortcut);
    addAction(switchScale);
    // P toggles between the two scales.
    connect(switchScale, &QAction::triggered, this, [this] {
        setScale(scale_ == ChartScale::Odds ? ChartScale::Percent : ChartScale::Odds);
    });
    layout->addLayout(header);

    chart_ = new QChart;
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis(chart_);
    timeAxis_->setTitleText(tr("Time"));
    oddsAxis_ = new QValueAxis(chart_);
    oddsAxis_->setLabelFormat(QStringLiteral("%.2f"));
    oddsAxis_->setTitleText(tr("Odds"));
    marksAxis_ = new QCategoryAxis(chart_);
    // Each mark's label sits at its own moment rather than between category bounds.
    marksAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    marksAxis_->setGridLinePen(QPen(QColor(QuietColor), 1, Qt::DotLine));
    marksAxis_->setLinePen(QPen(QColor(QuietColor), 1));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(oddsAxis_, Qt::AlignLeft);
    chart_->addAxis(marksAxis_, Qt::AlignTop);
    // Each outcome has a step line and an opening level on the same three axes. showData gives the
    // marks axis the same millisecond range as the time axis, so the marks stand over the lines'
    // moments.
    for (std::size_t i = 0; i < OutcomeCount; ++i) {
        const QColor color(OutcomeColors[i]);
        odds_[i] = new QLineSeries(chart_);
        odds_[i]->setName(QString(OutcomeNames[i]));
        odds_[i]->setPen(QPen(color, 2.5));
        odds_[i]->setMarkerSize(9);
        opening_[i] = new QLineSeries(chart_);
        opening_[i]->setName(tr("opening %1").arg(OutcomeNames[i]));
        opening_[i]->setPen(QPen(color.lighter(130), 1.5, Qt::DashLine));
        for (QLineSeries* series : {odds_[i], opening_[i]}) {
            chart_->addSeries(series);
            series->attachAxis(timeAxis_);
            series->attachAxis(oddsAxis_);
            series->attachAxis(marksAxis_);
        }
        // The legend names the outcomes; the dashed levels explain themselves
        // through their colour.
        for (QLegendMarker* marker : chart_->legend()->markers(opening_[i]))
            marker->setVisible(false);
    }
    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("chartView"));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumSize(400, 260);
    layout->addWidget(view_, 1);

    // The cross-hair: a line at the pointer and, under the chart, what stood then.
    crossLine_ = new QGraphicsLineItem(chart_);
    crossLine_->setPen(QPen(QColor(QuietColor), 1, Qt::DashLine));
    crossLine_->setZValue(100);
    crossLine_->hide();
    // Tracking on both the view and its viewport makes moves arrive without a pressed button; the
    // filter then takes them from the viewport.
    view_->setMouseTracking(true);
    view_->viewport()->setMouseTracking(true);
    view_->viewport()->installEventFilter(this);
    // A new plot area (the value axis's labels take another width) puts
    // another time under the pointer.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { pointAt(pointerPos_); });
    crossHair_ = new QLabel(this);
    crossHair_->setObjectName(QStringLiteral("crossHair"));
    crossHair_->setAlignment(Qt::AlignCenter);
    // One line of height even while empty, so the layout does not jump as the reading appears and
    // clears.
    crossHair_->setMinimumHeight(crossHair_->fontMetrics().height());
    layout->addWidget(crossHair_);

    // showData shows this only while the match has fewer than two points.
    note_ = new QLabel(tr("No move is recorded yet: this is the only point of the match so far."),
                       this);
    note_->setObjectName(QStringLiteral("noMove"));
    note_->setAlignment(Qt::AlignCenter);
    layout->addWidget(note_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    for (std::size_t column = 0; column < SummaryColumns.size(); ++column) {
        auto* caption = new QLabel(tr(SummaryColumns[column]), this);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setStyleSheet(QStringLiteral("color: #616161"));
        // Row 0 holds the captions and column 0 the outcome names, so values start at row 1,
        // column 1.
        grid->addWidget(caption, 0, int(column) + 1);
    }
    for (std::size_t i = 0; i < OutcomeCount; ++i) {
        auto* name = new QLabel(QString(OutcomeNames[i]), this);
        name->setStyleSheet(
            QStringLiteral("color: %1; font-weight: bold").arg(QColor(OutcomeColors[i]).name()));
        grid->addWidget(name, int(i) + 1, 0);
        for (std::size_t column = 0; column < SummaryColumns.size(); ++column) {
            auto* value = new QLabel(this);
            value->setObjectName(QLatin1String(SummaryColumns[column]) + OutcomeNames[i]);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(value, int(i) + 1, int(column) + 1);
            summary_[i][column] = value;
        }
    }
    // The empty stretching column after the last keeps the table packed to the left.
    grid->setColumnStretch(int(SummaryColumns.size()) + 1, 1);
    layout->addLayout(grid);

    showData();
}

void ChartWindow::setData(MatchChartData data) {
    data_ = std::move(data);
    showData();
}

// Takes the new points through AppendChartPoints and moves lastLoad only forward; an invalid or
// older loadedAt leaves it as it is. It redraws only when something changed. For example, with
// lastLoad at 12:00, loadedAt 12:05 and no new points, lastLoad becomes 12:05 (kept in UTC) and
// the lines run on to it.
int ChartWindow::appendPoints(std::span<const ChartPoint> points, const QDateTime& loadedAt) {
    const int taken = AppendChartPoints(data_, points);
    const bool later =
        loadedAt.isValid() && (!data_.lastLoad.isValid() || loadedAt > data_.lastLoad);
    if (later)
        data_.lastLoad = loadedAt.toUTC();
    if (taken > 0 || later)
        showData();
    return taken;
}

// The same as an append of no points: it may only move lastLoad forward.
void ChartWindow::setLastLoad(const QDateTime& loadedAt) {
    appendPoints({}, loadedAt);
}

// The moment is kept in UTC, as data_'s other moments are.
void ChartWindow::addAlert(const ChartAlert& alert) {
    ChartAlert kept = alert;
    kept.at = alert.at.toUTC();
    data_.movedAlerts.push_back(std::move(kept));
    showData();
}

void ChartWindow::addAlert(const QDateTime& at) {
    data_.alerts.push_back(at.toUTC());
    showData();
}

// Both buttons are set even when the scale is unchanged, so the pair stays consistent whichever
// way the call came. scaleChanged is emitted only on a real change.
void ChartWindow::setScale(ChartScale scale) {
    oddsScale_->setChecked(scale == ChartScale::Odds);
    percentScale_->setChecked(scale == ChartScale::Percent);
    if (scale == scale_)
        return;
    scale_ = scale;
    showData();
    emit scaleChanged(scale_);
}

QString ChartWindow::crossHairText() const {
    return crossHair_->text();
}

// Only the viewport's moves and leaves matter: a move sets the reading and a leave clears it.
// Every event is passed on.
bool ChartWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        if (event->type() == QEvent::MouseMove)
            pointAt(static_cast<QMouseEvent*>(event)->position());
        else if (event->type() == QEvent::Leave)
            pointAt(std::nullopt);
    }
    return QWidget::eventFilter(watched, event);
}

// Maps the viewport position to the scene and then to chart coordinates, and reads the time
// linearly across the plot. For example, with the plot's left at 50, a width of 400 and an axis
// from 10:00 to 10:40, x = 150 is a quarter of the way across, so 10:10. Outside the plot there is
// no reading. pointerPos_ is kept so that a redraw or a new plot area can read again at the same
// spot.
void ChartWindow::pointAt(std::optional<QPointF> viewportPos) {
    pointerPos_ = viewportPos;
    pointerAt_.reset();
    if (viewportPos) {
        const QPointF inChart = chart_->mapFromScene(view_->mapToScene(viewportPos->toPoint()));
        const QRectF plot = chart_->plotArea();
        // A zero width would divide by zero.
        if (plot.contains(inChart) && plot.width() > 0) {
            const qint64 from = timeAxis_->min().toMSecsSinceEpoch();
            const qint64 to = timeAxis_->max().toMSecsSinceEpoch();
            pointerAt_ =
                from +
                qint64(std::llround((inChart.x() - plot.left()) / plot.width() * qreal(to - from)));
            pointerX_ = inChart.x();
        }
    }
    showCrossHair();
}

void ChartWindow::showCrossHair() {
    if (!pointerAt_) {
        crossLine_->hide();
        crossHair_->clear();
        return;
    }
    const QRectF plot = chart_->plotArea();
    crossLine_->setLine(QLineF(pointerX_, plot.top(), pointerX_, plot.bottom()));
    crossLine_->show();
    // The time as the time axis shows it: local.
    crossHair_->setText(CrossHairText(data_, QDateTime::fromMSecsSinceEpoch(*pointerAt_), scale_));
}

// The names go into rich text, so they are HTML-escaped. The flag is looked up by the league name
// converted with toCp1251 and also serves as the window icon.
void ChartWindow::showTitle() {
    const QString teams = data_.home + QStringLiteral(" – ") + data_.away;
    setWindowTitle(tr("%1 — Odds History").arg(teams));
    title_->setText(QStringLiteral("<b>%1</b>&nbsp;&nbsp;<span style=\"color:#616161\">%2</span>")
                        .arg(teams.toHtmlEscaped(), data_.league.toHtmlEscaped()));
    const QPixmap flag = FlagPicture(LeagueFlagIndex(toCp1251(data_.league)));
    flag_->setPixmap(flag);
    setWindowIcon(flag);
}

// Redraws everything from data_ and the scale: the time span, the lines and levels, the value
// axis, the marks, the note and the summary, in that order, then the cross-hair.
void ChartWindow::showData() {
    showTitle();

    // The time span: every point and alert.
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    const auto take = [&](const QDateTime& at) {
        first = std::min(first, at.toMSecsSinceEpoch());
        last = std::max(last, at.toMSecsSinceEpoch());
    };
    for (const ChartPoint& point : data_.points)
        take(point.at);
    for (const QDateTime& alert : data_.alerts)
        take(alert);
    for (const ChartAlert& alert : data_.movedAlerts)
        take(alert.at);
    const QDateTime end = LineEnd(data_);
    if (end.isValid())
        take(end);
    // Nothing to place at all: the span is the current moment.
    if (first > last)
        first = last = QDateTime::currentMSecsSinceEpoch();
    // A lone moment gets a minute either side; a path its own span, however
    // short, so that loads seconds apart still show their steps.
    if (last - first < 1000) {
        first -= MinuteMs;
        last += MinuteMs;
    }
    // 5 % margin on either side. For example, a lone point at 12:00 becomes 11:59 to 12:01, and a
    // margin of 120 s / 20 = 6 s widens it to 11:58:54 to 12:01:06.
    const qint64 margin = (last - first) / 20;
    first -= margin;
    last += margin;
    // Up to ten minutes shows seconds, up to a day hours and minutes, and beyond that the date as
    // well.
    timeAxis_->setFormat(last - first <= 10 * MinuteMs ? QStringLiteral("HH:mm:ss")
                         : last - first <= DayMs       ? QStringLiteral("HH:mm")
                                                       : QStringLiteral("dd.MM HH:mm"));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(first),
                        QDateTime::fromMSecsSinceEpoch(last));

    const bool percent = scale_ == ChartScale::Percent;
    // The value range is gathered over every line and level shown, in the current scale.
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (std::size_t i = 0; i < OutcomeCount; ++i) {
        std::vector<QPointF> line = StepLine(data_.points, int(i), end);
        // In per cent the opening (or the first odds) is the 0 line.
        std::optional<double> level = data_.opening[i];
        if (percent) {
            const PercentBase base = PercentBaseOf(data_, int(i));
            // With no base, that outcome has no per cent line and no zero level.
            line = base.odds ? PercentLine(line, *base.odds) : std::vector<QPointF>();
            level = base.odds ? std::optional<double>(0.0) : std::nullopt;
        }
        // Thinned after the per cent conversion, so the kept lows and highs are those drawn.
        line = ThinLine(line, LineBuckets);
        odds_[i]->replace(QList<QPointF>(line.begin(), line.end()));
        // A lone point has no line to show it.
        odds_[i]->setPointsVisible(line.size() == 1);
        for (const QPointF& point : line) {
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
        if (level) {
            // The level spans the whole time axis, margins included.
            opening_[i]->replace({QPointF(qreal(first), *level), QPointF(qreal(last), *level)});
            low = std::min(low, *level);
            high = std::max(high, *level);
        } else {
            opening_[i]->clear();
        }
    }
    // No values at all: a flat range at 0 % or at odds 1.0, which FitAxis then widens.
    if (low > high)
        low = high = percent ? 0.0 : 1.0;
    showValueAxis(low, high);

    // The marks are rebuilt on every redraw; the axis removes categories by label.
    for (const QString& label : marksAxis_->categoriesLabels())
        marksAxis_->remove(label);
    // The first category starts at the axis's left end.
    marksAxis_->setStartValue(qreal(first));
    marksAxis_->setRange(qreal(first), qreal(last));
    const std::vector<TimeMark> marks = TimeMarks(data_);
    for (const TimeMark& mark : marks)
        marksAxis_->append(uniqueLabel(mark.text, marksAxis_->categoriesLabels()),
                           qreal(mark.at.toMSecsSinceEpoch()));
    // Hidden when there is nothing to mark.
    marksAxis_->setVisible(!marks.empty());

    note_->setVisible(data_.points.size() < 2);
    showSummary();
    // The time axis may have another span now.
    pointAt(pointerPos_);
}

// The odds scale never goes below 0 and widens a span under 0.1, or under 2 % of the top value,
// around its middle. For example, a flat 1.85 gives a span of 0 < 0.1, so 1.80 to 1.90 before
// rounding. The per cent scale widens to at least 2 points. Odds labels keep at least two
// decimals.
void ChartWindow::showValueAxis(double low, double high) {
    // Odds move by hundredths: a move of a few per cent must fill the height
    // rather than vanish on an axis from 0; a flat line gets a range about it.
    const bool percent = scale_ == ChartScale::Percent;
    const AxisRange range =
        percent ? FitAxis(low, high, 2.0) : FitAxis(low, high, std::max(0.1, high * 0.02), 0.0);
    oddsAxis_->setRange(range.low, range.high);
    oddsAxis_->setTickCount(range.tickCount());
    oddsAxis_->setLabelFormat(
        QStringLiteral("%.%1f").arg(percent ? range.decimals : std::max(2, range.decimals)));
    oddsAxis_->setTitleText(percent ? PercentAxisTitle(data_) : tr("Odds"));
}

// Fills the five columns per outcome and colours the move: at or below −0.05 % it takes the fall
// colour, at or above 0.05 % the rise colour, and otherwise, or when unknown, grey. For example,
// −9.5 % shows as a fall.
void ChartWindow::showSummary() {
    for (std::size_t i = 0; i < OutcomeCount; ++i) {
        const OutcomeSummary summary = SummarizeOutcome(data_, int(i));
        const std::array<QString, 5> texts = {OddsText(summary.opening), OddsText(summary.now),
                                              OddsText(summary.lowest), OddsText(summary.highest),
                                              MoveText(summary.movePercent)};
        for (std::size_t column = 0; column < texts.size(); ++column)
            summary_[i][column]->setText(texts[column]);
        QLabel* move = summary_[i][4];
        const double percent = summary.movePercent.value_or(0.0);
        const QRgb color = percent <= -0.05 ? FallColor : percent >= 0.05 ? RiseColor : QuietColor;
        move->setStyleSheet(
            QStringLiteral("color: %1; font-weight: bold").arg(QColor(color).name()));
    }
}

// Takes over the data and makes the window directly.
ChartWindow* MakeChartWindow(MatchChartData data) {
    return new ChartWindow(std::move(data));
}

} // namespace vantrel

// The window's meta-object goes with its code, not with the library's other
// meta-objects, which the program takes without the chart code.
#include "moc_chartwindow.cpp"
