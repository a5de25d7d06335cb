// The sign-in road through the real window, against a scripted HTTP server on
// 127.0.0.1: the version gate, the login request as it goes on the wire, its
// refusal or acceptance, the remembered credentials, the feed loads after it;
// the same over TLS with certificates made for the run; and once the whole
// road against the demo odds service itself.

#include "app/messages.h"
#include "app/tform1.h"
#include "base/codepage.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "service/httpclient.h"
#include "testcertificates.h"
#include "testfiles.h"
#include "testserver.h"
#include "windowpart.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslError>
#include <QSslSocket>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace vantrel;
using namespace vantrel::test;

// Drives the real sign-in window, TForm1, through its whole sign-in sequence against a TestServer
// on the loopback address that answers each path with a scripted Answer and records every request
// it receives. Each test builds a fresh window over its own temporary folder, so a credentials
// file written or deleted by one test never reaches the next. Environment variables read by the
// window (service host, site host, CA file) select where it connects and what it trusts, and init
// and cleanup reset them around every test. Signals from the window (signInFinished,
// feedLoadFinished) and from the server (requestReceived, connectionClosed) are what the tests
// wait on, and the message sink and URL recorder collect what the user would have been shown.
Q_DECLARE_METATYPE(vantrel::test::Answer)

namespace {

// The version probe's path; the window requests it first, and only the answer's HTTP status
// decides whether the sequence goes on.
constexpr char ProbePath[] = "/refresh/vantrel2.6.2.txt";
// Both the login request and every feed load go to this path, so routing it changes what sign-in
// and later radio loads receive alike.
constexpr char LoginPath[] = "/login/vantrel.php";
// Given to the window through VANTREL_SITE_HOST; the version-gate message and the page it opens
// both carry this host.
constexpr char TestSite[] = "site.vantrel.test";
// Shared prefix of the text shown when TLS verification fails, checked both in the sign-in message
// and in the status line of a later feed load.
constexpr char UntrustedLead[] = "The odds service's certificate is not trusted: ";

// One feed record, the home team's name in Windows-1251.
QByteArray record(const QString& home, const char* pr1, const char* prx, const char* pr2) {
    // The id is fixed at "7" for every record, so rows differ only in team name and the three
    // change columns.
    return FeedRecord{.id = "7", .home = toCp1251(home), .pr1 = pr1, .prx = prx, .pr2 = pr2}.text();
}

// A board of three rows under every radio.
QByteArray fullFeed() {
    // Each row has -15 in a different one of the three change columns, so the test that checks the
    // count after sign-in expects three rows.
    return record(QStringLiteral("Old One"), "-15", "0", "0") +
           record(QStringLiteral("Old Two"), "0", "-15", "0") +
           record(QStringLiteral("Old Three"), "0", "0", "-15");
}

// Reads the home-team column of every row in the board model, top to bottom, so comparisons check
// both which rows survive and their order.
QStringList homesOnBoard(const TForm1& form) {
    QStringList homes;
    for (int row = 0; row < part<BoardModel>(form, "board")->rows(); ++row)
        homes << part<BoardModel>(form, "board")->cellText(ColHome, row);
    return homes;
}

// Builds the exact text the "fcount" label must show; countText(3) gives "Count: 3".
QString countText(qsizetype rows) {
    return QStringLiteral("Count: ") + QString::number(rows);
}

// host:port where nothing listens: a port just given up.
QByteArray closedHost() {
    // Listening on port 0 lets the system pick a free port; closing at once leaves a port on which
    // a connection will be refused.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return {};
    const quint16 port = server.serverPort();
    server.close();
    return "127.0.0.1:" + QByteArray::number(port);
}

// True only when the LOGIN button and all four filter radios are enabled at once.
bool controlsEnabled(const TForm1& form) {
    return std::ranges::all_of(std::initializer_list<QWidget*>{part<QPushButton>(form, "logb"),
                                                               part<QRadioButton>(form, "f0"),
                                                               part<QRadioButton>(form, "f1"),
                                                               part<QRadioButton>(form, "f2"),
                                                               part<QRadioButton>(form, "f3")},
                               [](const QWidget* control) { return control->isEnabled(); });
}

// True only when none of the five controls is enabled; not the negation of controlsEnabled, which
// is false as soon as a single control is off.
bool controlsDisabled(const TForm1& form) {
    return std::ranges::none_of(std::initializer_list<QWidget*>{part<QPushButton>(form, "logb"),
                                                                part<QRadioButton>(form, "f0"),
                                                                part<QRadioButton>(form, "f1"),
                                                                part<QRadioButton>(form, "f2"),
                                                                part<QRadioButton>(form, "f3")},
                                [](const QWidget* control) { return control->isEnabled(); });
}

// Drops every Cookie header whatever its letter case and keeps the rest in their order, so a feed
// request can be compared header by header with the login request that had no cookie yet.
HeaderList withoutCookie(HeaderList headers) {
    headers.removeIf([](const auto& header) {
        return header.first.compare("Cookie", Qt::CaseInsensitive) == 0;
    });
    return headers;
}

} // namespace

// Each private slot is one QtTest case; a slot with a _data twin runs once per row that twin adds,
// with init before and cleanup after every row.
class TestSignIn : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gate_data();
    void gate();
    void gateWithoutAnswer_data();
    void gateWithoutAnswer();
    void requestsOnTheWire();
    void headerNamesOnTheWire();
    void refusal_data();
    void refusal();
    void loginWithoutAcceptableAnswer_data();
    void loginWithoutAcceptableAnswer();
    void rememberOrForget_data();
    void rememberOrForget();
    void boxesTakenAtThePress_data();
    void boxesTakenAtThePress();
    void saveFailureStopsBeforeTheBoard();
    void feedRepeatsTheLoginWithItsCookies();
    void dropFilter_data();
    void dropFilter();
    void feedOutcomes_data();
    void feedOutcomes();
    void countTellsTheEmptyBoardWhileALoadRuns();
    void controlsOffWhileARequestRuns();
    void deletedMidRequest_data();
    void deletedMidRequest();
    void tlsSignIn_data();
    void tlsSignIn();
    void tlsFeedLoadMeetsACertificateError_data();
    void tlsFeedLoadMeetsACertificateError();
    void unusableCaFile_data();
    void unusableCaFile();
    void wholeRoadAgainstTheDemoService();

  private:
    // Creates, shows and waits for the window; every test makes its own after setting routes and
    // environment, since the window is built with the settings as they stand.
    std::unique_ptr<TForm1> makeForm();
    void pressLogin(TForm1& form, const QString& login, const QString& password, bool remember);
    void signIn(TForm1& form);
    // timeoutMs defaults to HungMs; the test against the demo service passes a longer wait.
    void chooseRadio(TForm1& form, QRadioButton* radio, int timeoutMs = HungMs);
    // The credentials file lives in the test's temporary folder, the same folder handed to the
    // window's constructor.
    QString credentialsPath() const { return dir_->filePath(QStringLiteral("qor.log")); }
    // Counts login and feed requests together, since both use LoginPath.
    int loginRequests() const;

    // Set up for the whole test case and checked once in initTestCase.
    XdgFolders xdg_; // the settings and data folders are the test's own
    // Collects what the window would show the user: plain messages in one list and errors in
    // another, cleared before every test.
    RecordingMessageSink sink_;
    // Records each URL the window asks to open; its onOpen hook lets a test run code at the moment
    // of opening.
    UrlRecorder urls_;
    // Renewed in init, so every test starts without a credentials file unless it writes one.
    std::unique_ptr<QTemporaryDir> dir_;
    // Renewed in init and destroyed in cleanup, so routes and recorded requests never carry over
    // between tests.
    std::unique_ptr<TestServer> server_;
    // Built lazily by the first TLS test and then kept, so every TLS row shares one set of
    // certificates and one CA file.
    std::unique_ptr<TestCertificates> certificates_;
};

