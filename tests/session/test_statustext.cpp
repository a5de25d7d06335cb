// What the status strip says at the end of a load, for each outcome, mode,
// schedule and what moved; the texts while a load runs and the notes told
// after a status.

#include "session/statustext.h"

#include <QTest>
#include <optional>

using namespace vantrel;

// Runs the status-strip builders through data-driven QTest rows. loadEnd gives StatusStripText an
// outcome, a mode, a fixed Now, the time of the previous load, a RefreshSchedule that has counted
// a given number of failures and optional move counts, then compares the returned text and failure
// flag. The anonymous-namespace helpers build each FeedLoadOutcome shape once, so the rows differ
// only in their columns. otherTexts checks the smaller builders, already evaluated in its data
// function, against their expected strings. The metatype declarations let the outcome, the mode
// and the optional counts travel through QTest data columns.
Q_DECLARE_METATYPE(vantrel::FeedLoadOutcome)
Q_DECLARE_METATYPE(vantrel::FeedLoadMode)
Q_DECLARE_METATYPE(std::optional<vantrel::MoveCounts>)

namespace {

// Fixed clock for every row, so the failure texts are predictable: Now gives the 'Failed at' time,
// and Earlier, thirty seconds before it, is the time of the rows still shown.
const QDateTime Now(QDate(2026, 3, 14), QTime(15, 32, 10));
const QDateTime Earlier(QDate(2026, 3, 14), QTime(15, 31, 40));

// A whole answer whose records all became rows.
FeedLoadOutcome loaded(int rows) {
    FeedLoadOutcome outcome;
    outcome.kind = FeedLoadOutcome::Kind::Loaded;
    outcome.rows = rows;
    outcome.records = rows;
    outcome.readable = true;
    outcome.replaced = true;
    return outcome;
}

// Records that were counted but did not all become rows: records exceeds rows by left, and the
// first conversion error is kept for the text. For example, leftOff(40, 3) has 43 records with 3
// left off.
FeedLoadOutcome leftOff(int rows, int left) {
    FeedLoadOutcome outcome = loaded(rows);
    outcome.records = rows + left;
    outcome.leftOff = left;
    outcome.firstLeftOffError = QStringLiteral("'1,2x' is not a valid floating point value");
    return outcome;
}

// Records came and not one converts.
FeedLoadOutcome unreadable(int records) {
    // rows, readable and replaced are not set here. The first left-off error and the unreadable
    // error carry the same message, so either one yields the same text.
    FeedLoadOutcome outcome;
    outcome.kind = FeedLoadOutcome::Kind::Loaded;
    outcome.records = records;
    outcome.leftOff = records;
    outcome.firstLeftOffError = QStringLiteral("'x' is not a valid floating point value");
    outcome.unreadableError = QStringLiteral("'x' is not a valid floating point value");
    return outcome;
}

FeedLoadOutcome noRecords() {
    FeedLoadOutcome outcome;
    outcome.kind = FeedLoadOutcome::Kind::NoRecords;
    return outcome;
}

// A transport failure is built as the NoRecords kind plus an HttpError and its text. The rows that
// use it expect errorText in place of the no-matches sentence.
FeedLoadOutcome httpFailure(HttpError error, const QString& text) {
    FeedLoadOutcome outcome;
    outcome.kind = FeedLoadOutcome::Kind::NoRecords;
    outcome.error = error;
    outcome.errorText = text;
    return outcome;
}

// A Refused outcome with nothing else set. Every row that uses it expects an empty text with the
// failure flag on.
FeedLoadOutcome refused() {
    FeedLoadOutcome outcome;
    outcome.kind = FeedLoadOutcome::Kind::Refused;
    return outcome;
}

// The schedule as it stands once the load has been counted.
RefreshSchedule schedule(int interval, int failures) {
    // Each loadFailed call counts one more failure in a row, and the back-off rows depend on that
    // count. For example, interval 30 with 3 calls is told as every 1 min.
    RefreshSchedule schedule;
    schedule.setInterval(interval);
    for (int i = 0; i < failures; ++i)
        schedule.loadFailed();
    return schedule;
}

} // namespace

