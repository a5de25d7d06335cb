/*
 * Runs SignIn against a TestServer that scripts the update probe at /refresh/vantrel2.6.2.txt and
 * the login at /login/vantrel.php. It then checks the reported outcome, how many login requests
 * reached the server and what is left at qor.log in a temporary directory. The probe status
 * decides whether the login is tried at all, and the login answer and the remember flag decide the
 * outcome and the file. reaction tests ReactToSignIn alone, with no server: it maps each outcome
 * to a box, its text and the window's next step.
 */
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
Q_DECLARE_METATYPE(SignInReaction::Box)
Q_DECLARE_METATYPE(SignInReaction::Then)

namespace {

// What stands at "qor.log" before the sign-in.
enum class Before { Nothing, File, Directory };

} // namespace

// Registered so Before can serve as a QTest data column.
Q_DECLARE_METATYPE(Before)

// The sequence alone, without the window: the gate, the login request and
// qor.log, against a scripted service.
class TestSignInSequence : public QObject {
    Q_OBJECT
  private slots:
    void outcome_data();
    void outcome();
    void reaction_data();
    void reaction();
};

void TestSignInSequence::outcome_data() {
    QTest::addColumn<int>("probeStatus");
    QTest::addColumn<Answer>("login");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<Before>("before");
    QTest::addColumn<SignInResult::Outcome>("outcome");
    QTest::addColumn<QByteArray>("fileAfter"); // empty: no file

    using O = SignInResult::Outcome;
    // Contents planted before the sign-in, so the rows can tell a kept file from one rewritten or
    // removed.
    const QByteArray old("old\r\nold\r\n");
    // What FormatCredentials gives for user/secret: each field followed by CR LF.
    const QByteArray saved("user\r\nsecret\r\n");
    // A 404 on the probe ends the sequence before the login, whatever the login route would
    // answer.
    QTest::newRow("withdrawn release: no login, file kept")
        << 404 << Answer::text("ok") << false << Before::File << O::Withdrawn << old;
    QTest::newRow("refused: file kept")
        << 200 << Answer::text("Login Fail") << false << Before::File << O::Refused << old;
    // A 500 status on the login gives NoAnswer and writes nothing, even with remember set.
    QTest::newRow("error status: nothing saved")
        << 200 << Answer::text("ok", 500) << true << Before::Nothing << O::NoAnswer << QByteArray();
    QTest::newRow("signed in, remembered")
        << 200 << Answer::text("ok") << true << Before::File << O::SignedIn << saved;
    // Signing in without remember removes the file that was there.
    QTest::newRow("signed in, forgotten")
        << 200 << Answer::text("ok") << false << Before::File << O::SignedIn << QByteArray();
    // A directory at qor.log makes the write fail after a good login, so the outcome is
    // NotRemembered and no file stands at that path.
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
    // The host variable is set before SignIn is built and cleared only once the callback has
    // delivered a result.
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
    // start reports through the callback; qWaitFor spins the event loop until a result arrives or
    // HungMs passes.
    std::optional<SignInResult> result;
    signIn.start("user", "secret", remember, [&result](const SignInResult& r) { result = r; });
    QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, HungMs));
    qunsetenv("VANTREL_SERVICE_HOST");

    QCOMPARE(result->outcome, outcome);
    // Counts the login requests the server saw: exactly one when the gate was passed, none
    // otherwise.
    const qsizetype logins =
        std::count_if(server.requests().cbegin(), server.requests().cend(),
                      [](const auto& r) { return r.path() == "/login/vantrel.php"; });
    QCOMPARE(logins, result->passedGate() ? 1 : 0);
    if (result->passedGate())
        QCOMPARE(result->login + '/' + result->password, QByteArray("user/secret"));
    else
        QVERIFY(result->login.isEmpty());
    // Among the outcomes in these rows, only NoAnswer and NotRemembered carry an error text.
    QCOMPARE(result->errorText.isEmpty(), outcome != SignInResult::Outcome::NoAnswer &&
                                              outcome != SignInResult::Outcome::NotRemembered);
    if (fileAfter.isEmpty())
        QVERIFY(!QFileInfo(path).isFile());
    else
        QCOMPARE(vantrel::test::readFile(path), fileAfter);
}

// What the window does with each outcome: which box says what, whether the
// credentials become the ones in use, and where the window goes next.
void TestSignInSequence::reaction_data() {
    using Outcome = SignInResult::Outcome;
    using Box = SignInReaction::Box;
    using Then = SignInReaction::Then;
    QTest::addColumn<SignInResult::Outcome>("outcome");
    QTest::addColumn<bool>("passedGate");
    QTest::addColumn<SignInReaction::Box>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<SignInReaction::Then>("then");
    // Every row's result carries this error text, so each row shows whether its outcome puts it in
    // the box, with or without a prefix.
    const QString why = QStringLiteral("Connection refused");
    QTest::newRow("signed in") << Outcome::SignedIn << true << Box::None << QString()
                               << Then::LoadBoard;
    // The update message names the site passed to ReactToSignIn, and this outcome opens the update
    // page and closes the window.
    QTest::newRow("withdrawn") << Outcome::Withdrawn << false << Box::Message
                               << QStringLiteral("Update New Version Programm Please!\n"
                                                 "Go to site www.example.org\n"
                                                 "Обновите программу с сайта!")
                               << Then::OpenUpdatePageAndClose;
    QTest::newRow("unreachable") << Outcome::Unreachable << false << Box::Message
                                 << QStringLiteral("The odds service cannot be reached: ") + why
                                 << Then::Stay;
    // Untrusted and missing-CA-file outcomes show the error text alone, with no prefix.
    QTest::newRow("untrusted") << Outcome::Untrusted << false << Box::Message << why << Then::Stay;
    QTest::newRow("no CA file") << Outcome::NoCaFile << false << Box::Message << why << Then::Stay;
    QTest::newRow("no answer") << Outcome::NoAnswer << true << Box::Message
                               << QStringLiteral("Sign-in failed: ") + why << Then::Stay;
    // A refusal shows a fixed text and ignores the error text.
    QTest::newRow("refused") << Outcome::Refused << true << Box::Message
                             << QStringLiteral("Autorization Failed!") << Then::Stay;
    // Not being remembered is the only outcome here shown in an Error box, and it still counts as
    // past the gate.
    QTest::newRow("not remembered")
        << Outcome::NotRemembered << true << Box::Error << why << Then::Stay;
}

void TestSignInSequence::reaction() {
    QFETCH(SignInResult::Outcome, outcome);
    SignInResult result;
    result.outcome = outcome;
    result.login = "user";
    result.password = "secret";
    result.errorText = QStringLiteral("Connection refused");
    // Login and password are set in every row, so passedGate depends on the outcome alone.
    const SignInReaction reaction = ReactToSignIn(result, QStringLiteral("www.example.org"));
    QTEST(reaction.passedGate, "passedGate");
    QTEST(reaction.box, "box");
    QTEST(reaction.text, "text");
    QTEST(reaction.then, "then");
}

// GUILESS_MAIN creates the QCoreApplication whose event loop the network requests and qWaitFor
// rely on.
QTEST_GUILESS_MAIN(TestSignInSequence)
#include "test_signin_sequence.moc"