void TestSignIn::initTestCase() {
    QVERIFY(xdg_.ok());
    // A gate that closes the window must not end the test's event loops.
    QApplication::setQuitOnLastWindowClosed(false);
    // Set once for the whole run; the gate test expects this host inside the update message and
    // the opened URL.
    qputenv("VANTREL_SITE_HOST", TestSite);
}

void TestSignIn::init() {
    // The recorder and sink outlive tests, so their lists are emptied here rather than rebuilt.
    urls_.opened.clear();
    sink_.messages.clear();
    sink_.errors.clear();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    server_ = std::make_unique<TestServer>();
    QVERIFY(server_->isListening());
    // Points the window at this test's server; tests that need another host overwrite the variable
    // after init, and the next init sets it back.
    qputenv("VANTREL_SERVICE_HOST", server_->host().toLatin1());
}

void TestSignIn::cleanup() {
    // Only the TLS and CA-file tests set it; left set, it would make the next test's window load
    // that file.
    qunsetenv("VANTREL_CA_FILE");
    urls_.onOpen = nullptr; // it may hold the finished test's locals
    // Destroying the server before the check closes its connections, so no late answer reaches a
    // later test.
    server_.reset();
    // A window gone, busy or not, leaves no busy cursor behind.
    const bool cursorLeft = QApplication::overrideCursor() != nullptr;
    // Pops every override cursor even when one was left, so a failing test does not leave a busy
    // cursor that makes the next test fail too.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QVERIFY2(!cursorLeft, "the busy cursor outlived the window");
}

std::unique_ptr<TForm1> TestSignIn::makeForm() {
    // The window gets the sink for its messages and the temporary folder, where it reads and
    // writes the credentials file.
    auto form = std::make_unique<TForm1>(&sink_, QDir(dir_->path()));
    form->show();
    // A window that is not exposed only gives a warning; the test goes on and fails later if the
    // window really matters.
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the window was not exposed");
    return form;
}

void TestSignIn::pressLogin(TForm1& form, const QString& login, const QString& password,
                            bool remember) {
    // Boxes are filled, including the Remember box "zap", before the click, because the sign-in
    // sequence takes their values at the press.
    part<QLineEdit>(form, "loginedit")->setText(login);
    part<QLineEdit>(form, "passedit")->setText(password);
    part<QCheckBox>(form, "zap")->setChecked(remember);
    // A disabled LOGIN button would swallow the click, so this fails early rather than letting the
    // caller wait for a signal that never comes.
    QVERIFY(part<QPushButton>(form, "logb")->isEnabled());
    QTest::mouseClick(part<QPushButton>(form, "logb"), Qt::LeftButton);
}

// An accepted sign-in, up to the end of its first feed load.
void TestSignIn::signIn(TForm1& form) {
    // The spy is made before the press so it cannot miss the signal; waiting for the first feed
    // load proves the sign-in was accepted.
    QSignalSpy loaded(&form, &TForm1::feedLoadFinished);
    pressLogin(form, QStringLiteral("user"), QStringLiteral("secret"), false);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, HungMs);
    // Index 1 is the board tab; the window switches to it only after an accepted sign-in.
    QCOMPARE(part<QTabWidget>(form, "Page")->currentIndex(), 1);
}

// Chooses another radio and waits for the feed load it runs.
void TestSignIn::chooseRadio(TForm1& form, QRadioButton* radio, int timeoutMs) {
    // Made before the click so a load that ends at once is still counted; exactly one load must
    // finish within the timeout.
    QSignalSpy loaded(&form, &TForm1::feedLoadFinished);
    QVERIFY(radio->isEnabled());
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(10, 12));
    // A click that missed the button or hit a disabled one leaves it unchecked, and the wait below
    // would then only time out.
    QVERIFY(radio->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, timeoutMs);
}

int TestSignIn::loginRequests() const {
    // Probe requests are not counted; the path is compared without the query string.
    return int(std::ranges::count_if(server_->requests(), [](const RecordedRequest& request) {
        return request.path() == LoginPath;
    }));
}

// Only 200 and 302 let the sign-in go on; the 301, 404 and 500 rows show that other redirects and
// error statuses close the window.
void TestSignIn::gate_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("passes");
    QTest::newRow("200 passes") << 200 << true;
    QTest::newRow("302 passes") << 302 << true;
    QTest::newRow("301 fails") << 301 << false;
    QTest::newRow("404 fails") << 404 << false;
    QTest::newRow("500 fails") << 500 << false;
}

void TestSignIn::gate() {
    QFETCH(int, status);
    QFETCH(bool, passes);
    // The probe's body is empty; only its status is varied.
    server_->route(ProbePath, Answer::text("", status));
    // A refused login after a passing gate ends the sequence quickly with one known message,
    // keeping both outcomes easy to tell apart.
    server_->route(LoginPath, Answer::text("Login Failed"));
    auto form = makeForm();
    QSignalSpy finished(form.get(), &TForm1::signInFinished);
    // The message first, then the page, and the window closes last.
    qsizetype messagesAtOpen = -1;
    bool visibleAtOpen = false;
    // Runs when the window opens the update page: how many messages were shown by then and whether
    // the window was still visible show the order of the three steps.
    urls_.onOpen = [&] {
        messagesAtOpen = sink_.messages.size();
        visibleAtOpen = form->isVisible();
    };

    pressLogin(*form, QStringLiteral("user"), QStringLiteral("secret"), false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, HungMs);
    // value(0) gives an empty request instead of an out-of-range read if nothing arrived, so the
    // compare fails cleanly.
    QCOMPARE(server_->requests().value(0).path(), QByteArray(ProbePath));

    if (passes) {
        QCOMPARE(server_->requests().size(), 2);
        QCOMPARE(server_->requests()[1].path(), QByteArray(LoginPath));
        // The refusal message is the proof that the gate passed and the login request ran.
        QCOMPARE(sink_.messages, QStringList{QStringLiteral("Autorization Failed!")});
        QVERIFY(urls_.opened.isEmpty());
        QVERIFY(form->isVisible());
        return;
    }
    QCOMPARE(sink_.messages, QStringList{QStringLiteral("Update New Version Programm Please!\n"
                                                        "Go to site site.vantrel.test\n"
                                                        "Обновите программу с сайта!")});
    // The opened page is built on the VANTREL_SITE_HOST value set in initTestCase.
    QCOMPARE(urls_.opened,
             QList<QUrl>{QUrl(QStringLiteral("http://site.vantrel.test/index.php?option=com_"
                                             "content&view=article&id=170&Itemid=34"))});
    // Exactly one message had been shown when the page opened, and the window was still visible;
    // it is hidden only afterwards.
    QCOMPARE(messagesAtOpen, 1);
    QVERIFY(visibleAtOpen);
    QVERIFY(!form->isVisible());
    // The gate runs before the boxes are taken, so a failed gate leaves the stored login empty.
    QVERIFY(form->userLogin().isEmpty());
    // Nothing trails the closed window: no request is left to come.
    settle();
    QVERIFY(!form->isBusy() && !part<HttpClient>(*form, "IdHTTP1")->isBusy());
    // Only the probe reached the server; the login request was never sent.
    QCOMPARE(server_->requests().size(), 1);
    QVERIFY(sink_.errors.isEmpty());
}

