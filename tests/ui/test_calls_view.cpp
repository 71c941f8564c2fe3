// The calls section offscreen against a real stand-in service: the log with its directions and
// dates, both calling status cards (and the one for a reply without a status), the empty log,
// copying a caller's number, and loads that fail without showing anything or losing the list.
// PNGs go to $PALVIO_TEST_OUTPUT.

#include "screen_session.h"
#include "ui/calls/calls_screen.h"
#include "ui/inbox/cldr_dates.h"
#include "ui/kit/notices.h"
#include "ui/kit/palvio_theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

const QByteArray kHost = "import QtQuick\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    id: window\n"
                         "    property bool dark\n"
                         "    property Session session\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; dark: window.dark; stillness: true }\n"
                         "    CallsScreen {\n"
                         "        objectName: \"calls\"\n"
                         "        anchors.fill: parent\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "    }\n"
                         "    NoticeHost { theme: kit }\n"
                         "}\n";

const QString kOnText = QStringLiteral(
    "Customers can call this number, and their calls appear here. Calling a customer needs "
    "their permission first — they grant it by tapping call in the chat.");
const QString kNoReason = QStringLiteral("The number needs to be verified with calling enabled.");

// Defined after the class: moc cannot read raw strings.
QByteArray emptyLogReply();

} // namespace

class CallsViewTest : public QObject, ScreenSession {
    Q_OBJECT

    QQuickItem m_nothing;

    CallsScreen *screen() const {
        return m_host->find("calls")->property("model").value<CallsScreen *>();
    }
    QQuickItem *item(const QString &name) {
        QQuickItem *found = findItem(m_host->window()->contentItem(), name);
        return found ? found : &m_nothing;
    }
    QString text(const QString &name) { return item(name)->property("text").toString(); }
    bool shown(const QString &name) {
        QQuickItem *found = item(name);
        return found != &m_nothing && found->isVisible();
    }
    bool load(bool dark = false, QSize size = {900, 820}) {
        if (!loadHost(kHost, {{"dark", dark}, {"width", size.width()}, {"height", size.height()}}))
            return false;
        // F5 is a window shortcut: it needs the window active.
        m_host->window()->requestActivate();
        if (!QTest::qWaitForWindowActive(m_host->window()))
            return false;
        return QTest::qWaitFor([&] { return !screen()->loading(); });
    }
    // F5, and the load it starts run to its end.
    void refresh() {
        const qsizetype asked = m_service->requests("/api/calls").size();
        QTest::keyClick(m_host->window(), Qt::Key_F5);
        QTRY_VERIFY(m_service->requests("/api/calls").size() > asked && !screen()->loading());
    }
    void setCalling(const QJsonObject &body) {
        QCOMPARE(m_service->control("POST", "/control/calling", body).status, 200);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init() {
        startService();
        signInAs("agent@palvio.test", "c");
    }
    void cleanup() {
        release();
        m_service.reset();
    }

    // The log as the service sends it, in both themes and widths.
    void listsTheLog_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light wide") << false << QSize(1100, 820);
        QTest::newRow("dark wide") << true << QSize(1100, 820);
        QTest::newRow("light narrow") << false << QSize(400, 820);
        QTest::newRow("dark narrow") << true << QSize(400, 820);
    }
    void listsTheLog() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const QString theme = QString(QTest::currentDataTag()).replace(' ', '-');
        QVERIFY(load(dark, size));
        QVERIFY(!shown("callsSkeletons"));
        QTRY_VERIFY(shown("callCard_3"));
        QCOMPARE(screen()->records().size(), 4);
        QCOMPARE(item("callsHeader")->property("title").toString(), QString("Calls"));
        QCOMPARE(item("callsHeader")->property("subtitle").toString(),
                 QString("Incoming WhatsApp calls"));
        QCOMPARE(text("callingStatusTitle"), QString("Calling is switched on"));
        QCOMPARE(text("callingStatusText"), kOnText);
        QCOMPARE(item("callingStatusIcon")->property("name").toString(), QString("phone_in_talk"));

