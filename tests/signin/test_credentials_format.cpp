/*
 * Tests the credentials file format and the store's guarded read. SplitTextLines and JoinTextLines
 * turn bytes into lines and back, and ParseCredentials needs two lines for a login and a password.
 * FormatCredentials writes those two lines so that parsing its output returns them unchanged.
 * storeRead writes a file at the path the store reports inside a temporary directory, then calls
 * CredentialsStore::read. It checks both the size limit and that an oversized file is not loaded
 * into memory.
 */
#include "signin/credentialsfile.h"
#include "signin/credentialsstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>

using namespace vantrel;

using Lines = QList<QByteArray>;

class TestCredentialsFormat : public QObject {
    Q_OBJECT
  private slots:
    void splitTextLines_data();
    void splitTextLines();
    void joinTextLines();
    void parseCredentials_data();
    void parseCredentials();
    void roundTrip_data();
    void roundTrip();
    void storeRead_data();
    void storeRead();
};

void TestCredentialsFormat::splitTextLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Lines>("lines");

    // An empty input gives no lines at all, while a lone break gives one empty line.
    QTest::newRow("empty") << QByteArray() << Lines{};
    QTest::newRow("one line without a break") << QByteArray("user") << Lines{"user"};
    QTest::newRow("CR LF") << QByteArray("user\r\npass\r\n") << Lines{"user", "pass"};
    QTest::newRow("LF") << QByteArray("user\npass\n") << Lines{"user", "pass"};
    QTest::newRow("CR") << QByteArray("user\rpass\r") << Lines{"user", "pass"};
    // A final line without a break still counts, and a trailing break adds no empty line after it.
    QTest::newRow("last line without a break")
        << QByteArray("user\r\npass") << Lines{"user", "pass"};
    QTest::newRow("mixed breaks") << QByteArray("a\rb\nc\r\nd") << Lines{"a", "b", "c", "d"};
    // Only a CR directly followed by an LF forms one break. LF then CR, or CR then CR LF, make two
    // breaks with an empty line between them.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << Lines{"a", "", "b"};
    QTest::newRow("CR CR LF is two breaks") << QByteArray("a\r\r\nb") << Lines{"a", "", "b"};
    QTest::newRow("only a break") << QByteArray("\r\n") << Lines{""};
    QTest::newRow("two breaks") << QByteArray("\r\n\r\n") << Lines{"", ""};
    QTest::newRow("empty line inside") << QByteArray("a\r\n\r\nb\r\n") << Lines{"a", "", "b"};
    // Blanks and tabs at either end are kept, so a login or password may hold them.
    QTest::newRow("blanks kept") << QByteArray("  user \r\n\tpass  \r\n")
                                 << Lines{"  user ", "\tpass  "};
    // Everything from the first NUL byte on is dropped, including later lines, so a NUL at the
    // start leaves no lines.
    QTest::newRow("NUL ends the text") << QByteArray("user\0\r\npass\r\n", 12) << Lines{"user"};
    QTest::newRow("NUL first") << QByteArray("\0user\r\npass", 11) << Lines{};
    QTest::newRow("NUL after a break") << QByteArray("user\r\n\0pass", 11) << Lines{"user"};
    // Bytes above 0x7F come back exactly as written, since lines are split as bytes.
    QTest::newRow("single-byte text kept")
        << QByteArray("\xC8\xE2\xE0\xED\r\n\xFF") << Lines{"\xC8\xE2\xE0\xED", "\xFF"};
}

void TestCredentialsFormat::splitTextLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(Lines, lines);
    QCOMPARE(SplitTextLines(bytes), lines);
}

void TestCredentialsFormat::joinTextLines() {
    QCOMPARE(JoinTextLines({}), QByteArray());
    // Every line, including the last, gets CR LF, and an empty line becomes a bare CR LF.
    QCOMPARE(JoinTextLines({"a", "", "b"}), QByteArray("a\r\n\r\nb\r\n"));
}

void TestCredentialsFormat::parseCredentials_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QString>("error");

    // The error gives the number of lines found in brackets, and ok() holds exactly when the error
    // is empty.
    QTest::newRow("empty file") << QByteArray() << Lines{}
                                << QStringLiteral("List index out of bounds (0)");
    QTest::newRow("NUL only") << QByteArray(1, '\0') << Lines{}
                              << QStringLiteral("List index out of bounds (0)");
    QTest::newRow("one line without a break")
        << QByteArray("user") << Lines{"user"} << QStringLiteral("List index out of bounds (1)");
    QTest::newRow("one line with a break") << QByteArray("user\r\n") << Lines{"user"}
                                           << QStringLiteral("List index out of bounds (1)");
    QTest::newRow("two lines") << QByteArray("user\r\npass\r\n") << Lines{"user", "pass"}
                               << QString();
    QTest::newRow("two lines written with LF")
        << QByteArray("user\npass") << Lines{"user", "pass"} << QString();
    QTest::newRow("two lines written with CR")
        << QByteArray("user\rpass\r") << Lines{"user", "pass"} << QString();
    // Lines after the second are dropped and the parse still succeeds.
    QTest::newRow("three lines") << QByteArray("user\r\npass\r\nmore\r\n") << Lines{"user", "pass"}
                                 << QString();
    QTest::newRow("two empty lines") << QByteArray("\r\n\r\n") << Lines{"", ""} << QString();
    // A NUL after the first line leaves only the login, so the file counts as one line.
    QTest::newRow("password cut by NUL") << QByteArray("user\r\n\0pass\r\n", 13) << Lines{"user"}
                                         << QStringLiteral("List index out of bounds (1)");
}

