// The message thread rendered offscreen against a real stand-in service: a cached thread read at
// once with the newest message at the bottom, a text sent with Enter, the list following new
// messages unless the reader scrolled back, the message menu from the keyboard, the search in
// the conversation, refused and queued messages, the reply-window banner and the viewer's strip.
// PNGs go to $PALVIO_TEST_OUTPUT.

#include "screen_session.h"
#include "ui/thread/thread_screen.h"

#include <QClipboard>
#include <QGuiApplication>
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
                         "    MessageThread {\n"
                         "        objectName: \"thread\"\n"
                         "        anchors.fill: parent\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "    }\n"
                         "    NoticeHost { theme: kit }\n"
                         "}\n";

} // namespace

class ThreadViewTest : public QObject, ScreenSession {
    Q_OBJECT

    ThreadScreen *screen() const {
        return m_host->find("thread")->property("screen").value<ThreadScreen *>();
    }
    QQuickItem *list() const { return m_host->find("messageList"); }
    qreal offset() const {
        QVariant result;
        QMetaObject::invokeMethod(list(), "offsetFromNewest", Q_RETURN_ARG(QVariant, result));
        return result.toReal();
    }
    void signIn(const QString &email) {
        ChatOptions options;
        options.sendLimit = 4s;
        signInAs(email, email, options);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
    }
    bool load(bool dark = false, QSize size = {760, 640}) {
        return loadHost(kHost,
                        {{"dark", dark}, {"width", size.width()}, {"height", size.height()}});
    }
    // The id of the conversation whose customer has this name; the first one when empty.
    QString conversationNamed(const QString &name) const {
        for (const Conversation &c : m_chat->conversations()) {
            if (name.isEmpty() || c.name == name)
                return c.id;
        }
        return {};
    }
    bool open(const QString &id) {
        m_chat->openConversation(id);
        return QTest::qWaitFor([&] {
            return screen()->conversationId() == id && !screen()->loadingThread() &&
                   screen()->rows()->count() > 0;
        });
    }
    QQuickItem *bubbleAt(int row) const {
        QQuickItem *found = nullptr;
        QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found),
                                  Q_ARG(int, row));
        return found;
    }
    QString newestContent() const {
        return screen()
            ->rows()
            ->data(screen()->rows()->index(0), ThreadRows::ContentRole)
            .toString();
    }
    // The status of the listed message with this text; refused messages stay after queued ones.
    QString statusOf(const QString &content) const {
        ThreadRows *rows = screen()->rows();
        for (int r = 0; r < rows->count(); ++r) {
            if (rows->data(rows->index(r), ThreadRows::ContentRole).toString() == content)
                return rows->data(rows->index(r), ThreadRows::StatusRole).toString();
        }
        return {};
    }
    // The bubble on screen of the listed message with this text.
    QQuickItem *bubbleWith(const QString &content) const {
        ThreadRows *rows = screen()->rows();
        for (int r = 0; r < rows->count(); ++r) {
            if (rows->data(rows->index(r), ThreadRows::ContentRole).toString() == content)
                return bubbleAt(r);
        }
        return nullptr;
    }
    QString listed() const {
        QStringList all;
        ThreadRows *rows = screen()->rows();
        for (int r = 0; r < std::min(rows->count(), 5); ++r)
            all << rows->data(rows->index(r), ThreadRows::ContentRole).toString() + "/" +
                       rows->data(rows->index(r), ThreadRows::StatusRole).toString();
        return all.join(" | ");
    }
    QString newestStatus() const {
        return screen()
            ->rows()
            ->data(screen()->rows()->index(0), ThreadRows::StatusRole)
            .toString();
    }
    void typeInComposer(const QString &text) {
        QQuickItem *field = m_host->find("composerField");
        QVERIFY(field);
        field->forceActiveFocus();
        m_host->typeText(text);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(m_host->window(), key, modifiers);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // A fresh service with fresh data each test: streams and requests a test leaves behind (a
    // paused service queues them) must not hold up the next one, nor its messages show there.
    void init() { startService(); }
    void cleanup() {
        m_service->resume();
        release();
    }

    // The thread opens at its newest message, and Enter sends what was typed.
    void readAndSend() {
        signIn("agent@palvio.test");
        QVERIFY(load());
        QVERIFY(m_host->find("pickConversation")->isVisible());
        const QString id = conversationNamed("Mary Ann Smith");
        QVERIFY(!id.isEmpty());
        QVERIFY(open(id));
        QVERIFY(!m_host->find("pickConversation")->isVisible());
        QTRY_VERIFY(bubbleAt(0) && bubbleAt(0)->isVisible());
        // The newest bubble sits at the bottom of the list.
        const QRectF newest = sceneRect(bubbleAt(0));
        QVERIFY2(newest.bottom() <= sceneRect(list()).bottom() + 1 &&
                     newest.bottom() > sceneRect(list()).bottom() - 60,
                 qPrintable(QStringLiteral("newest at %1, list ends at %2")
                                .arg(newest.bottom())
                                .arg(sceneRect(list()).bottom())));
        QCOMPARE(findItem(m_host->find("thread"), "threadTitle") != nullptr, true);

        typeInComposer("Your pickup is at 6:00 AM");
        QCOMPARE(m_host->find("composerField")->property("text").toString(),
                 QStringLiteral("Your pickup is at 6:00 AM"));
        press(Qt::Key_Return);
        QCOMPARE(m_host->find("composerField")->property("text").toString(), QString());
        QTRY_VERIFY2(newestContent() == QStringLiteral("Your pickup is at 6:00 AM"),
                     qPrintable(listed() + " sending " + QString::number(m_chat->sending()) +
                                " flushing " + QString::number(m_chat->flushing()) + " local " +
                                QString::number(m_chat->threadModel()->local().size())));
        // Delivered: the service holds it, and the thread shows the service's copy.
        QTRY_VERIFY(!newestStatus().startsWith("QUEUED"));
        QTRY_VERIFY(
            !screen()->rows()->data(screen()->rows()->index(0), ThreadRows::LocalRole).toBool());
    }

    // A new message glides the list to the newest unless the reader scrolled back 240 pixels.
    void followsNewMessages() {
        signIn("agent@palvio.test");
        QVERIFY(load());
        const QString id = conversationNamed("Mary Ann Smith");
        QVERIFY(open(id));
        QTRY_VERIFY(m_chat->connected());
        QTRY_VERIFY(bubbleAt(0));
        QTRY_VERIFY2(
            offset() < 1,
            qPrintable(QStringLiteral("offset %1 contentY %2 originY %3 contentHeight %4 height %5")
                           .arg(offset())
                           .arg(list()->property("contentY").toReal())
                           .arg(list()->property("originY").toReal())
                           .arg(list()->property("contentHeight").toReal())
                           .arg(list()->height())));

        // A little way back: brought down to the newest.
        list()->setProperty("contentY", list()->property("contentY").toReal() - 120);
        QTRY_VERIFY(offset() > 100);
        m_service->inbound(id, "Is the camel ride included?");
        QTRY_COMPARE(newestContent(), QStringLiteral("Is the camel ride included?"));
        QTRY_VERIFY2(offset() < 1, qPrintable(QString::number(offset())));

        // Far back: left where the reader is.
        list()->setProperty("contentY", list()->property("contentY").toReal() - 600);
        QTRY_VERIFY(offset() > 500);
        const qreal before = offset();
        m_service->inbound(id, "And the dinner?");
        QTRY_COMPARE(newestContent(), QStringLiteral("And the dinner?"));
        QTest::qWait(300);
        QVERIFY2(offset() >= before, qPrintable(QString::number(offset())));
    }

    // The Menu key opens the current message's menu: its date line, and "Copy text" copies.
    void menuFromKeyboard() {
        signIn("agent@palvio.test");
        QVERIFY(load());
        QVERIFY(open(conversationNamed("Mary Ann Smith")));
        m_host->find("thread")->forceActiveFocus();
        list()->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(list()->property("currentIndex").toInt(), 0);
        // Up goes to older messages: the list runs from the bottom.
        press(Qt::Key_Up);
        QCOMPARE(list()->property("currentIndex").toInt(), 1);
        press(Qt::Key_Down);
        const QString content = newestContent();
        press(Qt::Key_Menu);
        QObject *menu = m_host->find<QObject>("messageMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem *date = m_host->find("menuDate");
        QVERIFY(date && date->isVisible());
        QVERIFY(date->property("subtitle").toString().contains(" · "));
        QCOMPARE(m_host->find("menuCopy")->isVisible(), !content.isEmpty());
        QQuickItem *copy = m_host->find("menuCopy");
        QMetaObject::invokeMethod(copy, "triggered");
        QTRY_VERIFY(!menu->property("opened").toBool());
        if (!content.isEmpty())
            QCOMPARE(QGuiApplication::clipboard()->text(), content);
    }

    // Searching lists the messages holding the text; the typing bubble waits for it to end.
    void searchInConversation() {
        signIn("agent@palvio.test");
        QVERIFY(load());
        const QString id = conversationNamed("Mary Ann Smith");
        QVERIFY(open(id));
        QMetaObject::invokeMethod(m_host->find("thread"), "openSearch");
        QQuickItem *field = m_host->find("threadSearchField");
        QTRY_VERIFY(field && field->hasActiveFocus());
        m_host->typeText("zzqx");
        QTRY_COMPARE(screen()->foundText(), QStringLiteral("0 found"));
        QCOMPARE(screen()->rows()->count(), 0);
        m_service->typing(id);
        QTRY_VERIFY(m_chat->typing());
        QVERIFY(!screen()->typingShown());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!screen()->searching());
        QVERIFY(screen()->typingShown());
        QVERIFY(screen()->rows()->count() > 0);
    }

    // A message the service refuses stays, "Not sent" with the reason, and its menu offers to
    // try again or discard; one written while the service is away waits to be sent.
    void refusedAndWaiting() {
        signIn("agent@palvio.test");
        QVERIFY(load());
        const QString id = conversationNamed("Mary Ann Smith");
        QVERIFY(open(id));
        m_service->fail("/api/conversations/" + id + "/messages", 400, 1,
                        R"({"error":"This number is not on WhatsApp"})", "application/json",
                        "POST");
        typeInComposer("Refused one");
        press(Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(statusOf("Refused one") == "FAILED", qPrintable(listed()), 15000);
        QTRY_VERIFY(bubbleWith("Refused one"));
        QQuickItem *state = findItem(bubbleWith("Refused one"), "bubbleStateText");
        QVERIFY(state && state->isVisible());
        QCOMPARE(state->property("text").toString(),
                 QStringLiteral("Not sent · This number is not on WhatsApp"));
        list()->forceActiveFocus(Qt::TabFocusReason);
        list()->setProperty("currentIndex", 0);
        QCOMPARE(newestContent(), QStringLiteral("Refused one"));
        press(Qt::Key_Menu);
        QTRY_VERIFY(m_host->find<QObject>("messageMenu")->property("opened").toBool());
        QVERIFY(m_host->find("menuRetry")->isVisible());
        QVERIFY(m_host->find("menuDiscard")->isVisible());
        press(Qt::Key_Escape);

        m_service->pause();
        typeInComposer("Waiting one");
        press(Qt::Key_Return);
        QTRY_COMPARE(statusOf("Waiting one"), QStringLiteral("QUEUED"));
        QCOMPARE(statusOf("Refused one"), QStringLiteral("FAILED"));
        QTRY_VERIFY(bubbleWith("Waiting one") &&
                    findItem(bubbleWith("Waiting one"), "bubbleStateText"));
        QCOMPARE(
            findItem(bubbleWith("Waiting one"), "bubbleStateText")->property("text").toString(),
            QStringLiteral("Waiting to send"));
        m_service->resume();
    }

    // A viewer reads: the read-only strip, no composer.
    void viewerReadsOnly() {
        signIn("viewer@palvio.test");
        // As narrow as the thread gets beside the list and the details: the name still shows.
        QVERIFY(load(false, {450, 640}));
        QVERIFY(open(conversationNamed("Mary Ann Smith")));
        QQuickItem *title = findItem(m_host->find("thread"), "threadTitle");
        QVERIFY(title);
        QTRY_VERIFY2(title->width() >= 80, qPrintable(QString::number(title->width())));
        QVERIFY(screen()->viewer());
        QVERIFY(m_host->find("readOnlyStrip")->isVisible());
        QVERIFY(!m_host->find("composer")->isVisible());
    }

    // More than a day since the customer wrote: the banner says a typed reply will not arrive,
    // and the composer stays usable below it.
    void closedReplyWindow() {
        signIn("agent@palvio.test");
        const QByteArray auth = "Bearer " + m_service->signInToken("agent@palvio.test").toUtf8();
        QString closed;
        for (const Conversation &c : m_chat->conversations()) {
            const QJsonObject thread = m_service
                                           ->call("GET", "/api/conversations/" + c.id + "/messages",
                                                  {}, {{"Authorization", auth}})
                                           .json();
            if (!thread["session"].toObject()["open"].toBool(true)) {
                closed = c.id;
                break;
            }
        }
        QVERIFY2(!closed.isEmpty(), "the demo data has no conversation with a closed window");
        QVERIFY(load(false, {760, 640}));
        QVERIFY(open(closed));
        QTRY_VERIFY(m_host->find("replyWindowBanner")->isVisible());
        QCOMPARE(m_host->find("replyWindowText")->property("text").toString(),
                 QStringLiteral("More than 24 hours since they wrote. A typed reply will not be "
                                "delivered."));
        QVERIFY(m_host->find("sendTemplate")->isVisible());
        QVERIFY(m_host->find("composer")->isVisible());
        QVERIFY(m_host->find("composerField")->isEnabled());
        QTest::qWait(300);
        QVERIFY(m_host->save(m_host->grab(), "thread-closed-window-light.png"));
    }

    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("customer");
        QTest::newRow("light english") << false << "Mary Ann Smith";
        QTest::newRow("dark arabic") << true << QStringLiteral("سالم الحارثي");
        QTest::newRow("light arabic") << false << QStringLiteral("سالم الحارثي");
        QTest::newRow("dark english") << true << "Mary Ann Smith";
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QString, customer);
        signIn("agent@palvio.test");
        QVERIFY(load(dark, {900, 720}));
        const QString id = conversationNamed(customer);
        QVERIFY(!id.isEmpty());
        QVERIFY(open(id));
        QTRY_VERIFY(m_chat->connected());
        m_service->inbound(id, customer.startsWith("M")
                                   ? "Can I pay at pickup? See www.example.com/tours"
                                   : QStringLiteral("هل يمكنني الدفع عند الاستلام؟"));
        QTRY_VERIFY(newestContent().size() > 5);
        m_service->fail("/api/conversations/" + id + "/messages", 400, 1,
                        R"({"error":"This number is not on WhatsApp"})", "application/json",
                        "POST");
        typeInComposer("Refused one");
        press(Qt::Key_Return);
        QTRY_COMPARE(newestStatus(), QStringLiteral("FAILED"));
        m_service->typing(id);
        QTRY_VERIFY(m_chat->typing());
        m_service->pause();
        typeInComposer("Waiting one");
        QCOMPARE(m_host->find("composerField")->property("text").toString(),
                 QStringLiteral("Waiting one"));
        press(Qt::Key_Return);
        QCOMPARE(m_host->find("composerField")->property("text").toString(), QString());
        QTRY_VERIFY2(statusOf("Waiting one") == "QUEUED",
                     qPrintable(listed() + " local " +
                                QString::number(m_chat->threadModel()->local().size())));
        QTest::qWait(400);
        const QString name =
            QStringLiteral("thread-%1-%2.png")
                .arg(customer.startsWith("M") ? "english" : "arabic", dark ? "dark" : "light");
        QVERIFY(m_host->save(m_host->grab(), name));
        // The whole name shows where there is room for it.
        QQuickItem *title = findItem(m_host->find("thread"), "threadTitle");
        QVERIFY(title && !title->property("truncated").toBool());
        m_service->resume();
    }
};

QTEST_MAIN(ThreadViewTest)
#include "test_thread_view.moc"
