#include "app/chartwindow.h"

#include "base/codepage.h"
#include "board/flagimages.h"
#include "board/flagtable.h"

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <limits>

namespace vantrel {

namespace {

constexpr std::array<QRgb, OutcomeCount> OutcomeColors = {0xFF1565C0, 0xFFEF6C00, 0xFF7B1FA2};
// The board's sense: a fall green, a rise red.
constexpr QRgb FallColor = 0xFF2E7D32;
constexpr QRgb RiseColor = 0xFFC62828;
constexpr QRgb QuietColor = 0xFF616161;

// Columns a line is thinned to: about the width of a large chart in pixels.
constexpr int LineBuckets = 1024;

constexpr qint64 MinuteMs = 60 * 1000;
constexpr qint64 DayMs = 24 * 60 * MinuteMs;

const std::array<const char*, 5> SummaryColumns = {"opening", "now", "lowest", "highest", "move"};

// Zero-width spaces make a mark's label unique: the axis keeps one category
// per label, and two moments may well bring the same score.
QString uniqueLabel(const QString& text, const QStringList& taken) {
    QString label = text;
    while (taken.contains(label))
        label += QChar(0x200B);
    return label;
}

} // namespace

ChartWindow::ChartWindow(MatchChartData data, QWidget* parent)
    : QWidget(parent, Qt::Window), data_(std::move(data)) {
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
    marksAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    marksAxis_->setGridLinePen(QPen(QColor(QuietColor), 1, Qt::DotLine));
    marksAxis_->setLinePen(QPen(QColor(QuietColor), 1));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(oddsAxis_, Qt::AlignLeft);
    chart_->addAxis(marksAxis_, Qt::AlignTop);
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
    grid->setColumnStretch(int(SummaryColumns.size()) + 1, 1);
    layout->addLayout(grid);

    showData();
}

void ChartWindow::setData(MatchChartData data) {
    data_ = std::move(data);
    showData();
}

int ChartWindow::appendPoints(std::span<const ChartPoint> points) {
    const int taken = AppendChartPoints(data_, points);
    if (taken > 0)
        showData();
    return taken;
}

void ChartWindow::addAlert(const QDateTime& at) {
    data_.alerts.push_back(at.toUTC());
    showData();
}

void ChartWindow::showTitle() {
    const QString teams = data_.home + QStringLiteral(" – ") + data_.away;
    setWindowTitle(tr("%1 — Odds History").arg(teams));
    title_->setText(QStringLiteral("<b>%1</b>&nbsp;&nbsp;<span style=\"color:#616161\">%2</span>")
                        .arg(teams.toHtmlEscaped(), data_.league.toHtmlEscaped()));
    const QPixmap flag = FlagPictures().value(LeagueFlagIndex(toCp1251(data_.league)));
    flag_->setPixmap(flag);
    setWindowIcon(flag);
}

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
    if (first > last)
        first = last = QDateTime::currentMSecsSinceEpoch();
    // A lone moment gets a minute either side; a path its own span, however
    // short, so that loads seconds apart still show their steps.
    if (last - first < 1000) {
        first -= MinuteMs;
        last += MinuteMs;
    }
    const qint64 margin = (last - first) / 20;
    first -= margin;
    last += margin;
    timeAxis_->setFormat(last - first <= 10 * MinuteMs ? QStringLiteral("HH:mm:ss")
                         : last - first <= DayMs       ? QStringLiteral("HH:mm")
                                                       : QStringLiteral("dd.MM HH:mm"));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(first),
                        QDateTime::fromMSecsSinceEpoch(last));

    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (std::size_t i = 0; i < OutcomeCount; ++i) {
        const std::vector<QPointF> line = ThinLine(StepLine(data_.points, int(i)), LineBuckets);
        odds_[i]->replace(QList<QPointF>(line.begin(), line.end()));
        // A lone point has no line to show it.
        odds_[i]->setPointsVisible(line.size() == 1);
        for (const QPointF& point : line) {
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
        if (const std::optional<double>& opening = data_.opening[i]) {
            opening_[i]->replace({QPointF(qreal(first), *opening), QPointF(qreal(last), *opening)});
            low = std::min(low, *opening);
            high = std::max(high, *opening);
        } else {
            opening_[i]->clear();
        }
    }
    if (low > high)
        low = high = 1.0;
    const double pad = std::max((high - low) * 0.08, 0.05);
    oddsAxis_->setRange(std::max(0.0, low - pad), high + pad);
    oddsAxis_->applyNiceNumbers();

    for (const QString& label : marksAxis_->categoriesLabels())
        marksAxis_->remove(label);
    marksAxis_->setStartValue(qreal(first));
    marksAxis_->setRange(qreal(first), qreal(last));
    const std::vector<TimeMark> marks = TimeMarks(data_);
    for (const TimeMark& mark : marks)
        marksAxis_->append(uniqueLabel(mark.text, marksAxis_->categoriesLabels()),
                           qreal(mark.at.toMSecsSinceEpoch()));
    marksAxis_->setVisible(!marks.empty());

    note_->setVisible(data_.points.size() < 2);
    showSummary();
}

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

} // namespace vantrel
