// The reply library and the template composer in the thread, offscreen against a real stand-in
// service: from the banner of a conversation whose reply window has closed, the library opens on
// its templates; a carousel is filled in with the keyboard, its card pictures uploaded, and sent
// with the body the service expects, after which both sheets close and the thread shows the
// template. A saved reply lands in the message field. A refusal leaves the form as typed. PNGs go
// to $PALVIO_TEST_OUTPUT.

#include "screen_session.h"
#include "ui/replies/reply_library.h"
#include "ui/replies/template_composer.h"
#include "ui/thread/thread_rows.h"
#include "ui/thread/thread_screen.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

const QByteArray kHost = "import QtQuick\n"
                         "import QtQuick.Templates as T\n"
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
                         "    NoticeHost { theme: kit; parent: T.Overlay.overlay }\n"
                         "}\n";

// Meta's refusal with no sentence of its own (defined after the class: moc misreads JSON text).
QByteArray metaRefusal();

} // namespace

class ReplySheetsTest : public QObject, ScreenSession {
    Q_OBJECT

    QQuickItem m_nothing;

    ThreadScreen *screen() const {
        return m_host->find("thread")->property("screen").value<ThreadScreen *>();
    }
    QObject *repliesSheet() const { return m_host->find<QObject>("repliesSheet"); }
    ReplyLibrary *library() const {
        return repliesSheet()->property("library").value<ReplyLibrary *>();
    }
    QObject *composerSheet() const {
        return repliesSheet()->property("composerSheet").value<QObject *>();
    }
    TemplateComposer *composer() const {
        return composerSheet()->property("composer").value<TemplateComposer *>();
    }
    // An item of the window or of its popups; a dummy item when it is not there, so that a
    // failing wait reports rather than crashes.
    QQuickItem *item(const QString &name) {
        QQuickItem *found = findItem(m_host->window()->contentItem(), name);
        return found ? found : &m_nothing;
    }
    // Whether the item is there and shown.
    bool shown(const QString &name) {
        QQuickItem *found = findItem(m_host->window()->contentItem(), name);
        return found && found->isVisible();
    }
    bool opened(QObject *sheet) const { return sheet->property("opened").toBool(); }

