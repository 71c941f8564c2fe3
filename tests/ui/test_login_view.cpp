// The sign-in view rendered offscreen in both themes and two widths, driven through its controls
// against a real stand-in service. PNGs go to $PALVIO_TEST_OUTPUT.

#include "core/api/api_client.h"
#include "core/platform/apple_sign_in.h"
#include "screen_host.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "ui/auth/login_screen.h"

#include <QSignalSpy>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

// The window each test loads. load() sets dark, api and apple by these names, and "view" is the
// name under which the tests find the LoginView and its model, so a rename has to be made in both
// places. The theme follows window.dark, which lets one source serve both themes.
const QByteArray kHost = "import QtQuick\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    id: window\n"
                         "    property bool dark\n"
                         "    property ApiClient api\n"
                         "    property AppleSignIn apple\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; dark: window.dark; stillness: true }\n"
                         "    LoginView {\n"
                         "        objectName: \"view\"\n"
                         "        anchors.fill: parent\n"
                         "        theme: kit\n"
                         "        api: window.api\n"
                         "        apple: window.apple\n"
                         "    }\n"
                         "}\n";

// A platform that has Sign in with Apple; nothing here presses it.
class PresentAppleSignIn final : public AppleSignIn {
public:
    // The co_return after the throw is not reached, but it makes this a coroutine. Without it the
    // exception would leave the call itself instead of being delivered through the task.
    QCoro::Task<AppleCredential> requestCredential() override {
        throw AppleAuthorizationError("not pressed in these tests");
        co_return AppleCredential{};
    }
};

} // namespace

// Loads the QML view into a window and works it with clicks and keys through ScreenHost, then
// checks both what the items show and what the LoginScreen behind them holds. Requests go through
// m_api to a running DevService. init() prepares the client but no window, because each test calls
// load() with its own theme, size and Apple provider. Many checks are QTRY_ macros or waits, since
// bindings, focus and replies may follow an input with some delay.
class LoginViewTest : public QObject {
    Q_OBJECT

    DevService m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    // Handed to the QML window as a plain pointer, so it must outlive m_host. The declaration
    // order and cleanup() both keep to that.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ScreenHost> m_host;

    // Looked up afresh on each call because load() replaces the host, and the model with it. Valid
    // only after a successful load(), as the found item is used without a check.
    LoginScreen *model() const {
        return m_host->find("view")->property("model").value<LoginScreen *>();
    }
    // Replaces any earlier window and passes the host's properties in. m_api must exist by then.
    // With no provider given, apple is null and the view behaves as on a platform without it.
    bool load(bool dark, QSize size, AppleSignIn *apple = nullptr) {
        m_host = std::make_unique<ScreenHost>();
        QQuickWindow *window = m_host->load(kHost, {{"dark", dark},
                                                    {"width", size.width()},
                                                    {"height", size.height()},
                                                    {"api", QVariant::fromValue(m_api.get())},
                                                    {"apple", QVariant::fromValue(apple)}});
        // The QML error goes to the log because the caller sees just a false result.
        if (!window)
            qWarning() << m_host->error();
        // Laid out before anything is clicked.
        return window && QTest::qWaitFor([&] { return m_host->find("signInForm")->width() > 0; });
    }
    // Types into the field whose AuthField has `name`.
    void type(const QString &name, const QString &text) {
        // The named item is a frame around the real text input, and it is the inner one that takes
        // clicks and focus.
        QQuickItem *input = m_host->find(name)->findChild<QQuickItem *>("input");
        QVERIFY(input);
        m_host->click(input);
        // Typed keys go to whatever has the focus, so typing before it arrives would lose them or
        // put them in another field.
        QTRY_VERIFY(input->hasActiveFocus());
        m_host->typeText(text);
    }
    // Gives false after 20 seconds. It is true at once if no action is running, so it belongs
    // after the click that starts one.
    bool idle() {
        return QTest::qWaitFor([&] { return !model()->busy(); }, 20000);
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void init() {
        m_service.reset();
        m_prefs = MemoryPreferences();
        m_secrets = MemorySecretStore();
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
    }
    void cleanup() {
        // The window goes first, since its QML still refers to the client.
        m_host.reset();
        m_api.reset();
    }

    // Every control of the sign-in form is one stop of the Tab chain, in reading order; the
    // focus ring follows Tab into a field and stays off for a click into it.
    void tabReachesEveryControl() {
        QVERIFY(load(false, {1280, 800}));
        // Key focus needs an active window, so the Tab checks wait for activation.
        m_host->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_host->window()));
        // The stops in password mode. The code field and the Apple button are missing because
        // neither is on show here.
        const QStringList order{"method_password", "method_code",    "identifierField",
                                "passwordField",   "togglePassword", "remember",
                                "forgotPassword",  "mainButton"};
        QStringList round = m_host->tabRound(order);
        QVERIFY2(!round.isEmpty(), "the Tab chain does not come round");
        const qsizetype start = round.indexOf(order.first());
        QVERIFY2(start >= 0, qPrintable(round.join(", ")));
        // The round may begin at any stop, so it is turned until method_password leads: c, d, a, b
        // with a at index 2 becomes a, b followed by c, d. The check above keeps an index of -1
        // out of this line.
        round = round.mid(start) + round.first(start);
        QCOMPARE(round, order);

