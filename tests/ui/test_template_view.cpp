// Template and interactive messages in the thread, rendered offscreen against a real stand-in
// service that serves their pictures: every payload shape, its header picture, cards, body and
// buttons; a picture that fails takes no space; buttons and the card strip are Tab stops with a
// name; a carousel of 500 cards and a 100 KB body render and leave the window answering. The
// service does not store template messages, so they are handed to the open thread the way the
// engine hands it the service's messages. PNGs go to $PALVIO_TEST_OUTPUT.

#include "screen_session.h"
#include "ui/thread/thread_screen.h"

#include <QJsonDocument>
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
                         "    MessageThread {\n"
                         "        objectName: \"thread\"\n"
                         "        anchors.fill: parent\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "    }\n"
                         "}\n";

QJsonObject object(const QByteArray &json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        qFatal("bad JSON object in test: %s", json.constData());
    return document.object();
}

// A message as the service would send it: `fields` plus an id, a direction and a time.
Message fromService(const QString &id, int minute, const QByteArray &fields) {
    QJsonObject json = object(fields);
    json.insert("id", id);
    json.insert("direction", json.value("direction").toString("outbound"));
    json.insert("createdAt",
                QDateTime::currentDateTimeUtc().addSecs(minute * 60).toString(Qt::ISODateWithMs));
    return Message::fromJson(json);
}

// Every shape a template arrives in, oldest first (defined at the end: moc misreads the
// multi-line raw strings it holds).
QList<Message> templateShapes();

} // namespace

class TemplateViewTest : public QObject, ScreenSession {
    Q_OBJECT

    QQuickItem m_nothing;

