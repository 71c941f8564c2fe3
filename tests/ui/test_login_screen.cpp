// The sign-in screen's model: the identifier rules, and every way of signing in and failing,
// against a real stand-in service.

#include "core/api/api_client.h"
#include "core/platform/apple_sign_in.h"
#include "core/session/inbox_app_state.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/sign_in_identifier.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

namespace {

// The identifiers in the form the service receives them, trimmed and with the country code, so
// they can be compared with a request body and passed to m_service.otp() unchanged.
const QString kOwner = QStringLiteral("owner@palvio.test");
const QString kAgentPhone = QStringLiteral("+96890000003");

// The service records a request's body as a string inside the record, so it has to be parsed a
// second time. A missing or unparsable body becomes an empty object, and the comparison in the
// test then fails instead of crashing.
QJsonObject bodyOf(const QJsonValue &request) {
    return QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8()).object();
}

// What a platform's Sign in with Apple hands back, decided by the test.
class FakeAppleSignIn final : public AppleSignIn {
public:
    // The cases differ in how they end: token and noToken return a credential, with and without an
    // identity token, while cancelled and broken throw different exception types. The model has to
    // tell a user's cancellation from a platform failure by that type.
    enum class Outcome { token, noToken, cancelled, broken };
    Outcome outcome = Outcome::token;
    QString token;
    // Raised on entry, before the outcome is looked at, so cancelled and failing requests count as
    // well.
    int asked = 0;

    // Because the coroutine suspends before it decides anything, apple() returns to the test with
    // the request still open, and the test can see busy() before the result arrives.
    QCoro::Task<AppleCredential> requestCredential() override {
        ++asked;
        co_await QCoro::sleepFor(10ms); // the platform's sheet is never instant
        switch (outcome) {
        case Outcome::token:
            co_return AppleCredential{token, QStringLiteral("finance@palvio.test")};
        case Outcome::noToken:
            co_return AppleCredential{std::nullopt, {}};
        case Outcome::cancelled:
            throw AppleAuthorizationError("the user cancelled");
        case Outcome::broken:
            break;
        }
        // Reached through broken, since the other cases return or throw inside the switch. A plain
        // std::runtime_error is not an AppleAuthorizationError, so it must surface as a failure
        // and not pass as a cancellation.
        throw std::runtime_error("the credential request failed");
    }
};

} // namespace

// Drives a LoginScreen without a view. A test sets the fields, starts an action, lets the event
// loop run in settled(), and then compares the texts on the model, the signedIn signal and the
// requests the service recorded. The screen works through an ApiClient, whose stores belong to the
// test so that a second client can be built on them later. Functions ending in _data supply rows
// to the test of the same name, and init() and cleanup() run around each row.
class LoginScreenTest : public QObject {
    Q_OBJECT

    DevService m_service;
    // Both stores live outside the client that writes to them, which is what makes a restart
    // testable: what a sign-in saved is still here for the next client.
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    // Declared before m_screen, which is given a pointer to it, so that on destruction the screen
    // goes first.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<LoginScreen> m_screen;
    // A spy is tied to one sender, so makeScreen() renews it along with the screen. It keeps its
    // count after that sender is destroyed, which screenGoneMidRequest() depends on.
    std::unique_ptr<QSignalSpy> m_signedIn;

    // The client stays owned by the caller and must outlive the screen. Tests that pass a local
    // client therefore reset m_screen before they return.
    void makeScreen(ApiClient *api) {
        m_screen = std::make_unique<LoginScreen>();
        m_screen->setApi(api);
        m_signedIn = std::make_unique<QSignalSpy>(m_screen.get(), &LoginScreen::signedIn);
    }
    // Waits until the running action has finished.
    bool settled() {
        // Runs the event loop until busy() turns false and gives false after 20 seconds. It is
        // true at once when nothing is running, so it does not prove by itself that an action
        // started; check busy() first where that matters.
        return QTest::qWaitFor([&] { return !m_screen->busy(); }, 20000);
    }
    // As the app would find things at its next start: a new client on the same stores.
    InboxAppState::Screen screenAfterRestart() {
        // The restore starts from what the earlier client left in m_prefs and m_secrets. One that
        // yields no value counts as no session. The other arguments to chooseScreen() are
        // constants, so the answer depends on the restore alone.
        ApiClient next(m_service.baseUrl(), m_prefs, m_secrets);
        const auto restored = settle(next.restore());
        return InboxAppState::chooseScreen(false, 0, 0, restored.value.value_or(false), true);
    }

private slots:
    void initTestCase() {
        // Tells the service which identity token to accept. The "accepted token" row of
        // apple_data() must carry the same text, or that sign-in would be refused.
        QVERIFY2(m_service.start({"--apple-test-token", "apple-identity-token"}),
                 qPrintable(m_service.error()));
    }

