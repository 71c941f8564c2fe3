// The call screen over the signed-in shell against a real stand-in service, whose realtime
// "call" events reach the call service through the chat engine: a ringing call covers whichever
// section is open, takes the keyboard and gives it back, Escape declines it (the service gets
// the reject), End while connecting declines, a running call shows its clock and switches, and
// a call the service ends leaves the section as it was. Media comes from a stand-in written to
// the media contract, which can hold the answer and the teardown so that each state can be seen,
// or refuse the answer. A call that could not be answered says why in the window's notice.
// PNGs of the four states go to $PALVIO_TEST_OUTPUT.

#include "core/api/api_errors.h"
#include "core/calls/call_media.h"
#include "core/calls/call_service.h"
#include "screen_session.h"
#include "ui/calls/call_overlay_model.h"
#include "ui/calls/calls_screen.h"
#include "ui/kit/notices.h"
#include "ui/kit/palvio_theme.h"
#include "ui/shell/shell_state.h"

#include <QAccessible>
#include <QCoroSignal>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kHost = "import QtQuick\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    id: window\n"
                         "    property bool dark\n"
                         "    property Session session\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; dark: window.dark; stillness: true }\n"
                         "    Shell {\n"
                         "        objectName: \"shell\"\n"
                         "        anchors.fill: parent\n"
                         "        focus: true\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "        callOverlay: Component {\n"
                         "            CallOverlay {\n"
                         "                objectName: \"callOverlay\"\n"
                         "                theme: kit\n"
                         "                session: window.session\n"
                         "            }\n"
                         "        }\n"
                         "    }\n"
                         "    NoticeHost { theme: kit }\n"
                         "}\n";

const QString kConversation = QStringLiteral("cv-1-3");

// Media as the contract describes it; the answer and the teardown wait while held.
class HeldMedia final : public CallMedia {
    Q_OBJECT
public:
    bool holdAnswer = false;
    bool holdTeardown = false;
    bool failAnswer = false;
    int answers = 0;
    int teardowns = 0;
    bool muted = false;
    std::optional<bool> speaker;
    // The answer fails with this sentence, as a missing microphone makes it.
    QString refusal;

    QCoro::Task<QString> answer(QString offer) override {
        ++answers;
        if (holdAnswer)
            co_await qCoro(this, &HeldMedia::released);
        if (failAnswer)
            throw std::runtime_error("no microphone");
        if (!refusal.isEmpty())
            throw ApiException(refusal);
        co_return QStringLiteral("v=0 answer-to ") + offer;
    }
    QCoro::Task<> teardown() override {
        ++teardowns;
        if (holdTeardown)
            co_await qCoro(this, &HeldMedia::released);
    }
    void setMuted(bool m) override { muted = m; }
    QCoro::Task<> setSpeaker(bool s) override {
        speaker = s;
        co_return;
    }
    void release() {
        holdAnswer = holdTeardown = false;
        emit released();
    }

signals:
    void released();
};

} // namespace

class CallOverlayTest : public QObject, ScreenSession {
    Q_OBJECT

    QQuickItem m_nothing;
    std::unique_ptr<HeldMedia> m_callMedia;
    std::unique_ptr<CallService> m_calls;

    QQuickItem *item(const QString &name) {
        QQuickItem *found = findItem(m_host->window()->contentItem(), name);
        return found ? found : &m_nothing;
    }
    QQuickItem *overlay() { return item("callOverlay"); }
    CallOverlayModel *model() { return overlay()->property("model").value<CallOverlayModel *>(); }
    ShellState *frame() { return m_host->find("shell")->property("frame").value<ShellState *>(); }
    bool shown(const QString &name) {
        QQuickItem *found = item(name);
        return found != &m_nothing && found->isVisible();
    }
    QQuickItem *focus() { return m_host->window()->activeFocusItem(); }
    QStringList actions(const QString &callId) {
        QStringList list;
        for (const QJsonValue &entry : m_service->postedCalls())
            if (entry["callId"].toString() == callId)
                list << entry["action"].toString();
        return list;
    }

