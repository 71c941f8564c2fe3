// The inbox screen against a real stand-in service and a real local database: the list comes
// from the cache at once on the second start, a customer's message moves its conversation to
// the top, search finds a word inside a message, swipes and the tile menu (right click, Menu key)
// leave the tile in place, and the compose sheet opens a contact's chat. Rendered offscreen; PNGs
// go to $PALVIO_TEST_OUTPUT.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/people/people_api.h"
#include "core/session/session.h"
#include "core/store/local_store.h"
#include "screen_host.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/inbox/compose_model.h"
#include "ui/inbox/inbox_model.h"
#include "ui/media/media_network.h"

#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace palvio;
using namespace palvio::test;

namespace {

// Minimal window that hosts the screen under test. load() passes `dark` and `session` in by name,
// so these properties must keep the names used there. `opened` records the id carried by the
// list's openConversation signal, which is how tapOpens() and composeSheet() see what was chosen
// without a chat screen. `stillness: true` is set on the theme for every test.
const QByteArray kHost = "import QtQuick\n"
                         "import Palvio\n"
                         "Window {\n"
                         "    id: window\n"
                         "    property bool dark\n"
                         "    property Session session\n"
                         "    property string opened\n"
                         "    property alias theme: kit\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; dark: window.dark; stillness: true }\n"
                         "    ConversationList {\n"
                         "        objectName: \"inbox\"\n"
                         "        anchors.fill: parent\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "        openConversation: id => window.opened = id\n"
                         "    }\n"
                         "    NoticeHost { theme: kit }\n"
                         "}\n";

// The visible item of this name nearest the top of the window (list delegates are reused, so
// their order among the children says nothing).
QQuickItem *topmost(QQuickItem *root, const QString &name) {
    // Depth-first walk that keeps the best candidate so far. Positions are compared in scene
    // coordinates, because each delegate's own y is relative to its parent. The comparison is
    // strict, so of two items at the same height the one met first stays. Returns null when no
    // visible item has the name.
    QQuickItem *best = nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->objectName() == name && item->isVisible() &&
            (!best || item->mapToScene({0, 0}).y() < best->mapToScene({0, 0}).y()))
            best = item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return best;
}

// The visible tile showing this conversation.
QQuickItem *tileOf(QQuickItem *root, const QString &id) {
    // The id must not be empty: an item without a conversationId property reads as an empty
    // string, so an empty id would match every such item. The walk doesn't stop at a match, so the
    // last one met wins. Null means that no visible tile shows the conversation.
    QQuickItem *found = nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->isVisible() && item->property("conversationId").toString() == id)
            found = item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

} // namespace

// Each test gets a fresh client, chat store and session from init(), then builds the window itself
// through load(). The service and the temporary directory live as long as the whole run. Tests
// drive the window with real mouse and key events, then check the model, the QML items and, in
// places, the pixels.
class ConversationListViewTest : public QObject {
    Q_OBJECT

    DevService m_service;
    // Holds agent.db and the media cache. It is removed only when the test object goes, so a later
    // test opens the database file that earlier ones wrote to.
    QTemporaryDir m_dir;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    // The members from here down depend on one another: the chat store holds a reference to the
    // client, the session takes raw pointers to both, and the window holds a pointer to the
    // session. Whatever is replaced or torn down must go in the opposite order, as cleanup() does.
    std::unique_ptr<ApiClient> m_api;
    std::shared_ptr<LocalStore> m_store;
    std::unique_ptr<ChatStore> m_chat;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ScreenHost> m_host;
    std::unique_ptr<MediaNetworkFactory> m_media;

