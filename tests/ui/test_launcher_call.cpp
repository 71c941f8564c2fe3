// A customer calls and staff take the call, as they would at the desk: the real program under
// Xvfb against a real stand-in service whose simulated caller offers real WebRTC audio (a tone),
// the call screen read through the screen reader (AT-SPI) and used with real key presses and
// clicks (xdotool). The call rings over the inbox, Enter answers it, the clock runs and the
// caller hears the app's microphone (a test tone); muting turns what the caller hears to
// silence; the caller hangs up, the inbox is back with the keyboard where it was, and the call is
// in the Calls section. A second call is declined with Escape. Screenshots of the ringing call,
// the running call and the call log go to $PALVIO_TEST_OUTPUT.

#include "launcher_session.h"
#include "support/dev_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

const QString kStaff = QStringLiteral("agent@palvio.test");
const QString kCustomer = QStringLiteral("Mary Ann Smith");
const QString kNumber = QStringLiteral("+96890001111");
const QString kInbox = QStringLiteral("Search name, number or message");
// What the caller measures: a tone arrives at an RMS of 0.1 or more after the codecs, silence
// at almost nothing.
constexpr double kHeard = 0.02;
constexpr double kSilent = 0.002;

} // namespace

class LauncherCallTest : public QObject {
    Q_OBJECT

    LauncherSession m_launcher;
    DevService m_service;
    QString m_conversation;
    bool m_signedIn = false;
    bool m_listed = false;

    // Rings `callId` from Mary's conversation with a simulated caller sending a tone.
    bool ring(const QString &callId) {
        const DevService::Result rung =
            m_service.control("POST", "/control/call",
                              {{"callId", callId},
                               {"conversationId", m_conversation},
                               {"customerName", kCustomer},
                               {"from", kNumber},
                               {"peer", QJsonObject{{"frequency", 440}}}});
        if (rung.status != 200 || rung.json()["offer"].toString().isEmpty() ||
            rung.json()["streams"].toInt() < 1) {
            qWarning() << "the call did not ring:" << rung.status << rung.body;
            return false;
        }
        return true;
    }
    // What the simulated caller received: {"packets", "level", "state", "answered", "ended"}.
    QJsonObject caller(const QString &callId) {
        return m_service.control("GET", "/control/call-peer?callId=" + callId).json();
    }
    // The actions the app posted for `callId`, in order.
    QStringList actions(const QString &callId) {
        QStringList seen;
        for (const QJsonValue &r : m_service.requests("/api/calls/" + callId)) {
            if (r["method"].toString() == "POST")
                seen << QJsonDocument::fromJson(r["body"].toString().toUtf8())
                            .object()["action"]
                            .toString();
        }
        return seen;
    }
    QString focused() { return m_launcher.reader->focused(); }
    // The showing node of `role` named exactly `name`, with its states; empty when none shows.
    SpiNode node(const QString &role, const QString &name) {
        for (const SpiNode &n : m_launcher.reader->audit().nodes) {
            if (n.role == role && n.name == name)
                return n;
        }
        return {};
    }
    bool showing(const QString &role, const QString &name) {
        return m_launcher.reader->names(role).contains(name);
    }
    // Every showing node, for a failure's message.
    QString everything() {
        QStringList all;
        for (const SpiNode &n : m_launcher.reader->audit().nodes)
            all << n.role + ": " + n.name;
        return all.join('\n');
    }
    // The call screen's clock ("00:07"); empty while it shows none.
    QString clock() {
        static const QRegularExpression shape(QStringLiteral("^\\d{2,}:\\d{2}$"));
        for (const QString &text : m_launcher.reader->names("label")) {
            if (shape.match(text).hasMatch())
                return text;
        }
        return {};
    }
    // The call screen rings for Mary: her name, "WhatsApp call", her number, Decline and
    // Answer, with Answer holding the keyboard.
    void expectRinging() {
        QVERIFY2(m_launcher.reader->wait("push button", "Answer"), "the call did not ring");
        const bool shown = showing("push button", "Decline") && showing("heading", kCustomer) &&
                           showing("label", "WhatsApp call") && showing("label", kNumber) &&
                           !showing("push button", "End");
        QVERIFY2(shown, qPrintable(everything()));
        QTRY_COMPARE_WITH_TIMEOUT(focused(), QString("push button: Answer"), 10000);
    }

private slots:
    void initTestCase() {
        const QString unavailable = m_launcher.prepare();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QVERIFY(m_launcher.unlockKeyring());
        QVERIFY2(m_service.start({"--db", m_launcher.home("service.sqlite")}),
                 qPrintable(m_service.error()));
        const QString token = m_service.signInToken(kStaff);
        QVERIFY(!token.isEmpty());
        const QJsonArray list = m_service
                                    .call("GET", "/api/conversations", {},
                                          {{"Authorization", "Bearer " + token.toUtf8()}})
                                    .json()["conversations"]
                                    .toArray();
        for (const QJsonValue &c : list) {
            if (m_conversation.isEmpty() && c["customer"]["name"].toString() == kCustomer)
                m_conversation = c["id"].toString();
        }
        QVERIFY2(!m_conversation.isEmpty(), "the demo data has no conversation with Mary");

        // The microphone is a test tone and the output a sink that plays nothing; everything
        // else is as staff have it.
        QProcessEnvironment env;
        env.insert("PALVIO_CALL_SOURCE", "audiotestsrc is-live=true wave=sine freq=660 volume=0.5");
        env.insert("PALVIO_CALL_SINK", "fakesink sync=false async=false");
        const QString failure = m_launcher.start(m_service.baseUrl(), env);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(m_launcher.signIn(kStaff, DevService::password));
        QVERIFY2(m_launcher.reader->wait("text", kInbox),
                 "the inbox did not open after signing in");
        QTRY_VERIFY_WITH_TIMEOUT(m_service.openStreams() >= 1, 20000);
        m_signedIn = true;
    }

