// The customer details panel rendered offscreen beside a thread, and in the narrow sheet, against
// a real stand-in service: the profile loaded for the open conversation, a conversation without
// a customer, switching customers, the shared-pictures grid, the role refusals of the quick
// actions, the bot switch and a saved note. PNGs go to $PALVIO_TEST_OUTPUT.

#include "screen_session.h"
#include "ui/details/details_panel.h"
#include "ui/kit/notices.h"
#include "ui/kit/palvio_theme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

namespace {

// Both panels are always created, but `narrow` gives the session to one and null to the other, so
// a single panel follows the open conversation. In the wide layout the thread leaves 340 for the
// panel: at a width of 1040 it takes 700. In the narrow layout the thread has the whole width, and
// the second panel sits in a BottomSheet that opens on completion. The object names "wide",
// "narrow" and "kit" are what the test class looks up.
const QByteArray kHost = "import QtQuick\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    id: window\n"
                         "    property bool dark\n"
                         "    property bool narrow\n"
                         "    property Session session\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; objectName: \"kit\"; dark: window.dark; "
                         "stillness: true }\n"
                         "    MessageThread {\n"
                         "        width: window.narrow ? window.width : window.width - 340\n"
                         "        height: window.height\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "    }\n"
                         "    DetailsPanel {\n"
                         "        objectName: \"wide\"\n"
                         "        visible: !window.narrow\n"
                         "        x: window.width - 340; width: 340; height: window.height\n"
                         "        theme: kit\n"
                         "        closable: true\n"
                         "        session: window.narrow ? null : window.session\n"
                         "    }\n"
                         "    BottomSheet {\n"
                         "        id: sheet\n"
                         "        theme: kit\n"
                         "        DetailsPanel {\n"
                         "            objectName: \"narrow\"\n"
                         "            anchors.fill: parent\n"
                         "            theme: kit\n"
                         "            session: window.narrow ? window.session : null\n"
                         "        }\n"
                         "    }\n"
                         "    Component.onCompleted: if (narrow) sheet.open()\n"
                         "    NoticeHost { theme: kit }\n"
                         "}\n";

} // namespace

class DetailsViewTest : public QObject, ScreenSession {
    Q_OBJECT

    bool m_narrow = false;

    // Returns the panel that holds the session, so load() must have set m_narrow and built the
    // host first. The other panel exists too, but with a null session.
    QQuickItem *panel() const {
        return m_host->find(m_narrow ? QStringLiteral("narrow") : QStringLiteral("wide"));
    }
    DetailsPanelModel *model() const {
        return panel()->property("model").value<DetailsPanelModel *>();
    }
    // The map is returned by value, a snapshot of that moment. Waiting checks therefore call
    // view() again on each try instead of keeping an earlier result.
    QVariantMap view() const { return model()->view(); }
    QQuickItem *inPanel(const QString &name) const { return findItem(panel(), name); }
    QString notice() const {
        auto *theme = m_host->find<PalvioTheme>(QStringLiteral("kit"));
        return theme->notices()->message();
    }
    // Keeps the order of the view's list, as one test relies on which badge comes first.
    QStringList badges() const {
        QStringList labels;
        for (const QVariant &badge : view().value("badges").toList())
            labels << badge.toMap().value("label").toString();
        return labels;
    }