    // The model belongs to the loaded screen, so this works only after load() and the pointer must
    // not be kept across a new one.
    InboxModel *inbox() const {
        return m_host->find("inbox")->property("model").value<InboxModel *>();
    }
    QQuickItem *list() const { return m_host->find("conversationList"); }
    // Builds a new window on the current session, replacing any earlier one. It returns false
    // after printing the QML error instead of failing the test itself, because a QVERIFY in a
    // helper would only leave the helper; callers wrap the call in QVERIFY.
    bool load(bool dark = false, QSize size = {420, 800}) {
        m_host = std::make_unique<ScreenHost>();
        // The factory is installed on this host's engine, so it is kept in a member beside the
        // host and not dropped when load() returns.
        m_media = installMediaCache(m_host->engine(), m_api.get(), m_dir.filePath("media"));
        QQuickWindow *window =
            m_host->load(kHost, {{"dark", dark},
                                 {"width", size.width()},
                                 {"height", size.height()},
                                 {"session", QVariant::fromValue(m_session.get())}});
        if (!window)
            qWarning() << m_host->error();
        return window != nullptr;
    }
    // Stands for a restart of the app: a new chat store and session over the same client, so
    // nothing held in memory by the old store carries over. The session goes first because it
    // points at the chat store, and the old store is disposed before its replacement is built. A
    // window still showing the old session must already be gone.
    void newChat() {
        m_session.reset();
        if (m_chat)
            m_chat->dispose();
        m_chat = std::make_unique<ChatStore>(*m_api, nullptr, nullptr);
        m_session =
            std::make_unique<Session>(Session::Engines{.api = m_api.get(), .chat = m_chat.get()});
    }
    QObject *tileMenu() const { return m_host->find<QObject>("tileMenu"); }
    // The menu object is a popup, not an item, so its place on screen is measured through its
    // background item.
    QQuickItem *menuBox() const { return tileMenu()->property("background").value<QQuickItem *>(); }
    // The first row on screen whose unread state is `unread`: its index, or -1.
    int rowWhere(bool unread) const {
        // Only the first six rows are searched, so that the tile found is likely to be on screen
        // and can be clicked. With unread counts 0, 2, 0 the answer is row 1 for `true` and row 0
        // for `false`. std::min also covers a list shorter than six.
        VisibleConversations *visible = inbox()->conversations();
        for (int row = 0; row < std::min(visible->count(), 6); ++row) {
            const int count =
                visible->data(visible->index(row), VisibleConversations::UnreadCountRole).toInt();
            if ((count > 0) == unread)
                return row;
        }
        return -1;
    }
    // Right-clicks a point of an item, a little in from its top-left corner.
    QPoint rightClick(QQuickItem *item) {
        // The returned point is the rounded one that was really clicked, so a caller can compare
        // the menu's corner with it.
        const QPoint at = item->mapToScene(QPointF(item->width() / 3, 20)).toPoint();
        QTest::mouseClick(m_host->window(), Qt::RightButton, {}, at);
        return at;
    }
    // Drags horizontally from the middle of an item, in steps like a hand.
    void swipe(QQuickItem *item, int dx) {
        // The step is an integer division: 200 gives ten moves of 20 px, while 95 would give ten
        // of 9 and end at 90. Use multiples of ten. Moves are spaced 10 ms apart, so the drag
        // arrives as a series of events and not as one jump.
        QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mousePress(m_host->window(), Qt::LeftButton, {}, at);
        for (int i = 1; i <= 10; ++i) {
            at += QPoint(dx / 10, 0);
            QTest::mouseMove(m_host->window(), at, 10);
        }
        QTest::mouseRelease(m_host->window(), Qt::LeftButton, {}, at, 10);
    }

private slots:
    void initTestCase() {
        // Runs once, before the first test. A failure here stops the whole run, since no test can
        // do without the service or the directory.
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY(m_dir.isValid());
    }

    void init() {
        // Runs before every test and before every data row, so each starts from the service's
        // reset state, whatever messages, contacts or refusals the last one left.
        m_service.reset();
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        // The store is opened and set on the client before newChat(), so the chat store is built
        // over a client that already has its cache.
        m_store = *settle(LocalStore::openAt(m_dir.filePath("agent.db"))).value;
        QVERIFY(m_store);
        m_api->setStore(m_store);
        newChat();
    }

    void cleanup() {
        // Teardown runs from the user to the used: the window and its engine first, then the media
        // factory installed on that engine, then the session that points at the chat store. The
        // null checks matter because init() returns early when one of its checks fails, leaving
        // later members unset.
        m_host.reset();
        m_media.reset();
        m_session.reset();
        if (m_chat)
            m_chat->dispose();
        m_chat.reset();
        // Closing is asynchronous, so it is waited for here; the next init() opens the same file
        // again.
        if (m_store)
            settleVoid(m_store->close());
        m_store.reset();
        m_api.reset();
    }

    void cacheFillsSecondStart() {
        // First start: from the service, written to the local database.
        QVERIFY(load());
        QCOMPARE(settleVoid(m_chat->loadConversations()).kind, Ending::ok);
        // The size of the list as the service gave it, kept as the yardstick for the second start.
        // It must be above zero, or an empty cache would pass the comparison below.
        const qsizetype total = m_chat->conversations().size();
        QVERIFY(total > 0);
        // The window goes before newChat(), because it holds a pointer to the session that
        // newChat() destroys.
        m_host.reset();

        // Second start with the service not answering: the list is there at once.
        newChat();
        m_service.pause();
        QVERIFY(load());
        QCOMPARE(inbox()->loading(), false);
        // Started but not waited for: with the service paused, settling this call would wait on an
        // answer that isn't coming. The list has to fill from the cache while the request is still
        // open.
        QCoro::connect(m_chat->loadConversations(), m_chat.get(), [] {});
        // The cast is there because the macro compares two values of one type, and count() is not
        // a qsizetype. The two-second limit is short on purpose, so the list can't pass by waiting
        // for the network.
        QTRY_COMPARE_WITH_TIMEOUT(qsizetype(inbox()->conversations()->count()), total, 2000);
        QVERIFY(!m_host->find("inboxSkeletons")->isVisible());
        QVERIFY(list()->isVisible());
        QVERIFY(findItem(list(), "tileName"));
        m_service.resume();
    }

    void inboundMovesToTop() {
        QVERIFY(load());
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        // The live connection has to be up before the message is sent, since the test is about a
        // message that arrives while the screen is open.
        QTRY_VERIFY(m_chat->connected());
        VisibleConversations *visible = inbox()->conversations();
        // Row 6 is the seventh conversation, far enough down that reaching row 0 proves a real
        // move. Its id and unread count are read now, because afterwards the row number belongs to
        // another conversation.
        const QString id = visible->idAt(6);
        const int unread =
            visible->data(visible->index(6), VisibleConversations::UnreadCountRole).toInt();
        QVERIFY(!m_service.inbound(id, "Is the sunset tour on tomorrow?").isEmpty());
        QTRY_COMPARE(visible->idAt(0), id);
        // Read from row 0, where the conversation now is. The count must grow by exactly one: 2
        // before the message means 3 after it, so a message counted twice fails as well.
        QTRY_COMPARE(
            visible->data(visible->index(0), VisibleConversations::UnreadCountRole).toInt(),
            unread + 1);
        QCOMPARE(visible->data(visible->index(0), VisibleConversations::PreviewRole).toString(),
                 QString("Is the sunset tour on tomorrow?"));
        // The first tile on screen shows it.
        QTRY_COMPARE(topmost(list(), "tilePreview")->property("text").toString(),
                     QString("Is the sunset tour on tomorrow?"));
    }