    void init() {
        // Tests count requests from zero and read the first recorded one, so the service, the
        // stores, the client and the screen are all renewed for each row. Nothing saved by one row
        // may sign in the next.
        m_service.reset();
        m_prefs = MemoryPreferences();
        m_secrets = MemorySecretStore();
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        makeScreen(m_api.get());
    }

    void cleanup() {
        // The screen goes before the client because it still holds a pointer to it.
        m_screen.reset();
        m_api.reset();
    }

    void identifierRules_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("valid");
        // What normalized() must give. It is filled in for invalid texts too, because normalizing
        // does not depend on the text being valid.
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("error");

        // Which of the two complaints appears follows from whether the text looks like a phone,
        // not from what the user meant to type.
        const QString badPhone = "Enter a valid phone number (e.g. 98314456)";
        const QString badMail = "That does not look like an email address";
        // Exactly eight digits are taken as a local number and get +968 in front: 98314456 becomes
        // +96898314456.
        QTest::newRow("local mobile") << "98314456" << true << true << "+96898314456"
                                      << "";
        QTest::newRow("international with spaces")
            << "+968 9831 4456" << true << true << "+96898314456"
            << "";
        // Without spaces this is 96898314456, eleven digits. It gets a plus but no second 968.
        QTest::newRow("country code without plus")
            << "968 9831 4456" << true << true << "+96898314456"
            << "";
        // Brackets, spaces and hyphens are dropped before the digits are counted: (24) 123-456
        // leaves 24123456, which is eight digits and so a local number.
        QTest::newRow("eight digits with punctuation")
            << "(24) 123-456" << true << true << "+96824123456"
            << "";
        // A leading 00 is not turned into a plus. The twelve digits stay as typed and the plus is
        // put in front, giving +001234567890.
        QTest::newRow("leading zeros kept") << "00 12 3456 7890" << true << true << "+001234567890"
                                            << "";
        // Seven digits are enough to look like a phone but too few to be valid, and as they are
        // not eight, no country code is added.
        QTest::newRow("seven digits") << "1234567" << true << false << "+1234567" << badPhone;
        // Five bare digits are treated as an unfinished e-mail address, so they come back
        // unchanged and with the e-mail complaint.
        QTest::newRow("five digits is not a phone")
            << "12345" << false << false << "12345" << badMail;
        // A leading plus decides for a phone however few digits follow, so this gets the phone
        // complaint where a bare 12345 gets the other one.
        QTest::newRow("plus makes a phone") << "+12" << true << false << "+12" << badPhone;
        QTest::newRow("e-mail trimmed")
            << "  owner@palvio.test " << false << true << "owner@palvio.test"
            << "";
        QTest::newRow("e-mail keeps its case")
            << "Owner@Palvio.Test" << false << true << "Owner@Palvio.Test"
            << "";
        // The address has an at sign and a dot, yet one letter after the last dot is too few.
        QTest::newRow("short top level domain") << "a@b.c" << false << false << "a@b.c" << badMail;
        QTest::newRow("no at sign")
            << "owner.palvio.test" << false << false << "owner.palvio.test" << badMail;
        QTest::newRow("space inside")
            << "own er@palvio.test" << false << false << "own er@palvio.test" << badMail;
        // Blank input is invalid but gets no complaint: after trimming there is nothing to object
        // to, so the expected error is empty.
        QTest::newRow("empty") << "   " << false << false << ""
                               << "";
    }
    void identifierRules() {
        QFETCH(QString, typed);
        QFETCH(bool, phone);
        QFETCH(bool, valid);
        QFETCH(QString, sent);
        QFETCH(QString, error);
        // The three static rules are checked first, apart from the screen, so a failure here
        // points to the rule and one further down to how the screen uses it.
        QCOMPARE(SignInIdentifier::looksLikePhone(typed), phone);
        QCOMPARE(SignInIdentifier::looksValid(typed), valid);
        QCOMPARE(SignInIdentifier::normalized(typed), sent);

        // On the screen: the complaint appears when an action is tried, with no request made.
        m_screen->setIdentifier(typed);
        QCOMPARE(m_screen->identifierIcon(), phone ? QString("phone") : QString("mail"));
        // A password is needed here, or a valid identifier would run into the "Enter your
        // password" check instead of going on to sign in.
        m_screen->setPassword("anything");
        m_screen->signInWithPassword();
        // The checks come straight after the call, with no event loop between, because a refused
        // identifier must be reported synchronously. A valid one has started a real request by
        // now, which this test leaves unawaited.
        if (!valid) {
            QVERIFY(!m_screen->busy());
            QCOMPARE(m_screen->identifierError(), error);
            QCOMPARE(m_screen->errorText(), QString());
            QCOMPARE(m_service.requests("/api/auth/admin-login").size(), 0);
        }
    }

    void identifierErrorClearsOnceValid() {
        // Seven digits look like a phone but are too short, so sendCode() raises the complaint and
        // sends nothing. The eighth digit then clears it from within setIdentifier(), with no new
        // action.
        m_screen->setIdentifier("1234567");
        m_screen->sendCode();
        QCOMPARE(m_screen->identifierError(),
                 QString("Enter a valid phone number (e.g. 98314456)"));
        m_screen->setIdentifier("12345678");
        QCOMPARE(m_screen->identifierError(), QString());
        // Without a shown complaint, typing an invalid text does not raise one.
        m_screen->setIdentifier("12");
        QCOMPARE(m_screen->identifierError(), QString());
    }

    void passwordSignInAndRemember_data() {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<InboxAppState::Screen>("nextStart");
        QTest::newRow("remembered") << true << InboxAppState::Screen::shell;
        QTest::newRow("forgotten") << false << InboxAppState::Screen::login;
    }
    void passwordSignInAndRemember() {
        QFETCH(bool, remember);
        QFETCH(InboxAppState::Screen, nextStart);
        // The spaces around the address must be gone from the request, which is compared with the
        // plain kOwner below.
        m_screen->setIdentifier(" " + kOwner + " ");
        m_screen->setPassword(DevService::password);
        m_screen->setRemember(remember);
        m_screen->signInWithPassword();
        // busy() has to be set before signInWithPassword() returns, since the event loop has not
        // run yet. A view can then block further presses without a gap.
        QVERIFY(m_screen->busy());
        QCOMPARE(m_screen->mainLabel(), QString("Sign in"));
        QVERIFY(settled());
        QCOMPARE(m_signedIn->size(), 1);
        QCOMPARE(m_screen->errorText(), QString());
        // The running session is the same either way.
        QVERIFY(m_api->hasSession());
        QCOMPARE(m_api->staff()->email, kOwner);
        const QJsonArray sent = m_service.requests("/api/auth/admin-login");
        // Compares the whole object, so an extra field in the request fails the test as surely as
        // a missing one.
        QCOMPARE(bodyOf(sent.first()),
                 QJsonObject({{"email", kOwner}, {"password", DevService::password}}));
        QCOMPARE(screenAfterRestart(), nextStart);
    }

    void passwordIsSentAsTyped() {
        m_screen->setIdentifier(kOwner);
        // Unlike the identifier, the password is not trimmed, as a space may be part of it. With
        // the added space it is a wrong password, so the expected refusal also shows that the
        // service got the space.
        m_screen->setPassword(" " + DevService::password);
        m_screen->signInWithPassword();
        QVERIFY(settled());
        QCOMPARE(bodyOf(m_service.requests("/api/auth/admin-login").first())
                     .value("password")
                     .toString(),
                 " " + DevService::password);
        QCOMPARE(m_screen->errorText(), QString("Wrong email or password"));
        QCOMPARE(m_signedIn->size(), 0);
    }

    void codeSignInByTheSixthDigit_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("info");
        QTest::newRow("phone over WhatsApp") << "90000003" << kAgentPhone << "whatsapp"
                                             << "Code sent over WhatsApp. It lasts five minutes.";
        QTest::newRow("e-mail")
            << "agent@palvio.test"
            << "agent@palvio.test"
            << "email"
            << "If that account exists, a code is on its way. It lasts five minutes.";
    }
    void codeSignInByTheSixthDigit() {
        QFETCH(QString, typed);
        QFETCH(QString, identifier);
        QFETCH(QString, channel);
        QFETCH(QString, info);
        m_screen->chooseMethod("code");
        m_screen->setIdentifier(typed);
        QCOMPARE(m_screen->mainLabel(), QString("Send me a code"));
        m_screen->setRemember(false);
        // The main button's action depends on the step: in code mode it sends a code first and
        // verifies once one has been sent, as its label shows.
        m_screen->submitMain();
        QVERIFY(settled());
        QVERIFY(m_screen->codeSent());
        QVERIFY(!m_screen->identifierEditable());
        QCOMPARE(m_screen->infoText(), info);
        QCOMPARE(m_screen->mainLabel(), QString("Verify code"));
        QCOMPARE(bodyOf(m_service.requests("/api/auth/staff-otp").first()),
                 QJsonObject({{"identifier", identifier}, {"channel", channel}}));

        // The service files the code under the identifier it received, so the lookup uses the
        // normalized form and not the typed text.
        const QString code = m_service.otp(identifier);
        // The next steps split the code into five digits and the sixth, which makes sense for a
        // length of six and no other.
        QCOMPARE(code.size(), 6);
        // Five digits do nothing; the sixth signs in without "Verify code".
        m_screen->setCode(code.left(5));
        QVERIFY(!m_screen->busy());
        m_screen->setCode(code);
        // The sixth digit starts the verification from inside setCode(), which also takes down the
        // "code sent" line.
        QVERIFY(m_screen->busy());
        QCOMPARE(m_screen->infoText(), QString());
        QVERIFY(settled());
        QCOMPARE(m_signedIn->size(), 1);
        QCOMPARE(m_api->staff()->email, QString("agent@palvio.test"));
        // "Remember me" applies to code sign-in too.
        QCOMPARE(screenAfterRestart(), InboxAppState::Screen::login);
    }

    void pastedCodeWithSpacesIsTrimmed() {
        m_screen->chooseMethod("code");
        m_screen->setIdentifier(kOwner);
        m_screen->sendCode();
        QVERIFY(settled());
        const QString code = m_service.otp(kOwner);
        // The pasted text is eight characters long. It has to be trimmed before its length is
        // judged, or the automatic sign-in would not start, and the request must carry the bare
        // six digits.
        m_screen->setCode(" " + code + "\n");
        QVERIFY(settled());
        QCOMPARE(bodyOf(m_service.requests("/api/auth/staff-verify-otp").first()),
                 QJsonObject({{"identifier", kOwner}, {"otp", code}}));
        QCOMPARE(m_signedIn->size(), 1);
    }

    void wrongOrUsedCodeCanBeRetyped() {
        m_screen->chooseMethod("code");
        m_screen->setIdentifier(kAgentPhone);
        m_screen->sendCode();
        QVERIFY(settled());
        const QString code = m_service.otp(kAgentPhone);
        // The real code could happen to be 000000. In that case 111111 is used, so the wrong code
        // differs from the right one in every run.
        const QString wrong = code == "000000" ? "111111" : "000000";
        m_screen->setCode(wrong);
        QVERIFY(settled());
        QCOMPARE(m_screen->errorText(), QString("That code is not valid or has expired"));
        QVERIFY(m_screen->codeSent());     // still in the verify step
        QCOMPARE(m_screen->code(), wrong); // the input keeps its text
        QCOMPARE(m_screen->identifier(), kAgentPhone);
        // Retyping is enough: the failed attempt has not used up the code, and no second one is
        // requested.
        m_screen->setCode(code);
        QVERIFY(settled());
        QCOMPARE(m_signedIn->size(), 1);

        // A code used once is spent, as an expired one.
        init();
        m_screen->chooseMethod("code");
        m_screen->setIdentifier(kAgentPhone);
        m_screen->sendCode();
        QVERIFY(settled());
        const QString fresh = m_service.otp(kAgentPhone);
        // Spends the code through the client directly, behind the screen's back. The screen still
        // waits in its verify step, and its own attempt with the same code has to fail.
        QCOMPARE(settleVoid(m_api->signInWithOtp(kAgentPhone, fresh)).kind, Ending::ok);
        m_screen->setCode(fresh);
        QVERIFY(settled());
        QCOMPARE(m_screen->errorText(), QString("That code is not valid or has expired"));
    }

    void differentAddressAndMethodSwitch() {
        m_screen->chooseMethod("code");
        m_screen->setIdentifier(kOwner);
        m_screen->sendCode();
        QVERIFY(settled());
        // Two digits are too few to start a verification, so the text simply stays in the field
        // for the checks that follow.
        m_screen->setCode("12");
        // Switching the method returns to the "ask" step; the code keeps its text.
        m_screen->chooseMethod("password");
        QVERIFY(!m_screen->codeSent());
        QCOMPARE(m_screen->infoText(), QString());
        m_screen->chooseMethod("code");
        QVERIFY(!m_screen->codeSent());
        QVERIFY(m_screen->identifierEditable());
        QCOMPARE(m_screen->code(), QString("12"));

        m_screen->sendCode();
        QVERIFY(settled());
        QVERIFY(m_screen->codeSent());
        // The other way back to the "ask" step. It empties the code, which a method switch keeps,
        // and leaves the identifier in place to be edited.
        m_screen->useDifferentAddress();
        QVERIFY(!m_screen->codeSent());
        QVERIFY(m_screen->identifierEditable());
        QCOMPARE(m_screen->code(), QString());
        QCOMPARE(m_screen->infoText(), QString());
        QCOMPARE(m_screen->identifier(), kOwner);
    }

    void forgotPasswordMovesToCode() {
        m_screen->setIdentifier(kOwner);
        // A failed sign-in comes first so that there is an error text for forgotPassword() to
        // clear.
        m_screen->setPassword("wrong");
        m_screen->signInWithPassword();
        QVERIFY(settled());
        QVERIFY(!m_screen->errorText().isEmpty());
        // The count is taken before the call and compared after it: moving to code mode must not
        // send a code by itself.
        const int requests = m_service.requests("/api/auth/staff-otp").size();
        m_screen->forgotPassword();
        QCOMPARE(m_screen->methodName(), QString("code"));
        QVERIFY(!m_screen->codeSent());
        QCOMPARE(m_screen->errorText(), QString());
        QCOMPARE(m_screen->infoText(),
                 QString("Sign in with a one-time code instead, then set a new password from your "
                         "profile."));
        QCOMPARE(m_service.requests("/api/auth/staff-otp").size(), requests);
        QCOMPARE(m_screen->codeHint(), QString("A six-digit code will be emailed to you."));
        // The hint follows the identifier as it is typed: an address promises an e-mail, eight
        // digits promise WhatsApp, with no action in between.
        m_screen->setIdentifier("98314456");
        QCOMPARE(m_screen->codeHint(), QString("A six-digit code will arrive on WhatsApp."));
        QCOMPARE(m_screen->codeHintIcon(), QString("chat"));
    }

    void failures_data() {
        QTest::addColumn<QString>("method"); // password, send, verify
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("shown");

        const QString json = "application/json";
        // Shown when a password reply cannot be read at all. Replies that can be read but hold no
        // error text have a fixed message for each action instead.
        const QString generic = LoginScreen::genericFailure();
        QTest::newRow("password refused with a text")
            << "password"
            << "/api/auth/admin-login" << 403
            << QByteArray("{\"error\":\"This account is suspended\"}") << json
            << "This account is suspended";
        QTest::newRow("password refused without a text")
            << "password"
            << "/api/auth/admin-login" << 401 << QByteArray("{}") << json << "Could not sign in";
        // A success status is not enough: without a token in the reply there is no session, and
        // the screen must say so.
        QTest::newRow("password reply without token")
            << "password"
            << "/api/auth/admin-login" << 200 << QByteArray("{\"ok\":true}") << json
            << "The server did not return a session";
        QTest::newRow("password reply not JSON")
            << "password"
            << "/api/auth/admin-login" << 502 << QByteArray("<html>bad gateway") << "text/html"
            << generic;
        QTest::newRow("code not sent, with a text")
            << "send"
            << "/api/auth/staff-otp" << 429
            << QByteArray("{\"error\":\"Too many codes; wait a minute\"}") << json
            << "Too many codes; wait a minute";
        // The same kind of HTML reply gives the generic text for a password but this fixed one
        // when sending a code, so the two paths handle unreadable replies differently.
        QTest::newRow("code not sent, without a text")
            << "send"
            << "/api/auth/staff-otp" << 500 << QByteArray("<html>") << "text/html"
            << "The code could not be sent";
        // An empty body labelled as JSON must be handled like a refusal without a text.
        QTest::newRow("code refused without a text")
            << "verify"
            << "/api/auth/staff-verify-otp" << 401 << QByteArray() << json
            << "That code is not valid";
        QTest::newRow("code reply without token")
            << "verify"
            << "/api/auth/staff-verify-otp" << 200 << QByteArray("{}") << json
            << "The server did not return a session";
    }
    void failures() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(QString, shown);

        m_screen->setIdentifier(kOwner);
        // Set in the code rows too, where no request uses it, so that the end of the test can
        // check that the password survives a failure there.
        m_screen->setPassword(DevService::password);
        if (method == "verify") {
            m_screen->chooseMethod("code");
            m_screen->sendCode();
            QVERIFY(settled());
        } else if (method == "send") {
            m_screen->chooseMethod("code");
        }
        // Installed after the first sendCode() has settled, so that in the verify rows the code
        // really is sent and the screen stands in its second step when the failure comes.
        m_service.fail(path, status, 1, body, contentType);
        // Six digits are enough to start the verification. They need not match the sent code,
        // because the prepared reply decides the result.
        if (method == "verify")
            m_screen->setCode("123456");
        else
            m_screen->submitMain();
        QVERIFY(settled());
        QCOMPARE(m_screen->errorText(), shown);
        QCOMPARE(m_signedIn->size(), 0);
        QVERIFY(!m_api->hasSession());
        // The inputs keep their text; the step stays where it was.
        QCOMPARE(m_screen->identifier(), kOwner);
        QCOMPARE(m_screen->password(), DevService::password);
        // A failed send must not open the code step, and a failed verification must not close it.
        QCOMPARE(m_screen->codeSent(), method == "verify");
    }

    void localChecksNeedNoRequest() {
        // Empty identifier: nothing at all.
        m_screen->setPassword("x");
        m_screen->signInWithPassword();
        QCOMPARE(m_screen->errorText(), QString());
        QCOMPARE(m_screen->identifierError(), QString());
        m_screen->chooseMethod("code");
        m_screen->sendCode();
        QCOMPARE(m_screen->errorText(), QString());
        // Empty password.
        m_screen->chooseMethod("password");
        m_screen->setIdentifier(kOwner);
        m_screen->setPassword(QString());
        m_screen->signInWithPassword();
        QCOMPARE(m_screen->errorText(), QString("Enter your password"));
        QVERIFY(!m_screen->busy());
        QCOMPARE(m_service.requests("/api/auth/admin-login").size(), 0);
        QCOMPARE(m_service.requests("/api/auth/staff-otp").size(), 0);
    }

    void serviceDownNeverHangs() {
        // A service of its own is started to obtain a real address and then stopped, so requests
        // to that address fail while the shared m_service stays up for the other tests.
        DevService down;
        QVERIFY(down.start());
        ApiClient api(down.baseUrl(), m_prefs, m_secrets);
        makeScreen(&api);
        down.stop();
        m_screen->setIdentifier(kOwner);
        m_screen->setPassword(DevService::password);
        m_screen->signInWithPassword();
        QVERIFY(settled());
        QCOMPARE(m_screen->errorText(), LoginScreen::genericFailure());
        m_screen->chooseMethod("code");
        m_screen->sendCode();
        QVERIFY(settled());
        QCOMPARE(m_screen->errorText(), LoginScreen::genericFailure());
        QVERIFY(!m_screen->codeSent());
        // The client is a local and goes away on return, ahead of cleanup(), so the screen
        // pointing to it has to go now.
        m_screen.reset();
    }

    void secondPressWhileBusyIsDropped() {
        // The delay keeps the first request open long enough for the other presses to arrive while
        // busy() is true.
        m_service.delay("/api/auth/admin-login", 400);
        m_screen->setIdentifier(kOwner);
        m_screen->setPassword(DevService::password);
        m_screen->signInWithPassword();
        QVERIFY(m_screen->busy());
        // Three ways of pressing again: the same action, the main button and Apple. They must be
        // dropped and not queued, so one request and one signal remain at the end.
        m_screen->signInWithPassword();
        m_screen->submitMain();
        m_screen->apple();
        QVERIFY(settled());
        QCOMPARE(m_service.requests("/api/auth/admin-login").size(), 1);
        QCOMPARE(m_signedIn->size(), 1);
    }

    void sixthDigitDuringASignInIsDropped() {
        m_screen->chooseMethod("code");
        m_screen->setIdentifier(kOwner);
        m_screen->sendCode();
        QVERIFY(settled());
        m_service.delay("/api/auth/staff-verify-otp", 400);
        // Neither code has to be right, since the test counts requests. The second is also six
        // digits long and would start a verification of its own if the screen were idle.
        m_screen->setCode("111111");
        QVERIFY(m_screen->busy());
        m_screen->setCode("222222");
        QVERIFY(settled());
        QCOMPARE(m_service.requests("/api/auth/staff-verify-otp").size(), 1);
    }

    void screenGoneMidRequest() {
        // Holds the reply back so that the screen is destroyed while the request is still open.
        m_service.delay("/api/auth/admin-login", 300);
        m_screen->setIdentifier(kOwner);
        m_screen->setPassword(DevService::password);
        m_screen->signInWithPassword();
        m_screen.reset();
        // The client still completes the sign-in; nothing touches the vanished screen.
        QVERIFY(QTest::qWaitFor([&] { return m_api->hasSession(); }, 10000));
        QCOMPARE(m_signedIn->size(), 0);
    }

    void apple_data() {
        // The enum travels as an int, and apple() casts it back.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("shown");
        using O = FakeAppleSignIn::Outcome;
        QTest::newRow("accepted token") << int(O::token) << "apple-identity-token" << true << "";
        QTest::newRow("token the service refuses")
            << int(O::token) << "forged" << false << "Apple sign-in was refused";
        QTest::newRow("no identity token")
            << int(O::noToken) << "" << false << "Apple did not return a usable sign-in";
        // Cancelling is the user's own choice, so it ends without an error text, while a platform
        // failure shows one.
        QTest::newRow("user cancelled") << int(O::cancelled) << "" << false << "";
        QTest::newRow("platform failure")
            << int(O::broken) << "" << false << "Apple sign-in did not work";
    }
    void apple() {
        QFETCH(int, outcome);
        QFETCH(QString, token);
        QFETCH(bool, signedIn);
        QFETCH(QString, shown);
        FakeAppleSignIn provider;
        provider.outcome = FakeAppleSignIn::Outcome(outcome);
        provider.token = token;
        m_screen->setAppleSignIn(&provider);
        m_screen->forgotPassword();   // an info line stays through an Apple attempt
        m_screen->setRemember(false); // and "Remember me" does not apply to Apple
        m_screen->apple();
        QVERIFY(m_screen->busy());
        if (signedIn) {
            // Waits for the signal and not for settled(): after an accepted Apple sign-in the
            // screen stays busy, and settled() would run into its time limit.
            QVERIFY(QTest::qWaitFor([&] { return m_signedIn->size() == 1; }, 10000));
            QVERIFY(m_screen->busy()); // the screen is about to be replaced
            // The session is restored although remember was set to false, so an Apple sign-in is
            // kept regardless of that switch.
            QCOMPARE(screenAfterRestart(), InboxAppState::Screen::shell);
        } else {
            QVERIFY(settled());
            QCOMPARE(m_signedIn->size(), 0);
            QVERIFY(!m_api->hasSession());
        }
        QCOMPARE(m_screen->errorText(), shown);
        QVERIFY(!m_screen->infoText().isEmpty());
        QCOMPARE(provider.asked, 1);
    }

    void appleOnThisSystem() {
        // Linux offers no Sign in with Apple: a platform failure, not a cancellation.
        UnavailableAppleSignIn none;
        m_screen->setAppleSignIn(&none);
        m_screen->apple();
        QVERIFY(settled());
        QCOMPARE(m_screen->errorText(), QString("Apple sign-in did not work"));
        // The attempt ends on the platform's side, before there is a token to hand to the service.
        QCOMPARE(m_service.requests("/api/auth/provider-login").size(), 0);
    }

    // The button is offered only where the platform has Sign in with Apple; the one this
    // system has would only ever fail.
    void appleOfferedOnlyWhereThePlatformHasIt_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("offered");
        QTest::newRow("none handed in") << "none" << false;
        QTest::newRow("this system's") << "unavailable" << false;
        QTest::newRow("a platform with it") << "available" << true;
    }
    void appleOfferedOnlyWhereThePlatformHasIt() {
        QFETCH(QString, platform);
        QFETCH(bool, offered);
        UnavailableAppleSignIn unavailable;
        FakeAppleSignIn available;
        // Created before the provider is set, so it catches the change signal. With "none" no
        // setter runs and the count must stay at zero.
        QSignalSpy changed(m_screen.get(), &LoginScreen::dependenciesChanged);
        if (platform == "unavailable")
            m_screen->setAppleSignIn(&unavailable);
        else if (platform == "available")
            m_screen->setAppleSignIn(&available);
        // Read by property name, the way a view binds to it.
        QCOMPARE(m_screen->property("appleAvailable").toBool(), offered);
        QCOMPARE(changed.size(), platform == "none" ? 0 : 1);
        // The providers are locals and the screen outlives them until cleanup(), so the pointer is
        // taken back here.
        m_screen->setAppleSignIn(nullptr);
    }

    void appleServiceDown() {
        DevService down;
        QVERIFY(down.start());
        ApiClient api(down.baseUrl(), m_prefs, m_secrets);
        makeScreen(&api);
        down.stop();
        FakeAppleSignIn provider;
        // The platform step succeeds with a usable token, which leaves the stopped service as the
        // cause of the failure. It shows the Apple message and not genericFailure(), unlike a
        // password sign-in.
        provider.token = "apple-identity-token";
        m_screen->setAppleSignIn(&provider);
        m_screen->apple();
        QVERIFY(settled());
        QCOMPARE(m_screen->errorText(), QString("Apple sign-in did not work"));
        // The client and the provider both end with this function, so the screen using them must
        // end first.
        m_screen.reset();
    }

    void obscureAndTooltip() {
        QVERIFY(m_screen->obscure());
        // The tooltip names what a press will do, not the present state: a hidden password offers
        // "Show password".
        QCOMPARE(m_screen->obscureTooltip(), QString("Show password"));
        m_screen->toggleObscure();
        QCOMPARE(m_screen->obscureTooltip(), QString("Hide password"));
    }
};

// Generates main(). The .moc include after it is needed because a class with Q_OBJECT is defined
// in a .cpp file.
QTEST_MAIN(LoginScreenTest)
#include "test_login_screen.moc"
