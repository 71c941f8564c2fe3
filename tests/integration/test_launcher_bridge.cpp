// The launcher's end of the channel on a real session bus, against a notification server written
// to the desktop notifications protocol: permission, notifications (titles, escaping, the default
// action, never replacing), the launcher badge signal, opening a notification, and a server that
// goes away mid-session. The server runs in this thread, so a blocking D-Bus call in the bridge
// would stall every exchange below until its timeout.

#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "linux/linux_desktop.h"
#include "native_bridge.h"
#include "support/recording_notification_server.h"
#include "support/settle.h"

#include <QDBusConnection>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

using namespace palvio;
using namespace palvio::test;

namespace {

using Map = QVariantMap;

// The app's side as the bridge meets it: calls go out through `app`, and what the launcher
// sends back is recorded.
struct Bridge {
    MethodChannel app{Notifier::channelName};
    MethodChannel launcher{Notifier::channelName};
    LinuxDesktop desktop;
    // Built from `launcher` and `desktop`, so it must stay declared after both: members are
    // constructed in declaration order and destroyed in reverse, which ends the bridge before the
    // objects it was given.
    NativeBridge bridge{launcher, desktop};
    QList<std::pair<QString, QVariant>> received;

    Bridge() {
        // Pairs the two ends, so that what `app` invokes is answered by the bridge on `launcher`,
        // and what the bridge invokes arrives at the handler set below.
        MethodChannel::join(app, launcher);
        // The handler captures `this`, so a Bridge must stay where it was built; the fixture holds
        // it by pointer. The parameters are taken by value because a coroutine keeps its own
        // copies of those, whereas references could outlast the caller's arguments.
        app.setHandler([this](QString method, QVariant arg) -> QCoro::Task<ChannelReply> {
            received.append({method, arg});
            co_return ChannelReply::absent();
        });
    }

    // Returns the reply whatever its kind, notImplemented included; a call that does not end in
    // `Ending::ok` aborts the whole program. QVERIFY is no option here, since it returns without a
    // value and this function has to return one.
    ChannelReply call(const QString &method, const QVariant &argument = {}) {
        Settled<ChannelReply> settled = settle(app.invoke(method, argument), 30000);
        if (settled.ending.kind != Ending::ok)
            qFatal("the launcher's end failed a call: %s", qPrintable(settled.ending.text));
        return *settled.value;
    }
};

// Both conditions count: a notImplemented reply carries an invalid value as well, so the value
// alone would not tell "answered with nothing" from "not a known method".
bool isAbsent(const ChannelReply &reply) {
    return reply.kind == ChannelReply::Kind::value && !reply.value.isValid();
}

// The type is compared before the value because `toBool()` converts: a text such as "granted"
// would also come out as true.
bool isTrue(const ChannelReply &reply) {
    return reply.kind == ChannelReply::Kind::value && reply.value.typeId() == QMetaType::Bool &&
           reply.value.toBool();
}

} // namespace

// Init and cleanup run around each test function and each data row, so recorded notifications, ids
// and received calls start empty every time. Some tests stop or replace the server while the
// bridge lives on.
class LauncherBridgeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RecordingNotificationServer> m_server;
    std::unique_ptr<Bridge> m_bridge;

    Bridge &bridge() { return *m_bridge; }
    // Follows whichever server `m_server` holds now. After a test replaces the server this is the
    // new one's list, so call it again rather than keep a reference across the replacement.
    const QList<RecordingNotificationServer::Notification> &shown() {
        return m_server->notifications();
    }