// Three ways the probe gets no status at all: a refused connection, a connection closed without an
// answer, and an answer that never comes.
void TestSignIn::gateWithoutAnswer_data() {
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<Answer>("probe");
    Answer drop;
    drop.drop = true;
    Answer hang;
    hang.hang = true;
    // The Answer is unused when the server is not reached, so an empty one fills the row.
    QTest::newRow("no server at all") << false << Answer();
    QTest::newRow("connection closed without an answer") << true << drop;
    QTest::newRow("no answer within the probe time-out") << true << hang;
}

void TestSignIn::gateWithoutAnswer() {
    QFETCH(bool, serverUp);
    QFETCH(Answer, probe);
    if (serverUp) {
        server_->route(ProbePath, probe);
    } else {
        // The port of the running test server is replaced by one where nothing listens, so the
        // probe's connection is refused.
        const QByteArray host = closedHost();
        QVERIFY(!host.isEmpty());
        qputenv("VANTREL_SERVICE_HOST", host);
    }
    // If the gate wrongly let the sequence through, this answer would sign in and load a board,
    // which the counts below would show.
    server_->route(LoginPath, Answer::text(fullFeed()));
    auto form = makeForm();
    // 300 ms is short enough for the hang row to end well before HungMs; the other rows fail
    // sooner.
    form->setProbeTimeout(std::chrono::milliseconds(300));
    QSignalSpy finished(form.get(), &TForm1::signInFinished);

    pressLogin(*form, QStringLiteral("user"), QStringLiteral("secret"), false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, HungMs);

    const QString prefix = QStringLiteral("The odds service cannot be reached: ");
    QCOMPARE(sink_.messages.size(), 1);
    // The message must name a reason after the fixed prefix; the reason differs per row, so only
    // its presence is checked.
    QVERIFY2(sink_.messages[0].startsWith(prefix), qPrintable(sink_.messages[0]));
    QVERIFY2(sink_.messages[0].size() > prefix.size(), "the reason is missing");
    QVERIFY(urls_.opened.isEmpty());
    QVERIFY(form->isVisible());
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
    // The sequence stopped at the gate: the boxes were never taken.
    QVERIFY(form->userLogin().isEmpty());
    QVERIFY(controlsEnabled(*form));
    settle();
    QVERIFY(!form->isBusy() && !part<HttpClient>(*form, "IdHTTP1")->isBusy());
    // Zero requests to LoginPath prove neither login nor feed went out.
    QCOMPARE(loginRequests(), 0);
    QCOMPARE(form->feedLoadCount(), 0);
}

void TestSignIn::requestsOnTheWire() {
    // An empty 200 probe passes the gate; a refused login keeps the test to exactly two requests.
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, Answer::text("Login Failed"));
    auto form = makeForm();
    QSignalSpy finished(form.get(), &TForm1::signInFinished);

    // Both fields mix characters that mean something in a query with Cyrillic letters, so escaping
    // and the codepage are checked in one request.
    pressLogin(*form, QStringLiteral("a&b#c+d%e fж"), QStringLiteral("%+ #&Ж"), false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, HungMs);
    QCOMPARE(server_->requests().size(), 2);

    const RecordedRequest& probe = server_->requests()[0];
    // The probe is a plain GET of the fixed path with its own User-Agent, distinct from the one
    // the login request sends.
    QCOMPARE(probe.method, QByteArray("GET"));
    QCOMPARE(probe.target, QByteArray("/refresh/vantrel2.6.2.txt"));
    QCOMPARE(probe.header("User-Agent"), QByteArray("InetURL:/1.0"));

    // Windows-1251 bytes, every one that means something in a URL escaped.
    const RecordedRequest& login = server_->requests()[1];
    QCOMPARE(login.method, QByteArray("GET"));
    QCOMPARE(login.version, QByteArray("HTTP/1.1"));
    // Each of &, #, +, % and space is percent-escaped, and each Cyrillic letter becomes one
    // escaped byte in Windows-1251 rather than UTF-8 pairs.
    QCOMPARE(
        login.target,
        QByteArray("/login/vantrel.php?login=a%26b%23c%2Bd%25e%20f%E6&pass=%25%2B%20%23%26%C6"));
    QCOMPARE(login.header("Host"), server_->host().toLatin1());
    QCOMPARE(login.header("Accept"), QByteArray("text/html, */*"));
    QCOMPARE(login.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    QCOMPARE(login.header("Content-Type"), QByteArray("text/html"));
    // A GET with no body carries no Content-Length, though it does carry a Content-Type.
    QVERIFY(!login.hasHeader("Content-Length"));
    QVERIFY(login.body.isEmpty());
    // The window keeps the login and password as unescaped Windows-1251 bytes, taken from the
    // boxes at the press.
    QCOMPARE(form->userLogin(), QByteArray("a&b#c+d%e f\xE6"));
    QCOMPARE(form->userPassword(), QByteArray("%+ #&\xC6"));
}

void TestSignIn::headerNamesOnTheWire() {
    server_->route(ProbePath, Answer::text(""));
    // The cookie makes the following feed request carry a Cookie header, so all three requests and
    // their header sets are checked.
    server_->route(LoginPath, Answer::text(fullFeed()).cookie("sid=abc123; Path=/"));
    auto form = makeForm();
    signIn(*form);
    QCOMPARE(server_->requests().size(), 3);

    // Sorted names let the compare ignore header order while still catching any extra or missing
    // header.
    const auto names = [](const RecordedRequest& request) {
        QList<QByteArray> list;
        for (const auto& header : request.headers)
            list << header.first;
        std::ranges::sort(list);
        return list;
    };
    // Qt puts Accept-Encoding, Accept-Language and Connection on every request;
    // the two Accept headers carry what their absence would mean.
    const QList<QByteArray> qtOwn{"Accept-Encoding", "Accept-Language", "Connection"};
    // Adds Qt's three headers to the ones the window sets itself and sorts, matching the shape of
    // names().
    const auto expected = [&](QList<QByteArray> ours) {
        ours << qtOwn;
        std::ranges::sort(ours);
        return ours;
    };
    const RecordedRequest& probe = server_->requests()[0];
    const RecordedRequest& login = server_->requests()[1];
    const RecordedRequest& feed = server_->requests()[2];
    QCOMPARE(names(probe), expected({"Host", "User-Agent", "Cache-Control", "Pragma"}));
    QCOMPARE(names(login), expected({"Host", "Accept", "User-Agent", "Content-Type"}));
    // The feed request differs from the login request only by Cookie.
    QCOMPARE(names(feed), expected({"Host", "Accept", "User-Agent", "Content-Type", "Cookie"}));
    for (const RecordedRequest* request : {&probe, &login, &feed}) {
        QCOMPARE(request->header("Accept-Encoding"), QByteArray("identity"));
        QCOMPARE(request->header("Accept-Language"), QByteArray("*"));
        // Compared in lower case because only the value, not its spelling, is fixed here.
        QCOMPARE(request->header("Connection").toLower(), QByteArray("keep-alive"));
    }
}