    ThreadScreen *screen() const {
        return m_host->find("thread")->property("screen").value<ThreadScreen *>();
    }
    QQuickItem *list() const { return m_host->find("messageList"); }
    void signIn() {
        signInAs("agent@palvio.test", "t");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
    }
    bool load(bool dark, QSize size) {
        return loadHost(kHost,
                        {{"dark", dark}, {"width", size.width()}, {"height", size.height()}});
    }
    // Opens the first conversation and shows `messages` as its thread, as the engine hands the
    // thread model a thread it read.
    bool openWith(const QList<Message> &messages) {
        // Connected and done with the outbox first: connecting reads the lists again, and the
        // flush that follows reads the open thread again once it has sent what was waiting.
        if (!QTest::qWaitFor([&] { return m_chat->connected() && !m_chat->flushing(); }))
            return false;
        const QString id = m_chat->conversations().value(0).id;
        // The whole opening, the service's read included, so that it cannot replace what is
        // shown next.
        if (settleVoid(m_chat->open(id)).kind != Ending::ok)
            return false;
        if (!QTest::qWaitFor([&] {
                return screen()->conversationId() == id && !screen()->loadingThread() &&
                       screen()->rows()->count() > 0;
            }))
            return false;
        // Only these, so that they all fit the window and no bubble is rebuilt by scrolling.
        QList<Message> thread;
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
        for (Message m : messages) {
            m.createdAt = start.addSecs(60 * thread.size());
            thread << m;
        }
        m_chat->threadModel()->apply(thread, {});
        return true;
    }
    int rowOf(const QString &id) const {
        ThreadRows *rows = screen()->rows();
        for (int r = 0; r < rows->count(); ++r) {
            if (rows->data(rows->index(r), ThreadRows::IdRole).toString() == id)
                return r;
        }
        return -1;
    }
    QQuickItem *bubbleOf(const QString &id) const {
        QQuickItem *found = nullptr;
        QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found),
                                  Q_ARG(int, rowOf(id)));
        return found;
    }
    // The part named `name` of the bubble of message `id`; a dummy item when
    // it is not there, so that a failing wait reports rather than crashes.
    QQuickItem *part(const QString &id, const QString &name) {
        QQuickItem *found = findItem(bubbleOf(id), name);
        return found ? found : &m_nothing;
    }
    static QList<QQuickItem *> named(QQuickItem *root, const QString &name) {
        QList<QQuickItem *> found;
        if (!root)
            return found;
        if (root->objectName() == name)
            found << root;
        for (QQuickItem *child : root->childItems())
            found << named(child, name);
        return found;
    }
    static QString tree(QQuickItem *root, int depth = 0) {
        if (!root || depth > 6)
            return {};
        QString line = QString(depth * 2, u' ') + root->metaObject()->className() + " " +
                       root->objectName() + "\n";
        for (QQuickItem *child : root->childItems())
            line += tree(child, depth + 1);
        return line;
    }
    // Whether the window still handles input: a key press reaches the focused item.
    bool answers(QQuickItem *strip) {
        const int before = strip->property("currentIndex").toInt();
        strip->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_host->window(), Qt::Key_Right);
        return QTest::qWaitFor(
            [&] { return strip->property("currentIndex").toInt() == before + 1; });
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init() { startService(); }
    void cleanup() {
        release();
        m_service.reset();
    }

    // Each shape as its card; pictures from the service show, failed ones take no space; the
    // controls are Tab stops with names.
    void shapes_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void shapes() {
        QFETCH(bool, dark);
        signIn();
        QVERIFY(load(dark, {760, 3200}));
        QVERIFY(openWith(templateShapes()));

        // Bubbles beyond the view are built a little later.
        for (const char *id :
             {"tpl-top", "tpl-meta", "tpl-carousel", "tpl-interactive", "tpl-broken", "tpl-json"})
            QTRY_VERIFY2(part(id, "templateContent")->isVisible(), id);
        // Looked up afresh each time: the list builds bubbles beyond the view a little later
        // and may build one again.
        QTRY_COMPARE_WITH_TIMEOUT(part("tpl-top", "templateContent")->width(), 280.0, 20000);
        // The service draws its demo pictures on first request.
        QTRY_COMPARE_WITH_TIMEOUT(
            part("tpl-top", "templateHeaderImage")->property("status").toInt(), 1 /* Ready */,
            30000);
        QTRY_COMPARE(part("tpl-top", "templateHeaderImage")->height(), 140.0);
        QTRY_VERIFY(!part("tpl-top", "bubbleText")->isVisible());
        QTRY_COMPARE(named(bubbleOf("tpl-top"), "templateButton").size(), 2);
        // The type scale is in logical pixels: 14 of them, as points at 96 dots per inch.
        QTRY_COMPARE(part("tpl-top", "templateBody")->property("font").value<QFont>().pointSizeF() *
                         96 / 72,
                     14.0);

        QTRY_VERIFY(part("tpl-carousel", "templateCards")->isVisible());
        QTRY_COMPARE(part("tpl-carousel", "templateCards")->height(), 180.0);
        QTRY_COMPARE(part("tpl-carousel", "templateCards")->property("count").toInt(), 4);
        QVERIFY(part("tpl-carousel", "templateCards")->property("activeFocusOnTab").toBool());
        QTRY_COMPARE(part("tpl-carousel", "templateHeaderImage")->height(), 0.0);

        // A header that cannot be fetched gives its 140 pixels back; nothing is listed for a
        // "buttons" that is no list.
        QTRY_COMPARE(part("tpl-broken", "templateHeaderImage")->height(), 0.0);
        QTRY_VERIFY(part("tpl-broken", "templateContent")->isVisible());
        QVERIFY(!part("tpl-broken", "templateButtons")->isVisible());

        // The text of a payload written here: its body, and the labels its buttons fall back to.
        QTRY_VERIFY(part("tpl-json", "templateBody")
                        ->property("text")
                        .toString()
                        .startsWith("Reminder: bring a hat."));
        const auto labels = [&] {
            QStringList all;
            for (QQuickItem *button : named(bubbleOf("tpl-json"), "templateButton"))
                all << button->property("text").toString();
            return all;
        };
        QTRY_COMPARE(labels(), (QStringList{"OK", "Thanks", "Action"}));

        // Every control is a Tab stop and has a name.
        for (QQuickItem *button : named(bubbleOf("tpl-meta"), "templateButton")) {
            QVERIFY(button->property("activeFocusOnTab").toBool());
            QVERIFY(!button->property("text").toString().isEmpty());
        }
        QQuickItem *pay = named(bubbleOf("tpl-meta"), "templateButton").value(0);
        QVERIFY(pay);
        pay->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(findItem(pay, "focusRing")->property("shown").toBool());
        QTest::keyClick(m_host->window(), Qt::Key_Tab);
        QTRY_VERIFY(!pay->hasActiveFocus());
        QTRY_VERIFY(named(bubbleOf("tpl-meta"), "templateButton").value(1)->hasActiveFocus());

        // Let the pictures arrive.
        QTRY_COMPARE_WITH_TIMEOUT(
            part("tpl-interactive", "templateHeaderImage")->property("status").toInt(), 1, 30000);
        QTest::qWait(200);
        QVERIFY(m_host->save(m_host->grab(),
                             dark ? "thread-templates-dark.png" : "thread-templates-light.png"));
    }

    // 500 cards and a 100 KB body: laid out, and the window keeps answering.
    void largePayloads() {
        signIn();
        QVERIFY(load(false, {760, 900}));
        QJsonArray cards;
        for (int i = 0; i < 500; ++i)
            cards.append(
                QJsonObject{{"title", "Tour " + QString::number(i + 1)},
                            {"body", "Card body " + QString::number(i + 1)},
                            {"image", "/media/demo/photo-" + QString::number(i % 6 + 1) + ".bmp"}});
        QJsonObject many{
            {"id", "tpl-500"}, {"type", "TEMPLATE"}, {"content", "500 tours"}, {"cards", cards}};
        QString body;
        while (body.size() < 100 * 1024)
            body +=
                QStringLiteral("Line of a long template body with a link https://example.com/%1 "
                               "and words. ")
                    .arg(body.size());
        QJsonObject longBody{{"id", "tpl-long"}, {"type", "TEMPLATE"}, {"content", body}};
        QVERIFY(openWith({Message::fromJson(longBody), Message::fromJson(many)}));

        QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, rowOf("tpl-long")),
                                  Q_ARG(int, 0 /* ListView.Beginning */));
        QQuickItem *longBubble = nullptr;
        QTRY_VERIFY((longBubble = bubbleOf("tpl-long")));
        QQuickItem *text = findItem(longBubble, "templateBody");
        QVERIFY(text && text->height() > 10000);

        QMetaObject::invokeMethod(list(), "positionViewAtBeginning");
        QQuickItem *bubble = nullptr;
        QTRY_VERIFY((bubble = bubbleOf("tpl-500")));
        QQuickItem *strip = findItem(bubble, "templateCards");
        QVERIFY(strip);
        QCOMPARE(strip->property("count").toInt(), 500);
        // Only the cards in view (and a few beside them) are built.
        QVERIFY(named(strip, "templateCard").size() < 20);
        QVERIFY(answers(strip));
        QMetaObject::invokeMethod(strip, "positionViewAtEnd");
        strip->setProperty("currentIndex", 498);
        QVERIFY(answers(strip));
        QCOMPARE(strip->property("currentIndex").toInt(), 499);
        QVERIFY(named(strip, "templateCard").size() < 20);
        QTest::qWait(200);
        QVERIFY(m_host->save(m_host->grab(), "thread-templates-large.png"));
    }
};