    // Signs in, with the conversation list and one thread answered by `list` / `thread` when
    // given (a fault of status 200 stands in for the service's reply once).
    void signIn(const QString &email) { signInAs(email, email); }
    // Waits for the chat's start to settle, because tests read m_chat->conversations() straight
    // after it.
    void start() { QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok); }
    // Records the layout before loading, since panel() and the helpers built on it choose by
    // m_narrow. False means the host did not load.
    bool load(bool dark = false, bool narrow = false, QSize size = {1040, 760}) {
        m_narrow = narrow;
        return loadHost(kHost, {{"dark", dark},
                                {"narrow", narrow},
                                {"width", size.width()},
                                {"height", size.height()}}) != nullptr;
    }
    // The first conversation with that name wins; an unknown name gives an empty id.
    QString conversationNamed(const QString &name) const {
        for (const Conversation &c : m_chat->conversations()) {
            if (c.name == name)
                return c.id;
        }
        return {};
    }
    QString conversationOfAnother(const QString &customerId) const {
        for (const Conversation &c : m_chat->conversations()) {
            if (c.customerId && *c.customerId != customerId)
                return c.id;
        }
        return {};
    }
    // Opens the conversation and waits for its thread and, when it has a customer, the profile.
    bool open(const QString &id) {
        m_chat->openConversation(id);
        // The id is compared because the conversation opened before may still be the current one.
        // The profile is awaited only when there is a customerId: without one none is loaded, and
        // the wait would run to its timeout.
        return QTest::qWaitFor([&] {
            const auto open = m_chat->openConversation();
            return open && open->id == id && !m_chat->loadingThread() &&
                   (!open->customerId || view().value("hasProfile").toBool());
        });
    }
    // Asks the service directly with a token of its own, beside the chat's session. Tests use it
    // to fetch a genuine reply, alter it and hand it back through fail().
    QJsonObject get(const QString &path, const QString &token) {
        return m_service->call("GET", path, {}, {{"Authorization", ("Bearer " + token).toUtf8()}})
            .json();
    }
    void shoot(const QString &name) { QVERIFY(m_host->save(m_host->grab(), name)); }