// The refusal test is a case-sensitive search for "Fail" anywhere in the answer, even inside a
// team name in a real record; lower-case or capital forms are taken as an accepted answer.
void TestSignIn::refusal_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("refused");
    QTest::newRow("Fail alone") << QByteArray("Fail") << true;
    QTest::newRow("Fail inside Failed") << QByteArray("Login Failed") << true;
    QTest::newRow("Fail inside a record")
        << record(QStringLiteral("Failsworth Town"), "-15", "0", "0") << true;
    QTest::newRow("fail in small letters") << QByteArray("login failed, try again") << false;
    QTest::newRow("FAIL in capitals") << QByteArray("LOGIN FAILED") << false;
}

void TestSignIn::refusal() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, refused);
    // An existing file with other credentials shows whether a refusal leaves it alone and an
    // acceptance overwrites it.
    writeFile(credentialsPath(), "old\r\nword\r\n");
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, Answer::text(answer));
    auto form = makeForm();
    // With a credentials file present the window opens with Remember already ticked.
    QVERIFY(part<QCheckBox>(*form, "zap")->isChecked());
    QSignalSpy finished(form.get(), &TForm1::signInFinished);
    QSignalSpy loaded(form.get(), &TForm1::feedLoadFinished);

    pressLogin(*form, QStringLiteral("new"), QStringLiteral("pass"), true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, HungMs);
    // The boxes are taken before the answer is judged, so even a refused login leaves these values
    // stored.
    QCOMPARE(form->userLogin(), QByteArray("new"));
    QCOMPARE(form->userPassword(), QByteArray("pass"));

    if (!refused) {
        // Rows the window accepts load a board and save the credentials with CRLF after each line,
        // overwriting the old pair.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, HungMs);
        QCOMPARE(sink_.messages, QStringList());
        QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 1);
        QCOMPARE(readFile(credentialsPath()), QByteArray("new\r\npass\r\n"));
        return;
    }
    QCOMPARE(sink_.messages, QStringList{QStringLiteral("Autorization Failed!")});
    QVERIFY(sink_.errors.isEmpty());
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
    // After a refusal only the sign-in tab is shown; the board tab stays hidden.
    QVERIFY(part<QTabWidget>(*form, "Page")->isTabVisible(0));
    QVERIFY(!part<QTabWidget>(*form, "Page")->isTabVisible(1));
    QCOMPARE(readFile(credentialsPath()), QByteArray("old\r\nword\r\n"));
    // No feed load started and only the probe and login reached the server.
    QCOMPARE(form->feedLoadCount(), 0);
    QCOMPARE(server_->requests().size(), 2);
    QVERIFY(controlsEnabled(*form));

    // LOGIN again runs the whole sequence again, the gate first.
    pressLogin(*form, QStringLiteral("other"), QStringLiteral("pass"), true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, HungMs);
    QCOMPARE(server_->requests().size(), 4);
    QCOMPARE(server_->requests()[2].path(), QByteArray(ProbePath));
    QCOMPARE(form->userLogin(), QByteArray("other"));
}

// Login answers that carry no readable body: an error status, a redirect, a closed connection and
// a hang; reasonHas is what the message must contain, empty where any reason will do.
void TestSignIn::loginWithoutAcceptableAnswer_data() {
    QTest::addColumn<Answer>("login");
    QTest::addColumn<QString>("reasonHas");
    Answer drop;
    drop.drop = true;
    Answer hang;
    hang.hang = true;
    QTest::newRow("status 500") << Answer::text(fullFeed(), 500) << QStringLiteral("500");
    // The window does not follow this redirect; the 302 is reported as the reason.
    QTest::newRow("status 302") << Answer::redirect(302, "/login/vantrel.php?again=1")
                                << QStringLiteral("302");
    QTest::newRow("connection closed without an answer") << drop << QString();
    QTest::newRow("no answer within the header time-out") << hang << QString();
}

void TestSignIn::loginWithoutAcceptableAnswer() {
    QFETCH(Answer, login);
    QFETCH(QString, reasonHas);
    writeFile(credentialsPath(), "old\r\nword\r\n");
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, login);
    auto form = makeForm();
    // Only the hang row shortens the header time-out, so it fails after 300 ms instead of waiting
    // out the default.
    if (login.hang)
        part<HttpClient>(*form, "IdHTTP1")->setHeaderTimeout(std::chrono::milliseconds(300));
    QSignalSpy finished(form.get(), &TForm1::signInFinished);

    pressLogin(*form, QStringLiteral("new"), QStringLiteral("pass"), false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, HungMs);

    const QString prefix = QStringLiteral("Sign-in failed: ");
    QCOMPARE(sink_.messages.size(), 1);
    QVERIFY2(sink_.messages[0].startsWith(prefix), qPrintable(sink_.messages[0]));
    QVERIFY2(sink_.messages[0].size() > prefix.size(), "the reason is missing");
    // contains() with an empty string is always true, so rows without reasonHas check only the
    // prefix and length above.
    QVERIFY2(sink_.messages[0].contains(reasonHas), qPrintable(sink_.messages[0]));
    QVERIFY(sink_.errors.isEmpty());
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
    QVERIFY(!part<QTabWidget>(*form, "Page")->isTabVisible(1));
    // "Remember" was unticked: an accepted sign-in would have deleted the file.
    QCOMPARE(readFile(credentialsPath()), QByteArray("old\r\nword\r\n"));
    QCOMPARE(form->feedLoadCount(), 0);
    QVERIFY(controlsEnabled(*form));
}

void TestSignIn::rememberOrForget_data() {
    QTest::addColumn<bool>("remember");
    QTest::newRow("Remember ticked writes the file") << true;
    QTest::newRow("Remember unticked deletes the file") << false;
}

void TestSignIn::rememberOrForget() {
    QFETCH(bool, remember);
    // The file is made readable by group and others first, so the mode check below shows that
    // saving sets owner-only permissions on an existing file.
    writeFile(credentialsPath(), "old\r\nword\r\n");
    QFile::setPermissions(credentialsPath(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ReadGroup | QFile::ReadOther);
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, Answer::text(fullFeed()));
    auto form = makeForm();
    QSignalSpy loaded(form.get(), &TForm1::feedLoadFinished);

    // Spaces around and inside the login are kept, and the password is Cyrillic, so saving is
    // checked for exact bytes in the window's codepage.
    pressLogin(*form, QStringLiteral(" us er "), QStringLiteral("пароль"), remember);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, HungMs);
    QVERIFY(sink_.messages.isEmpty());
    QVERIFY(sink_.errors.isEmpty());
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 1);
    QVERIFY(!part<QTabWidget>(*form, "Page")->isTabVisible(0));
    QVERIFY(part<QTabWidget>(*form, "Page")->isTabVisible(1));
    // All three rows of fullFeed pass the default radio.
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), countText(3));

    if (remember) {
        // Login as typed and the password in Windows-1251, each followed by CRLF.
        QCOMPARE(readFile(credentialsPath()),
                 QByteArray(" us er \r\n\xEF\xE0\xF0\xEE\xEB\xFC\r\n"));
        // 0600: read and write for the owner only, narrowed from the 0644 set above.
        QCOMPARE(modeOf(credentialsPath()), 0600);
    } else {
        QVERIFY(!QFile::exists(credentialsPath()));
    }
}

