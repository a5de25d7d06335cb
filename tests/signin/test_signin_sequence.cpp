#include "signin/signin.h"

#include "service/httpclient.h"
#include "testfiles.h"
#include "testserver.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <optional>

using namespace vantrel;
using vantrel::test::Answer;
using vantrel::test::HungMs;
using vantrel::test::TestServer;

Q_DECLARE_METATYPE(vantrel::test::Answer)
Q_DECLARE_METATYPE(SignInResult::Outcome)

namespace {

// What stands at "qor.log" before the sign-in.
enum class Before { Nothing, File, Directory };

} // namespace

Q_DECLARE_METATYPE(Before)

// The sequence alone, without the window: the gate, the login request and
// qor.log, against a scripted service.
class TestSignInSequence : public QObject {
    Q_OBJECT
  private slots:
    void outcome_data();
    void outcome();
};

void TestSignInSequence::outcome_data() {
    QTest::addColumn<int>("probeStatus");
    QTest::addColumn<Answer>("login");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<Before>("before");
    QTest::addColumn<SignInResult::Outcome>("outcome");
    QTest::addColumn<QByteArray>("fileAfter"); // empty: no file

    using O = SignInResult::Outcome;
    const QByteArray old("old\r\nold\r\n");
    const QByteArray saved("user\r\nsecret\r\n");
    QTest::newRow("withdrawn release: no login, file kept")
        << 404 << Answer::text("ok") << false << Before::File << O::Withdrawn << old;
    QTest::newRow("refused: file kept")
        << 200 << Answer::text("Login Fail") << false << Before::File << O::Refused << old;
    QTest::newRow("error status: nothing saved")
        << 200 << Answer::text("ok", 500) << true << Before::Nothing << O::NoAnswer << QByteArray();
    QTest::newRow("signed in, remembered")
        << 200 << Answer::text("ok") << true << Before::File << O::SignedIn << saved;
    QTest::newRow("signed in, forgotten")
        << 200 << Answer::text("ok") << false << Before::File << O::SignedIn << QByteArray();
    QTest::newRow("signed in, qor.log cannot be written")
        << 200 << Answer::text("ok") << true << Before::Directory << O::NotRemembered
        << QByteArray();
}

void TestSignInSequence::outcome() {
    QFETCH(int, probeStatus);
    QFETCH(Answer, login);
    QFETCH(bool, remember);
    QFETCH(Before, before);
    QFETCH(SignInResult::Outcome, outcome);
    QFETCH(QByteArray, fileAfter);

    TestServer server;
    server.route("/refresh/vantrel2.6.2.txt", Answer::text("2.6.2", probeStatus));
    server.route("/login/vantrel.php", login);
    qputenv("VANTREL_SERVICE_HOST", server.host().toLatin1());
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("qor.log"));
    if (before == Before::File)
        vantrel::test::writeFile(path, "old\r\nold\r\n");
    else if (before == Before::Directory)
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("qor.log")));

    HttpClient client;
    QNetworkAccessManager probes;
    SignIn signIn(&client, &probes, CredentialsStore(QDir(dir.path())));
    std::optional<SignInResult> result;
    signIn.start("user", "secret", remember, [&result](const SignInResult& r) { result = r; });
    QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, HungMs));
    qunsetenv("VANTREL_SERVICE_HOST");

    QCOMPARE(result->outcome, outcome);
    const qsizetype logins =
        std::count_if(server.requests().cbegin(), server.requests().cend(),
                      [](const auto& r) { return r.path() == "/login/vantrel.php"; });
    QCOMPARE(logins, result->passedGate() ? 1 : 0);
    if (result->passedGate())
        QCOMPARE(result->login + '/' + result->password, QByteArray("user/secret"));
    else
        QVERIFY(result->login.isEmpty());
    QCOMPARE(result->errorText.isEmpty(), outcome != SignInResult::Outcome::NoAnswer &&
                                              outcome != SignInResult::Outcome::NotRemembered);
    if (fileAfter.isEmpty())
        QVERIFY(!QFileInfo(path).isFile());
    else
        QCOMPARE(vantrel::test::readFile(path), fileAfter);
}

QTEST_GUILESS_MAIN(TestSignInSequence)
#include "test_signin_sequence.moc"