    void searchFindsWordInMessage() {
        QVERIFY(load());
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        // The click gives the field the focus; the typed keys go to whatever item has it.
        m_host->click(m_host->find("inboxSearch"));
        m_host->typeText("pickup");
        QCOMPARE(inbox()->query(), QString("pickup"));
        // Typed: filtered at once; the service is asked after the pause.
        QTRY_VERIFY_WITH_TIMEOUT(!inbox()->shownHits().isEmpty(), 3000);
        // findItem() can return null while the heading has not been created, so the pointer is
        // tested before isVisible(). The macro evaluates the whole expression again on each try.
        QTRY_VERIFY(findItem(list(), "hitsHeading") &&
                    findItem(list(), "hitsHeading")->isVisible());
        const QVariantMap hit = inbox()->shownHits().first().toMap();
        QVERIFY(hit.value("subtitle").toString().contains("pickup", Qt::CaseInsensitive));
        // Clearing the field brings every conversation back and drops the hits.
        m_host->click(m_host->find("clearSearch"));
        // Checked without waiting: clearing must act at once on the query, the hits and the
        // filter. A null QString equals an empty one, so either form passes.
        QCOMPARE(inbox()->query(), QString());
        QVERIFY(inbox()->shownHits().isEmpty());
        QCOMPARE(inbox()->conversations()->count(), int(m_chat->conversations().size()));
    }

    void swipesKeepTheTile() {
        QVERIFY(load(false, {420, 800}));
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        QTRY_VERIFY(findItem(list(), "tileName"));
        VisibleConversations *visible = inbox()->conversations();
        const int count = visible->count();
        const QString id = visible->idAt(0);
        // The name is taken before the swipe, as the notices are compared with it word for word.
        const QString name =
            visible->data(visible->index(0), VisibleConversations::NameRole).toString();
        // The name label sits somewhere inside the tile, so the walk goes up until an item has a
        // conversationId property. On an item without one, property() gives an invalid QVariant;
        // running out of parents ends with null, which the next check catches.
        QQuickItem *tile = topmost(list(), "tileName")->parentItem();
        while (tile && !tile->property("conversationId").isValid())
            tile = tile->parentItem();
        QVERIFY(tile);

        // A drag of 200 px to the right opens the conversation; the same distance to the left,
        // further down, archives it.
        swipe(tile, 200);
        QTRY_COMPARE(m_host->find("plainNotice")->property("message").toString(),
                     "Opened conversation with " + name);
        QVERIFY(m_host->find("plainNotice")->isVisible());
        QCOMPARE(m_chat->openIdText(), id);
        QCOMPARE(visible->count(), count);
        // The tile must be back at rest before the second swipe, which would otherwise start from
        // a tile that is still moving.
        QTRY_COMPARE(tile->property("swipe").toReal(), 0.0);
        // Shown for one second only.
        QTRY_VERIFY_WITH_TIMEOUT(!m_host->find("plainNotice")->isVisible(), 1500);

        swipe(tile, -200);
        QTRY_COMPARE(m_host->find("plainNotice")->property("message").toString(),
                     "Archived conversation with " + name);
        // Archiving must neither remove the row nor reorder the list: the same number of rows, and
        // the same conversation first.
        QCOMPARE(visible->count(), count);
        QCOMPARE(visible->idAt(0), id);
    }

