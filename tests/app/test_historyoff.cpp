// The window with an odds history it cannot use: it says so in the status
// text and leaves the file as it found it.
#include "app/messages.h"
#include "app/tform1.h"
#include "testfiles.h"
#include "testserver.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

class TestHistoryOff : public QObject {
    Q_OBJECT

  private slots:
    void damagedFileIsTold() {
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        const QString path = home.filePath(QStringLiteral("data/Vantrel/history.sqlite"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QByteArray garbage(4096, '\x5a');
        test::writeFile(path, garbage);
        {
            RecordingMessageSink sink;
            TForm1 form(&sink, QDir(home.path()));
            QTRY_COMPARE_WITH_TIMEOUT(form.status->text(),
                                      QStringLiteral("Odds history is off: file is not a database"),
                                      test::HungMs);
        }
        QCOMPARE(test::readFile(path), garbage);
    }
};

QTEST_MAIN(TestHistoryOff)
#include "test_historyoff.moc"