namespace {

QList<Message> templateShapes() {
    QList<Message> shapes;
    shapes << fromService("tpl-top", 1, R"({"type":"TEMPLATE",
        "content":"Your Desert Safari on 14 March is confirmed. Pickup 6:00 AM, details at www.example.com/safari",
        "headerUrl":"/media/demo/photo-1.bmp",
        "buttons":[{"text":"View booking","url":"https://example.com/b/1"},{"text":"Call us"}]})");
    shapes << fromService("tpl-meta", 2, R"({"type":"template",
        "content":"Wadi Shab day trip",
        "template":{"name":"wadi","components":[
          {"type":"HEADER","format":"IMAGE","image":{"link":"/media/demo/photo-2.bmp"}},
          {"type":"BODY","text":"Wadi Shab day trip"},
          {"type":"BUTTONS","buttons":[{"type":"URL","text":"Pay 25 OMR","url":"https://pay.example.com/x"},
                                       {"type":"QUICK_REPLY","text":"Change date"}]}]}})");
    shapes << fromService("tpl-carousel", 3, R"({"type":"TEMPLATE",
        "content":"Pick a tour for tomorrow:",
        "template":{"components":[{"type":"BODY","text":"Pick a tour"},{"type":"CAROUSEL","cards":[
          {"components":[{"type":"HEADER","image":{"link":"/media/demo/photo-3.bmp"}},
                         {"type":"BODY","text":"Jebel Akhdar, 8 hours, lunch included"}],"title":"Mountains"},
          {"components":[{"type":"HEADER","image":{"link":"/media/demo/photo-4.bmp"}},
                         {"type":"BODY","text":"Dolphin watching at sunrise"}]},
          {"image":"/media/demo/missing.bmp","title":"Old town","body":"Picture fails, text stays"},
          {"image":"/media/demo/photo-6.bmp","body":"Dusk over the dunes"}]}]}})");
    shapes << fromService("tpl-interactive", 4, R"({"type":"interactive","direction":"inbound",
        "content":"Which date suits you?",
        "interactive":{"type":"button","header":{"type":"image","image":{"link":"/media/demo/photo-5.bmp"}},
          "body":{"text":"Which date suits you?"},
          "action":{"buttons":[{"type":"reply","reply":{"id":"a","title":"Friday"}},
                               {"type":"reply","reply":{"id":"b","title":"Saturday"}}]}}})");
    shapes << fromService("tpl-broken", 5, R"({"type":"HSM",
        "content":"Header picture missing: nothing above this text",
        "headerUrl":"/media/demo/nothing-here.bmp","buttons":"not a list","cards":{"x":1}})");
    // Written on this machine: no record, the text itself is the payload.
    Message local;
    local.id = "tpl-json";
    local.type = "TEMPLATE";
    local.direction = MessageDirection::outbound;
    local.createdAt = QDateTime::currentDateTime().addSecs(6 * 60);
    local.content = R"({"body":"Reminder: bring a hat. Photo https://cdn.invalid/hat.PNG",
        "buttons":[{"label":"OK"},{"reply":{"title":"Thanks"}},{}]})";
    shapes << local;
    return shapes;
}

} // namespace

QTEST_MAIN(TemplateViewTest)
#include "test_template_view.moc"