    // A right click on a tile opens its menu at the pointer: "Mark read" on an unread tile,
    // "Open" on a read one, and "Archive". Each does what the matching swipe does, and the tile
    // stays where it was.
    void tileMenuByRightClick_data() {
        // `unread` picks the kind of tile to click and `choice` names the entry to choose. "Mark
        // read" and "Open" are one entry, tileMenuOpen, whose text depends on the tile.
        QTest::addColumn<bool>("unread");
        QTest::addColumn<QString>("choice");
        QTest::newRow("unread, mark read") << true << "tileMenuOpen";
        QTest::newRow("read, open") << false << "tileMenuOpen";
        QTest::newRow("unread, archive") << true << "tileMenuArchive";
    }
    void tileMenuByRightClick() {
        QFETCH(bool, unread);
        QFETCH(QString, choice);
        QVERIFY(load(false, {420, 800}));
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        QTRY_VERIFY(findItem(list(), "tileName"));
        VisibleConversations *visible = inbox()->conversations();
        // Found at run time, so the test doesn't depend on which rows the service's data marks as
        // unread.
        const int row = rowWhere(unread);
        QVERIFY2(row >= 0, "no such tile near the top of the demo inbox");
        const QString id = visible->idAt(row);
        const QString name =
            visible->data(visible->index(row), VisibleConversations::NameRole).toString();
        const int count = visible->count();
        QQuickItem *tile = tileOf(list(), id);
        QVERIFY(tile);

        const QPoint at = rightClick(tile);
        QTRY_VERIFY(tileMenu()->property("opened").toBool());
        QCOMPARE(tileMenu()->property("conversationId").toString(), id);
        // Its corner at the pointer.
        const QRectF box = sceneRect(menuBox());
        // One pixel of slack, as the click point was rounded to whole pixels while the box is
        // measured in fractions.
        QVERIFY2(qAbs(box.left() - at.x()) <= 1 && qAbs(box.top() - at.y()) <= 1,
                 qPrintable(QStringLiteral("menu at %1,%2 for a click at %3,%4")
                                .arg(box.left())
                                .arg(box.top())
                                .arg(at.x())
                                .arg(at.y())));
        QQuickItem *open = m_host->find("tileMenuOpen");
        QQuickItem *archive = m_host->find("tileMenuArchive");
        QCOMPARE(open->property("text").toString(), QString(unread ? "Mark read" : "Open"));
        QCOMPARE(archive->property("text").toString(), QString("Archive"));
        // Each entry must be visible, between 32 and 36 px high, and wholly inside the menu's
        // background.
        for (QQuickItem *item : {open, archive}) {
            QVERIFY(item->isVisible());
            QVERIFY2(item->height() >= 32 && item->height() <= 36, qPrintable(item->objectName()));
            QVERIFY(box.contains(sceneRect(item)));
        }

        // The entry under the mouse is tinted and current, but the keyboard has not been used:
        // no focus ring.
        QQuickItem *chosen = m_host->find(choice);
        m_host->hover(chosen);
        QTRY_VERIFY(chosen->property("highlighted").toBool());
        // Hovering makes the entry current just as the arrow keys do, so only the ring tells mouse
        // use from keyboard use.
        QVERIFY(!chosen->findChild<QQuickItem *>("focusRing")->property("shown").toBool());

        m_host->click(chosen);
        // Waits on `visible` and not on `opened`, so that the menu is fully gone before its
        // effects are checked.
        QTRY_VERIFY(!tileMenu()->property("visible").toBool());
        if (choice == "tileMenuOpen") {
            QTRY_COMPARE(m_host->find("plainNotice")->property("message").toString(),
                         "Opened conversation with " + name);
            QCOMPARE(m_chat->openIdText(), id);
            // Opening reads it.
            const int at = [&] {
                for (int r = 0; r < visible->count(); ++r)
                    if (visible->idAt(r) == id)
                        return r;
                return -1;
            }();
            QVERIFY(at >= 0);
            QTRY_COMPARE(
                visible->data(visible->index(at), VisibleConversations::UnreadCountRole).toInt(),
                0);
        } else {
            QTRY_COMPARE(m_host->find("plainNotice")->property("message").toString(),
                         "Archived conversation with " + name);
            // Archiving must not open the conversation as a side effect.
            QVERIFY(m_chat->openIdText().isEmpty());
            QCOMPARE(visible->idAt(row), id);
            // Compares the item itself, not just its id: the tile must be the same object as
            // before the click, not one rebuilt in its place.
            QCOMPARE(tileOf(list(), id), tile);
        }
        QVERIFY(m_host->find("plainNotice")->isVisible());
        QCOMPARE(visible->count(), count);
    }

    // Where the window has no room below or after the pointer, the menu opens above or before it
    // instead, and never covers the point clicked.
    void tileMenuTurnsAtTheEdges_data() {
        // The fractions put the click near each corner of the list. On a list 420 px wide, 0.95
        // falls at x = 399, which leaves 21 px to the right, too little for the menu, so it has to
        // open before the pointer.
        QTest::addColumn<QPointF>("fraction"); // of the list's width and height
        QTest::addColumn<bool>("above");
        QTest::addColumn<bool>("before");
        QTest::newRow("top left") << QPointF(0.1, 0.1) << false << false;
        QTest::newRow("bottom left") << QPointF(0.1, 0.97) << true << false;
        QTest::newRow("top right") << QPointF(0.95, 0.1) << false << true;
        QTest::newRow("bottom right") << QPointF(0.95, 0.97) << true << true;
    }
    void tileMenuTurnsAtTheEdges() {
        QFETCH(QPointF, fraction);
        QFETCH(bool, above);
        QFETCH(bool, before);
        QVERIFY(load(false, {420, 800}));
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        QTRY_VERIFY(findItem(list(), "tileName"));
        const QPoint at = list()
                              ->mapToScene(QPointF(list()->width() * fraction.x(),
                                                   list()->height() * fraction.y()))
                              .toPoint();
        QTest::mouseClick(m_host->window(), Qt::RightButton, {}, at);
        QTRY_VERIFY(tileMenu()->property("opened").toBool());
        const QRectF box = sceneRect(menuBox());
        // Built once, before the checks, so that each of the three can report the full geometry
        // when it fails.
        const QString where = QStringLiteral("menu %1,%2 %3x%4 for a click at %5,%6")
                                  .arg(box.left())
                                  .arg(box.top())
                                  .arg(box.width())
                                  .arg(box.height())
                                  .arg(at.x())
                                  .arg(at.y());
        // The edge that must meet the pointer depends on the turn: when the menu opens above, its
        // bottom is at the click, otherwise its top. The next line does the same for right and
        // left.
        QVERIFY2(qAbs((above ? box.bottom() : box.top()) - at.y()) <= 1, qPrintable(where));
        QVERIFY2(qAbs((before ? box.right() : box.left()) - at.x()) <= 1, qPrintable(where));
        // Turning alone isn't enough: the whole menu must lie inside the 420 by 800 window given
        // to load().
        QVERIFY2(QRectF(0, 0, 420, 800).contains(box), qPrintable(where));
    }