        QQuickItem *password = m_host->find("passwordField");
        QQuickItem *ring = password->findChild<QQuickItem *>("focusRing");
        QVERIFY(ring);
        m_host->click(password->findChild<QQuickItem *>("input"));
        QTRY_VERIFY(password->property("focused").toBool());
        QVERIFY(!ring->isVisible());
        // Leaves the field and returns to it by keyboard. The same field now has focus through Tab
        // and not through the click, which is the one difference the ring should show.
        QTest::keyClick(m_host->window(), Qt::Key_Backtab);
        QTest::keyClick(m_host->window(), Qt::Key_Tab);
        QTRY_VERIFY(password->property("focused").toBool());
        QVERIFY(ring->isVisible());
        QVERIFY(m_host->save(m_host->grab(), "sign-in-keyboard-light-1280x800.png"));

        // Space on the method switch changes the method.
        QVERIFY(m_host->tabTo(m_host->find("method_code")));
        QTest::keyClick(m_host->window(), Qt::Key_Space);
        QTRY_COMPARE(model()->methodName(), QString("code"));
    }

    void renders_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light wide") << false << QSize(1280, 800);
        // 420 is also the form's greatest width, so the narrow rows test a window with no room to
        // spare and the wide ones the centring.
        QTest::newRow("light narrow") << false << QSize(420, 800);
        QTest::newRow("dark wide") << true << QSize(1280, 800);
        QTest::newRow("dark narrow") << true << QSize(420, 800);
    }
    void renders() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QVERIFY(load(dark, size));
        // Gives names such as dark-420x800, so that the rows do not overwrite each other's
        // pictures.
        const QString tag = QStringLiteral("%1-%2x%3")
                                .arg(dark ? "dark" : "light")
                                .arg(size.width())
                                .arg(size.height());

        // The form is at most 420 wide and centred.
        QQuickItem *form = m_host->find("signInForm");
        QVERIFY(form);
        QTRY_VERIFY(form->width() > 0);
        QVERIFY(form->width() <= 420);
        const QPointF left = form->mapToScene(QPointF(0, 0));
        // Half of the free width should lie to the left, within one pixel for rounding: a 420 wide
        // form in a 1280 window starts at 430.
        QVERIFY(qAbs(left.x() - (size.width() - form->width()) / 2) <= 1);

        // Password mode with a typed address; the eye and "Remember me" are there.
        type("identifierField", "owner@palvio.test");
        type("passwordField", "not-the-password");
        QImage shot = m_host->grab();
        QVERIFY(m_host->save(shot, "sign-in-password-" + tag + ".png"));
        QVERIFY(m_host->find("remember")->isVisible());
        QVERIFY(!m_host->find("codeField")->isVisible());
        QCOMPARE(m_host->find("togglePassword")->property("tooltip").toString(),
                 QString("Show password"));

        // A wrong password: the red strip, and the inputs keep their text.
        m_host->click(m_host->find("mainButton"));
        // Waits for the service's refusal before anything on the error strip is checked.
        QVERIFY(idle());
        QQuickItem *strip = m_host->find("errorStrip");
        QTRY_VERIFY(strip->isVisible());
        QCOMPARE(m_host->find("errorText")->property("text").toString(),
                 QString("Wrong email or password"));
        QCOMPARE(model()->identifier(), QString("owner@palvio.test"));
        QCOMPARE(model()->password(), QString("not-the-password"));
        shot = m_host->grab();
        // The strip is tinted with the sign-in red.
        const QPoint inStrip = strip->mapToScene(QPointF(4, strip->height() / 2)).toPoint();
        const QColor tint = shot.pixelColor(inStrip);
        // Compares two channels and not an exact colour, so one check serves the light and the
        // dark theme. The colour's name is printed on failure.
        QVERIFY2(tint.red() > tint.blue(), qPrintable(tint.name()));
        QVERIFY(m_host->save(shot, "sign-in-error-" + tag + ".png"));

        // Code mode before sending: the hint says where the code goes.
        m_host->click(m_host->find("method_code"));
        QTRY_COMPARE(model()->methodName(), QString("code"));
        QTRY_VERIFY(m_host->find("codeHint")->isVisible());
        // Changing the method also takes the old error away, so the next picture starts without
        // it.
        QVERIFY(!strip->isVisible());
        QVERIFY(m_host->save(m_host->grab(), "sign-in-code-ask-" + tag + ".png"));

        // After sending: the identifier is locked and the code field has the focus.
        m_host->click(m_host->find("mainButton"));
        QVERIFY(idle());
        QTRY_VERIFY(m_host->find("codeField")->isVisible());
        QVERIFY(m_host->find("infoStrip")->isVisible());
        // Nothing has clicked the code field, so the focus must have been moved there by the view.
        QTRY_VERIFY(m_host->find("codeField")->findChild<QQuickItem *>("input")->hasActiveFocus());
        QVERIFY(m_host->save(m_host->grab(), "sign-in-code-sent-" + tag + ".png"));
    }

    // "Sign in with Apple" and its divider appear only where the platform has it.
    void appleButtonOnlyWhereAvailable_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none handed in") << "none" << false;
        QTest::newRow("this system's") << "unavailable" << false;
        QTest::newRow("a platform with it") << "available" << true;
    }
    void appleButtonOnlyWhereAvailable() {
        QFETCH(QString, platform);
        QFETCH(bool, shown);
        UnavailableAppleSignIn unavailable;
        PresentAppleSignIn available;
        // The casts are needed because the two providers are unrelated derived types, and the
        // conditional operator finds no common pointer type for them by itself.
        AppleSignIn *apple = platform == "unavailable" ? static_cast<AppleSignIn *>(&unavailable)
                             : platform == "available" ? static_cast<AppleSignIn *>(&available)
                                                       : nullptr;
        QVERIFY(load(false, QSize(420, 800), apple));
        QCOMPARE(m_host->find("appleButton")->isVisible(), shown);
        QCOMPARE(m_host->find("providerDivider")->isVisible(), shown);
        // The window holds a pointer to one of the local providers and would otherwise live until
        // cleanup(), after they are gone.
        m_host.reset();
    }

    void sixthDigitTypedSignsIn() {
        QVERIFY(load(false, QSize(1280, 800)));
        // find() returns a plain item whose C++ type has no signedIn member, so the signal is
        // connected by its name.
        QSignalSpy signedIn(m_host->find("view"), SIGNAL(signedIn()));
        m_host->click(m_host->find("method_code"));
        type("identifierField", "90000003");
        // Enter in the identifier field sends the code.
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return model()->codeSent(); }, 10000));
        // The number was typed without its country code, but the service files the code under the
        // normalized one.
        const QString code = m_service.otp("+96890000003");
        QTRY_VERIFY(m_host->find("codeField")->findChild<QQuickItem *>("input")->hasActiveFocus());
        // Five digits must leave the model idle. The sixth is typed separately and signs in with
        // no button pressed.
        m_host->typeText(code.left(5));
        QVERIFY(!model()->busy());
        m_host->typeText(code.right(1));
        QVERIFY(QTest::qWaitFor([&] { return signedIn.size() == 1; }, 10000));
        QCOMPARE(m_api->staff()->email, QString("agent@palvio.test"));
    }

    void controlsFollowTheModel() {
        QVERIFY(load(true, QSize(420, 800)));
        // "Forgot password?" moves to code mode with its hint; "Use a different address" goes back.
        m_host->click(m_host->find("forgotPassword"));
        // An info line appears although no code has been sent: it is the advice that comes with
        // "Forgot password?".
        QTRY_VERIFY(m_host->find("infoStrip")->isVisible());
        QCOMPARE(model()->methodName(), QString("code"));
        m_host->click(m_host->find("togglePassword")); // hidden now: no effect
        QVERIFY(model()->obscure());
        m_host->click(m_host->find("method_password"));
        // The eye button returns with password mode, and the click has to wait for that, because a
        // hidden button ignores it as shown above.
        QTRY_VERIFY(m_host->find("togglePassword")->isVisible());
        m_host->click(m_host->find("togglePassword"));
        QTRY_VERIFY(!model()->obscure());
        QCOMPARE(m_host->find("passwordField")->property("echoMode").toInt(), 0); // Normal
        m_host->click(m_host->find("remember"));
        // The box starts ticked, so one click must clear it, and the model has to follow the
        // control.
        QTRY_VERIFY(!model()->remember());
    }
};

// Generates main() for this class; the .moc include below belongs to its Q_OBJECT.
QTEST_MAIN(LoginViewTest)
#include "test_login_view.moc"