// remember is the Remember box at the press; each row name tells what the later change does to it,
// which is to flip it.
void TestSignIn::boxesTakenAtThePress_data() {
    QTest::addColumn<QByteArray>("changedAt");
    QTest::addColumn<bool>("remember");
    QTest::newRow("changed during the version probe, Remember unticked")
        << QByteArray(ProbePath) << true;
    QTest::newRow("changed during the login request, Remember unticked")
        << QByteArray(LoginPath) << true;
    QTest::newRow("changed during the login request, Remember ticked")
        << QByteArray(LoginPath) << false;
}

void TestSignIn::boxesTakenAtThePress() {
    QFETCH(QByteArray, changedAt);
    QFETCH(bool, remember);
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, Answer::text(fullFeed()));
    auto form = makeForm();
    QSignalSpy loaded(form.get(), &TForm1::feedLoadFinished);
    // The server has the request and has not answered yet: the user types on.
    bool changed = false;
    // Runs when the server has a request but has not answered: once, at the first request on the
    // chosen path, the boxes are changed under the window.
    connect(server_.get(), &TestServer::requestReceived, form.get(), [&](int index) {
        if (changed || server_->requests()[index].path() != changedAt)
            return;
        changed = true;
        part<QLineEdit>(*form, "loginedit")->setText(QStringLiteral("typed later"));
        part<QLineEdit>(*form, "passedit")->setText(QStringLiteral("later"));
        // Flips Remember, so the file outcome below can only come from the value at the press.
        part<QCheckBox>(*form, "zap")->setChecked(!remember);
    });

    pressLogin(*form, QStringLiteral("user"), QStringLiteral("secret"), remember);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, HungMs);
    QVERIFY(changed);
    QCOMPARE(server_->requests().size(), 3);
    // The login went out with the pressed values, and the feed request repeats that same target.
    QCOMPARE(server_->requests()[1].target,
             QByteArray("/login/vantrel.php?login=user&pass=secret"));
    QCOMPARE(server_->requests()[2].target, server_->requests()[1].target);
    QCOMPARE(form->userLogin(), QByteArray("user"));
    QCOMPARE(form->userPassword(), QByteArray("secret"));
    // Remember as pressed decides: ticked writes the pressed pair, unticked deletes the file.
    if (remember)
        QCOMPARE(readFile(credentialsPath()), QByteArray("user\r\nsecret\r\n"));
    else
        QVERIFY(!QFile::exists(credentialsPath()));
    // The window does not overwrite the boxes; what was typed later stays on screen.
    QCOMPARE(part<QLineEdit>(*form, "loginedit")->text(), QStringLiteral("typed later"));
}

void TestSignIn::saveFailureStopsBeforeTheBoard() {
    // A directory in the file's place: no file to load, and none can be made.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("qor.log")));
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, Answer::text(fullFeed()));
    auto form = makeForm();
    QVERIFY(sink_.errors.isEmpty());
    QVERIFY(!part<QCheckBox>(*form, "zap")->isChecked());
    QSignalSpy finished(form.get(), &TForm1::signInFinished);

    pressLogin(*form, QStringLiteral("user"), QStringLiteral("secret"), true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, HungMs);

    // The one error names the file in native separators; the rest of the text is the system's
    // reason and is not checked.
    QCOMPARE(sink_.errors.size(), 1);
    const QString prefix = QStringLiteral("Cannot create file \"%1\". ")
                               .arg(QDir::toNativeSeparators(credentialsPath()));
    QVERIFY2(sink_.errors[0].startsWith(prefix), qPrintable(sink_.errors[0]));
    QVERIFY(sink_.messages.isEmpty());
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
    QVERIFY(!part<QTabWidget>(*form, "Page")->isTabVisible(1));
    // The login was taken at the press, before the save failed.
    QCOMPARE(form->userLogin(), QByteArray("user"));
    QVERIFY(controlsEnabled(*form));
    settle();
    QVERIFY(!form->isBusy() && !part<HttpClient>(*form, "IdHTTP1")->isBusy());
    QCOMPARE(form->feedLoadCount(), 0);
    // One request to LoginPath means the login went out but the feed load, which repeats it, never
    // did.
    QCOMPARE(loginRequests(), 1);
}

void TestSignIn::feedRepeatsTheLoginWithItsCookies() {
    server_->route(ProbePath, Answer::text(""));
    // The cookie has an attribute; only its name and value must come back in later requests.
    server_->route(LoginPath, Answer::text(fullFeed()).cookie("sid=abc123; Path=/"));
    auto form = makeForm();

    signIn(*form);
    QCOMPARE(server_->requests().size(), 3);
    // Copies, so later requests added to the server's list cannot disturb them.
    const RecordedRequest login = server_->requests()[1];
    const RecordedRequest feed = server_->requests()[2];
    QCOMPARE(login.path(), QByteArray(LoginPath));
    QVERIFY(!login.hasHeader("Cookie"));
    // The same request twice; the second carries what the first was given.
    QCOMPARE(feed.target, login.target);
    QCOMPARE(feed.header("Cookie"), QByteArray("sid=abc123"));
    // Apart from the cookie, the feed request sends exactly the login request's headers in the
    // same order.
    QCOMPARE(withoutCookie(feed.headers), login.headers);

    // A later radio load is again the same login URL with the same cookie.
    chooseRadio(*form, part<QRadioButton>(*form, "f1"));
    QCOMPARE(server_->requests().size(), 4);
    QCOMPARE(server_->requests()[3].target, login.target);
    QCOMPARE(server_->requests()[3].header("Cookie"), QByteArray("sid=abc123"));
}

// Each radio keeps a row only when its lowest change is at or below a threshold: -10 for f1, -20
// for f2, -30 for f3; so -9 fails f1 and -29 fails f3. Under f0 the row 2 3 5 is dropped while 1 5
// 5 is kept.
void TestSignIn::dropFilter_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("All hides 2/3/5, shows 1/5/5")
        << QStringLiteral("f0")
        << QStringList{QStringLiteral("1 5 5"),         QStringLiteral("-10 0 0"),
                       QStringLiteral("-9 0 0"),        QStringLiteral("0 -20 3"),
                       QStringLiteral("0 0 -30"),       QStringLiteral("-29 0 0"),
                       QStringLiteral("Минус 12 -12 0")};
    QTest::newRow(">10 % shows -10, hides -9")
        << QStringLiteral("f1")
        << QStringList{QStringLiteral("-10 0 0"), QStringLiteral("0 -20 3"),
                       QStringLiteral("0 0 -30"), QStringLiteral("-29 0 0"),
                       QStringLiteral("Минус 12 -12 0")};
    QTest::newRow(">20 % shows -20")
        << QStringLiteral("f2")
        << QStringList{QStringLiteral("0 -20 3"), QStringLiteral("0 0 -30"),
                       QStringLiteral("-29 0 0")};
    QTest::newRow(">30 % shows -30, hides -29")
        << QStringLiteral("f3") << QStringList{QStringLiteral("0 0 -30")};
}

