// Opening a notification, all the way: the app and the launcher's desktop bridge in one process
// as the program runs them, a real stand-in service and a notification server on the session
// bus. A customer's message becomes a notification; opening it brings the window forward and
// opens that conversation. Notifications without a conversation only bring the window forward.
// A call that starts ringing while another window is in front is announced the same way, and
// opening it brings the window forward with the ringing call on top.

#include "core/api/api_client.h"
#include "core/calls/call_service.h"
#include "core/chat/chat_store.h"
#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "core/platform/reduce_motion.h"
#include "core/platform/url_opener.h"
#include "core/session/inbox_app_state.h"
#include "core/session/session.h"
#include "linux/linux_desktop.h"
#include "native_bridge.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/recording_notification_server.h"
#include "support/settle.h"
#include "ui/inbox_app.h"
#include "ui/shell/shell_state.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

class NoUrls final : public UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

// Never answered here: any text stands for the caller's offer.
const QString kOffer = QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n");

} // namespace

class LauncherOpenTest : public QObject {
    Q_OBJECT

    DevService m_service;
    RecordingNotificationServer m_notifications;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    NoUrls m_urls;
    FixedReduceMotion m_still{true};
    MethodChannel m_launcherEnd{Notifier::channelName};
    std::unique_ptr<LinuxDesktop> m_desktop;
    std::unique_ptr<NativeBridge> m_bridge;
    std::unique_ptr<InboxApp> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    // Another window of the desktop that has the focus before each click.
    QWindow m_elsewhere;

    ChatStore *chat() {
        Session *session = m_app->state().session();
        return session ? session->chat() : nullptr;
    }

    CallService *calls() {
        Session *session = m_app->state().session();
        return session ? session->calls() : nullptr;
    }
    QQuickItem *answerButton() { return m_window->findChild<QQuickItem *>("answerCall"); }

    void bringElsewhereForward() {
        m_elsewhere.show();
        m_elsewhere.requestActivate();
        QTRY_VERIFY(m_elsewhere.isActive());
        QVERIFY(!m_window->isActive());
    }

    // The user opens the latest notification while another window is in front.
    void openLatestFromElsewhere() {
        m_elsewhere.show();
        m_elsewhere.requestActivate();
        QTRY_VERIFY(m_elsewhere.isActive());
        QVERIFY(!m_window->isActive());
        m_notifications.invokeAction(m_notifications.notifications().last().id);
        QTRY_VERIFY(m_window->isActive());
    }

private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (scripts/test runs the tests on a private one)");
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY2(m_notifications.start(), qPrintable(m_notifications.error()));
        qputenv("PALVIO_SERVICE_URL", m_service.baseUrl().toUtf8());

        // A stored session, so the app starts signed in.
        m_secrets.put(keys::token, m_service.signInToken("agent@palvio.test"));
        m_prefs.setValue(keys::staff,
                         "{\"id\":\"staff-agent\",\"name\":\"Agent\",\"role\":\"AGENT\"}");

        m_desktop = std::make_unique<LinuxDesktop>();
        m_bridge = std::make_unique<NativeBridge>(m_launcherEnd, *m_desktop);
        InboxApp::Services services;
        services.preferences = &m_prefs;
        services.secrets = &m_secrets;
        services.urls = &m_urls;
        services.reduceMotion = &m_still;
        services.launcherChannel = &m_launcherEnd;
        m_app = std::make_unique<InboxApp>(services);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        QVERIFY(m_app->show(*m_engine));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state().screenName(), QString("shell"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(chat() && chat()->conversations().size() >= 3, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_service.openStreams() >= 1, 20000);
        m_elsewhere.setTitle("Another app");
        m_elsewhere.resize(200, 200);
    }

    void cleanupTestCase() {
        m_engine.reset();
        m_app.reset();
        m_bridge.reset();
        m_desktop.reset();
    }

    void aCustomersMessageOpensItsConversation() {
        const QString openBefore = chat()->openIdText();
        const Conversation target = chat()->conversations().last();
        QVERIFY(target.id != openBefore);
        QVERIFY(!m_service.inbound(target.id, "Is pickup at 6?").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications.notifications().size(), 1, 10000);
        QCOMPARE(m_notifications.notifications().last().body, QString("Is pickup at 6?"));

        // The staff member was looking at another section meanwhile.
        ShellState *shell = nullptr;
        QTRY_VERIFY((shell = m_window->findChild<ShellState *>()) != nullptr);
        shell->select(2);
        openLatestFromElsewhere();
        QTRY_COMPARE_WITH_TIMEOUT(chat()->openIdText(), target.id, 10000);
        QCOMPARE(shell->section(), 0);
        QCOMPARE(shell->openName(), target.name);
    }

