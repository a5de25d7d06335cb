// A hostile or broken odds service, against the whole window: every case ends
// with a message that says what happened, a window whose event loop kept
// running (the test server shares its thread: a blocked loop would never get
// its answer), whole rows only on the board, and no damaged file.

#include "app/messages.h"
#include "app/tform1.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "service/config.h"
#include "service/httpclient.h"
#include "signedinwindow.h"
#include "testfiles.h"
#include "testserver.h"
#include "windowpart.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace vantrel;
using namespace vantrel::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(vantrel::test::Answer)

namespace {

constexpr char FeedPath[] = "/login/vantrel.php";

// One whole feed record; `pr1` decides whether "All" admits it.
QByteArray record(const QByteArray& id, const QByteArray& home, const QByteArray& pr1 = "-12") {
    return FeedRecord{.id = id, .home = home, .k1n = "1.85", .pr1 = pr1, .prx = "3", .pr2 = "14"}
        .text();
}

QByteArray goodFeed(int records) {
    QByteArrayList texts;
    for (int i = 0; i < records; ++i)
        texts << record(QByteArray::number(i), "Team " + QByteArray::number(i));
    return feedText(texts);
}

// Bytes of every value, NULs included, the same on every run.
QByteArray garbage(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// The most that the kernel lets a TCP buffer of that kind ("tcp_rmem",
// "tcp_wmem") grow to, 64 MiB when it does not tell.
qint64 largestTcpBuffer(const char* kind) {
    QFile file(QStringLiteral("/proc/sys/net/ipv4/") + QLatin1String(kind));
    if (!file.open(QIODevice::ReadOnly))
        return 64 * 1024 * 1024;
    const QList<QByteArray> values = file.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 largest = values.value(2).toLongLong(&ok);
    return ok ? largest : 64 * 1024 * 1024;
}

// Answers every request with a body of `total` bytes made on the fly from a
// repeated pattern, so a huge body costs the test no memory, and stops as
// soon as the client goes away.
class StreamingServer : public QObject {
  public:
    StreamingServer(QByteArray pattern, qint64 total, bool announceLength)
        : pattern_(std::move(pattern)), total_(total), announce_(announceLength) {
        while (pattern_.size() < 64 * 1024)
            pattern_ += pattern_;
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    qint64 sent() const { return sent_; }

  private:
    void serve(QTcpSocket* socket) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            done_.remove(socket);
            socket->deleteLater();
        });
        connect(
            socket, &QTcpSocket::readyRead, this, [this, socket, request = QByteArray()]() mutable {
                request += socket->readAll();
                if (!request.contains("\r\n\r\n") || socket->property("answering").toBool())
                    return;
                socket->setProperty("answering", true);
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
                head += announce_ ? "Content-Length: " + QByteArray::number(total_) + "\r\n"
                                  : QByteArray("Connection: close\r\n");
                socket->write(head + "\r\n");
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
                pump(socket);
            });
    }

    void pump(QTcpSocket* socket) {
        qint64& done = done_[socket];
        while (socket->state() == QAbstractSocket::ConnectedState && done < total_ &&
               socket->bytesToWrite() < 1024 * 1024) {
            const qint64 chunk = std::min<qint64>(pattern_.size(), total_ - done);
            socket->write(pattern_.constData(), chunk);
            done += chunk;
            sent_ += chunk;
        }
        if (done == total_ && !announce_)
            socket->disconnectFromHost();
    }

    QTcpServer server_;
    QByteArray pattern_;
    qint64 total_;
    bool announce_;
    QHash<QTcpSocket*, qint64> done_;
    qint64 sent_ = 0;
};

} // namespace

class TestHostile : public QObject {
    Q_OBJECT

  private slots:
    void init();

    void defaultLimits();
    void bodyOverTheCap_data();
    void bodyOverTheCap();
    void garbageInTheFeed_data();
    void garbageInTheFeed();
    void millionBareRecordStarts_data();
    void millionBareRecordStarts();
    void tricklingBodyMeetsTheOverallLimit();
    void oversizedHeaders_data();
    void oversizedHeaders();
    void probeRedirectLoop_data();
    void probeRedirectLoop();
    void filesNeverHalfWritten_data();
    void filesNeverHalfWritten();