class TestStatusText : public QObject {
    Q_OBJECT
  private slots:
    void loadEnd_data();
    void loadEnd();
    void otherTexts_data();
    void otherTexts();
};

void TestStatusText::loadEnd_data() {
    QTest::addColumn<FeedLoadOutcome>("outcome");
    QTest::addColumn<FeedLoadMode>("mode");
    QTest::addColumn<QDateTime>("lastLoaded");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("failures");
    QTest::addColumn<std::optional<MoveCounts>>("moved");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("failure");

    const auto clear = FeedLoadMode::Clear;
    const auto keep = FeedLoadMode::Keep;
    const std::optional<MoveCounts> none;
    // Counts for odds moved, new matches and score changes, plus a fourth field. The fourth is
    // zero and does not appear in the 'refresh, moved' text, and the count of 1 takes the singular
    // 'score changed'.
    const std::optional<MoveCounts> moved = MoveCounts{12, 2, 1, 0};
    // All counts are zero: a comparison was made and found no change. This differs from none,
    // where there was nothing to compare.
    const std::optional<MoveCounts> still = MoveCounts{};
    const QString refusedText = QStringLiteral("Connection refused");
    // Ends in a full stop, to check that no second full stop is added after the reason.
    const QString cutText = QStringLiteral("The answer broke off after 12 KB.");

    // A sign-in or a radio change: only problems are told.
    QTest::newRow("first load, whole")
        << loaded(40) << clear << QDateTime() << 0 << 0 << none << QString() << true;
    // In Clear mode even shown move marks produce no summary; the row still expects the failure
    // flag with an empty text.
    QTest::newRow("radio change, marks shown")
        << loaded(40) << clear << Earlier << 30 << 0 << moved << QString() << true;
    // The noun follows the count: 1 gives 'record', 3 gives 'records'. The first conversion error
    // follows after a colon.
    QTest::newRow("one record left off")
        << leftOff(40, 1) << clear << QDateTime() << 0 << 0 << none
        << "1 record left off: '1,2x' is not a valid floating point value" << true;
    QTest::newRow("records left off")
        << leftOff(40, 3) << clear << QDateTime() << 0 << 0 << none
        << "3 records left off: '1,2x' is not a valid floating point value" << true;
    QTest::newRow("no records") << noRecords() << clear << QDateTime() << 0 << 0 << none
                                << "The odds service sent no matches." << true;
    QTest::newRow("no answer") << httpFailure(HttpError::NoConnection, refusedText) << clear
                               << QDateTime() << 0 << 0 << none << refusedText << true;
    // An unreadable answer on a cleared board is told like left-off records, with no 'Failed at'
    // prefix; compare the Keep rows below.
    QTest::newRow("unreadable, cleared board")
        << unreadable(3) << clear << QDateTime() << 0 << 0 << none
        << "3 records left off: 'x' is not a valid floating point value" << true;
    QTest::newRow("refused") << refused() << clear << QDateTime() << 0 << 0 << none << QString()
                             << true;

    // A refresh that succeeded sums up what moved, quietly.
    QTest::newRow("refresh, moved") << loaded(40) << keep << Earlier << 30 << 0 << moved
                                    << "12 odds moved, 2 new matches, 1 score changed" << false;
    QTest::newRow("refresh, nothing moved")
        << loaded(40) << keep << Earlier << 30 << 0 << still << "Nothing moved" << false;
    // With no earlier load and no counts, a successful refresh says nothing.
    QTest::newRow("refresh, nothing to compare")
        << loaded(40) << keep << QDateTime() << 0 << 0 << none << QString() << false;
    // Zero rows add the filter sentence after the move summary, joined by a full stop.
    QTest::newRow("refresh, filter empty") << loaded(0) << keep << Earlier << 30 << 0 << still
                                           << "Nothing moved. No match passes the filter." << false;
    // Earlier is given here but the counts are absent, so only the filter sentence remains: the
    // optional counts, not lastLoaded, decide whether a summary appears.
    QTest::newRow("refresh, filter empty, nothing to compare")
        << loaded(0) << keep << Earlier << 0 << 0 << none << "No match passes the filter." << false;
    // Left-off records take the place of the move summary on a successful refresh and turn the
    // failure flag on.
    QTest::newRow("refresh, records left off")
        << leftOff(40, 2) << keep << Earlier << 30 << 0 << moved
        << "2 records left off: '1,2x' is not a valid floating point value" << true;

    // A refresh that failed says when, why and how old the rows are.
    QTest::newRow("refresh, no answer")
        << httpFailure(HttpError::NoConnection, refusedText) << keep << Earlier << 30 << 1 << moved
        << "Failed at 15:32:10: Connection refused. The rows are from the load at 15:31:40."
        << true;
    // Without a previous load time, the sentence about the rows' age is dropped and the text ends
    // without a full stop.
    QTest::newRow("refresh, no answer, no load before")
        << httpFailure(HttpError::NoConnection, refusedText) << keep << QDateTime() << 30 << 1
        << none << "Failed at 15:32:10: Connection refused" << true;
    // Interval 0 here, so no retry sentence follows, whatever the failure count.
    QTest::newRow("refresh, reason ends its sentence")
        << httpFailure(HttpError::CutOff, cutText) << keep << Earlier << 0 << 1 << none
        << "Failed at 15:32:10: The answer broke off after 12 KB. The rows are from the load at "
           "15:31:40."
        << true;
    // An empty answer on refresh is told as a failure, with the no-matches sentence in the
    // reason's place.
    QTest::newRow("refresh, no records")
        << noRecords() << keep << Earlier << 0 << 1 << none
        << "Failed at 15:32:10: The odds service sent no matches. The rows are from the load at "
           "15:31:40."
        << true;
    // On a kept board the left-off count becomes the failure reason, with the same singular and
    // plural rule as on a cleared board.
    QTest::newRow("refresh, one unreadable record")
        << unreadable(1) << keep << Earlier << 0 << 1 << none
        << "Failed at 15:32:10: 1 record left off: 'x' is not a valid floating point value. The "
           "rows are from the load at 15:31:40."
        << true;
    QTest::newRow("refresh, unreadable records")
        << unreadable(5) << keep << Earlier << 0 << 1 << none
        << "Failed at 15:32:10: 5 records left off: 'x' is not a valid floating point value. The "
           "rows are from the load at 15:31:40."
        << true;
    // A cut-off answer that also left a record off: the reason comes first, and the left-off note
    // is appended after the age sentence.
    FeedLoadOutcome cutWithLeftOff = httpFailure(HttpError::CutOff, cutText);
    cutWithLeftOff.leftOff = 1;
    cutWithLeftOff.firstLeftOffError = QStringLiteral("'-' is not a valid floating point value");
    QTest::newRow("refresh, broken off, a record left off")
        << cutWithLeftOff << keep << Earlier << 0 << 1 << none
        << "Failed at 15:32:10: The answer broke off after 12 KB. The rows are from the load at "
           "15:31:40. 1 record left off: '-' is not a valid floating point value"
        << true;

    // The retries spaced out from the third failure in a row.
    QTest::newRow("second failure, no back-off yet")
        << httpFailure(HttpError::NoConnection, refusedText) << keep << Earlier << 30 << 2 << none
        << "Failed at 15:32:10: Connection refused. The rows are from the load at 15:31:40."
        << true;
    // Back-off starts at the third failure in a row: 30 s doubled once gives 60 s, told as 1 min.
    // The second failure above still shows no retry sentence.
    QTest::newRow("third failure, doubled")
        << httpFailure(HttpError::NoConnection, refusedText) << keep << Earlier << 30 << 3 << none
        << "Failed at 15:32:10: Connection refused. The rows are from the load at 15:31:40. "
           "Trying again every 1 min."
        << true;
    // Each further failure doubles again, so 5 failures give 30 × 2³ = 240 s, told as 4 min.
    QTest::newRow("fifth failure, doubled thrice")
        << httpFailure(HttpError::NoConnection, refusedText) << keep << Earlier << 30 << 5 << none
        << "Failed at 15:32:10: Connection refused. The rows are from the load at 15:31:40. "
           "Trying again every 4 min."
        << true;
    // The retry sentence also follows a problem on a cleared board; 4 failures give 30 × 2² = 120
    // s, told as 2 min.
    QTest::newRow("back-off, cleared board")
        << unreadable(2) << clear << Earlier << 30 << 4 << none
        << "2 records left off: 'x' is not a valid floating point value. Trying again every 2 "
           "min."
        << true;
    // With refresh off (interval 0) no retry sentence is told, even after 7 failures.
    QTest::newRow("refresh off, no back-off")
        << httpFailure(HttpError::NoConnection, refusedText) << keep << Earlier << 0 << 7 << none
        << "Failed at 15:32:10: Connection refused. The rows are from the load at 15:31:40."
        << true;
    // A refusal is no failure to retry: the refresh goes off instead.
    QTest::newRow("refused refresh, failures before")
        << refused() << keep << Earlier << 30 << 4 << none << QString() << true;
}