    // The engines with a call service on the stand-in media, and the shell on the Calls section
    // once its list is in and the chat engine listens.
    bool open(bool dark = false) {
        m_chat->dispose();
        m_chat.reset();
        m_callMedia = std::make_unique<HeldMedia>();
        m_calls = std::make_unique<CallService>(*m_api, m_callMedia.get());
        m_chat = std::make_unique<ChatStore>(*m_api, m_calls.get(), nullptr);
        m_session = std::make_unique<Session>(
            Session::Engines{.api = m_api.get(), .chat = m_chat.get(), .calls = m_calls.get()});
        if (!loadHost(kHost, {{"dark", dark}, {"width", 1100}, {"height", 760}}))
            return false;
        frame()->select(3);
        // The section's F5 is a window shortcut: it needs the window active.
        m_host->window()->requestActivate();
        if (!QTest::qWaitForWindowActive(m_host->window()))
            return false;
        return QTest::qWaitFor([&] {
            QQuickItem *calls = item("callsScreen");
            return m_chat->connected() && calls != &m_nothing &&
                   !calls->property("model").value<CallsScreen *>()->loading() &&
                   shown("callCard_0");
        });
    }
    bool ring(const QString &callId) {
        if (m_service->ringCall(callId, kConversation, "Mary Ann Smith", "+96891234567",
                                "v=0 offer") != 1)
            return false;
        return QTest::qWaitFor([&] { return overlay()->isVisible(); });
    }
    // The focus on the first card's copy button, as a keyboard user leaves it.
    QQuickItem *focusSection() {
        QQuickItem *copy = findItem(item("callCard_0"), "copyNumber");
        if (copy)
            copy->forceActiveFocus(Qt::TabFocusReason);
        return copy;
    }

    static void themes() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    static QString shot(const QString &name, bool dark) {
        return name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The call screen is out of the window's tree while no call shows: not found is hidden.
        m_nothing.setVisible(false);
    }
    void init() {
        startService();
        signInAs("agent@palvio.test", "o");
    }
    void cleanup() {
        m_host.reset();
        if (m_callMedia)
            m_callMedia->release();
        if (m_calls)
            m_calls->dispose();
        m_session.reset();
        m_calls.reset();
        m_callMedia.reset();
        release();
        m_service.reset();
    }