  private:
    std::unique_ptr<TForm1> makeWindow();
    // The window signed in as "demo" against `w.server`, after one good load
    // of three rows, so that the next load has rows to clear.
    TForm1* boardWindow(SignedInWindow& w);
    // Runs LoadFeed and waits for its end; false when it never ends.
    bool loadFeed(TForm1& form, int waitMs = HungMs);
    // Presses LOGIN and waits for the press and the feed load it may start
    // to run their course; false when they never end.
    bool signIn(TForm1& form, int waitMs = HungMs);
    static QStringList homes(const TForm1& form);
    static void verifyIdle(const TForm1& form);

    XdgFolders xdg_;
    UrlRecorder urls_;
    RecordingMessageSink sink_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestHostile::init() {
    QVERIFY(xdg_.ok());
    urls_.opened.clear();
    sink_.messages.clear();
    sink_.errors.clear();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

std::unique_ptr<TForm1> TestHostile::makeWindow() {
    auto form = std::make_unique<TForm1>(&sink_, QDir(dir_->path()));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    return form;
}

TForm1* TestHostile::boardWindow(SignedInWindow& w) {
    if (!w.signIn(goodFeed(3), QStringLiteral("demo"), QStringLiteral("demo")) ||
        part<BoardModel>(*w, "board")->rows() != 3)
        return nullptr;
    return &w.window();
}

bool TestHostile::loadFeed(TForm1& form, int waitMs) {
    QSignalSpy finished(&form, &TForm1::feedLoadFinished);
    form.LoadFeed();
    return finished.wait(waitMs);
}

bool TestHostile::signIn(TForm1& form, int waitMs) {
    QSignalSpy started(&form, &TForm1::feedLoadStarted);
    QSignalSpy loaded(&form, &TForm1::feedLoadFinished);
    QSignalSpy finished(&form, &TForm1::signInFinished);
    part<QPushButton>(form, "logb")->click();
    if (!finished.wait(waitMs))
        return false;
    return started.isEmpty() || !loaded.isEmpty() || loaded.wait(waitMs);
}

QStringList TestHostile::homes(const TForm1& form) {
    QStringList names;
    for (int row = 0; row < part<BoardModel>(form, "board")->rows(); ++row)
        names << part<BoardModel>(form, "board")->cellText(ColHome, row);
    return names;
}

// No request runs, the controls are back and the label counts the board.
void TestHostile::verifyIdle(const TForm1& form) {
    QVERIFY(!form.isBusy());
    QVERIFY(part<QPushButton>(form, "logb")->isEnabled());
    QVERIFY(part<QRadioButton>(form, "f0")->isEnabled() &&
            part<QRadioButton>(form, "f1")->isEnabled());
    QCOMPARE(part<QLabel>(form, "fcount")->text(),
             QStringLiteral("Count: %1").arg(part<BoardModel>(form, "board")->rows()));
}

void TestHostile::defaultLimits() {
    QCOMPARE(HttpClient::DefaultHeaderTimeout.count(), 30'000);
    QCOMPARE(HttpClient::DefaultInactivityTimeout.count(), 30'000);
    QCOMPARE(HttpClient::DefaultOverallLimit.count(), 120'000);
    QCOMPARE(HttpClient::DefaultMaxBodySize, qint64(1024) * 1024 * 1024);
}

void TestHostile::bodyOverTheCap_data() {
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<qint64>("cap"); // 0: the window's own
    QTest::addColumn<QString>("status");

    const qint64 mb = 1024 * 1024;
    // The window's client refuses it on the announced length alone.
    QTest::newRow("1.5 GB announced, the default cap")
        << 1536 * mb << true << qint64(0)
        << "The answer of the odds service is larger than 1.00 GiB.";
    QTest::newRow("200 MB announced, a 16 MB cap")
        << 200 * mb << true << 16 * mb
        << "The answer of the odds service is larger than 16.00 MiB.";
    // Not a whole number of MiB: the size is not rounded to one.
    QTest::newRow("200 MB unannounced, a 10,000,000-byte cap")
        << 200 * mb << false << qint64(10'000'000)
        << "The answer of the odds service is larger than 9.54 MiB.";
}

void TestHostile::bodyOverTheCap() {
    QFETCH(qint64, bodySize);
    QFETCH(bool, announced);
    QFETCH(qint64, cap);
    QFETCH(QString, status);

    SignedInWindow w;
    TForm1* const form = boardWindow(w);
    QVERIFY(form);
    // Whole records, so that only the size is wrong with it.
    StreamingServer server(goodFeed(50), bodySize, announced);
    qputenv("VANTREL_SERVICE_HOST", server.host().toLatin1());
    if (cap > 0)
        part<HttpClient>(*form, "IdHTTP1")->setMaxBodySize(cap);

    QVERIFY(loadFeed(*form));
    QCOMPARE(part<QLabel>(*form, "status")->text(), status);
    QCOMPARE(part<BoardModel>(*form, "board")->rows(), 0);
    verifyIdle(*form);
    QVERIFY(w.sink.messages.isEmpty() && w.sink.errors.isEmpty());
    // It stopped at the announced length, or once the cap was reached, not
    // at the end. Past that point only buffers can hold what was sent: the
    // kernel's at both ends of the connection (as large as this machine lets
    // them grow), and a few MiB in the two programs (the server's own, Qt's
    // read buffer, which keeps its network thread from reading further ahead
    // however the threads are scheduled, and what is on its way between them).
    const qint64 read = announced ? 0 : cap;
    const qint64 buffers =
        largestTcpBuffer("tcp_rmem") + largestTcpBuffer("tcp_wmem") + 16 * 1024 * 1024;
    QVERIFY2(read + buffers < bodySize, "this machine's buffers could hold the whole body");
    QVERIFY2(server.sent() < read + buffers, QByteArray::number(server.sent()).constData());
}

void TestHostile::garbageInTheFeed_data() {
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("status");

    const QString noMatches = QStringLiteral("The odds service sent no matches.");
    const QByteArray noise = garbage(256 * 1024, 7);
    // By chance it could hold a record or a refusal: it does not.
    QVERIFY(!noise.contains("<match") && !noise.contains("Failed"));
    const QByteArray nuls(64 * 1024, '\0');

    QTest::newRow("random bytes") << noise << QStringList() << noMatches;
    QTest::newRow("NUL bytes") << nuls << QStringList() << noMatches;
    QTest::newRow("records among random bytes and NULs")
        << noise + record("1", "Alpha") + nuls + record("2", "Beta") + noise.left(1000) +
               record("3", "Gamma") + noise
        << QStringList{"Alpha", "Beta", "Gamma"} << QString();
    QTest::newRow("NULs and control bytes around and inside values")
        << record("1", QByteArray("\0Al\0pha\x01", 8)) +
               record("2", "Beta", QByteArray("\0-15\0", 5)) + nuls
        << QStringList{QStringLiteral("Al") + QChar(0) + QStringLiteral("pha"), "Beta"}
        << QString();
    QTest::newRow("half tags and stray brackets")
        << "<<<<</<ma<mat</matc<matc" + record("1", "Alpha") + "</match></match><id>9</id>" +
               record("2", "Beta") + "<</"
        << QStringList{"Alpha", "Beta"} << QString();
}

void TestHostile::garbageInTheFeed() {
    QFETCH(QByteArray, feed);
    QFETCH(QStringList, shown);
    QFETCH(QString, status);

    SignedInWindow w;
    TestServer& server = w.server;
    TForm1* const form = boardWindow(w);
    QVERIFY(form);
    server.enqueue(Answer::text(feed));
    QVERIFY(loadFeed(*form));

    QCOMPARE(homes(*form), shown);
    // Each row is whole: the record's last cells are there too.
    for (int row = 0; row < part<BoardModel>(*form, "board")->rows(); ++row) {
        QCOMPARE(part<BoardModel>(*form, "board")->cellText(ColAway, row),
                 QStringLiteral("Away FC"));
        QCOMPARE(part<BoardModel>(*form, "board")->cellText(ColStatus, row),
                 QStringLiteral("SOON"));
    }
    QCOMPARE(part<QLabel>(*form, "status")->text(), status);
    verifyIdle(*form);
    QVERIFY(w.sink.messages.isEmpty() && w.sink.errors.isEmpty());
}

void TestHostile::millionBareRecordStarts_data() {
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("leftOff");

    // "<match" followed by another "<" begins no record; only the last one,
    // at the very end of the text, does.
    QTest::newRow("<match<match...") << QByteArray("<match") << QByteArray() << 1;
    // Each begins a record of its own, and none holds an element.
    QTest::newRow("<match <match ...") << QByteArray("<match ") << QByteArray() << 1'000'000;
    QTest::newRow("<match><match>...</match>")
        << QByteArray("<match>") << QByteArray("</match>") << 1'000'000;
}

void TestHostile::millionBareRecordStarts() {
    QFETCH(QByteArray, unit);
    QFETCH(QByteArray, tail);
    QFETCH(int, leftOff);

    SignedInWindow w;
    TestServer& server = w.server;
    TForm1* const form = boardWindow(w);
    QVERIFY(form);
    server.enqueue(Answer::text(unit.repeated(1'000'000) + tail));
    QVERIFY(loadFeed(*form));

    // Every record read empty, which "All" admits and the board cannot take:
    // none is shown, and the status says how many were left off and why.
    QCOMPARE(part<BoardModel>(*form, "board")->rows(), 0);
    const QString records =
        leftOff == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(leftOff);
    QCOMPARE(part<QLabel>(*form, "status")->text(),
             records + QStringLiteral(" left off: '' is not a valid floating point value"));
    verifyIdle(*form);
    QVERIFY(w.sink.messages.isEmpty() && w.sink.errors.isEmpty());
}

void TestHostile::tricklingBodyMeetsTheOverallLimit() {
    SignedInWindow w;
    TestServer& server = w.server;
    TForm1* const form = boardWindow(w);
    QVERIFY(form);
    // A byte every 20 s keeps a 30 s inactivity time-out from ever firing:
    // only the overall limit can end it.
    Answer trickle = Answer::text(goodFeed(2));
    trickle.trickle = 20s;
    server.enqueue(trickle);
    part<HttpClient>(*form, "IdHTTP1")->setInactivityTimeout(30s);
    part<HttpClient>(*form, "IdHTTP1")->setOverallLimit(2s);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(loadFeed(*form));
    QVERIFY(clock.elapsed() >= 1900); // not before the limit (Qt's timers may fire 5 % early)
    QCOMPARE(part<QLabel>(*form, "status")->text(),
             QStringLiteral("The answer of the odds service took longer than 2 seconds."));
    QCOMPARE(part<BoardModel>(*form, "board")->rows(), 0);
    verifyIdle(*form);
    QVERIFY(w.sink.messages.isEmpty() && w.sink.errors.isEmpty());
}

void TestHostile::oversizedHeaders_data() {
    QTest::addColumn<Answer>("login");
    QTest::addColumn<Answer>("feed");
    QTest::addColumn<QString>("message"); // of a refused sign-in; empty: it goes on
    QTest::addColumn<QString>("status");  // after the feed load
    QTest::addColumn<int>("rows");
    QTest::addColumn<QByteArray>("cookie"); // the feed request's Cookie header holds it

    // Qt reads at most 100 header lines of at most 100 KiB each. Beyond that
    // it drops every header, Content-Length and Set-Cookie included, and the
    // body then ends only when the connection closes.
    const QString unreadable =
        QStringLiteral("The odds service sent nothing for 3 seconds. No header of the answer "
                       "could be read (too many or too long), so its end could not be told.");
    const Answer feed = Answer::text(goodFeed(2));

    Answer many = feed;
    for (int i = 0; i < 90; ++i)
        many.cookie("c" + QByteArray::number(i) + "=" + QByteArray::number(i) + "; Path=/");
    QTest::newRow("Set-Cookie storm: 90 cookies")
        << many << feed << QString() << QString() << 2 << QByteArray("c89=89");

    Answer malformed = feed;
    const QByteArray noise = garbage(200, 3).replace('\r', ' ').replace('\n', ' ');
    for (int i = 0; i < 20; ++i) {
        malformed.cookie(";;;=;");
        malformed.cookie("=" + QByteArray::number(i));
        malformed.cookie(noise);
        malformed.cookie("x" + QByteArray::number(i) + "=1; Expires=never; Max-Age=abc");
    }
    QTest::newRow("Set-Cookie storm: 80 malformed cookies")
        << malformed << feed << QString() << QString() << 2 << QByteArray("x19=1");

    Answer big = feed;
    big.cookie("big=" + QByteArray(90 * 1024, 'b') + "; Path=/");
    QTest::newRow("Set-Cookie storm: one 90 KiB cookie")
        << big << feed << QString() << QString() << 2 << "big=" + QByteArray(90 * 1024, 'b');

    Answer storm = feed;
    for (int i = 0; i < 5000; ++i)
        storm.cookie("c" + QByteArray::number(i) + "=" + QByteArray::number(i) + "; Path=/");
    QTest::newRow("Set-Cookie storm: 5000 cookies, kept open")
        << storm << feed << QStringLiteral("Sign-in failed: ") + unreadable << QString() << -1
        << QByteArray();
    storm.closeConnection = true;
    QTest::newRow("Set-Cookie storm: 5000 cookies, then closed")
        << storm << feed << QString() << QString() << 2 << QByteArray();

    Answer huge = feed;
    huge.cookie("huge=" + QByteArray(1024 * 1024, 'h') + "; Path=/");
    huge.closeConnection = true;
    QTest::newRow("Set-Cookie storm: one 1 MiB cookie, then closed")
        << huge << feed << QString() << QString() << 2 << QByteArray();

    Answer line = feed;
    line.header("X-Filler", QByteArray(5 * 1024 * 1024, 'a'));
    QTest::newRow("5 MiB header line on the login answer, kept open")
        << line << feed << QStringLiteral("Sign-in failed: ") + unreadable << QString() << -1
        << QByteArray();
    // The body is there in full, but only a time-out ends it: its whole
    // records are shown, as after any broken answer.
    QTest::newRow("5 MiB header line on the feed answer, kept open")
        << feed << line << QString() << unreadable << 2 << QByteArray();
    line.closeConnection = true;
    QTest::newRow("5 MiB header line on the feed answer, then closed")
        << feed << line << QString() << QString() << 2 << QByteArray();
}

void TestHostile::oversizedHeaders() {
    QFETCH(Answer, login);
    QFETCH(Answer, feed);
    QFETCH(QString, message);
    QFETCH(QString, status);
    QFETCH(int, rows);
    QFETCH(QByteArray, cookie);

    TestServer server;
    qputenv("VANTREL_SERVICE_HOST", server.host().toLatin1());
    // Queued answers go before routed ones: the probe's first, then the
    // login's. Qt may send a request again on a new connection: the feed's
    // is routed, so that it gets the same answer each time.
    server.enqueue(Answer::text("2.6.2"));
    server.enqueue(login);
    server.route(FeedPath, feed);
    auto form = makeWindow();
    QVERIFY(form);
    // However long Qt takes to read a 5 MiB header line: this only ends a
    // hung test. Once the header is read, 3 s without a byte of the body
    // ends an answer that only the close of its connection could end.
    part<HttpClient>(*form, "IdHTTP1")->setHeaderTimeout(120s);
    part<HttpClient>(*form, "IdHTTP1")->setInactivityTimeout(3s);
    part<QLineEdit>(*form, "loginedit")->setText(QStringLiteral("demo"));
    part<QLineEdit>(*form, "passedit")->setText(QStringLiteral("demo"));

    QVERIFY(signIn(*form));
    QVERIFY(sink_.errors.isEmpty());

    if (!message.isEmpty()) {
        QCOMPARE(sink_.messages, QStringList{message});
        QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
        QCOMPARE(form->feedLoadCount(), 0);
    } else {
        QVERIFY(sink_.messages.isEmpty());
        QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 1);
        QCOMPARE(part<QLabel>(*form, "status")->text(), status);
        QCOMPARE(homes(*form), QStringList({"Team 0", "Team 1"}).first(rows));
        const QByteArray sent = server.requests().last().header("Cookie");
        QVERIFY2(sent.contains(cookie), sent.left(200).constData());
    }
    verifyIdle(*form);
}

void TestHostile::probeRedirectLoop_data() {
    QTest::addColumn<Answer>("probe");
    QTest::addColumn<Answer>("other"); // answers "/refresh/other.txt"

    QTest::newRow("301 to itself") << Answer::redirect(301, ProbePath) << Answer();
    QTest::newRow("301 between two places")
        << Answer::redirect(301, "/refresh/other.txt") << Answer::redirect(301, ProbePath);
    QTest::newRow("307 to itself") << Answer::redirect(307, ProbePath) << Answer();
}

void TestHostile::probeRedirectLoop() {
    QFETCH(Answer, probe);
    QFETCH(Answer, other);

    TestServer server;
    qputenv("VANTREL_SERVICE_HOST", server.host().toLatin1());
    server.route(ProbePath, probe);
    server.route("/refresh/other.txt", other);
    auto form = makeWindow();
    QVERIFY(form);
    part<QLineEdit>(*form, "loginedit")->setText(QStringLiteral("demo"));

    QVERIFY(signIn(*form));

    // The loop is given up and taken as a withdrawn release.
    QCOMPARE(sink_.messages.size(), 1);
    QVERIFY2(
        sink_.messages.first().startsWith(QStringLiteral("Update New Version Programm Please!")),
        qPrintable(sink_.messages.first()));
    QCOMPARE(urls_.opened, QList<QUrl>{UpdatePageUrl(SiteHost())});
    QVERIFY(!form->isVisible());
    // A bounded number of hops (Qt may send a request again on a new
    // connection), and no login request after them.
    QVERIFY2(server.requests().size() <= 30,
             QByteArray::number(server.requests().size()).constData());
    for (const auto& request : server.requests())
        QVERIFY(request.path() != FeedPath);
}

void TestHostile::filesNeverHalfWritten_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("records");

    // A file smaller than QFile's buffer reaches the disk only at the end;
    // a larger one is written through.
    QTest::newRow("qor.log at sign-in") << "qor.log" << 2;
    QTest::newRow("small report.html at Save Report") << "report.html" << 3;
    QTest::newRow("large report.html at Save Report") << "report.html" << 200;
}

void TestHostile::filesNeverHalfWritten() {
    QFETCH(QString, fileName);
    QFETCH(int, records);

    TestServer server;
    qputenv("VANTREL_SERVICE_HOST", server.host().toLatin1());
    server.route(ProbePath, Answer::text("2.6.2"));
    server.route(FeedPath, Answer::text(goodFeed(records)));
    const QString path = dir_->filePath(fileName);
    const bool credentials = fileName == QLatin1String("qor.log");
    const QByteArray old = credentials ? "old\r\nsecret\r\n" : "old report";
    writeFile(path, old);
    auto form = makeWindow();
    QVERIFY(form);

    if (credentials) {
        // The file ticks "Remember"; a long password outgrows the limit.
        QVERIFY(part<QCheckBox>(*form, "zap")->isChecked());
        part<QLineEdit>(*form, "passedit")->setText(QString(8000, QLatin1Char('p')));
        FileSizeLimit limit(1024);
        QVERIFY(limit.ok());
        QVERIFY(signIn(*form));
        // The sign-in stops at the failed write, before the board.
        QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
        QCOMPARE(form->feedLoadCount(), 0);
    } else {
        form->ShowBoardPage();
        QVERIFY(loadFeed(*form));
        QCOMPARE(part<BoardModel>(*form, "board")->rows(), records);
        FileSizeLimit limit(1024);
        QVERIFY(limit.ok());
        part<QAction>(*form, "S1")->trigger();
        QVERIFY(urls_.opened.isEmpty());
    }
    // The error names the file and the system's reason.
    QCOMPARE(sink_.errors,
             QStringList{QStringLiteral("Cannot write file \"%1\". File too large.").arg(path)});
    QCOMPARE(readFile(path), old);
    // The temporary file went too.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{fileName});
    verifyIdle(*form);
}

QTEST_MAIN(TestHostile)
#include "test_hostile.moc"