void TestSignIn::dropFilter() {
    QFETCH(QString, radio);
    QFETCH(QStringList, shown);
    // Each home team is named after its three changes.
    const QByteArray feed = record(QStringLiteral("2 3 5"), "2", "3", "5") +
                            record(QStringLiteral("1 5 5"), "1", "5", "5") +
                            record(QStringLiteral("-10 0 0"), "-10", "0", "0") +
                            record(QStringLiteral("-9 0 0"), "-9", "0", "0") +
                            record(QStringLiteral("0 -20 3"), "0", "-20", "3") +
                            record(QStringLiteral("0 0 -30"), "0", "0", "-30") +
                            record(QStringLiteral("-29 0 0"), "-29", "0", "0") +
                            record(QStringLiteral("Минус 12 -12 0"), "-12", "-12", "0");
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, Answer::text(feed));
    auto form = makeForm();
    // Signing in loads the board under f0, the radio checked at start.
    signIn(*form);

    auto* button = form->findChild<QRadioButton*>(radio);
    QVERIFY(button);
    const qsizetype before = server_->requests().size();
    // Only another radio runs a new load; f0 is already chosen after sign-in.
    if (button != part<QRadioButton>(*form, "f0")) {
        chooseRadio(*form, button);
        QCOMPARE(server_->requests().size(), before + 1);
    }
    QCOMPARE(homesOnBoard(*form), shown);
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), countText(shown.size()));
    // An empty status line means the load went through without a reported problem.
    QCOMPARE(part<QLabel>(*form, "status")->text(), QString());

    // The radio already chosen sends nothing.
    const int loads = form->feedLoadCount();
    // Clicking the radio already chosen must neither load nor change the board.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 12));
    settle();
    QVERIFY(!form->isBusy() && !part<HttpClient>(*form, "IdHTTP1")->isBusy());
    QCOMPARE(form->feedLoadCount(), loads);
    // Counts on: the single load from chooseRadio for f1 to f3, none for f0.
    QCOMPARE(server_->requests().size(),
             before + (button != part<QRadioButton>(*form, "f0") ? 1 : 0));
    QCOMPARE(homesOnBoard(*form), shown);
}

// Feed answers given after a good sign-in, one per row: what the board shows, what messages pop
// up, and whether and how the status line tells of a failure.
void TestSignIn::feedOutcomes_data() {
    QTest::addColumn<Answer>("feed");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("failureTold");
    // What the status line starts with; it is empty when nothing went wrong.
    QTest::addColumn<QString>("statusStart");

    const QByteArray three = record(QStringLiteral("One"), "-15", "0", "0") +
                             record(QStringLiteral("Two"), "0", "-20", "0") +
                             record(QStringLiteral("Three"), "0", "0", "-30");
    Answer cut = Answer::text(three);
    // Points 40 bytes past the start of the first "<match" after "Two", which is inside the third
    // record, so only One and Two arrive whole.
    cut.closeAfter = three.indexOf("<match", three.indexOf("Two")) + 40;
    Answer hang;
    hang.hang = true;
    Answer drop;
    drop.drop = true;

    // Under f1 Один (-12) and Three (-40) pass while Dropped has no change at or below -10.
    QTest::newRow("a good feed") << Answer::text(record(QStringLiteral("Один"), "-12", "1", "2") +
                                                 record(QStringLiteral("Dropped"), "3", "4", "5") +
                                                 record(QStringLiteral("Three"), "0", "-40", "0"))
                                 << QStringList{QStringLiteral("Один"), QStringLiteral("Three")}
                                 << QStringList() << false << QString();
    // The case-sensitive "Fail" check also applies to feed loads: the sign-in-failure message pops
    // up and no rows are shown, though the status line stays empty.
    QTest::newRow("Failed inside a team name")
        << Answer::text(record(QStringLiteral("One"), "-15", "0", "0") +
                        record(QStringLiteral("Failed Rovers"), "-15", "0", "0"))
        << QStringList() << QStringList{QStringLiteral("Ошибка авторизации!")} << false
        << QString();
    QTest::newRow("no <match after a full board")
        << Answer::text("<html><body>Closed for maintenance</body></html>") << QStringList()
        << QStringList() << true << QStringLiteral("The odds service sent no matches.");
    QTest::newRow("an error status")
        << Answer::text(three, 500) << QStringList() << QStringList() << true
        << QStringLiteral("The odds service answered with status 500 Internal Server Error.");
    // The status line names the byte count at which the answer broke off, equal to closeAfter.
    QTest::newRow("a body cut off")
        << cut << QStringList{QStringLiteral("One"), QStringLiteral("Two")} << QStringList() << true
        << QStringLiteral(
               "The answer of the odds service broke off after %1 bytes: Connection closed")
               .arg(cut.closeAfter);
    // A record with an unreadable percentage is left off and counted in the status line, while the
    // good records around it are still shown.
    QTest::newRow("a bad percentage")
        << Answer::text(record(QStringLiteral("One"), "-15", "0", "0") +
                        record(QStringLiteral("Bad"), "-15", "x", "0") +
                        record(QStringLiteral("Three"), "0", "0", "-30"))
        << QStringList{QStringLiteral("One"), QStringLiteral("Three")} << QStringList() << true
        << QStringLiteral("1 record left off: 'x' is not a valid floating point value");
    // Only the start of the message is fixed; the time-out value that follows is not checked.
    QTest::newRow("no answer within the header time-out")
        << hang << QStringList() << QStringList() << true
        << QStringLiteral("The odds service did not complete the header of its answer within ");
    QTest::newRow("connection closed without an answer")
        << drop << QStringList() << QStringList() << true << QStringLiteral("Connection closed");
}

void TestSignIn::feedOutcomes() {
    QFETCH(Answer, feed);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, messages);
    QFETCH(bool, failureTold);
    QFETCH(QString, statusStart);
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, Answer::text(fullFeed()));
    auto form = makeForm();
    signIn(*form);
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), countText(3));

    // Rerouting after the sign-in makes only the feed load under test get the row's answer.
    server_->route(LoginPath, feed);
    if (feed.hang)
        part<HttpClient>(*form, "IdHTTP1")->setHeaderTimeout(std::chrono::milliseconds(300));
    chooseRadio(*form, part<QRadioButton>(*form, "f1"));

    QCOMPARE(homesOnBoard(*form), shown);
    // The label tells the rows on the board, whatever became of the load.
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), countText(shown.size()));
    QCOMPARE(sink_.messages, messages);
    QVERIFY(sink_.errors.isEmpty());
    const QString status = part<QLabel>(*form, "status")->text();
    // Rows that report a failure must start with statusStart; the others must leave the status
    // line empty.
    QVERIFY2(failureTold ? status.startsWith(statusStart) : status.isEmpty(), qPrintable(status));
    if (failureTold)
        QCOMPARE(part<QLabel>(*form, "status")->palette().color(QPalette::WindowText),
                 QColor(0xC0, 0x00, 0x00));
    QVERIFY(!form->isBusy());
    QVERIFY(controlsEnabled(*form));
}

void TestSignIn::countTellsTheEmptyBoardWhileALoadRuns() {
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, Answer::text(fullFeed()));
    auto form = makeForm();
    signIn(*form);
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), countText(3));

    // How the board and its label stood when the feed request reached the server.
    QStringList labelAtRequest;
    QList<int> rowsAtRequest;
    // Runs for every request in this test, which after sign-in is only the f1 feed load.
    connect(server_.get(), &TestServer::requestReceived, form.get(), [&] {
        labelAtRequest << part<QLabel>(*form, "fcount")->text();
        rowsAtRequest << part<BoardModel>(*form, "board")->rows();
    });
    chooseRadio(*form, part<QRadioButton>(*form, "f1"));
    // The board was emptied and its label updated before the request went out, then refilled with
    // three rows after the answer.
    QCOMPARE(rowsAtRequest, QList<int>{0});
    QCOMPARE(labelAtRequest, QStringList{countText(0)});
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), countText(3));
}