// Rebuilds the schedule from the row's interval and failure count, then evaluates StatusStripText
// at the fixed Now.
void TestStatusText::loadEnd() {
    QFETCH(FeedLoadOutcome, outcome);
    QFETCH(FeedLoadMode, mode);
    QFETCH(QDateTime, lastLoaded);
    QFETCH(int, interval);
    QFETCH(int, failures);
    QFETCH(std::optional<MoveCounts>, moved);
    QFETCH(QString, text);
    QFETCH(bool, failure);

    const StatusText shown =
        StatusStripText(outcome, mode, Now, lastLoaded, schedule(interval, failures), moved);
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.failure, failure);
}

// The StatusText values are built in this data function, so otherTexts only compares their two
// fields.
void TestStatusText::otherTexts_data() {
    QTest::addColumn<StatusText>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("failure");

    QTest::newRow("load started") << LoadStartedText() << "Downloading the feed" << false;
    // Progress is told in whole KB rounded down: 1023 bytes gives 0 KB, and 5 × 1024 + 7 bytes
    // gives 5 KB.
    QTest::newRow("progress, under a KB")
        << LoadProgressText(1023) << "Downloading the feed: 0 KB" << false;
    QTest::newRow("progress") << LoadProgressText(5 * 1024 + 7) << "Downloading the feed: 5 KB"
                              << false;
    const QString where = QStringLiteral("\"/x/Vantrel.conf\": Permission denied");
    // Each setting key picks its own phrase, and the location text is appended after 'in' exactly
    // as given.
    QTest::newRow("interval not kept")
        << NotKeptText(SettingKey::RefreshIntervalSeconds, where)
        << "The refresh interval could not be kept in \"/x/Vantrel.conf\": Permission denied"
        << true;
    QTest::newRow("alert level not kept")
        << NotKeptText(SettingKey::AlertFallPercent, where)
        << "The alert level could not be kept in \"/x/Vantrel.conf\": Permission denied" << true;
    QTest::newRow("export folder not kept")
        << NotKeptText(SettingKey::ExportFolder, where)
        << "The export folder could not be kept in \"/x/Vantrel.conf\": Permission denied" << true;
    // FollowedBy joins the status and the note with one space; IgnoredSettingsText ends each item
    // with a full stop and joins the items with a space.
    QTest::newRow("ignored settings after a status")
        << StatusText{FollowedBy(QStringLiteral("Nothing moved"),
                                 IgnoredSettingsText({QStringLiteral("Ignored 7 for a"),
                                                      QStringLiteral("Ignored x for b")})),
                      false}
        << "Nothing moved Ignored 7 for a. Ignored x for b." << false;
    // An empty status yields the note alone, with no leading space.
    QTest::newRow("note alone") << StatusText{FollowedBy(QString(), QStringLiteral("2 alerts")),
                                              false}
                                << "2 alerts" << false;
}

void TestStatusText::otherTexts() {
    QFETCH(StatusText, shown);
    QFETCH(QString, text);
    QFETCH(bool, failure);
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.failure, failure);
}

QTEST_GUILESS_MAIN(TestStatusText)
#include "test_statustext.moc"