void TestCredentialsFormat::parseCredentials() {
    QFETCH(QByteArray, bytes);
    QFETCH(Lines, lines);
    QFETCH(QString, error);
    const StoredCredentials stored = ParseCredentials(bytes);
    QCOMPARE(stored.lines, lines);
    QCOMPARE(stored.error, error);
    QCOMPARE(stored.ok(), error.isEmpty());
}

void TestCredentialsFormat::roundTrip_data() {
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("plain") << QByteArray("user") << QByteArray("secret")
                           << QByteArray("user\r\nsecret\r\n");
    QTest::newRow("both empty") << QByteArray() << QByteArray() << QByteArray("\r\n\r\n");
    QTest::newRow("empty password")
        << QByteArray("user") << QByteArray() << QByteArray("user\r\n\r\n");
    // Blanks and tabs at both ends of each field survive formatting and parsing.
    QTest::newRow("blanks at both ends")
        << QByteArray(" user ") << QByteArray("  pass\t") << QByteArray(" user \r\n  pass\t\r\n");
    QTest::newRow("cyrillic") << QByteArray("\xC8\xE2\xE0\xED") << QByteArray("\xEF\xE0\xF0")
                              << QByteArray("\xC8\xE2\xE0\xED\r\n\xEF\xE0\xF0\r\n");
}

void TestCredentialsFormat::roundTrip() {
    QFETCH(QByteArray, login);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, file);
    QCOMPARE(FormatCredentials(login, password), file);
    const StoredCredentials stored = ParseCredentials(file);
    QVERIFY(stored.ok());
    QCOMPARE(stored.lines, (Lines{login, password}));
}

namespace {

// The process's peak resident memory so far, in bytes.
qint64 peakMemory() {
    // On Linux ru_maxrss is a high-water mark in kilobytes, hence the factor 1024. Because it is a
    // peak, it only grows when a new maximum is reached.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace

// The file as the store reads it: whole up to the size two full boxes can
// reach; past that it is damaged, and read no further than that size.
void TestCredentialsFormat::storeRead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size"); // > 0: a file of that many zero bytes, made sparse
    QTest::addColumn<bool>("ok");

    const qint64 largest = CredentialsStore::MaxCredentialsFileSize;
    QTest::newRow("two lines") << QByteArray("user\r\nsecret\r\n") << qint64(0) << true;
    // Two 32767-byte fields plus two CR LF pairs make 65538 bytes, which the store must accept.
    QTest::newRow("two full boxes")
        << FormatCredentials(QByteArray(32767, 'u'), QByteArray(32767, 'p')) << qint64(0) << true;
    // Exactly MaxCredentialsFileSize bytes is accepted, and one byte more is refused.
    QTest::newRow("the largest size") << QByteArray(largest, 'x') << qint64(0) << true;
    QTest::newRow("one byte more") << QByteArray(largest + 1, 'x') << qint64(0) << false;
    // Nothing is written and the file is then resized to 200 MB, so it costs little disk to make
    // but would cost its full size in memory if read whole.
    QTest::newRow("200 MB in one line") << QByteArray() << qint64(200) * 1024 * 1024 << false;
}

void TestCredentialsFormat::storeRead() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Writing through store.filePath() puts the test's file where the store will read it.
    const CredentialsStore store{QDir(dir.path())};
    QFile file(store.filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    // QFile::resize extends the file with zero bytes.
    if (size > 0)
        QVERIFY(file.resize(size));
    file.close();

    // The peak is taken just before the read, so only a new high reached during or after read()
    // can raise the difference.
    const qint64 peakBefore = peakMemory();
    const Result<QByteArray> read = store.read();
    QCOMPARE(read.ok(), ok);
    if (ok) {
        QCOMPARE(read.value(), bytes);
        return;
    }
    // The message names the path with native separators and the byte limit.
    QCOMPARE(read.error(), QStringLiteral("Cannot read file \"%1\". It holds more than %2 bytes, "
                                          "too many for a login and a password")
                               .arg(QDir::toNativeSeparators(store.filePath()))
                               .arg(CredentialsStore::MaxCredentialsFileSize));
    // Not read whole: the process never held anything like the file.
    QVERIFY2(
        peakMemory() - peakBefore < 16 * 1024 * 1024,
        qPrintable(QStringLiteral("the peak grew by %1 bytes").arg(peakMemory() - peakBefore)));
}

// No application object is created; these tests need no event loop.
QTEST_APPLESS_MAIN(TestCredentialsFormat)
#include "test_credentials_format.moc"