void TestSignIn::controlsOffWhileARequestRuns() {
    Answer probe = Answer::text("");
    // The delays keep each request open long enough that the window's busy state can be read
    // before the answer comes.
    probe.delay = std::chrono::milliseconds(200);
    Answer feed = Answer::text(fullFeed());
    feed.delay = std::chrono::milliseconds(200);
    server_->route(ProbePath, probe);
    server_->route(LoginPath, feed);
    auto form = makeForm();
    QVERIFY(controlsEnabled(*form));

    // How the window stood when each request reached the server.
    QList<bool> offAtRequest;
    // Records one bool per request: all five controls off, the window busy, and a busy override
    // cursor set, all at the same moment.
    connect(server_.get(), &TestServer::requestReceived, form.get(), [&] {
        const QCursor* cursor = QApplication::overrideCursor();
        offAtRequest << (controlsDisabled(*form) && form->isBusy() && cursor &&
                         cursor->shape() == Qt::BusyCursor);
    });
    signIn(*form);
    chooseRadio(*form, part<QRadioButton>(*form, "f2"));

    // Four requests: the probe, the login, the feed load after sign-in, and the feed load for f2.
    QCOMPARE(offAtRequest, QList<bool>({true, true, true, true})); // probe, login, two feeds
    QVERIFY(controlsEnabled(*form));
    QVERIFY(!form->isBusy());
    // After the last answer the controls are back and no override cursor remains.
    QVERIFY(!QApplication::overrideCursor());
}

// The feed row uses LoginPath too, since a feed load repeats the login request; signedIn tells
// that row to sign in first so the next request is a radio load.
void TestSignIn::deletedMidRequest_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("during the version probe") << QByteArray(ProbePath) << false;
    QTest::newRow("during the login request") << QByteArray(LoginPath) << false;
    QTest::newRow("during a feed load") << QByteArray(LoginPath) << true;
}

void TestSignIn::deletedMidRequest() {
    QFETCH(QByteArray, path);
    QFETCH(bool, signedIn);
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, Answer::text(fullFeed()));
    auto form = makeForm();
    if (signedIn)
        signIn(*form);

    // The answer comes after the window is gone.
    Answer late = Answer::text(fullFeed());
    late.delay = std::chrono::milliseconds(400);
    server_->route(path, late);
    const qsizetype before = server_->requests().size();
    if (signedIn)
        QTest::mouseClick(part<QRadioButton>(*form, "f1"), Qt::LeftButton, {}, QPoint(10, 12));
    else
        pressLogin(*form, QStringLiteral("user"), QStringLiteral("secret"), false);
    // Waits until the chosen request has reached the server, so the window is deleted mid-request
    // rather than before it.
    QTRY_VERIFY_WITH_TIMEOUT(
        server_->requests().size() > before && server_->requests().last().path() == path, HungMs);
    QVERIFY(form->isBusy());

    QSignalSpy closed(server_.get(), &TestServer::connectionClosed);
    // The connection number lets the test wait for that particular connection to close.
    const int connection = server_->requests().last().connection;
    form.reset();
    // The window's requests end with it; the late answer finds no one.
    QTRY_VERIFY_WITH_TIMEOUT(closed.contains(QVariantList{connection}), HungMs);
    settle();
    QVERIFY(sink_.messages.isEmpty());
    QVERIFY(sink_.errors.isEmpty());
}

// addRefusedRows adds the kind and qtText columns with rows for refused certificates; this row
// adds the trusted case, where an empty qtText means success.
void TestSignIn::tlsSignIn_data() {
    TestCertificates::addRefusedRows();
    QTest::newRow("trusted through VANTREL_CA_FILE") << TestCertificates::Trusted << QString();
}

void TestSignIn::tlsSignIn() {
    QFETCH(TestCertificates::Kind, kind);
    QFETCH(QString, qtText);
    // Without a TLS backend every row would fail for a reason unrelated to the window.
    QVERIFY2(QSslSocket::supportsSsl(), "no TLS backend: Qt's tls plugins are missing");
    if (!certificates_)
        certificates_ = std::make_unique<TestCertificates>();
    // Certificates are made once for the run; if making them failed the error is shown here.
    QVERIFY2(certificates_->error().isEmpty(), qPrintable(certificates_->error()));
    // A local TLS server for this row; the test's plain server from init stays unused.
    TestServer server(certificates_->serverConfiguration(kind));
    QVERIFY(server.isListening());
    server.route(ProbePath, Answer::text(""));
    server.route(LoginPath, Answer::text(fullFeed()));
    // base() is used instead of host(), so the window receives the server's address as this TLS
    // server gives it.
    qputenv("VANTREL_SERVICE_HOST", server.base().toLatin1());
    // The window trusts the CA named by this variable; cleanup unsets it afterwards.
    qputenv("VANTREL_CA_FILE", certificates_->caFile().toLocal8Bit());
    // "Remember" unticked: a sign-in would delete the file.
    writeFile(credentialsPath(), "old\r\nword\r\n");
    auto form = makeForm();
    QSignalSpy finished(form.get(), &TForm1::signInFinished);
    QSignalSpy loaded(form.get(), &TForm1::feedLoadFinished);

    pressLogin(*form, QStringLiteral("user"), QStringLiteral("secret"), false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, HungMs);

    if (qtText.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, HungMs);
        QCOMPARE(sink_.messages, QStringList());
        QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 1);
        QCOMPARE(homesOnBoard(*form),
                 QStringList({QStringLiteral("Old One"), QStringLiteral("Old Two"),
                              QStringLiteral("Old Three")}));
        QCOMPARE(part<QLabel>(*form, "status")->text(), QString());
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(server.requests()[1].target,
                 QByteArray("/login/vantrel.php?login=user&pass=secret"));
        // Remember was unticked, so the accepted sign-in deleted the file.
        QVERIFY(!QFile::exists(credentialsPath()));
        return;
    }
    QCOMPARE(sink_.messages.size(), 1);
    const QString message = sink_.messages[0];
    QVERIFY2(message.startsWith(QLatin1String(UntrustedLead)), qPrintable(message));
    // The message holds the fixed prefix and the text the TLS stack gave for this certificate.
    QVERIFY2(message.contains(qtText), qPrintable(message));
    QVERIFY(sink_.errors.isEmpty());
    QVERIFY(urls_.opened.isEmpty());
    QVERIFY(form->isVisible());
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
    QCOMPARE(form->feedLoadCount(), 0);
    QVERIFY(controlsEnabled(*form));
    // Not a byte of a request went over the connection that was not trusted.
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(readFile(credentialsPath()), QByteArray("old\r\nword\r\n"));
}

void TestSignIn::tlsFeedLoadMeetsACertificateError_data() {
    // Same refused-certificate rows as tlsSignIn, without the trusted row.
    TestCertificates::addRefusedRows();
}