private slots:
    // A skip in initTestCase skips every test of the class, not just this step.
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (scripts/test runs the tests on a private one)");
    }

    // The server is started first, so the bridge finds one from its construction on. Tests about a
    // missing server stop it themselves.
    void init() {
        m_server = std::make_unique<RecordingNotificationServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        m_bridge = std::make_unique<Bridge>();
    }

    void cleanup() {
        // The bridge goes while its server is still there, the reverse of the order in init.
        m_bridge.reset();
        m_server.reset();
    }

    void registerAsksTheNotificationServer() {
        const ChannelReply granted = bridge().call("register");
        QCOMPARE(granted.kind, ChannelReply::Kind::value);
        QCOMPARE(granted.value, QVariant(QStringLiteral("granted")));
        // Counted since init created the server, so it also shows that building the bridge asked
        // for nothing on its own.
        QCOMPARE(m_server->capabilityRequests(), 1);

        // With the server gone the same call must still be answered: absent means no permission,
        // and it is a normal reply, not a failed call.
        m_server->stop();
        QVERIFY(isAbsent(bridge().call("register")));
        // No remote push here: nothing but the answers was sent back.
        QVERIFY(bridge().received.isEmpty());
    }

    // This desktop has no remote push: the grant is answered with the installation's own token,
    // which stays the same across starts and is made again only when missing or malformed.
    void registerAnswersTheInstallationsToken() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString token;
        {
            // The inner scope destroys this object, which writes its pending changes to the file.
            // The second QSettings on the same path then plays the next start of the launcher.
            QSettings settings(dir.filePath("launcher.ini"), QSettings::IniFormat);
            token = NativeBridge::deviceTokenFrom(settings);
            QVERIFY2(QRegularExpression("^[0-9a-f]{64}$").match(token).hasMatch(),
                     qPrintable(token));
            QCOMPARE(NativeBridge::deviceTokenFrom(settings), token);
        }
        QSettings settings(dir.filePath("launcher.ini"), QSettings::IniFormat);
        QCOMPARE(NativeBridge::deviceTokenFrom(settings), token);
        // The key has to be the one `deviceTokenFrom` reads, or the stored token would simply be
        // found again. The text is malformed in both ways: 11 characters instead of 64, and
        // letters outside a-f.
        settings.setValue("push/deviceToken", "not-a-token");
        const QString remade = NativeBridge::deviceTokenFrom(settings);
        QVERIFY(remade != token && remade.size() == 64);

        MethodChannel app{QStringLiteral("test/token")};
        MethodChannel launcher{QStringLiteral("test/token")};
        MethodChannel::join(app, launcher);
        LinuxDesktop desktop;
        // The fixture's bridge is built without a token and answers "granted"; this one gets a
        // token as third argument and must answer with that instead, hence the separate pair of
        // channel ends.
        NativeBridge bridge(launcher, desktop, remade);
        Settled<ChannelReply> granted = settle(app.invoke("register", {}), 30000);
        QCOMPARE(granted.ending.kind, Ending::ok);
        QCOMPARE(granted.value->value, QVariant(remade));
        m_server->stop();
        granted = settle(app.invoke("register", {}), 30000);
        // Having a token does not stand in for permission: without a server the answer is absent,
        // not the token.
        QVERIFY(isAbsent(*granted.value));
    }

    void showNotification_data() {
        QTest::addColumn<Map>("argument");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");

        // The action list is flat, key followed by label. "default" is the key for activating the
        // notification itself, and it is expected only in rows whose conversation id is a
        // non-empty text.
        const QStringList opens{"default", "Open"};
        QTest::newRow("all three") << Map{{"title", "Mary (+968 9000)"},
                                          {"body", "Is the desert tour on?"},
                                          {"conversationId", "c1"}}
                                   << "Mary (+968 9000)"
                                   << "Is the desert tour on?" << opens;
        QTest::newRow("no title") << Map{{"body", "Hi"}} << "PalVio"
                                  << "Hi" << QStringList{};
        // A value of the wrong type is treated as missing, not converted: the title 5 becomes the
        // fallback "PalVio", not "5". The same goes for the body `true` and the conversation id 42
        // below.
        QTest::newRow("title not text")
            << Map{{"title", 5}, {"body", "Hi"}, {"conversationId", "c2"}} << "PalVio"
            << "Hi" << opens;
        QTest::newRow("no body") << Map{{"title", "Sara"}, {"conversationId", "c3"}} << "Sara"
                                 << "" << opens;
        QTest::newRow("body not text") << Map{{"title", "Sara"}, {"body", true}} << "Sara"
                                       << "" << QStringList{};
        QTest::newRow("empty conversation id")
            << Map{{"title", "Ali"}, {"body", "x"}, {"conversationId", ""}} << "Ali"
            << "x" << QStringList{};
        QTest::newRow("conversation id not text")
            << Map{{"title", "Ali"}, {"body", "x"}, {"conversationId", 42}} << "Ali"
            << "x" << QStringList{};
        // Only the body is escaped, as the title is shown as plain text. In the body `<`, `>` and
        // `&` are replaced and the quotation marks stay as they are.
        QTest::newRow("markup in the body is escaped")
            << Map{{"title", "<i>Omar</i>"},
                   {"body", "<b>50% off</b> & free pickup <a href=\"x\">here</a>"},
                   {"conversationId", "c4"}}
            << "<i>Omar</i>"
            << "&lt;b&gt;50% off&lt;/b&gt; &amp; free pickup &lt;a href=\"x\"&gt;here&lt;/a&gt;"
            << opens;
    }
    void showNotification() {
        QFETCH(Map, argument);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);

        QVERIFY(isTrue(bridge().call("showNotification", argument)));
        // Read without waiting, so the bridge is also held to answering only after the server has
        // recorded the notification.
        QCOMPARE(shown().size(), 1);
        const auto &n = shown().first();
        QCOMPARE(n.summary, summary);
        QCOMPARE(n.body, body);
        QCOMPARE(n.actions, actions);
        QCOMPARE(n.appName, QString("PalVio"));
        // 0 asks for a new notification instead of replacing an earlier one, and the -1 below
        // leaves the expiry to the server.
        QCOMPARE(n.replacesId, 0u);
        QCOMPARE(n.expireTimeout, -1);
        QCOMPARE(n.hints.value("desktop-entry"), QVariant("palvio"));
        // The signature is checked apart from the value because urgency has to travel as a byte: a
        // plain int 1 would pass the `toInt()` check below and still be the wrong type on the bus.
        QCOMPARE(n.hintSignatures.value("urgency"), QString("y"));
        QCOMPARE(n.hints.value("urgency").toInt(), 1);
    }

    void aServerWithoutMarkupGetsThePlainText() {
        // The assignment destroys the server from init before `start()` is called on this one. The
        // bridge is already running, so it has to go by the abilities of the server present now;
        // this one does not list markup, and escaped text would show up literally as `&lt;b&gt;`.
        m_server = std::make_unique<RecordingNotificationServer>(QStringList{"body", "actions"});
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        QVERIFY(isTrue(bridge().call("showNotification", Map{{"body", "<b>1 & 2</b>"}})));
        QCOMPARE(shown().size(), 1);
        QCOMPARE(shown().first().body, QString("<b>1 & 2</b>"));
    }

    void theSameTextTwiceIsTwoNotifications() {
        const Map same{{"title", "Mary"}, {"body", "Hello"}, {"conversationId", "c1"}};
        QVERIFY(isTrue(bridge().call("showNotification", same)));
        QVERIFY(isTrue(bridge().call("showNotification", same)));
        QCOMPARE(shown().size(), 2);
        QCOMPARE(shown()[0].replacesId, 0u);
        QCOMPARE(shown()[1].replacesId, 0u);
        // Distinct ids are what lets a later click be traced to one of the two, even though their
        // texts are equal.
        QVERIFY(shown()[0].id != shown()[1].id);
    }

    void showNotificationWithoutAMap_data() {
        QTest::addColumn<QVariant>("argument");
        QTest::newRow("absent") << QVariant();
        QTest::newRow("text") << QVariant("Hello");
        QTest::newRow("list") << QVariant(QVariantList{"Hello"});
    }
    void showNotificationWithoutAMap() {
        QFETCH(QVariant, argument);
        QVERIFY(isAbsent(bridge().call("showNotification", argument)));
        // The marker shows the server had its chance to record the malformed call first.
        QVERIFY(isTrue(bridge().call("showNotification", Map{{"body", "marker"}})));
        QCOMPARE(shown().size(), 1);
        QCOMPARE(shown().first().body, QString("marker"));
    }

    void badge_data() {
        QTest::addColumn<QVariant>("argument");
        // -1: no signal at all.
        QTest::addColumn<qlonglong>("count");
        // Not looked at in rows with count -1, where false only fills the column.
        QTest::addColumn<bool>("visible");

        QTest::newRow("0 hides it") << QVariant(Map{{"count", 0}}) << 0LL << false;
        QTest::newRow("7") << QVariant(Map{{"count", 7}}) << 7LL << true;
        QTest::newRow("120, no cap") << QVariant(Map{{"count", 120}}) << 120LL << true;
        QTest::newRow("64-bit count") << QVariant(Map{{"count", qlonglong(5)}}) << 5LL << true;
        // Counts below zero are raised to 0 and hidden, so -3 gives the same signal as 0.
        QTest::newRow("negative hides it") << QVariant(Map{{"count", -3}}) << 0LL << false;
        // QVariant would readily convert the text to 7 and the boolean to 1, so these rows hold
        // the bridge to checking the type of the count and not merely whether it converts.
        QTest::newRow("text count") << QVariant(Map{{"count", "7"}}) << -1LL << false;
        QTest::newRow("fraction") << QVariant(Map{{"count", 2.5}}) << -1LL << false;
        QTest::newRow("boolean") << QVariant(Map{{"count", true}}) << -1LL << false;
        QTest::newRow("no count") << QVariant(Map{}) << -1LL << false;
        QTest::newRow("not a map") << QVariant(7) << -1LL << false;
    }
    void badge() {
        QFETCH(QVariant, argument);
        QFETCH(qlonglong, count);
        QFETCH(bool, visible);

        // Must be listening before the first badge call: a D-Bus signal is not kept for those who
        // subscribe later.
        LauncherEntryRecorder recorder;
        QVERIFY(recorder.listening());
        // The answer is true even for arguments that send no signal, so the reply says nothing
        // about the badge; only the recorder does.
        QVERIFY(isTrue(bridge().call("badge", argument)));
        // A marker badge after it: once the marker arrives, anything sent before it has too.
        QVERIFY(isTrue(bridge().call("badge", Map{{"count", 999}})));
        QTRY_VERIFY(!recorder.updates().isEmpty() &&
                    recorder.updates().last().properties.value("count") == 999);

        const auto updates = recorder.updates();
        // A row with count -1 leaves just the marker, any other row its own signal and then the
        // marker.
        QCOMPARE(updates.size(), count < 0 ? 1 : 2);
        for (const auto &update : updates) {
            QCOMPARE(update.appUri, QString("application://palvio.desktop"));
            QCOMPARE(update.signature, QString("sa{sv}"));
            // Holds for the marker too. The count must leave as a 64-bit integer even when the app
            // passed a plain int, as most rows do.
            QCOMPARE(update.properties.value("count").typeId(), int(QMetaType::LongLong));
            QCOMPARE(update.properties.value("count-visible").typeId(), int(QMetaType::Bool));
        }
        // With count -1 the first update is the marker with 999, so there is nothing of the row's
        // own to compare.
        if (count >= 0) {
            QCOMPARE(updates.first().properties.value("count").toLongLong(), count);
            QCOMPARE(updates.first().properties.value("count-visible").toBool(), visible);
        }
    }

    void otherMethods_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("kind");
        // A known method with nothing to give: it answers a value that is absent, unlike the names
        // below, which are not implemented at all.
        QTest::newRow("registerVoip") << "registerVoip" << int(ChannelReply::Kind::value);
        QTest::newRow("callAnswered") << "callAnswered" << int(ChannelReply::Kind::notImplemented);
        QTest::newRow("unknown") << "rainbow" << int(ChannelReply::Kind::notImplemented);
        QTest::newRow("app-side name") << "apnsToken" << int(ChannelReply::Kind::notImplemented);
    }
    void otherMethods() {
        QFETCH(QString, method);
        QFETCH(int, kind);
        const ChannelReply reply = bridge().call(method, "x");
        QCOMPARE(int(reply.kind), kind);
        QVERIFY(!reply.value.isValid());
    }

    void openingANotificationTellsTheApp() {
        // An empty conversation id gives no default action, yet the server is made to invoke it
        // below, so the bridge itself has to ignore the click.
        QVERIFY(isTrue(bridge().call(
            "showNotification", Map{{"title", "Mary"}, {"body", "Hi"}, {"conversationId", ""}})));
        QVERIFY(isTrue(
            bridge().call("showNotification",
                          Map{{"title", "Sara"}, {"body", "Hi"}, {"conversationId", "c42"}})));
        QCOMPARE(shown().size(), 2);

        // Opening the one without a conversation, and a notification that is not the app's,
        // tells the app nothing; opening the other one names its conversation.
        m_server->invokeAction(shown()[0].id);
        m_server->invokeAction(4242);
        m_server->invokeAction(shown()[1].id);
        // Clicks are sent in order, so if either of the first two had been passed on, it would
        // stand first in the list and the comparison with "c42" would fail.
        QTRY_COMPARE(bridge().received.size(), 1);
        QCOMPARE(bridge().received.first().first, QString("openConversation"));
        QCOMPARE(bridge().received.first().second, QVariant("c42"));

        // The server closed it when it was opened: a second click on the same number is stale.
        m_server->invokeAction(shown()[1].id);
        // A fresh notification serves as marker for the stale click. Had that click been reported,
        // the second entry would be "c42" again and the last comparison would fail.
        QVERIFY(isTrue(bridge().call(
            "showNotification", Map{{"title", "Ali"}, {"body", "Hi"}, {"conversationId", "c7"}})));
        m_server->invokeAction(shown()[2].id);
        QTRY_COMPARE(bridge().received.size(), 2);
        QCOMPARE(bridge().received.last().second, QVariant("c7"));
    }

    void aServerThatGoesAwayMidSession() {
        const Map first{{"title", "Mary"}, {"body", "Hi"}, {"conversationId", "c-old"}};
        QVERIFY(isTrue(bridge().call("showNotification", first)));
        // Copied now, as the server holding the list is destroyed further down.
        const uint oldId = shown().first().id;
        const QString oldServer = m_server->uniqueName();
        m_server->stop();

        // Nobody shows them now, and every call is still answered as usual.
        QVERIFY(isTrue(bridge().call("showNotification", first)));
        QVERIFY(isTrue(bridge().call("badge", Map{{"count", 3}})));
        QVERIFY(isAbsent(bridge().call("register")));

        // A new server numbers its notifications afresh; a click on its number 1 is its own
        // notification's, not the old server's.
        m_server = std::make_unique<RecordingNotificationServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        QVERIFY(m_server->uniqueName() != oldServer);
        QCOMPARE(bridge().call("register").value, QVariant("granted"));
        QVERIFY(isTrue(
            bridge().call("showNotification",
                          Map{{"title", "Sara"}, {"body", "Hi"}, {"conversationId", "c-new"}})));
        QCOMPARE(shown().size(), 1);
        // The test depends on this collision: with different ids a leftover entry for the old
        // server could never be hit, and the check would prove nothing.
        QCOMPARE(shown().first().id, oldId);
        m_server->invokeAction(shown().first().id);
        // Exactly one call, naming "c-new": a bridge still holding the old server's entry for this
        // id could report "c-old".
        QTRY_COMPARE(bridge().received.size(), 1);
        QCOMPARE(bridge().received.first().second, QVariant("c-new"));
    }
};

// No GUI is needed, but an application object is: its event loop carries the D-Bus traffic of both
// the bridge and the server.
QTEST_GUILESS_MAIN(LauncherBridgeTest)
#include "test_launcher_bridge.moc"
