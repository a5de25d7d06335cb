// The window with an odds history it cannot use: it says so in the status
// text and leaves the file as it found it; a mark in the strip keeps saying
// it, the reason in its tooltip, after the loads' own status texts; with a
// history that works the strip is as it always was.
#include "app/messages.h"
#include "app/tform1.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "history/historyrecorder.h"
#include "signedinwindow.h"
#include "testfiles.h"
#include "testserver.h"
#include "windowpart.h"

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

QByteArray feed() {
    return feedText({{.home = "Alpha", .away = "Beta"}});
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
    QString historyPath() const;

    std::unique_ptr<SignedInWindow> w_;
};

void TestHistoryOff::init() {
    w_ = std::make_unique<SignedInWindow>();
}

void TestHistoryOff::cleanup() {
    w_.reset();
}

QString TestHistoryOff::historyPath() const {
    return w_->dataHome() + QStringLiteral("/Vantrel/history.sqlite");
}

QString TestHistoryOff::damagedHistory() {
    const QString path = historyPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    writeFile(path, QByteArray(4096, '\x5a'));
    return path;
}

QString TestHistoryOff::offText() const {
    return QStringLiteral("Odds history is off: %1: file is not a database").arg(historyPath());
}

void TestHistoryOff::damagedFileIsTold() {
    const QString path = damagedHistory();
    QVERIFY(!path.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(w_->open(), "status")->text(), offText(), HungMs);
    w_->closeWindow();
    QCOMPARE(readFile(path), QByteArray(4096, '\x5a'));
}

void TestHistoryOff::markOutlastsTheLoads() {
    QVERIFY(!damagedHistory().isEmpty());
    TForm1& form = w_->open();
    const QRect statusAsDesigned = part<QLabel>(form, "status")->geometry();
    // The history gives up at start-up, before anyone signs in.
    QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(form, "status")->text(), offText(), HungMs);
    QVERIFY(w_->signIn(feed()));
    QCOMPARE(part<BoardModel>(form, "board")->rows(), 1);
    QVERIFY(part<QLabel>(form, "status")->text() != offText());
    QVERIFY(part<QLabel>(form, "historyOff")->isVisible());
    QCOMPARE(part<QLabel>(form, "historyOff")->toolTip(), offText());
    // Between the status text, which gives way, and the count.
    QVERIFY(part<QLabel>(form, "status")->geometry().right() <
            part<QLabel>(form, "historyOff")->geometry().left());
    QVERIFY(part<QLabel>(form, "historyOff")->geometry().right() <
            part<QLabel>(form, "fcount")->geometry().left());
    QCOMPARE(part<QLabel>(form, "status")->geometry().left(), statusAsDesigned.left());

    // A refresh's status text does not take it away either.
    QSignalSpy loaded(&form, &TForm1::feedLoadFinished);
    form.RefreshFeed();
    QVERIFY(loaded.wait(HungMs));
    QVERIFY(part<QLabel>(form, "historyOff")->isVisible());
    QCOMPARE(part<QLabel>(form, "historyOff")->toolTip(), offText());

    // A history that records again takes the mark away.
    auto* history = form.findChild<HistoryRecorder*>();
    QVERIFY(history);
    emit history->loadRecorded(QDateTime::currentDateTimeUtc());
    QVERIFY(!part<QLabel>(form, "historyOff")->isVisible());
    QCOMPARE(part<QLabel>(form, "status")->geometry(), statusAsDesigned);
}

void TestHistoryOff::stripAsAlwaysWhileTheHistoryWorks() {
    TForm1& form = w_->open();
    const QRect statusAsDesigned = part<QLabel>(form, "status")->geometry();
    auto* history = form.findChild<HistoryRecorder*>();
    QVERIFY(history);
    QSignalSpy recorded(history, &HistoryRecorder::loadRecorded);
    QSignalSpy off(history, &HistoryRecorder::off);
    QVERIFY(w_->signIn(feed()));
    QTRY_VERIFY_WITH_TIMEOUT(!recorded.isEmpty() || !off.isEmpty(), HungMs);
    QVERIFY2(off.isEmpty(), off.isEmpty() ? "" : qPrintable(off.first().first().toString()));
    QVERIFY(!part<QLabel>(form, "historyOff")->isVisible());
    QCOMPARE(part<QLabel>(form, "status")->geometry(), statusAsDesigned);
    QVERIFY(QFile::exists(historyPath()));
}

QTEST_MAIN(TestHistoryOff)
#include "test_historyoff.moc"