    // What the screen showed when a step failed, for whoever reads the failure.
    void cleanup() {
        if (QTest::currentTestFailed())
            m_launcher.screenshot(QStringLiteral("launcher-call-") + QTest::currentTestFunction());
    }

    void cleanupTestCase() { m_launcher.finish(); }

    void answerTalkMuteAndTheCallerHangsUp() {
        QVERIFY(m_signedIn);
        // Staff were about to search when the call came.
        QVERIFY(m_launcher.click("text", kInbox));
        const QString searching = "text: " + kInbox;
        QTRY_COMPARE_WITH_TIMEOUT(focused(), searching, 10000);
        QVERIFY(ring("call-desk-1"));
        expectRinging();
        if (QTest::currentTestFailed())
            return;
        m_launcher.screenshot("launcher-call-ringing");

        m_launcher.key("Return");
        // Answered: the clock replaces the status and runs; the switches and End show.
        QTRY_VERIFY2_WITH_TIMEOUT(!clock().isEmpty(), "no clock after answering", 20000);
        QVERIFY(!showing("push button", "Answer") && !showing("push button", "Decline"));
        QVERIFY(showing("push button", "End"));
        QCOMPARE(actions("call-desk-1"), QStringList{"answer"});
        QTRY_VERIFY_WITH_TIMEOUT(clock() >= QString("00:02"), 15000);
        QVERIFY(clock() < QString("01:00"));

        // The caller hears the app's microphone.
        QTRY_VERIFY_WITH_TIMEOUT(caller("call-desk-1")["answered"].toBool(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(caller("call-desk-1")["level"].toDouble() > kHeard, 15000);
        QCOMPARE(caller("call-desk-1")["state"].toString(), QString("connected"));
        const SpiNode mute = node("push button", "Mute");
        QVERIFY2(!mute.name.isEmpty(), qPrintable(m_launcher.reader->controls().join('\n')));
        QVERIFY(!mute.states.contains("checked"));
        m_launcher.screenshot("launcher-call-active");

        // Muted: the switch reads "Unmute" and is on; the caller's packets keep coming, silent.
        QVERIFY(m_launcher.click("push button", "Mute", {"1"}, true));
        QTRY_VERIFY2_WITH_TIMEOUT(node("push button", "Unmute").states.contains("checked"),
                                  qPrintable(everything()), 10000);
        const double packets = caller("call-desk-1")["packets"].toDouble();
        QTRY_VERIFY_WITH_TIMEOUT(caller("call-desk-1")["level"].toDouble() < kSilent, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(caller("call-desk-1")["packets"].toDouble() > packets + 25, 10000);
        QVERIFY(!clock().isEmpty());

        // The caller hangs up: the call screen goes and the inbox is back as it was.
        QCOMPARE(m_service.control("POST", "/control/call-end", {{"callId", "call-desk-1"}}).status,
                 200);
        QTRY_VERIFY_WITH_TIMEOUT(!showing("push button", "End"), 15000);
        QVERIFY(clock().isEmpty());
        QVERIFY(!showing("heading", kCustomer));
        QVERIFY(showing("text", kInbox));
        QTRY_COMPARE_WITH_TIMEOUT(focused(), searching, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(caller("call-desk-1")["ended"].toBool(), 10000);

        // The Calls section, by keyboard, lists the call.
        m_launcher.key("ctrl+4");
        const QString listed =
            m_launcher.reader->locate("panel", kCustomer + ", incoming call, Answered · ").first;
        QVERIFY2(!listed.isEmpty(), qPrintable(m_launcher.reader->controls().join('\n')));
        m_launcher.screenshot("launcher-call-log");
        m_listed = true;
    }

    // A second call, declined with Escape: the call screen goes, the service is told, the caller
    // leaves, and the Calls section is on show as before.
    void escapeDeclinesACall() {
        QVERIFY(m_listed);
        QVERIFY(ring("call-desk-2"));
        expectRinging();
        if (QTest::currentTestFailed())
            return;
        m_launcher.key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(!showing("push button", "Answer"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(actions("call-desk-2"), QStringList{"reject"}, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(caller("call-desk-2")["ended"].toBool(), 10000);
        QVERIFY(!showing("push button", "End"));
        QVERIFY(
            !m_launcher.reader->locate("panel", kCustomer + ", incoming call, ").first.isEmpty());
    }
};

QTEST_GUILESS_MAIN(LauncherCallTest)
#include "test_launcher_call.moc"