        // Names, directions (the one without a direction is inbound) and "summary · date".
        QStringList seen;
        for (int i = 0; i < 4; ++i) {
            QQuickItem *card = item("callCard_" + QString::number(i));
            seen << findItem(card, "callName")->property("text").toString() + " " +
                        (card->property("inbound").toBool() ? "in" : "out");
        }
        QCOMPARE(seen, QStringList({"Layla Haddad in", "Omar Khalil out", "Sara Mansour in",
                                    "Daniel Brooks in"}));
        const CallRecord &second = screen()->records()[1];
        const QString line = findItem(item("callCard_1"), "callLine")->property("text").toString();
        QCOMPARE(line, "Answered · 12 min · " + CldrDates::skeleton(second.at, "MMMd") + " " +
                           CldrDates::skeleton(second.at, "jm"));
        QVERIFY(m_host->save(m_host->grab(), "calls-list-" + theme + ".png"));
    }

    // Calling switched off, with the service's reason and without one, and a reply without any
    // status at all.
    void statusCards() {
        setCalling({{"enabled", false}, {"reason", "Verify the business number first."}});
        QVERIFY(load());
        QCOMPARE(text("callingStatusTitle"), QString("Calling is not available yet"));
        QCOMPARE(text("callingStatusText"), QString("Verify the business number first."));
        QCOMPARE(item("callingStatusIcon")->property("name").toString(), QString("phone_disabled"));
        QVERIFY(m_host->save(m_host->grab(), "calls-status-off.png"));

        setCalling({{"enabled", false}});
        refresh();
        QCOMPARE(text("callingStatusTitle"), QString("Calling is not available yet"));
        QCOMPARE(text("callingStatusText"), kNoReason);

        setCalling({{"enabled", true}, {"omit", true}});
        refresh();
        QCOMPARE(text("callingStatusTitle"), QString("Calling is not available yet"));
        QCOMPARE(text("callingStatusText"), kNoReason);

        setCalling({{"enabled", true}});
        refresh();
        QCOMPARE(text("callingStatusTitle"), QString("Calling is switched on"));
    }

    // An empty log says so under the status card; pulling the list down loads again.
    void emptyLog() {
        m_service->fail("/api/calls", 200, 1, emptyLogReply());
        QVERIFY(load());
        QVERIFY(screen()->records().isEmpty());
        QTRY_VERIFY(shown("noCalls"));
        QCOMPARE(item("noCalls")->property("title").toString(), QString("No calls yet"));
        QCOMPARE(item("noCalls")->property("message").toString(),
                 QString("Incoming WhatsApp calls will be listed here as they happen."));
        QVERIFY(m_host->save(m_host->grab(), "calls-empty.png"));

        const qsizetype asked = m_service->requests("/api/calls").size();
        QQuickItem *list = item("callList");
        const QPoint from = list->mapToScene(QPointF(list->width() / 2, 120)).toPoint();
        QTest::mousePress(m_host->window(), Qt::LeftButton, {}, from);
        for (int dy = 20; dy <= 260; dy += 20) {
            QTest::mouseMove(m_host->window(), from + QPoint(0, dy), 16);
        }
        QTest::mouseRelease(m_host->window(), Qt::LeftButton, {}, from + QPoint(0, 260), 16);
        QTRY_VERIFY(m_service->requests("/api/calls").size() > asked && !screen()->loading());
        QTRY_COMPARE(screen()->records().size(), 4);
        QVERIFY(!shown("noCalls"));
    }

    // "Copy number" by the keyboard: the number on the clipboard and a plain notice that goes
    // after its time; the window's toned notice is not used.
    void copyNumber() {
        QVERIFY(load());
        QTRY_VERIFY(shown("callCard_1"));
        screen()->setNoticeTime(std::chrono::milliseconds(600));
        QQuickItem *copy = findItem(item("callCard_1"), "copyNumber");
        QVERIFY(copy);
        QCOMPARE(copy->property("tooltip").toString(), QString("Copy number"));
        QVERIFY(m_host->tabTo(copy));
        QGuiApplication::clipboard()->setText("before");
        QTest::keyClick(m_host->window(), Qt::Key_Space);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("+971552223344"));
        QCOMPARE(screen()->notice(), QString("Number copied"));
        QVERIFY(shown("callsNotice"));
        PalvioTheme *kit = m_host->window()->findChild<PalvioTheme *>();
        QVERIFY(kit && !kit->notices()->showing());
        QTRY_VERIFY(!shown("callsNotice"));
        QCOMPARE(screen()->noticeLog(), QStringList({"Number copied"}));
    }

    // A failed load shows nothing and leaves the list and status as they were: empty on the
    // first load, the previous list afterwards; a lapsed session alike.
    void failedLoadsKeepTheList() {
        m_service->fail("/api/calls", 500);
        QVERIFY(load());
        QVERIFY(screen()->records().isEmpty());
        QCOMPARE(text("callingStatusTitle"), QString("Calling is not available yet"));
        QTRY_VERIFY(shown("noCalls"));

        refresh();
        QCOMPARE(screen()->records().size(), 4);
        for (const int status : {503, 401}) {
            setCalling({{"enabled", false}, {"reason", "Changed meanwhile."}});
            m_service->fail("/api/calls", status);
            refresh();
            QCOMPARE(screen()->records().size(), 4);
            QTRY_VERIFY(shown("callCard_3"));
            QCOMPARE(text("callingStatusTitle"), QString("Calling is switched on"));
            QVERIFY(!shown("callsNotice"));
            setCalling({{"enabled", true}});
        }
    }
};

namespace {

QByteArray emptyLogReply() {
    return R"({"calls": [], "calling": {"enabled": true}})";
}

} // namespace

QTEST_MAIN(CallsViewTest)
#include "test_calls_view.moc"