    // With the list focused, the Menu key and Shift+F10 open the current tile's menu beside it,
    // its first entry current and ringed. Escape closes it and the list keeps the focus and its
    // current tile; the arrows and Enter choose an entry.
    void tileMenuFromKeyboard_data() {
        // The key and its modifiers travel as plain ints and are cast back to Qt's types where the
        // key is pressed.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("choose");
        QTest::newRow("menu key, escape") << int(Qt::Key_Menu) << int(Qt::NoModifier) << false;
        QTest::newRow("shift+f10, escape") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false;
        QTest::newRow("shift+f10, archive") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << true;
    }
    void tileMenuFromKeyboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, choose);
        QVERIFY(load(false, {420, 800}));
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        QTRY_VERIFY(findItem(list(), "tileName"));
        // The list has to get the focus by Tab, as a keyboard user would give it; a click would
        // open a tile instead.
        QVERIFY(m_host->tabTo(list()));
        // Moves off the first tile, so that a menu tied to row 0 by mistake would show up as the
        // wrong id below.
        QTest::keyClick(m_host->window(), Qt::Key_Down);
        QTRY_COMPARE(list()->property("currentIndex").toInt(), 1);
        VisibleConversations *visible = inbox()->conversations();
        const QString id = visible->idAt(1);
        // Kept for the whole test: the same item is used to place the menu and, once the menu has
        // closed, to check that its ring is back.
        auto *current = list()->property("currentItem").value<QQuickItem *>();
        QCOMPARE(current->property("conversationId").toString(), id);

        QTest::keyClick(m_host->window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(tileMenu()->property("opened").toBool());
        QCOMPARE(tileMenu()->property("conversationId").toString(), id);
        // Beside the tile: it starts within the tile's height.
        const QRectF box = sceneRect(menuBox());
        const QRectF tile = sceneRect(current);
        QVERIFY2(box.top() >= tile.top() && box.top() <= tile.bottom(),
                 qPrintable(QStringLiteral("menu top %1, tile %2..%3")
                                .arg(box.top())
                                .arg(tile.top())
                                .arg(tile.bottom())));
        QCOMPARE(tileMenu()->property("currentIndex").toInt(), 0);
        QQuickItem *first = m_host->find("tileMenuOpen");
        QTRY_VERIFY(first->hasActiveFocus());
        QQuickItem *ring = first->findChild<QQuickItem *>("focusOutline");
        QVERIFY(ring);
        // Waited for, since the ring need not be at full opacity the moment the entry takes the
        // focus.
        QTRY_COMPARE(ring->opacity(), 1.0);
        // One picture is enough: the other two rows open the same menu with another key.
        if (key == Qt::Key_Menu)
            QVERIFY(m_host->save(m_host->grab(), "inbox-menu-keyboard-light-420x800.png"));

        if (choose) {
            QTest::keyClick(m_host->window(), Qt::Key_Down);
            QTRY_VERIFY(m_host->find("tileMenuArchive")->hasActiveFocus());
            // The ring belongs to the first entry, which has just lost the focus. It passes when
            // hidden or already fading, so the check doesn't depend on the length of a fade.
            QVERIFY(!ring->isVisible() || ring->opacity() < 1.0);
            QTest::keyClick(m_host->window(), Qt::Key_Return);
            // Row 1 still holds the conversation, because archiving leaves the tile in place, so
            // its name can be read after the choice.
            QTRY_COMPARE(
                m_host->find("plainNotice")->property("message").toString(),
                "Archived conversation with " +
                    visible->data(visible->index(1), VisibleConversations::NameRole).toString());
        } else {
            QTest::keyClick(m_host->window(), Qt::Key_Escape);
            // Closing with Escape must do nothing to the conversation, and so must raise no
            // notice.
            QVERIFY(!m_host->find("plainNotice")->isVisible());
        }
        QTRY_VERIFY(!tileMenu()->property("visible").toBool());
        // The focus is back on the list, on the same tile, ringed as before.
        QTRY_VERIFY(list()->hasActiveFocus());
        QCOMPARE(list()->property("currentIndex").toInt(), 1);
        QVERIFY(current->findChild<QQuickItem *>("focusRing")->property("shown").toBool());
        // Holds for all three rows: neither Escape nor archiving opens a conversation.
        QVERIFY(m_chat->openIdText().isEmpty());
    }

    // The sort button's menu, in the kit's menu look: one check on the order in use, which
    // choosing the same order again keeps; from the keyboard, the focus comes back to the button.
    void sortMenu() {
        QVERIFY(load(false, {420, 800}));
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        QQuickItem *button = m_host->find("sortButton");
        auto *menu = m_host->find<QObject>("sortMenu");
        QVERIFY(button && menu);
        // Joins the names of the checked entries into one string, so a single comparison proves
        // that exactly one is checked. Both checked gives "recentwaiting" and none gives an empty
        // string; neither equals an expected value.
        const auto checks = [&] {
            return QStringList{
                m_host->find("sort_recent")->property("checked").toBool() ? "recent" : "",
                m_host->find("sort_waiting")->property("checked").toBool() ? "waiting" : ""}
                .join("");
        };
        m_host->click(button);
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(checks(), QString("recent"));
        m_host->click(m_host->find("sort_waiting"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(inbox()->sort(), QString("waiting"));

        m_host->click(button);
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(checks(), QString("waiting"));
        // Choosing the order already in use must not uncheck it, as a plain toggle would.
        m_host->click(m_host->find("sort_waiting"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(inbox()->sort(), QString("waiting"));
        QCOMPARE(checks(), QString("waiting"));

        // The last pass uses the keyboard alone, since the focus is expected back on the button
        // only if it was there when the menu opened. It also returns the order to "recent",
        // showing that the change works both ways.
        QVERIFY(m_host->tabTo(button));
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::keyClick(m_host->window(), Qt::Key_Down);
        QTRY_VERIFY(m_host->find("sort_recent")->hasActiveFocus());
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(inbox()->sort(), QString("recent"));
        QCOMPARE(checks(), QString("recent"));
        QTRY_VERIFY(button->hasActiveFocus());
    }

    // While a tile slides, what it uncovers stays put behind it: the coloured reveal with its
    // label, not a copy that travels with the tile.
    void swipeRevealStaysBehind_data() {
        QTest::addColumn<int>("dx");
        // Towards the end two labels are accepted, so the test passes whether or not the first
        // conversation is unread.
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("towards the end") << 90 << QStringList{"Mark Read", "Unread"};
        QTest::newRow("towards the start") << -90 << QStringList{"Archive"};
    }
    void swipeRevealStaysBehind() {
        QFETCH(int, dx);
        QFETCH(QStringList, labels);
        QVERIFY(load(false, {420, 800}));
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        QTRY_VERIFY(findItem(list(), "tileName"));
        QQuickItem *tile = topmost(list(), "tileName")->parentItem();
        while (tile && !tile->property("conversationId").isValid())
            tile = tile->parentItem();
        QVERIFY(tile);
        QQuickItem *reveal = findItem(tile, "swipeReveal");
        QVERIFY(reveal);
        // The reveal's rectangle in scene coordinates. If it were moved along with the tile, the
        // same mapping during the drag would give another rectangle.
        const QRectF before =
            reveal->mapRectToScene(QRectF(0, 0, reveal->width(), reveal->height()));
        // At rest the tile's box covers exactly what a swipe would reveal.
        QQuickItem *box = findItem(tile, "panelBox");
        QVERIFY(box);
        const QRectF boxAtRest = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));

        // Dragged part of the way, and held there.
        QPoint at = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        QTest::mousePress(m_host->window(), Qt::LeftButton, {}, at);
        for (int i = 1; i <= 6; ++i) {
            at += QPoint(dx / 6, 0);
            QTest::mouseMove(m_host->window(), at, 10);
        }
        // Less than the 90 px dragged, as the first pixels of a drag may go into recognising it.
        // More than 40 px uncovered also keeps the sample point below, 12 px from the edge, clear
        // of the tile.
        QTRY_VERIFY(qAbs(tile->property("swipe").toReal()) > 40);
        QVERIFY(reveal->isVisible());
        const QRectF during =
            reveal->mapRectToScene(QRectF(0, 0, reveal->width(), reveal->height()));
        QCOMPARE(during, before);
        QCOMPARE(during, boxAtRest);
        // The uncovered strip shows the reveal's colour and its label.
        const QImage shot = m_host->grab();
        // The strip is uncovered on the side the tile moves away from: on the left when dragged
        // right, on the right when dragged left.
        const QPointF strip = dx > 0 ? QPointF(during.left() + 12, during.center().y())
                                     : QPointF(during.right() - 12, during.center().y());
        const QColor seen = shot.pixelColor(strip.toPoint());
        const QColor expected = reveal->property("color").value<QColor>();
        // A difference of up to 11 per channel is allowed, so small rendering differences don't
        // fail the test while another colour does.
        QVERIFY2(qAbs(seen.red() - expected.red()) < 12 &&
                     qAbs(seen.green() - expected.green()) < 12 &&
                     qAbs(seen.blue() - expected.blue()) < 12,
                 qPrintable(seen.name() + " instead of " + expected.name()));
        bool labelled = false;
        // The label is looked for exactly two levels below the reveal; putting another item
        // between them would make this search miss it.
        for (QQuickItem *child : reveal->childItems())
            for (QQuickItem *item : child->childItems())
                labelled = labelled || labels.contains(item->property("text").toString());
        QVERIFY(labelled);
        QVERIFY(m_host->save(
            shot,
            QStringLiteral("inbox-swipe-%1-light-420x800.png").arg(dx > 0 ? "end" : "start")));
        // Let go after a short drag, the tile must slide back to rest.
        QTest::mouseRelease(m_host->window(), Qt::LeftButton, {}, at, 10);
        QTRY_COMPARE(tile->property("swipe").toReal(), 0.0);
    }

    // The live pill takes the theme's colours: dark in the dark theme, pale in the light one.
    void liveBadgeFollowsTheTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("connected");
        QTest::newRow("dark live") << true << true;
        QTest::newRow("dark reconnecting") << true << false;
        QTest::newRow("light live") << false << true;
        QTest::newRow("light reconnecting") << false << false;
    }
    void liveBadgeFollowsTheTheme() {
        QFETCH(bool, dark);
        QFETCH(bool, connected);
        // Set before the window loads and the chat starts, so that the very first attempt at a
        // live connection is already refused.
        if (!connected)
            m_service.refuseStreams(503, 1000);
        QVERIFY(load(dark, {420, 800}));
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        // With streams refused there is no connection to wait for; those rows rely on the badge
        // text below.
        if (connected)
            QTRY_VERIFY(m_chat->connected());
        QQuickItem *badge = m_host->find("inboxLive");
        QVERIFY(badge);
        QTRY_COMPARE(findItem(badge, "liveBadgeText")->property("text").toString(),
                     QString(connected ? "Live" : "Reconnecting"));
        QTest::qWait(200);
        const QImage shot = m_host->grab();
        // Inside the pill, left of its content.
        const QPoint inside = badge->mapToScene(QPointF(4, badge->height() / 2)).toPoint();
        const QColor fill = shot.pixelColor(inside);
        // The theme's own badge fill: as dark as the dark surface, as pale as the light one.
        if (dark)
            QVERIFY2(fill.lightness() < 90, qPrintable(fill.name()));
        else
            QVERIFY2(fill.lightness() > 200, qPrintable(fill.name()));
        m_service.reset();
    }

    void tapOpens() {
        QVERIFY(load());
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        QTRY_VERIFY(findItem(list(), "tileName"));
        // Clicks the name label and not the tile itself, so the label must let the click through
        // to the tile.
        m_host->click(topmost(list(), "tileName"));
        QTRY_COMPARE(m_host->window()->property("opened").toString(),
                     inbox()->conversations()->idAt(0));
    }

    void composeSheet() {
        QVERIFY(load(false, {1280, 800}));
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        m_host->click(m_host->find("newMessage"));
        auto *sheet = m_host->find<QObject>("composeSheet");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The same model is used for both openings of the sheet, so loading() has to be waited for
        // again after the second.
        auto *compose = sheet->property("model").value<ComposeModel *>();
        QTRY_VERIFY(!compose->loading());
        QVERIFY(compose->contacts()->count() > 0);

        // Mary Ann Smith has a chat: picking her opens it.
        compose->setQuery("mary ann");
        // Compared without waiting, as the filter works on contacts that are already loaded.
        // Exactly one match makes index 0 below certain to be the right contact.
        QCOMPARE(compose->contacts()->count(), 1);
        const QString expected =
            compose->contacts()
                ->data(compose->contacts()->index(0), SubscriberListModel::ConversationIdRole)
                .toString();
        QVERIFY(!expected.isEmpty());
        // `choose` is a QML function, so its argument is passed as a QVariant. The index counts
        // rows of the filtered list, not of all contacts.
        QMetaObject::invokeMethod(sheet, "choose", Q_ARG(QVariant, 0));
        QTRY_VERIFY(!sheet->property("opened").toBool());
        QCOMPARE(m_host->window()->property("opened").toString(), expected);

        // A contact without a chat can only be reached with a template.
        QCOMPARE(settle(PeopleApi::createCustomer(m_api.get(), {}, "Noor Al Amri", "+96899887766",
                                                  "en", {}))
                     .ending.kind,
                 Ending::ok);
        m_host->click(m_host->find("newMessage"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTRY_VERIFY(!compose->loading());
        int lonely = -1;
        // Takes the first contact without a conversation id, whoever it is. The earlier query
        // listed a single contact, who has a chat, so finding one here also shows that the
        // reopened sheet is no longer held to that query.
        for (int r = 0; r < compose->contacts()->count() && lonely < 0; ++r) {
            if (compose->contacts()
                    ->data(compose->contacts()->index(r), SubscriberListModel::ConversationIdRole)
                    .toString()
                    .isEmpty())
                lonely = r;
        }
        QVERIFY(lonely >= 0);
        // Read before choosing, because the expected notice is built from it.
        const QString name = compose->contacts()->at(lonely).name;
        QMetaObject::invokeMethod(sheet, "choose", Q_ARG(QVariant, lonely));
        QTRY_COMPARE(m_host->find<QObject>("noticeText")->property("text").toString(),
                     name + " has no open chat. WhatsApp only lets you start one with an "
                            "approved template.");
    }

    // An Arabic name sits next to its avatar like any other, not pushed to the far end.
    void composeArabicNameNextToAvatar() {
        // Created before the window is loaded, so the contact is there when the sheet first asks
        // for its contacts.
        QCOMPARE(settle(PeopleApi::createCustomer(m_api.get(), {}, QString::fromUtf8("نور العامري"),
                                                  "+96899887700", "ar", {}))
                     .ending.kind,
                 Ending::ok);
        QVERIFY(load(false, {420, 800}));
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        m_host->click(m_host->find("newMessage"));
        auto *sheet = m_host->find<QObject>("composeSheet");
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *compose = sheet->property("model").value<ComposeModel *>();
        QTRY_VERIFY(!compose->loading());
        const QString arabic = QString::fromUtf8("نور العامري");
        compose->setQuery(arabic);
        QTRY_VERIFY(compose->contacts()->count() >= 1);
        QQuickItem *name = nullptr;
        // Matches on the text as well as the object name, since every row's name label has the
        // same object name.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == "composeName" && item->isVisible() &&
                item->property("text").toString() == arabic)
                name = item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        // The comma expression repeats the walk on every try, because the row may not exist yet at
        // the first. It starts at the window's content item, not at the list, as the sheet is not
        // part of the list.
        QTRY_VERIFY((walk(m_host->window()->contentItem()), name != nullptr));
        QTest::qWait(400); // the sheet's entrance
        const QImage shot = m_host->grab();
        QVERIFY(m_host->save(shot, "inbox-compose-arabic-light-420x800.png"));
        // The first inked column of the name's box is at its start, beside the avatar.
        const QRect box = name->mapRectToScene(QRectF(0, 0, name->width(), name->height()))
                              .toAlignedRect()
                              .intersected(shot.rect());
        const QColor a = shot.pixelColor(box.left(), box.top());
        const QColor b = shot.pixelColor(box.right(), box.top());
        // The background is taken from the lighter of the two top corners, in case a letter
        // touches one of them. This holds for dark text on a light page, which is why the test
        // loads the light theme.
        const QColor paper = a.lightness() > b.lightness() ? a : b;
        int first = -1;
        // Goes column by column from the left and stops at the first with a pixel more than 60
        // away from the background in lightness. QRect's right() and bottom() are inclusive, hence
        // `<=`.
        for (int x = box.left(); x <= box.right() && first < 0; ++x) {
            for (int y = box.top(); y <= box.bottom(); ++y) {
                const QColor c = shot.pixelColor(x, y);
                if (qAbs(c.lightness() - paper.lightness()) > 60) {
                    first = x;
                    break;
                }
            }
        }
        QVERIFY(first >= 0);
        // With the box starting at x = 60 and ink first at 63, the offset is 3 and the test
        // passes. Text 70 px wide pushed to the far end of a 200 px box would start about 130 px
        // in and fail.
        QVERIFY2(first - box.left() < 8,
                 qPrintable(QStringLiteral("ink starts %1 px into a %2 px box")
                                .arg(first - box.left())
                                .arg(box.width())));
    }

    void screenshots_data() {
        // `what` picks the state to bring the screen into; a value that screenshots() doesn't know
        // falls into its last branch, the empty list.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QSize>("size");
        const QSize narrow(420, 800), wide(1280, 800);
        QTest::newRow("light compose") << false << "compose" << narrow;
        QTest::newRow("dark compose") << true << "compose" << narrow;
        QTest::newRow("light compose wide") << false << "compose" << wide;
        QTest::newRow("dark compose wide") << true << "compose" << wide;
        QTest::newRow("light search") << false << "search" << narrow;
        QTest::newRow("dark empty") << true << "empty" << narrow;
        QTest::newRow("light menu wide") << false << "menu" << wide;
        QTest::newRow("dark menu wide") << true << "menu" << wide;
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QString, what);
        QFETCH(QSize, size);
        QVERIFY(load(dark, size));
        QCOMPARE(settleVoid(m_chat->start()).kind, Ending::ok);
        // Waited for in every row, so that the pictures show the connected state and don't vary
        // with timing.
        QTRY_VERIFY(m_chat->connected());
        if (what == "compose") {
            m_host->click(m_host->find("newMessage"));
            auto *sheet = m_host->find<QObject>("composeSheet");
            QTRY_VERIFY(!sheet->property("model").value<ComposeModel *>()->loading());
            // A dialog on a wide window, a sheet on a narrow one.
            QCOMPARE(sheet->property("dialog").toBool(), size.width() >= 900);
        } else if (what == "search") {
            // The query goes straight to the model; typing into the field is covered by
            // searchFindsWordInMessage().
            inbox()->onQueryChanged("pickup");
            QTRY_VERIFY_WITH_TIMEOUT(!inbox()->shownHits().isEmpty(), 3000);
            QMetaObject::invokeMethod(list(), "positionViewAtEnd");
        } else if (what == "menu") {
            QTRY_VERIFY(findItem(list(), "tileName"));
            rightClick(tileOf(list(), inbox()->conversations()->idAt(1)));
            QTRY_VERIFY(tileMenu()->property("opened").toBool());
            // The pointer rests on the second entry.
            m_host->hover(m_host->find("tileMenuArchive"));
        } else {
            // A filter together with a query that is meant to match nothing, so the picture shows
            // the empty state.
            inbox()->setFilter("mine");
            inbox()->onQueryChanged("nobody-here");
        }
        // A fixed pause before the grab, so that changes still under way can finish.
        QTest::qWait(300);
        const QImage shot = m_host->grab();
        if (what == "menu") {
            // The menu wears the theme: dark on the dark page, white on the light one, and its
            // labels stand out from it.
            const QRectF box = sceneRect(menuBox());
            // Three pixels in from the left edge at half height, beside the entries' labels, so
            // that the sample is the menu's own fill.
            const QColor fill =
                shot.pixelColor(QPointF(box.left() + 3, box.center().y()).toPoint());
            if (dark)
                QVERIFY2(fill.lightness() < 60, qPrintable(fill.name()));
            else
                QVERIFY2(fill.lightness() > 240, qPrintable(fill.name()));
            const QColor ink = m_host->find("tileMenuOpen")
                                   ->findChild<QQuickItem *>("contextMenuItemText")
                                   ->property("color")
                                   .value<QColor>();
            // Lightness runs from 0 to 255. On a fill of 250 the labels must be darker than 130;
            // on one of 40 they must be lighter than 160.
            QVERIFY2(qAbs(ink.lightness() - fill.lightness()) > 120,
                     qPrintable(ink.name() + " on " + fill.name()));
        }
        // The name is made of state, theme and size, as in inbox-menu-dark-1280x800.png, so no two
        // data rows write to the same file.
        QVERIFY(m_host->save(shot, QStringLiteral("inbox-%1-%2-%3x%4.png")
                                       .arg(what, dark ? "dark" : "light")
                                       .arg(size.width())
                                       .arg(size.height())));
    }
};

QTEST_MAIN(ConversationListViewTest)
#include "test_conversation_list_view.moc"