    void clock_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("under a second") << qint64(999) << "00:00";
        QTest::newRow("seven seconds") << qint64(7400) << "00:07";
        QTest::newRow("3:41") << qint64((3 * 60 + 41) * 1000) << "03:41";
        QTest::newRow("an hour is not wrapped") << qint64((75 * 60 + 2) * 1000) << "75:02";
        QTest::newRow("100 minutes") << qint64(100 * 60 * 1000) << "100:00";
    }
    void clock() {
        QFETCH(qint64, ms);
        QFETCH(QString, expected);
        QCOMPARE(CallOverlayModel::clock(std::chrono::milliseconds(ms)), expected);
    }

    // A ringing call covers the section: the call screen holds the focus, Tab goes round its two
    // buttons only, nothing under it is shown; Escape declines and the focus comes back.
    void ringingCoversAndEscapeDeclines_data() { themes(); }
    void ringingCoversAndEscapeDeclines() {
        QFETCH(bool, dark);
        QVERIFY(open(dark));
        QVERIFY(!overlay()->isVisible());
        QQuickItem *before = focusSection();
        QVERIFY(before && before->hasActiveFocus());

        QVERIFY(ring("call-esc"));
        QCOMPARE(model()->state(), QString("ringing"));
        QCOMPARE(item("callerName")->property("text").toString(), QString("Mary Ann Smith"));
        QCOMPARE(item("callStatus")->property("text").toString(), QString("WhatsApp call"));
        QCOMPARE(item("callFrom")->property("text").toString(), QString("+96891234567"));
        QVERIFY(shown("declineCall") && shown("answerCall") && !shown("endCall"));
        QVERIFY(!shown("muteToggle") && !shown("speakerToggle"));
        QVERIFY(!item("callsScreen")->isVisible()); // hidden under the call, so never read out
        QTRY_COMPARE(focus(), item("answerCall"));
        QTest::keyClick(m_host->window(), Qt::Key_Tab);
        QCOMPARE(focus(), item("declineCall"));
        QTest::keyClick(m_host->window(), Qt::Key_Tab);
        QCOMPARE(focus(), item("answerCall"));
        QTest::keyClick(m_host->window(), Qt::Key_Backtab);
        QCOMPARE(focus(), item("declineCall"));
        QCOMPARE(item("declineCall")->property("text").toString(), QString("Decline"));
        QAccessibleInterface *answer = QAccessible::queryAccessibleInterface(item("answerCall"));
        QVERIFY(answer);
        QCOMPARE(answer->role(), QAccessible::Button);
        QCOMPARE(answer->text(QAccessible::Name), QString("Answer"));
        // A click on the covered window reaches nothing under the call screen.
        const int section = frame()->section();
        QTest::mouseClick(m_host->window(), Qt::LeftButton, {}, QPoint(40, 200));
        QCOMPARE(frame()->section(), section);
        QVERIFY(m_host->save(m_host->grab(), shot("call-ringing", dark)));

        QTest::keyClick(m_host->window(), Qt::Key_Escape);
        QTRY_VERIFY(!overlay()->isVisible());
        QCOMPARE(actions("call-esc"), QStringList({"reject"}));
        QCOMPARE(m_callMedia->answers, 0);
        QVERIFY(item("callsScreen")->isVisible());
        QTRY_COMPARE(focus(), before);
    }

    // Enter answers; while the answer is prepared the screen says "Connecting" without the
    // switches, and End declines. The answer that finishes afterwards is never sent.
    void endWhileConnectingDeclines_data() { themes(); }
    void endWhileConnectingDeclines() {
        QFETCH(bool, dark);
        QVERIFY(open(dark));
        m_callMedia->holdAnswer = true;
        QVERIFY(ring("call-connecting"));
        QTRY_COMPARE(focus(), item("answerCall"));
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_COMPARE(model()->state(), QString("connecting"));
        QCOMPARE(item("callStatus")->property("text").toString(), QString("Connecting"));
        QVERIFY(shown("endCall") && !shown("answerCall") && !shown("declineCall"));
        QVERIFY(!shown("muteToggle") && !shown("speakerToggle"));
        QTRY_COMPARE(focus(), item("endCall"));
        QVERIFY(m_host->save(m_host->grab(), shot("call-connecting", dark)));

        QTest::keyClick(m_host->window(), Qt::Key_Space);
        QTRY_VERIFY(!overlay()->isVisible());
        QCOMPARE(actions("call-connecting"), QStringList({"reject"}));
        m_callMedia->release();
        QTest::qWait(200);
        QCOMPARE(actions("call-connecting"), QStringList({"reject"}));
        QCOMPARE(m_calls->state(), CallService::State::idle);
    }

    // A running call: the clock moves, both switches are toggle buttons with their state, and
    // the call the service ends passes through "Ending" back to the section as it was.
    void activeCallEndedByService_data() { themes(); }
    void activeCallEndedByService() {
        QFETCH(bool, dark);
        QVERIFY(open(dark));
        QQuickItem *before = focusSection();
        QVERIFY(ring("call-active"));
        m_host->click(item("answerCall"));
        QTRY_COMPARE(model()->state(), QString("active"));
        QCOMPARE(actions("call-active"), QStringList({"answer"}));
        QVERIFY(model()->ticking());
        QTRY_COMPARE(item("callStatus")->property("text").toString(), QString("00:01"));
        QVERIFY(shown("muteToggle") && shown("speakerToggle") && shown("endCall"));
        QVERIFY(!shown("answerCall"));

        QQuickItem *mute = item("muteToggle");
        QAccessibleInterface *muteA11y = QAccessible::queryAccessibleInterface(mute);
        QVERIFY(muteA11y);
        QCOMPARE(muteA11y->text(QAccessible::Name), QString("Mute"));
        QVERIFY(muteA11y->state().checkable);
        QVERIFY(!muteA11y->state().checked);
        QQuickItem *speaker = item("speakerToggle");
        QAccessibleInterface *speakerA11y = QAccessible::queryAccessibleInterface(speaker);
        QVERIFY(speakerA11y && speakerA11y->state().checked);
        QCOMPARE(speakerA11y->text(QAccessible::Name), QString("Speaker"));

        // Tab reaches the switches and End, and Space flips the microphone.
        QTRY_COMPARE(focus(), item("endCall"));
        QTest::keyClick(m_host->window(), Qt::Key_Tab);
        QCOMPARE(focus(), mute);
        QTest::keyClick(m_host->window(), Qt::Key_Space);
        QVERIFY(m_calls->muted() && m_callMedia->muted);
        QCOMPARE(mute->property("text").toString(), QString("Unmute"));
        QVERIFY(muteA11y->state().checked);
        m_host->click(speaker);
        QVERIFY(!m_calls->speaker());
        QCOMPARE(m_callMedia->speaker, std::optional<bool>(false));
        QVERIFY(!speakerA11y->state().checked);
        QVERIFY(m_host->save(m_host->grab(), shot("call-active", dark)));

        m_callMedia->holdTeardown = true;
        m_service->endCall("call-active");
        QTRY_COMPARE(model()->state(), QString("ending"));
        QVERIFY(!model()->ticking());
        QCOMPARE(item("callStatus")->property("text").toString(), QString("Ending"));
        QVERIFY(shown("endCall") && !shown("muteToggle"));
        QVERIFY(m_host->save(m_host->grab(), shot("call-ending", dark)));

        m_callMedia->release();
        QTRY_VERIFY(!overlay()->isVisible());
        QCOMPARE(actions("call-active"), QStringList({"answer", "terminate"}));
        QCOMPARE(frame()->section(), 3);
        QVERIFY(item("callsScreen")->isVisible() && shown("callCard_0"));
        QTRY_COMPARE(focus(), before);

        // The log now leads with the call, answered.
        QTest::keyClick(m_host->window(), Qt::Key_F5);
        CallsScreen *calls = item("callsScreen")->property("model").value<CallsScreen *>();
        QTRY_VERIFY(!calls->loading() && calls->records().size() == 5);
        QCOMPARE(calls->records().first().customerName, QString("Mary Ann Smith"));
        QCOMPARE(calls->records().first().summary, QString("Answered · 1 min"));
        // Ended as meant: nothing to explain.
        QVERIFY(!shown("notice"));
    }

    // A call taken and ended from the keyboard before anything of the section had the focus:
    // afterwards the keyboard works the app again (Tab reaches its controls, the section
    // shortcuts switch sections), instead of staying with the call screen that is gone.
    void theKeyboardComesBackAfterACallEndedWithIt() {
        QVERIFY(open());
        QQuickItem *before = focus();
        QVERIFY(!before || !overlay()->isAncestorOf(before));
        QVERIFY(ring("call-keys"));
        QTRY_COMPARE(focus(), item("answerCall"));
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_COMPARE(model()->state(), QString("active"));
        QTRY_COMPARE(focus(), item("endCall"));
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_VERIFY(!overlay()->isVisible());
        QCOMPARE(actions("call-keys"), QStringList({"answer", "terminate"}));

        QTest::keyClick(m_host->window(), Qt::Key_Tab);
        QTRY_VERIFY(focus() && focus()->isVisible() && !overlay()->isAncestorOf(focus()));
        QTest::keyClick(m_host->window(), Qt::Key_1, Qt::ControlModifier);
        QTRY_COMPARE(frame()->section(), 0);
    }

    // The answer cannot be made (no microphone here): the call screen goes, the service is not
    // told, and the window's notice says why, for the eye and for the screen reader.
    void aCallThatCannotBeAnsweredSaysWhy() {
        QVERIFY(open());
        const QString why =
            QStringLiteral("No microphone was found, so the call could not be answered.");
        m_callMedia->refusal = why;
        QVERIFY(ring("call-no-mic"));
        QTRY_COMPARE(focus(), item("answerCall"));
        QVERIFY(!shown("notice"));
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_VERIFY(!overlay()->isVisible());
        QCOMPARE(m_callMedia->answers, 1);
        QVERIFY(actions("call-no-mic").isEmpty());
        QTRY_VERIFY(shown("notice"));
        QCOMPARE(item("noticeText")->property("text").toString(), why);
        QAccessibleInterface *notice = QAccessible::queryAccessibleInterface(item("notice"));
        QVERIFY(notice);
        QCOMPARE(notice->role(), QAccessible::AlertMessage);
        QCOMPARE(notice->text(QAccessible::Name), why);
        QVERIFY(m_host->save(m_host->grab(), "call-not-answered.png"));
    }
    // A sheet open when a call rings stays open under it with nothing of it shown or reachable:
    // the call has the keys, Escape declines the call and not the sheet, and afterwards the
    // sheet is back with the focus where it was.
    void ringingOverAnOpenSheet() {
        QVERIFY(open());
        QTest::keyClick(m_host->window(), Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY(shown("shortcutsList"));
        QQuickItem *close = item("shortcutsClose");
        close->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(close->hasActiveFocus());

        QVERIFY(ring("call-over-sheet"));
        QVERIFY(!shown("shortcutsList") && !shown("sheetBackground"));
        QTRY_COMPARE(focus(), item("answerCall"));
        QTest::keyClick(m_host->window(), Qt::Key_Tab);
        QCOMPARE(focus(), item("declineCall"));
        QVERIFY(m_host->save(m_host->grab(), "call-over-sheet.png"));
        QTest::keyClick(m_host->window(), Qt::Key_Escape);
        QTRY_VERIFY(!overlay()->isVisible());
        QCOMPARE(actions("call-over-sheet"), QStringList({"reject"}));
        QTRY_VERIFY(shown("shortcutsList") && shown("sheetBackground"));
        QTRY_COMPARE(focus(), close);
        // Escape belongs to the sheet again.
        QTest::keyClick(m_host->window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown("shortcutsList"));
    }

    // A call that could not be connected says why once the call screen has gone; one the
    // staff ended themselves says nothing.
    void failedAnswerSaysWhy() {
        QVERIFY(open());
        PalvioTheme *kit = m_host->window()->findChild<PalvioTheme *>();
        QVERIFY(kit);
        m_callMedia->failAnswer = true;
        QVERIFY(ring("call-fails"));
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_VERIFY(!overlay()->isVisible());
        QCOMPARE(actions("call-fails"), QStringList());
        QTRY_VERIFY(kit->notices()->showing());
        QCOMPARE(kit->notices()->message(), QString("That call could not be connected"));
        QCOMPARE(kit->notices()->toneName(), QString("danger"));

        m_callMedia->failAnswer = false;
        kit->notices()->dismiss();
        QVERIFY(ring("call-declined"));
        QTest::keyClick(m_host->window(), Qt::Key_Escape);
        QTRY_VERIFY(!overlay()->isVisible());
        QTest::qWait(100);
        QVERIFY(!kit->notices()->showing());
    }
};

QTEST_MAIN(CallOverlayTest)
#include "test_call_overlay.moc"