void TestSignIn::tlsFeedLoadMeetsACertificateError() {
    QFETCH(TestCertificates::Kind, kind);
    QFETCH(QString, qtText);
    if (!certificates_)
        certificates_ = std::make_unique<TestCertificates>();
    QVERIFY2(certificates_->error().isEmpty(), qPrintable(certificates_->error()));
    // Sign-in goes through a trusted server first, so the certificate problem meets a feed load
    // rather than the sign-in.
    TestServer trusted(certificates_->serverConfiguration(TestCertificates::Trusted));
    trusted.route(ProbePath, Answer::text(""));
    trusted.route(LoginPath, Answer::text(fullFeed()));
    qputenv("VANTREL_SERVICE_HOST", trusted.base().toLatin1());
    qputenv("VANTREL_CA_FILE", certificates_->caFile().toLocal8Bit());
    auto form = makeForm();
    signIn(*form);
    QCOMPARE(part<BoardModel>(*form, "board")->rows(), 3);

    // The host is read at every load: the next one meets the other certificate.
    TestServer other(certificates_->serverConfiguration(kind));
    other.route(LoginPath, Answer::text(fullFeed()));
    qputenv("VANTREL_SERVICE_HOST", other.base().toLatin1());
    chooseRadio(*form, part<QRadioButton>(*form, "f1"));

    const QString status = part<QLabel>(*form, "status")->text();
    QVERIFY2(status.startsWith(QLatin1String(UntrustedLead)), qPrintable(status));
    QVERIFY2(status.contains(qtText), qPrintable(status));
    // A failed load leaves the board empty, and the failure goes only to the status line, not to a
    // message box.
    QCOMPARE(part<BoardModel>(*form, "board")->rows(), 0);
    QCOMPARE(sink_.messages, QStringList());
    QCOMPARE(other.requests().size(), 0);
    QVERIFY(controlsEnabled(*form));
}

void TestSignIn::unusableCaFile_data() {
    // An empty contents means no file is written, so the path names a file that does not exist.
    QTest::addColumn<QByteArray>("contents"); // empty: no such file
    QTest::addColumn<QString>("saysHas");
    QTest::newRow("no such file") << QByteArray() << QStringLiteral("cannot be read");
    QTest::newRow("text but no certificate")
        << QByteArray("-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n")
        << QStringLiteral("holds no PEM certificate");
}

void TestSignIn::unusableCaFile() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, saysHas);
    const QString path = dir_->filePath(QStringLiteral("ca.pem"));
    if (!contents.isEmpty())
        writeFile(path, contents);
    server_->route(ProbePath, Answer::text(""));
    server_->route(LoginPath, Answer::text(fullFeed()));
    // Set even though the server speaks plain HTTP; the file is read before any request is made.
    qputenv("VANTREL_CA_FILE", path.toLocal8Bit());
    writeFile(credentialsPath(), "old\r\nword\r\n");
    auto form = makeForm();
    QSignalSpy finished(form.get(), &TForm1::signInFinished);

    pressLogin(*form, QStringLiteral("user"), QStringLiteral("secret"), false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, HungMs);

    QCOMPARE(sink_.messages.size(), 1);
    // The message must name the file, the variable that pointed at it and the row's reason.
    QVERIFY2(sink_.messages[0].contains(path), qPrintable(sink_.messages[0]));
    QVERIFY2(sink_.messages[0].contains(QLatin1String("VANTREL_CA_FILE")),
             qPrintable(sink_.messages[0]));
    QVERIFY2(sink_.messages[0].contains(saysHas), qPrintable(sink_.messages[0]));
    QVERIFY(form->isVisible());
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
    // The CA file is read before any request, so not even the probe reached the server.
    QCOMPARE(server_->requests().size(), 0);
    QCOMPARE(readFile(credentialsPath()), QByteArray("old\r\nword\r\n"));
    QVERIFY(controlsEnabled(*form));
}

void TestSignIn::wholeRoadAgainstTheDemoService() {
    QProcess service;
    // VANTREL_DEMO_SERVICE is expected as a compile-time string naming the program to run.
    service.setProgram(QStringLiteral(VANTREL_DEMO_SERVICE));
    // Port 0 lets the service choose a free port, which it reports on its first output line.
    service.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start();
    QVERIFY2(service.waitForStarted(), qPrintable(service.errorString()));
    // Stops the service on every way out of the test: terminate first, then kill if it has not
    // ended within 5000 ms.
    const auto stop = qScopeGuard([&service] {
        service.terminate();
        if (!service.waitForFinished(5000))
            service.kill();
    });
    QTRY_VERIFY_WITH_TIMEOUT(service.canReadLine(), HungMs);
    const QByteArray line = service.readLine().trimmed();
    QVERIFY2(line.startsWith("listening on "), line.constData());
    // 13 is the length of "listening on ", so mid(13) leaves the port after it.
    qputenv("VANTREL_SERVICE_HOST", "127.0.0.1:" + line.mid(13));

    auto form = makeForm();
    // Before sign-in the window shows only the sign-in tab and an empty count.
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
    QVERIFY(!part<QTabWidget>(*form, "Page")->isTabVisible(1));
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), countText(0));
    QSignalSpy loaded(form.get(), &TForm1::feedLoadFinished);

    pressLogin(*form, QStringLiteral("demo"), QStringLiteral("demo"), true);
    // 20000 ms allows for a slower real service than the scripted server.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20'000);
    QCOMPARE(sink_.messages, QStringList());
    QCOMPARE(sink_.errors, QStringList());
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 1);
    QCOMPARE(readFile(credentialsPath()), QByteArray("demo\r\ndemo\r\n"));

    const int rows = part<BoardModel>(*form, "board")->rows();
    QVERIFY(rows > 0);
    // The table view shows exactly the model's rows.
    QCOMPARE(part<QTableView>(*form, "NG")->model()->rowCount(), rows);
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), countText(rows));
    bool percentColoured = false;
    bool statusColoured = false;
    // At least one change cell and at least one status cell must carry a colour other than a
    // system colour somewhere on the board.
    for (int row = 0; row < rows; ++row) {
        for (const int column : {int(ColPercent1), int(ColPercentX), int(ColPercent2)})
            percentColoured |=
                !isSystemColor(part<BoardModel>(*form, "board")->cellColor(column, row));
        statusColoured |=
            !isSystemColor(part<BoardModel>(*form, "board")->cellColor(ColStatus, row));
    }
    QVERIFY(percentColoured);
    QVERIFY(statusColoured);

    // After switching to f1 every row's lowest change must be -10 or lower, the same threshold as
    // in dropFilter.
    chooseRadio(*form, part<QRadioButton>(*form, "f1"), 20'000);
    QVERIFY(part<BoardModel>(*form, "board")->rows() > 0);
    QCOMPARE(part<QLabel>(*form, "fcount")->text(),
             countText(part<BoardModel>(*form, "board")->rows()));
    for (int row = 0; row < part<BoardModel>(*form, "board")->rows(); ++row) {
        int lowest = 0;
        for (const int column : {int(ColPercent1), int(ColPercentX), int(ColPercent2)}) {
            // Each change cell must parse as an integer; the failure names the cell text that did
            // not.
            bool ok = false;
            lowest = std::min(lowest,
                              part<BoardModel>(*form, "board")->cellText(column, row).toInt(&ok));
            QVERIFY2(ok, qPrintable(part<BoardModel>(*form, "board")->cellText(column, row)));
        }
        // lowest starts at 0, so a row whose changes are all positive also fails here.
        QVERIFY2(lowest <= -10,
                 qPrintable(part<BoardModel>(*form, "board")->cellText(ColHome, row)));
    }
    QVERIFY(sink_.messages.isEmpty());
}

QTEST_MAIN(TestSignIn)
#include "test_signin.moc"