    void signIn() {
        signInAs("agent@palvio.test", "r");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
    }
    bool load(bool dark, QSize size) {
        return loadHost(kHost,
                        {{"dark", dark}, {"width", size.width()}, {"height", size.height()}});
    }
    // A conversation whose 24-hour window has closed, as the service reports it.
    QString closedConversation() {
        const QByteArray auth = "Bearer " + m_service->signInToken("agent@palvio.test").toUtf8();
        for (const Conversation &c : m_chat->conversations()) {
            const QJsonObject thread = m_service
                                           ->call("GET", "/api/conversations/" + c.id + "/messages",
                                                  {}, {{"Authorization", auth}})
                                           .json();
            if (!thread["session"].toObject()["open"].toBool(true))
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
    // A small picture file to upload as a card image.
    QString pictureFile(const QString &name, QColor colour) {
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = m_dir.filePath(name);
        return picture.save(path) ? path : QString();
    }
    // Opens the library from the closed window's banner and chooses the template `name`.
    bool chooseTemplate(const QString &name) {
        m_host->click(item("sendTemplate"));
        if (!QTest::qWaitFor([&] { return opened(repliesSheet()) && !library()->loading(); }))
            return false;
        QQuickItem *row = item("template_" + name);
        if (row == &m_nothing)
            return false;
        // Rows are Tab stops that Enter presses, as a keyboard user chooses one.
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        return QTest::qWaitFor([&] { return opened(composerSheet()); });
    }
    // Types into the field labelled `label`, as a user does after tabbing to it.
    bool typeInto(const QString &label, const QString &text) {
        QQuickItem *field = item("field_" + label);
        if (field == &m_nothing || !m_host->tabTo(field))
            return false;
        m_host->typeText(text);
        return true;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init() { startService(); }
    void cleanup() {
        release();
        m_service.reset();
    }

    // The whole way from the banner to the sent carousel, in both themes.
    void carouselFromBanner_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light wide") << false << QSize(1100, 820);
        QTest::newRow("dark narrow") << true << QSize(760, 900);
    }
    void carouselFromBanner() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const QString theme = dark ? "dark" : "light";
        signIn();
        const QString closed = closedConversation();
        QVERIFY2(!closed.isEmpty(), "the demo data has no conversation with a closed window");
        QVERIFY(load(dark, size));
        QVERIFY(open(closed));
        QTRY_VERIFY(shown("replyWindowBanner"));

        // The banner opens the library on its templates, with what each still needs.
        m_host->click(item("sendTemplate"));
        QTRY_VERIFY(opened(repliesSheet()));
        QCOMPARE(library()->tab(), int(ReplyLibrary::Templates));
        QTRY_VERIFY(!library()->loading());
        QTRY_VERIFY(shown("template_weekly_trips"));
        // Pending at Meta: not listed.
        QVERIFY(!findItem(m_host->window()->contentItem(), "template_summer_offer"));
        QCOMPARE(item("template_weekly_trips")->property("accessibleName").toString(),
                 QStringLiteral("weekly_trips, Carousel, Approved, en_US · needs 3 card "
                                "images, 1 value"));
        // The search field has the keyboard as the sheet opens.
        QTRY_VERIFY(item("repliesSearch")->hasActiveFocus());
        QTest::qWait(200);
        QVERIFY(m_host->save(m_host->grab(), "replies-templates-" + theme + ".png"));

        // The saved replies, then the search narrowing them.
        m_host->click(item("repliesTab_1"));
        QTRY_COMPARE(library()->tab(), int(ReplyLibrary::Saved));
        QTRY_VERIFY(shown("saved_0"));
        QTest::qWait(200);
        QVERIFY(m_host->save(m_host->grab(), "replies-saved-" + theme + ".png"));
        const qsizetype all = library()->savedReplies().size();
        item("repliesSearch")->forceActiveFocus();
        m_host->typeText("pickup");
        QTRY_VERIFY(library()->savedReplies().size() < all);
        QVERIFY(!library()->savedReplies().isEmpty());

        // Back to the templates: the carousel opens in the composer.
        m_host->click(item("repliesTab_2"));
        QTRY_COMPARE(library()->tab(), int(ReplyLibrary::Templates));
        item("repliesSearch")->forceActiveFocus();
        QTest::keyClick(m_host->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_host->window(), Qt::Key_Backspace);
        QTRY_VERIFY(shown("template_weekly_trips"));
        item("template_weekly_trips")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_VERIFY(opened(composerSheet()));
        QCOMPARE(composer()->name(), QStringLiteral("weekly_trips"));
        QCOMPARE(composer()->cardCount(), 3);
        // The demo cards' pictures are paths on the service, not https: each must be chosen.
        QVERIFY(!composer()->complete());
        QVERIFY(!item("templateSendButton")->isEnabled());
        QCOMPARE(item("incompleteNote")->property("text").toString(),
                 QStringLiteral("Every card needs its image and its values. Meta rejects a "
                                "carousel with one card missing rather than sending the rest."));

        // The values, typed; the cards' pictures, uploaded.
        QVERIFY(typeInto("Value 1", "Salim"));
        QVERIFY(typeInto("Card 1 value 1", "45"));
        QVERIFY(typeInto("Card 2 value 1", "6"));
        QVERIFY(typeInto("Card 2 value 2", "Friday"));
        const QList<QColor> colours{QColor("#0f766e"), QColor("#b45309"), QColor("#1d4ed8")};
        for (int card = 0; card < 3; ++card) {
            const QString path = pictureFile(QString("card%1.png").arg(card), colours.at(card));
            QVERIFY(!path.isEmpty());
            composer()->startPicking();
            composer()->pickCardImage(card, QUrl::fromLocalFile(path));
            QTRY_VERIFY(!composer()->uploading());
            QVERIFY2(composer()->error().isEmpty(), qPrintable(composer()->error()));
        }
        QTRY_VERIFY(composer()->complete());
        QTRY_VERIFY(item("templateSendButton")->isEnabled());
        QVERIFY(!shown("incompleteNote"));
        QCOMPARE(item("previewBody")->property("text").toString(),
                 QStringLiteral("Hi Salim, here are this week's favourite trips:"));
        const QVariantList cards = composer()->cards();
        QCOMPARE(cards.at(1).toMap()["body"].toString(),
                 QStringLiteral("Wadi Shab day trip: 6 seats left on Friday"));
        // The uploaded pictures show in their slots.
        QTRY_VERIFY(item("cardSlot_1")->property("showsImage").toBool());
        QTest::qWait(300);
        QVERIFY(m_host->save(m_host->grab(), "template-composer-carousel-" + theme + ".png"));
        // Tabbing to the button brings the preview into view.
        QVERIFY(m_host->tabTo(item("templateSendButton")));
        QTest::qWait(300);
        QVERIFY(m_host->save(m_host->grab(), "template-composer-preview-" + theme + ".png"));

        // Sent: both sheets close and the thread shows the template as cards.
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!opened(composerSheet()) && !opened(repliesSheet()), 10000);
        const QJsonArray posted = m_service->requests("/api/conversations/" + closed + "/messages");
        QJsonObject sentBody;
        QByteArray raw;
        for (const QJsonValue &request : posted) {
            if (request["method"].toString() == "POST") {
                raw = request["body"].toString().toUtf8();
                sentBody = QJsonDocument::fromJson(raw).object();
            }
        }
        QCOMPARE(sentBody["type"].toString(), QStringLiteral("TEMPLATE"));
        QCOMPARE(sentBody["templateName"].toString(), QStringLiteral("weekly_trips"));
        QCOMPARE(sentBody["templateVariables"].toArray(), QJsonArray({"Salim"}));
        QCOMPARE(sentBody["language"].toString(), QStringLiteral("en_US"));
        QVERIFY(!sentBody.contains("headerMediaUrl"));
        QVERIFY(!sentBody.contains("headerMediaType"));
        QVERIFY(!sentBody.contains("headerDocumentName"));
        const QJsonArray sentCards = sentBody["cards"].toArray();
        QCOMPARE(sentCards.size(), 3);
        QCOMPARE(sentCards.at(0)["variables"].toArray(), QJsonArray({"45"}));
        QCOMPARE(sentCards.at(1)["variables"].toArray(), QJsonArray({"6", "Friday"}));
        QCOMPARE(sentCards.at(2)["variables"].toArray(), QJsonArray());
        for (const QJsonValue &card : sentCards)
            QVERIFY(!card["imageUrl"].toString().isEmpty());
        QCOMPARE(sentBody["content"].toString(),
                 QStringLiteral("Hi Salim, here are this week's favourite trips:"));
        // The keys in the order the service reads them.
        const QList<QByteArray> order{"\"type\"",     "\"templateName\"", "\"templateVariables\"",
                                      "\"language\"", "\"cards\"",        "\"content\""};
        for (qsizetype i = 1; i < order.size(); ++i)
            QVERIFY2(raw.indexOf(order.at(i - 1)) < raw.indexOf(order.at(i)), raw.constData());

        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                ThreadRows *rows = screen()->rows();
                for (int r = 0; r < rows->count(); ++r) {
                    const QModelIndex index = rows->index(r);
                    if (rows->data(index, ThreadRows::TemplateCardsRole).toList().size() == 3)
                        return true;
                }
                return false;
            }(),
            10000);
        QTest::qWait(600);
        QVERIFY(m_host->save(m_host->grab(), "thread-sent-carousel-" + theme + ".png"));
    }

    // A saved reply is handed back to the message field for editing, not sent.
    void savedReplyLandsInField() {
        signIn();
        QVERIFY(load(false, {760, 720}));
        QVERIFY(open(m_chat->conversations().value(0).id));
        QTRY_VERIFY(item("repliesButton")->isEnabled());
        m_host->click(item("repliesButton"));
        QTRY_VERIFY(opened(repliesSheet()));
        QCOMPARE(library()->tab(), int(ReplyLibrary::Suggested));
        m_host->click(item("repliesTab_1"));
        QTRY_VERIFY(shown("saved_0"));
        const QString content = library()->savedReplies().value(0).toMap()["content"].toString();
        QVERIFY(!content.isEmpty());
        const int before = screen()->rows()->count();
        item("saved_0")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_VERIFY(!opened(repliesSheet()));
        QTRY_COMPARE(item("composerField")->property("text").toString(), content);
        QTRY_VERIFY(item("composerField")->hasActiveFocus());
        QCOMPARE(screen()->rows()->count(), before);
    }

    // Meta's refusal: a danger notice with its sentence; the composer stays with what was typed.
    void refusalKeepsTheForm() {
        signIn();
        const QString closed = closedConversation();
        QVERIFY(!closed.isEmpty());
        QVERIFY(load(false, {1100, 820}));
        QVERIFY(open(closed));
        QTRY_VERIFY(shown("replyWindowBanner"));
        QVERIFY(chooseTemplate("booking_confirmation_ar"));
        QVERIFY(typeInto("Value 1", "Salim"));
        QVERIFY(typeInto("Value 2", "Wadi Shab"));
        QTRY_VERIFY(composer()->canSend());
        m_service->fail("/api/conversations/" + closed + "/messages", 200, 1, metaRefusal(),
                        "application/json", "POST");
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_COMPARE(item("noticeText")->property("text").toString(),
                     QStringLiteral("Meta rejected that template"));
        QVERIFY(opened(composerSheet()));
        QVERIFY(opened(repliesSheet()));
        QCOMPARE(composer()->values(), QStringList({"Salim", "Wadi Shab"}));
        QCOMPARE(item("field_Value 2")->property("text").toString(), QStringLiteral("Wadi Shab"));
        QVERIFY(!composer()->sending());
        QVERIFY(item("templateSendButton")->isEnabled());
    }
};

namespace {
QByteArray metaRefusal() {
    return QByteArrayLiteral(R"({"delivered": false})");
}
} // namespace

QTEST_MAIN(ReplySheetsTest)
#include "test_reply_sheets.moc"
