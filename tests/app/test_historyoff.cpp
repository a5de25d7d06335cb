// The window with an odds history it cannot use: it says so in the status
// text and leaves the file as it found it; a mark in the strip keeps saying
// it, the reason in its tooltip, after the loads' own status texts; with a
// history that works the strip is as it always was.
#include "app/messages.h"
#include "app/tform1.h"
#include "board/boardmodel.h"
#include "history/historyrecorder.h"
#include "testfiles.h"
#include "testserver.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr char ProbePath[] = "/refresh/vantrel2.6.2.txt";
constexpr char LoginPath[] = "/login/vantrel.php";

QByteArray feed() {
    return "<matches>\r\n<match><id>1</id><date>12.12</date><time>18:00</time><home>Alpha</home>"
           "<away>Beta</away><liga>England. Premier League</liga><k1o>2.00</k1o><k1n>1.70</k1n>"
           "<pr1>-15</pr1><kxo>3.10</kxo><kxn>3.20</kxn><prx>3</prx><k2o>4.00</k2o>"
           "<k2n>4.40</k2n><pr2>10</pr2><score>-:-</score><status>SOON</status></match>\r\n"
           "</matches>\r\n";
}

} // namespace

class TestHistoryOff : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void damagedFileIsTold();
    void markOutlastsTheLoads();
    void stripAsAlwaysWhileTheHistoryWorks();

  private:
    // A history file of garbage where the window looks for its history.
    QString damagedHistory();
    // What the window says of that file: its name and why it is refused.
    QString offText() const;
    // Presses LOGIN against `server` and waits for the first load to end.
    bool signIn(TForm1& form);

    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<TestServer> server_;
    RecordingMessageSink sink_;
};

void TestHistoryOff::init() {
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toLocal8Bit());
    server_ = std::make_unique<TestServer>();
    qputenv("VANTREL_SERVICE_HOST", server_->host().toLatin1());
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, Answer::text(feed()));
}

void TestHistoryOff::cleanup() {
    qunsetenv("VANTREL_SERVICE_HOST");
    server_.reset();
}

QString TestHistoryOff::damagedHistory() {
    const QString path = home_->filePath(QStringLiteral("data/Vantrel/history.sqlite"));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    writeFile(path, QByteArray(4096, '\x5a'));
    return path;
}

QString TestHistoryOff::offText() const {
    return QStringLiteral("Odds history is off: %1: file is not a database")
        .arg(home_->filePath(QStringLiteral("data/Vantrel/history.sqlite")));
}

bool TestHistoryOff::signIn(TForm1& form) {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    QSignalSpy loaded(&form, &TForm1::feedLoadFinished);
    form.loginedit->setText(QStringLiteral("user"));
    form.passedit->setText(QStringLiteral("secret"));
    QTest::mouseClick(form.logb, Qt::LeftButton);
    return QTest::qWaitFor([&] { return loaded.count() == 1; }, HungMs);
}

void TestHistoryOff::damagedFileIsTold() {
    const QString path = damagedHistory();
    QVERIFY(!path.isEmpty());
    {
        TForm1 form(&sink_, QDir(home_->path()));
        QTRY_COMPARE_WITH_TIMEOUT(form.status->text(), offText(), HungMs);
    }
    QCOMPARE(readFile(path), QByteArray(4096, '\x5a'));
}

void TestHistoryOff::markOutlastsTheLoads() {
    QVERIFY(!damagedHistory().isEmpty());
    TForm1 form(&sink_, QDir(home_->path()));
    const QRect statusAsDesigned = form.status->geometry();
    // The history gives up at start-up, before anyone signs in.
    QTRY_COMPARE_WITH_TIMEOUT(form.status->text(), offText(), HungMs);
    QVERIFY(signIn(form));
    QCOMPARE(form.board->rows(), 1);
    QVERIFY(form.status->text() != offText());
    QVERIFY(form.historyOff->isVisible());
    QCOMPARE(form.historyOff->toolTip(), offText());
    // Between the status text, which gives way, and the count.
    QVERIFY(form.status->geometry().right() < form.historyOff->geometry().left());
    QVERIFY(form.historyOff->geometry().right() < form.fcount->geometry().left());
    QCOMPARE(form.status->geometry().left(), statusAsDesigned.left());

    // A refresh's status text does not take it away either.
    QSignalSpy loaded(&form, &TForm1::feedLoadFinished);
    form.RefreshFeed();
    QVERIFY(loaded.wait(HungMs));
    QVERIFY(form.historyOff->isVisible());
    QCOMPARE(form.historyOff->toolTip(), offText());

    // A history that records again takes the mark away.
    auto* history = form.findChild<HistoryRecorder*>();
    QVERIFY(history);
    emit history->loadRecorded(QDateTime::currentDateTimeUtc());
    QVERIFY(!form.historyOff->isVisible());
    QCOMPARE(form.status->geometry(), statusAsDesigned);
}

void TestHistoryOff::stripAsAlwaysWhileTheHistoryWorks() {
    TForm1 form(&sink_, QDir(home_->path()));
    const QRect statusAsDesigned = form.status->geometry();
    auto* history = form.findChild<HistoryRecorder*>();
    QVERIFY(history);
    QSignalSpy recorded(history, &HistoryRecorder::loadRecorded);
    QSignalSpy off(history, &HistoryRecorder::off);
    QVERIFY(signIn(form));
    QTRY_VERIFY_WITH_TIMEOUT(!recorded.isEmpty() || !off.isEmpty(), HungMs);
    QVERIFY2(off.isEmpty(), off.isEmpty() ? "" : qPrintable(off.first().first().toString()));
    QVERIFY(!form.historyOff->isVisible());
    QCOMPARE(form.status->geometry(), statusAsDesigned);
    QVERIFY(QFile::exists(home_->filePath(QStringLiteral("data/Vantrel/history.sqlite"))));
}

QTEST_MAIN(TestHistoryOff)
#include "test_historyoff.moc"