    void placeholdersOnlyBringTheWindowForward_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("service notification") << "notification";
        QTest::newRow("message without a conversation") << "msg";
    }
    void placeholdersOnlyBringTheWindowForward() {
        QFETCH(QString, kind);
        const QString openBefore = chat()->openIdText();
        const qsizetype shown = m_notifications.notifications().size();
        if (kind == "notification")
            QVERIFY(m_service.notification("Payment received", "Order 1042 is paid") > 0);
        else
            QVERIFY(m_service.pushEvent("message", QJsonObject{{"text", "Hello?"}}) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications.notifications().size(), shown + 1, 10000);

        openLatestFromElsewhere();
        QCOMPARE(chat()->openIdText(), openBefore);
    }

    void aConversationNoLongerListedOnlyBringsTheWindowForward() {
        const QString openBefore = chat()->openIdText();
        m_elsewhere.requestActivate();
        QTRY_VERIFY(m_elsewhere.isActive());
        // What the launcher sends when the user opens a notification of a conversation the
        // list does not hold (any more).
        Settled<ChannelReply> reply = settle(m_launcherEnd.invoke("openConversation", "gone-1"));
        QCOMPARE(reply.ending.kind, Ending::ok);
        QTRY_VERIFY(m_window->isActive());
        QCOMPARE(chat()->openIdText(), openBefore);
    }

    // A call starts ringing while the staff member works in another window: one notification
    // names the caller. Opening it brings the window forward with the ringing call on top and
    // Answer holding the keyboard; a call from a conversation also opens it beneath the call.
    void aCallRingingWhileAwayIsAnnounced_data() {
        QTest::addColumn<bool>("fromConversation");
        QTest::newRow("from a conversation") << true;
        QTest::newRow("without a conversation") << false;
    }
    void aCallRingingWhileAwayIsAnnounced() {
        QFETCH(bool, fromConversation);
        QVERIFY(calls() && calls()->state() == CallService::State::idle);
        bringElsewhereForward();
        const QString openBefore = chat()->openIdText();
        const qsizetype shown = m_notifications.notifications().size();
        const QString callId = fromConversation ? "call-away-1" : "call-away-2";
        QString target;
        if (fromConversation) {
            target = chat()->conversations().first().id;
            if (target == openBefore)
                target = chat()->conversations().last().id;
            QVERIFY(m_service.ringCall(callId, target, "Mary Ann Smith", "+96890001111", kOffer) >
                    0);
        } else {
            QVERIFY(m_service.pushEvent(
                        "call",
                        QJsonObject{{"callId", callId}, {"ringing", true}, {"offer", kOffer}}) > 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications.notifications().size(), shown + 1, 10000);
        const auto notice = m_notifications.notifications().last();
        QCOMPARE(notice.summary, fromConversation ? QString("Mary Ann Smith") : QString("Unknown"));
        QCOMPARE(notice.body, fromConversation ? QString("Incoming WhatsApp call from +96890001111")
                                               : QString("Incoming WhatsApp call"));
        QCOMPARE(notice.actions, QStringList({"default", "Open"}));
        QCOMPARE(calls()->state(), CallService::State::ringing);

        m_notifications.invokeAction(notice.id);
        QTRY_VERIFY(m_window->isActive());
        QVERIFY(answerButton() && answerButton()->isVisible());
        QTRY_COMPARE(m_window->activeFocusItem(), answerButton());
        if (fromConversation)
            QTRY_COMPARE_WITH_TIMEOUT(chat()->openIdText(), target, 10000);
        else
            QCOMPARE(chat()->openIdText(), openBefore);
        // Opening the conversation beneath left the call screen and its keyboard alone.
        QCOMPARE(m_window->activeFocusItem(), answerButton());
        QCOMPARE(calls()->state(), CallService::State::ringing);

        QVERIFY(m_service.endCall(callId) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(calls()->state(), CallService::State::idle, 10000);
        QCOMPARE(m_notifications.notifications().size(), shown + 1);
    }

    // While the window is in front the call screen is announcement enough. A service notice
    // sent after the call shows that everything before it reached the notification server.
    void noNotificationForACallWhileTheWindowIsInFront() {
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        const qsizetype shown = m_notifications.notifications().size();
        QVERIFY(m_service.ringCall("call-here-1", chat()->conversations().first().id,
                                   "Mary Ann Smith", "+96890001111", kOffer) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(calls()->state(), CallService::State::ringing, 10000);
        QVERIFY(m_service.notification("Payment received", "Order 1043 is paid") > 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications.notifications().size(), shown + 1, 10000);
        QCOMPARE(m_notifications.notifications().last().summary, QString("Payment received"));

        QVERIFY(m_service.endCall("call-here-1") > 0);
        QTRY_COMPARE_WITH_TIMEOUT(calls()->state(), CallService::State::idle, 10000);
    }
};

QTEST_MAIN(LauncherOpenTest)
#include "test_launcher_open.moc"
