// Writing a file whole or not at all, and the error texts that name the file
// and the system's reason when it cannot be done.
#include "base/atomicfile.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace vantrel;
using namespace vantrel::test;

class TestAtomicFile : public QObject {
    Q_OBJECT
  private slots:
    void write_data();
    void write();
};

void TestAtomicFile::write_data() {
    QTest::addColumn<QString>("name");     // in the test's folder
    QTest::addColumn<qint64>("sizeLimit"); // 0: none
    QTest::addColumn<QString>("error");    // "%1": the file's full path; empty: written

    QTest::newRow("written whole") << "report.html" << qint64(0) << QString();
    QTest::newRow("a write past the size limit names the file and the reason")
        << "report.html" << qint64(1024) << "Cannot write file \"%1\". File too large";
    QTest::newRow("the credentials file, too")
        << "qor.log" << qint64(1024) << "Cannot write file \"%1\". File too large";
    QTest::newRow("no such folder") << "missing/board.csv" << qint64(0)
                                    << "Cannot create file \"%1\". No such file or directory";
}

void TestAtomicFile::write() {
    QFETCH(QString, name);
    QFETCH(qint64, sizeLimit);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    const bool folderExists = QFileInfo(path).absoluteDir().exists();
    if (folderExists) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    const QByteArray bytes(8000, 'x');

    std::optional<FileSizeLimit> limit;
    if (sizeLimit > 0) {
        limit.emplace(rlim_t(sizeLimit));
        QVERIFY(limit->ok());
    }
    const Result<void> written = WriteFileAtomically(path, bytes);
    limit.reset();
    if (error.isEmpty()) {
        QVERIFY2(written.ok(), qPrintable(written.error()));
        QCOMPARE(readFile(path), bytes);
    } else {
        QCOMPARE(written.error(), error.arg(QDir::toNativeSeparators(path)));
        // The old file stays whole, and no temporary file is left beside it.
        if (folderExists) {
            QCOMPARE(readFile(path), QByteArray("old"));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        }
    }
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomicfile.moc"