private slots:
    // One service serves the whole run; init() resets it before each test function or data row, so
    // faults and saved notes do not carry over.
    void initTestCase() { startService(); }
    void init() { m_service->reset(); }
    void cleanup() { release(); }

    // Mary Ann Smith has one booking: the singular, the bookings sheet with its row, and the
    // stub that a row asks the booking sheet through.
    void profileWithOneBooking() {
        signIn("owner@palvio.test");
        start();
        QVERIFY(load());
        const QString id = conversationNamed("Mary Ann Smith");
        QVERIFY(open(id));
        QCOMPARE(view().value("bookingsValue").toString(), QStringLiteral("1"));
        QCOMPARE(view().value("bookingsLabel").toString(), QStringLiteral("booking"));
        // value(0) gives an empty string for an empty list, so missing badges fail the comparison
        // instead of reading out of range.
        QVERIFY(badges().value(0) == QStringLiteral("bronze"));
        QVERIFY(!badges().contains("EN"));
        QVERIFY(inPanel("seeAllBookings")->isVisible());
        QVERIFY(!inPanel("noRecord")->isVisible());
        shoot("details_wide_light.png");

        // The signal is named by string because panel() returns a plain QQuickItem, which has no
        // orderRequested member to point to. The spy must exist before the row is clicked.
        QSignalSpy asked(panel(), SIGNAL(orderRequested(QString)));
        m_host->click(inPanel("recordPanel"));
        // The sheet is searched for as a QObject and its contents through contentItem, because a
        // popup is not itself an item and its content is not drawn inside the panel's item tree.
        auto *sheet = panel()->findChild<QObject *>("ordersSheet");
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *sheetItem = sheet->property("contentItem").value<QQuickItem *>();
        QQuickItem *row = nullptr;
        // The search is repeated until the row exists, as rows may be created after the sheet
        // reports that it is open. The assignment keeps the item found for the click below.
        QTRY_VERIFY((row = findItem(sheetItem, "orderRow")));
        shoot("details_bookings_sheet.png");
        m_host->click(row);
        QTRY_COMPARE(asked.count(), 1);
        QCOMPARE(asked.first().first().toString(),
                 view().value("orders").toList().first().toMap().value("id").toString());
    }

    // A conversation without a customer makes no load and says there is no record; coming to
    // it from a customer with a profile drops that customer's badges and statistics.
    void noCustomerAfterACustomer() {
        signIn("owner@palvio.test");
        const QString token = m_service->signInToken("owner@palvio.test");
        QJsonObject list = get("/api/conversations", token);
        QJsonArray conversations = list.value("conversations").toArray();
        QVERIFY(conversations.size() > 2);
        QJsonObject orphan = conversations.at(1).toObject();
        QVERIFY(orphan.value("customerId").isString());
        // The id is taken out in both places, customerId and customer.id. QJson values are copies,
        // so each changed level must be put back into its parent: customer into orphan, orphan
        // into the array, the array into the list.
        orphan.remove("customerId");
        QJsonObject customer = orphan.value("customer").toObject();
        customer.remove("id");
        orphan.insert("customer", customer);
        conversations.replace(1, orphan);
        list.insert("conversations", conversations);
        // Several times: the session's restore probe reads the list too.
        m_service->fail("/api/conversations", 200, 4, QJsonDocument(list).toJson());
        start();
        QVERIFY(load());

        const QString orphanId = orphan.value("id").toString();
        QString first;
        // Finds a conversation that still has a customer; the altered one at index 1 cannot match.
        for (const Conversation &c : m_chat->conversations()) {
            if (c.customerId && first.isEmpty())
                first = c.id;
        }
        QVERIFY(open(first));
        QVERIFY(!badges().isEmpty());
        const QJsonArray before = m_service->requests("/api/customers/");
        // Not through open(): only the id is awaited, so the checks below see the panel right
        // after the switch, when the earlier customer's badges must already be gone.
        m_chat->openConversation(orphanId);
        QTRY_COMPARE(m_chat->openIdText(), orphanId);
        QVERIFY(badges().isEmpty());
        QVERIFY(!view().value("hasProfile").toBool());
        QTRY_VERIFY(inPanel("noRecord")->isVisible());
        QVERIFY(!inPanel("recordPanel")->isVisible());
        // Lets the event loop run for a moment, so loading() is read after queued work has had its
        // turn and not just after the switch.
        QTest::qWait(100);
        QVERIFY(!model()->loading());
    }

    // Ten pictures fill nine tiles, the ninth counting the two left out; the other attachment
    // is counted on its own line.
    void sharedPictures() {
        signIn("owner@palvio.test");
        start();
        const QString token = m_service->signInToken("owner@palvio.test");
        const QString id = conversationNamed("Mary Ann Smith");
        const QString path = "/api/conversations/" + id + "/messages";
        QJsonObject thread = get(path, token);
        QJsonObject conversation = thread.value("conversation").toObject();
        QJsonArray messages = conversation.value("messages").toArray();
        QVERIFY(!messages.isEmpty());
        // A real message serves as the pattern, so the added ones carry all the fields the service
        // sends and differ only in those replaced below.
        QJsonObject sample = messages.last().toObject();
        // The thread already holds one picture: nine more make ten.
        for (int i = 0; i < 10; ++i) {
            QJsonObject picture = sample;
            picture.insert("id", QStringLiteral("pic-%1").arg(i));
            // Indexes 0 to 8 become pictures and 9 a document: nine plus the one already in the
            // thread make ten images, with one other attachment.
            picture.insert("type", i == 9 ? "DOCUMENT" : "IMAGE");
            picture.insert("content", "");
            picture.insert("mediaUrl", QStringLiteral("/media/pic-%1.jpg").arg(i));
            messages.append(picture);
        }
        conversation.insert("messages", messages);
        thread.insert("conversation", conversation);
        // Set after start() and before open(), and for one reply only, so that it is the thread
        // request of the opened conversation that receives the altered messages.
        m_service->fail(path, 200, 1, QJsonDocument(thread).toJson());
        QVERIFY(load());
        QVERIFY(open(id));
        QCOMPARE(view().value("imagesText").toString(), QStringLiteral("10 images"));
        const QVariantList tiles = view().value("tiles").toList();
        QCOMPARE(tiles.size(), 9);
        // Eight tiles show a picture of their own and the ninth stands for the rest: 10 - 8 = 2.
        // The eighth tile therefore has no count.
        QCOMPARE(tiles.at(8).toMap().value("more").toString(), QStringLiteral("+2"));
        QCOMPARE(tiles.at(7).toMap().value("more").toString(), QString());
        // Newest first: the last picture added leads.
        QVERIFY(tiles.at(0).toMap().value("url").toString().endsWith("pic-8.jpg"));
        QCOMPARE(view().value("otherAttachmentsText").toString(),
                 QStringLiteral("1 other attachment in this thread"));
        // Tile names count from 0, so mediaTile8 is the ninth, the one with the count.
        QTRY_VERIFY(inPanel("mediaTile8"));
        QCOMPARE(findItem(inPanel("mediaTile8"), "moreText")->property("text").toString(),
                 QStringLiteral("+2"));
        // The first tile must open the picture it shows, pic-8; pic-9 is newer but is the document
        // and has no tile.
        m_host->click(inPanel("mediaTile0"));
        auto *lightbox = panel()->findChild<QObject *>("detailsLightbox");
        QTRY_VERIFY(lightbox->property("url").toString().endsWith("pic-8.jpg"));
        shoot("details_media_grid.png");
    }

    // Each row pairs a role with an action that is refused to it, and gives the exact notice,
    // which differs by action and for two of them names the role.
    void roleRefusals_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("notice");
        QTest::newRow("viewer's note") << "viewer@palvio.test"
                                       << "actionNote"
                                       << "Note creation is restricted for your role (viewer)";
        QTest::newRow("finance's tags") << "finance@palvio.test"
                                        << "actionTags"
                                        << "Tag management is restricted for your role (finance)";
        QTest::newRow("agent's bot switch") << "agent@palvio.test"
                                            << "actionBot"
                                            << "Bot toggle requires Admin or Owner role";
    }
    void roleRefusals() {
        QFETCH(QString, email);
        QFETCH(QString, action);
        signIn(email);
        start();
        QVERIFY(load());
        QVERIFY(open(m_chat->conversations().first().id));
        const bool bot = m_chat->openConversation()->botActive;
        // The action is reached by Tab and pressed with Space, so the refusal is checked on the
        // keyboard's path; other tests click these tiles.
        QVERIFY(m_host->tabTo(inPanel(action)));
        QTest::keyClick(m_host->window(), Qt::Key_Space);
        // Fetched only here because the local variable hides the notice() method from this point
        // on, hence this->notice() below.
        QFETCH(QString, notice);
        QTRY_COMPARE(this->notice(), notice);
        for (const char *sheet : {"noteDialog", "tagSheet"})
            QVERIFY(!panel()->findChild<QObject *>(sheet)->property("visible").toBool());
        QCOMPARE(m_chat->openConversation()->botActive, bot);
        // No request for the conversation was recorded, so the refusal is decided in the client
        // before the service is asked.
        QVERIFY(m_service->requests("/api/conversations/" + m_chat->openIdText()).isEmpty());
    }

    // The owner switches the bot off and on through the service; the tile follows each time.
    void botOffAndOn() {
        signIn("owner@palvio.test");
        start();
        QVERIFY(load());
        QVERIFY(open(m_chat->conversations().first().id));
        // The starting state is read and not assumed, so the test holds whether the first
        // conversation begins with the bot on or off. If it was on, the first click must give "You
        // reply".
        const bool was = view().value("botActive").toBool();
        QQuickItem *tile = inPanel("actionBot");
        m_host->click(tile);
        QTRY_COMPARE(view().value("botActive").toBool(), !was);
        QCOMPARE(tile->property("label").toString(), was ? "You reply" : "Bot on");
        m_host->click(tile);
        QTRY_COMPARE(view().value("botActive").toBool(), was);
        // One request for each click: a repeated or missing one would change the count.
        const QJsonArray sent = m_service->requests("/api/conversations/" + m_chat->openIdText());
        QCOMPARE(sent.size(), 2);
    }

    // What the service does not take is said in the danger tone, the bot tile stays as it was
    // and a note that was not saved comes back in its dialog with the text typed.
    void serviceRefusals() {
        signIn("owner@palvio.test");
        start();
        QVERIFY(load());
        QVERIFY(open(conversationNamed("Mary Ann Smith")));
        const QString path = "/api/conversations/" + m_chat->openIdText();
        const bool was = view().value("botActive").toBool();
        // Limited to one PATCH, so other requests to the same path are answered as usual. The
        // notice must repeat the error text from this body, whereas the 503 for the note below is
        // given no text and yields the panel's own wording.
        m_service->fail(path, 500, 1, "{\"error\":\"The bot cannot be changed right now\"}",
                        "application/json", "PATCH");
        m_host->click(inPanel("actionBot"));
        QTRY_COMPARE(notice(), QString("The bot cannot be changed right now"));
        QCOMPARE(m_host->find<PalvioTheme>(QStringLiteral("kit"))->notices()->property("tone"),
                 QVariant("danger"));
        // Both copies are checked, the one the panel shows and the one the chat holds, since a
        // change undone in only one would leave them disagreeing.
        QCOMPARE(view().value("botActive").toBool(), was);
        QCOMPARE(m_chat->openConversation()->botActive, was);

        const int notes = view().value("notes").toList().size();
        m_service->fail(path + "/notes", 503, 1);
        m_host->click(inPanel("actionNote"));
        auto *dialog = panel()->findChild<QObject *>("noteDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Typed without clicking the field first, so the dialog has to put the focus there when it
        // opens.
        m_host->typeText("Pickup at 7");
        QQuickItem *save =
            findItem(dialog->property("contentItem").value<QQuickItem *>(), "noteSave");
        QVERIFY(save);
        m_host->click(save);
        QTRY_COMPARE(notice(), QString("The note was not saved"));
        // The dialog is awaited again after the notice, as it has to be open with its text before
        // the field is read.
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *field = findItem(dialog->property("contentItem").value<QQuickItem *>(), "noteField");
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QString("Pickup at 7"));
        QCOMPARE(view().value("notes").toList().size(), notes);
        // Saved the second time, once.
        m_host->click(save);
        // The fault covered a single request, so this click reaches the real service. Exactly one
        // more note than at the start shows that the refused attempt left nothing behind.
        QTRY_COMPARE(view().value("notes").toList().size(), notes + 1);
        QCOMPARE(view().value("notes").toList().last().toMap().value("content").toString(),
                 QString("Pickup at 7"));
    }

    // A note typed in the dialog is saved and the list shows it with its author and time; the
    // tag sheet changes only the panel's copy of the profile.
    void noteAndTags() {
        signIn("owner@palvio.test");
        start();
        QVERIFY(load());
        QVERIFY(open(conversationNamed("Mary Ann Smith")));
        const int notes = view().value("notes").toList().size();
        m_host->click(inPanel("actionNote"));
        auto *dialog = panel()->findChild<QObject *>("noteDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        m_host->typeText("Prefers a morning pickup");
        QQuickItem *save = nullptr;
        QTRY_VERIFY(
            (save = findItem(dialog->property("contentItem").value<QQuickItem *>(), "noteSave")));
        shoot("details_note_dialog.png");
        m_host->click(save);
        QTRY_COMPARE(view().value("notes").toList().size(), notes + 1);
        const QVariantMap note = view().value("notes").toList().last().toMap();
        QCOMPARE(note.value("content").toString(), QStringLiteral("Prefers a morning pickup"));
        // Only the author's part of the byline is compared, because the time after it changes from
        // run to run.
        QVERIFY(note.value("byline").toString().startsWith("Aisha Al-Balushi · "));

        m_host->click(inPanel("actionTags"));
        auto *sheet = panel()->findChild<QObject *>("tagSheet");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The tags from before the click, so the check below can require VIP to be added at the
        // end with the others kept in order. The name hides the start() method for the rest of the
        // test.
        const QStringList start = view().value("workingTags").toStringList();
        QQuickItem *vip =
            findItem(sheet->property("contentItem").value<QQuickItem *>(), "tagChip:VIP");
        QVERIFY(vip);
        m_host->click(vip);
        QTRY_VERIFY(badges().contains("VIP"));
        QCOMPARE(view().value("workingTags").toStringList(), start + QStringList{"VIP"});
        shoot("details_tag_sheet.png");
        // The same chip works as a switch: a second click takes the tag off again, and its badge
        // with it.
        m_host->click(vip);
        QTRY_VERIFY(!badges().contains("VIP"));
    }

    // Renders the four combinations of theme and layout, with a phone-like 420 by 820 window for
    // the sheet. The checks are only that each loads, opens and can be saved; the images are not
    // compared with anything.
    void pictures() {
        for (const bool dark : {false, true}) {
            for (const bool narrow : {false, true}) {
                signIn("owner@palvio.test");
                start();
                QVERIFY(load(dark, narrow, narrow ? QSize(420, 820) : QSize(1040, 760)));
                QVERIFY(open(conversationNamed("Mary Ann Smith")));
                shoot(QStringLiteral("details_%1_%2.png")
                          .arg(narrow ? "narrow" : "wide", dark ? "dark" : "light"));
                // Qt Test calls cleanup() once after the whole function, so each round releases
                // its own session and host before the next signs in. init() does not run between
                // rounds, so the service is not reset.
                cleanup();
            }
        }
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(DetailsViewTest)
#include "test_details_view.moc"
