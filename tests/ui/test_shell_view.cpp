// The frame rendered offscreen against a real stand-in service: it starts the chat engine after
// its first frame, keeps its areas right while the window is resized across both breakpoints
// with a conversation open, answers Ctrl+1 to Ctrl+5, and announces its navigation. PNGs go to
// $PALVIO_TEST_OUTPUT.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "core/session/session.h"
#include "screen_host.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/inbox/inbox_model.h"
#include "ui/kit/notices.h"
#include "ui/kit/palvio_theme.h"
#include "ui/shell/shell_state.h"

#include <QAccessible>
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
                         "    property Notifier notifier\n"
                         "    color: kit.background\n"
                         "    PalvioTheme { id: kit; dark: window.dark; stillness: true }\n"
                         "    Shell {\n"
                         "        objectName: \"shell\"\n"
                         "        anchors.fill: parent\n"
                         "        focus: true\n"
                         "        theme: kit\n"
                         "        session: window.session\n"
                         "        notifier: window.notifier\n"
                         "    }\n"
                         "    NoticeHost { theme: kit }\n"
                         "}\n";

} // namespace

class ShellViewTest : public QObject {
    Q_OBJECT

    DevService m_service;
    // Preferences and secrets live as long as the test object and init() does not clear them, so
    // what one test's ApiClient stores here is still present for the next.
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    // The order of these pointers is the order of dependence: the Notifier is built on the
    // channel, the ChatStore on the client and the notifier, the Session on raw pointers to client
    // and store, and the window on the session. Members are destroyed in reverse, so keep each one
    // below what it uses.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<MethodChannel> m_channel;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<ChatStore> m_chat;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ScreenHost> m_host;

    // Reads the frame's state object from the loaded Shell item. It goes through m_host on each
    // call, so it may only be used once load() has returned true.
    ShellState *frame() const {
        return m_host->find("shell")->property("frame").value<ShellState *>();
    }
    // isVisible() is the effective visibility, so a hidden parent hides the item too, and an area
    // collapsed to zero width counts as hidden. A name that is not found also gives false, so a
    // negative check holds for an item that has not been created.
    bool visible(const QString &name) const {
        QQuickItem *item = m_host->find(name);
        return item && item->isVisible() && item->width() > 0;
    }
    // Fills the properties that the root of kHost declares, plus the window's size. Session and
    // notifier go in as plain pointers to what init() built. On failure the QML error is printed
    // and false returned; callers wrap the call in QVERIFY so the test stops before it touches a
    // missing item.
    bool load(bool dark, QSize size) {
        m_host = std::make_unique<ScreenHost>();
        QQuickWindow *window =
            m_host->load(kHost, {{"dark", dark},
                                 {"width", size.width()},
                                 {"height", size.height()},
                                 {"session", QVariant::fromValue(m_session.get())},
                                 {"notifier", QVariant::fromValue(m_notifier.get())}});
        if (!window)
            qWarning() << m_host->error();
        return window != nullptr;
    }

private slots:
    // When this fails, Qt Test runs none of the test functions, so they can all take a running
    // service for granted.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    // Runs before every test function and every data row, so a refusal set on the service or a
    // conversation opened by one row does not reach the next. A failed sign-in returns at the
    // QCOMPARE, leaving the members after m_api unbuilt.
    void init() {
        m_service.reset();
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        // No launcher here: the permission request goes unanswered and the banner stays.
        m_channel = std::make_unique<MethodChannel>(Notifier::channelName);
        m_notifier = std::make_unique<Notifier>(*m_channel);
        m_chat = std::make_unique<ChatStore>(*m_api, nullptr, m_notifier.get());
        m_session =
            std::make_unique<Session>(Session::Engines{.api = m_api.get(), .chat = m_chat.get()});
    }

    void cleanup() {
        // The window goes first because its QML is bound to the session and the notifier. The
        // session follows, as it holds raw pointers to the client and the store.
        m_host.reset();
        m_session.reset();
        // The store is disposed of while the client and the notifier it was given still exist. The
        // check covers a store that was never built because init() stopped at the sign-in.
        if (m_chat)
            m_chat->dispose();
        m_chat.reset();
        m_notifier.reset();
        m_channel.reset();
        m_api.reset();
    }

    void startsAfterFirstFrame() {
        // Still empty after sign-in and after the engines are built: nothing is fetched until the
        // shell is shown, which is what the next lines prove.
        QCOMPARE(m_chat->conversations().size(), 0);
        QVERIFY(load(false, {1280, 800}));
        QTRY_VERIFY(m_chat->conversations().size() > 0);
        QTRY_VERIFY(m_chat->connected());
        QVERIFY(!visible("connectionBanner"));
        QCOMPARE(m_host->find("topBar")->isVisible(), false); // Chats has its own header
    }

    // Steps over both breakpoints from either side: 1180 and 1179 for the details panel, 900 and
    // 899 for the rail and the two-column layout. The last step, 1300, shows that the areas hidden
    // on the way down come back without reopening anything.
    void resizeAcrossBreakpoints() {
        QVERIFY(load(false, {1280, 800}));
        QTRY_VERIFY(m_chat->conversations().size() > 0);
        const QString id = m_chat->conversations().first().id;
        frame()->openFromList(id);
        QTRY_VERIFY(frame()->hasOpenConversation());

        struct Step {
            int width;
            // The expected visibility of the five areas at that width, in the order in which they
            // are checked below.
            bool list, thread, details, rail, bottom;
        };
        // Opened in the wide layout, so narrowing shows the list, not the thread.
        const QList<Step> steps{
            {1280, true, true, true, true, false},  {1180, true, true, true, true, false},
            {1179, true, true, false, true, false}, {900, true, true, false, true, false},
            {899, true, false, false, false, true}, {420, true, false, false, false, true},
            {1300, true, true, true, true, false}};
        for (const Step &step : steps) {
            m_host->window()->resize(step.width, 800);
            // The resize reaches the frame through the event loop, so its width is awaited first;
            // the short wait after it lets the areas settle before they are measured.
            QTRY_COMPARE(frame()->width(), qreal(step.width));
            QTest::qWait(20);
            const QString at = QString::number(step.width);
            QVERIFY2(visible("listArea") == step.list, qPrintable(at));
            QVERIFY2(visible("threadArea") == step.thread, qPrintable(at));
            QVERIFY2(visible("detailsArea") == step.details, qPrintable(at));
            QVERIFY2(visible("navRail") == step.rail, qPrintable(at));
            QVERIFY2(visible("bottomNav") == step.bottom, qPrintable(at));
        }

        // In the narrow layout a tap opens the thread alone; widening keeps everything.
        m_host->window()->resize(420, 800);
        QTRY_VERIFY(!frame()->wide());
        // The conversation is already open, but opened from the list in the narrow layout it also
        // switches thread mode on, which the wide layout had not done.
        frame()->openFromList(id);
        QTRY_VERIFY(visible("threadArea"));
        QVERIFY(!visible("listArea"));
        QVERIFY(!visible("bottomNav"));
        // Going back leaves thread mode only. The conversation stays open, which is why widening
        // to 1280 brings the details area up again without another tap.
        m_host->click(m_host->find("threadBack"));
        QTRY_VERIFY(visible("listArea"));
        m_host->window()->resize(1280, 800);
        QTRY_VERIFY(visible("detailsArea"));
        // Closing here takes back the wish for the panel, so the dialog opened below at 1000 does
        // not depend on the panel having been wanted.
        m_host->click(m_host->find("detailsClose"));
        QTRY_VERIFY(!visible("detailsArea"));

        // Without room for the panel the thread's Details button opens them as a dialog.
        m_host->window()->resize(1000, 800);
        QTRY_COMPARE(frame()->width(), qreal(1000));
        auto *sheet = m_host->find<QObject>("detailsSheet");
        QVERIFY(!sheet->property("visible").toBool());
        m_host->click(m_host->find("threadDetails"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(sheet->property("dialog").toBool());
        QVERIFY(!visible("detailsArea"));
    }

    // Counts down because the frame starts on section 0: pressing Ctrl+1 first would pass even if
    // the key did nothing. From 5 downwards each press has to change the section, 5 giving section
    // 4 and 1 giving section 0. The digit key codes are consecutive, so Key_0 + n is the key for
    // n.
    void keyboardSections() {
        QVERIFY(load(false, {1280, 800}));
        for (int n = 5; n >= 1; --n) {
            QTest::keyClick(m_host->window(), Qt::Key_0 + n, Qt::ControlModifier);
            QTRY_COMPARE(frame()->section(), n - 1);
        }
        QTest::keyClick(m_host->window(), Qt::Key_3, Qt::ControlModifier);
        QTRY_VERIFY(visible("contactsSection"));
        QVERIFY(visible("topBar"));
    }

    void accessibleNavigation() {
        QVERIFY(load(false, {420, 800}));
        // With nothing unread the label is plain "Chats", so the total must have arrived before
        // the name is compared.
        QTRY_VERIFY(m_chat->totalUnread() > 0);
        // The test switches accessibility on itself instead of relying on an assistive tool to do
        // so.
        QAccessible::setActive(true);
        QQuickItem *root = m_host->window()->contentItem();
        QAccessibleInterface *chats =
            QAccessible::queryAccessibleInterface(findItem(root, "bottom_0"));
        QVERIFY(chats);
        QCOMPARE(chats->text(QAccessible::Name),
                 QString("Chats, %1 unread").arg(m_chat->totalUnread()));
        QVERIFY(chats->state().selected);
        QAccessibleInterface *contacts =
            QAccessible::queryAccessibleInterface(findItem(root, "bottom_2"));
        QCOMPARE(contacts->text(QAccessible::Name), QString("Contacts"));
        QVERIFY(!contacts->state().selected);
        // Presses the entry through its accessible action, with no mouse event, so this fails if
        // the item can only be clicked. The number in the object name is the section: bottom_2
        // leads to section 2.
        contacts->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(frame()->section(), 2);
    }

    // Every control of the inbox is one stop of the Tab chain, in reading order: the banner, the
    // rail (wide) from the top, the header left to right, the pills, the list, the bottom bar
    // (narrow), and in the wide layout the list column's edge that resizes it. The list is one
    // stop; its arrows move the current tile, which wears the ring, and Enter opens it.
    void tabReachesEveryControl_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("order");
        // The banner is part of the order because nobody answers the permission request here. That
        // makes 15 stops in the wide layout (2 + 5 + 7 + 1) and 14 in the narrow one (2 + 7 + 5).
        const QStringList banner{"bannerNotNow", "bannerTurnOn"};
        const QStringList inbox{"newMessage",  "inboxSearch", "sortButton",      "pill_all",
                                "pill_unread", "pill_mine",   "conversationList"};
        const QStringList rail{"rail_0", "rail_1", "rail_2", "rail_3", "rail_4"};
        const QStringList bottom{"bottom_0", "bottom_1", "bottom_2", "bottom_3", "bottom_4"};
        QTest::newRow("wide") << QSize(1280, 800)
                              << banner + rail + inbox + QStringList{"listHandle"};
        QTest::newRow("narrow") << QSize(420, 800) << banner + inbox + bottom;
    }
    void tabReachesEveryControl() {
        QFETCH(QSize, size);
        QFETCH(QStringList, order);
        QVERIFY(load(false, size));
        // Key focus follows the active window, so the Tab presses count only once this window is
        // active.
        m_host->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_host->window()));
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = findItem(m_host->window()->contentItem(), "conversationList")));
        // The list needs rows before the walk: the Down key below has to find a second tile to
        // move to.
        QTRY_VERIFY(list->isVisible() && list->property("count").toInt() > 2);

        QStringList round = m_host->tabRound(order);
        QVERIFY2(!round.isEmpty(), "the Tab chain does not come round");
        const qsizetype start = round.indexOf(order.first());
        QVERIFY2(start >= 0, qPrintable(round.join(", ")));
        // The round may begin at any control, so it is rotated to begin at the expected first one.
        // For example c, d, a, b with a expected first gives start 2, then a, b followed by c, d.
        // Comparing whole lists afterwards catches a missing, an extra and a misplaced stop alike.
        round = round.mid(start) + round.first(start);
        QCOMPARE(round, order);

        // The arrows move the current tile; Enter opens it.
        QVERIFY(m_host->tabTo(list));
        QCOMPARE(list->property("currentIndex").toInt(), 0);
        QTest::keyClick(m_host->window(), Qt::Key_Down);
        QTRY_COMPARE(list->property("currentIndex").toInt(), 1);
        auto *tile = list->property("currentItem").value<QQuickItem *>();
        QVERIFY(tile->findChild<QQuickItem *>("focusRing")->isVisible());
        QVERIFY(m_host->save(
            m_host->grab(),
            QStringLiteral("inbox-keyboard-light-%1x%2.png").arg(size.width()).arg(size.height())));
        // Taken before Enter, so the opened conversation is compared with the tile that wore the
        // ring at that moment.
        const QString id = tile->property("conversationId").toString();
        QTest::keyClick(m_host->window(), Qt::Key_Return);
        QTRY_VERIFY(frame()->hasOpenConversation());
        // With nothing open, value_or supplies an empty Conversation, so the comparison simply
        // keeps waiting.
        QTRY_COMPARE(m_chat->openConversation().value_or(Conversation{}).id, id);
    }

    // While the live badge reads "Reconnecting" the header still holds its buttons and the
    // "N new" pill whole, in the narrow window and in the wide layout's list column.
    void inboxHeaderFitsWhileReconnecting_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrow") << QSize(420, 800);
        QTest::newRow("wide") << QSize(1280, 800);
    }
    void inboxHeaderFitsWhileReconnecting() {
        QFETCH(QSize, size);
        // Set before load(), since showing the shell is what starts the engine. Only the streams
        // are refused; the list still loads through ordinary requests, so the pill has something
        // to count while the badge stays on "Reconnecting".
        m_service.refuseStreams(503, 1000);
        QVERIFY(load(false, size));
        QQuickItem *header = nullptr;
        QTRY_VERIFY((header = findItem(m_host->window()->contentItem(), "inboxHeader")));
        auto *inbox = header->property("model").value<InboxModel *>();
        // The pill has text only when there are new messages to report, and without it the header
        // would be measured with more room than in the case that matters.
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->loading() && !inbox->newPill().isEmpty(), 10000);
        QVERIFY(!inbox->connected());
        QQuickItem *badge = findItem(header, "inboxLive");
        QCOMPARE(findItem(badge, "liveBadgeText")->property("text").toString(),
                 QString("Reconnecting"));
        QTest::qWait(100);
        QVERIFY(m_host->save(m_host->grab(), QStringLiteral("inbox-reconnecting-light-%1x%2.png")
                                                 .arg(size.width())
                                                 .arg(size.height())));
        // Header and items are measured in scene coordinates, because the items may sit at
        // different depths below the header.
        const QRectF bounds = sceneRect(header);
        for (const char *name : {"newMessage", "sortButton", "newPill", "inboxLive", "greeting"}) {
            QQuickItem *item = findItem(header, name);
            QVERIFY2(item && item->isVisible(), name);
            const QRectF rect = sceneRect(item);
            QVERIFY2(bounds.contains(rect), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6-%7")
                                                           .arg(name)
                                                           .arg(bounds.left())
                                                           .arg(bounds.right())
                                                           .arg(rect.x())
                                                           .arg(rect.y())
                                                           .arg(rect.width())
                                                           .arg(rect.height())));
        }
        // Whole, not squeezed: the buttons and the pill keep their own widths.
        for (const char *name : {"newMessage", "sortButton", "newPill"}) {
            QQuickItem *item = findItem(header, name);
            // An item squeezed by its layout would still lie inside the header, so the check above
            // cannot notice it. Half a pixel is allowed for fractional sizes: a button with an
            // implicit width of 40 passes at 39.5 and fails at 39. The greeting and the badge are
            // left out and may shrink.
            QVERIFY2(item->width() >= item->implicitWidth() - 0.5, name);
        }
    }

    // The window's notice floats above the narrow layout's bottom bar, never over it, and
    // keeps to the bottom edge where there is no bar.
    void noticeStaysAboveTheBottomBar_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("bar");
        QTest::newRow("narrow") << QSize(420, 800) << true;
        QTest::newRow("wide") << QSize(1280, 800) << false;
    }
    void noticeStaysAboveTheBottomBar() {
        QFETCH(QSize, size);
        QFETCH(bool, bar);
        QVERIFY(load(false, size));
        QTRY_VERIFY(m_chat->connected());
        // The shell and the NoticeHost in kHost share one theme object, so a notice shown through
        // the shell's theme appears in the window's host.
        auto *theme = m_host->find("shell")->property("theme").value<PalvioTheme *>();
        QVERIFY(theme);
        theme->notices()->show(QStringLiteral("Archived conversation with Mary Ann Smith"));
        QQuickItem *notice = m_host->find("notice");
        // Full opacity means the notice has finished appearing, so its rectangle is measured at
        // rest.
        QTRY_COMPARE(notice->opacity(), 1.0);
        QCOMPARE(visible("bottomNav"), bar);
        const QRectF rect = sceneRect(notice);
        if (bar) {
            const QRectF nav = sceneRect(m_host->find("bottomNav"));
            QVERIFY2(!rect.intersects(nav),
                     qPrintable(QStringLiteral("notice bottom %1, bar top %2")
                                    .arg(rect.bottom())
                                    .arg(nav.top())));
            // Rectangles that merely touch do not intersect, so the gap is checked separately:
            // with the bar's top at 740 the notice must end at 732 or higher.
            QVERIFY(nav.top() - rect.bottom() >= 8);
        } else {
            // In the 800 pixel high window the notice's bottom edge therefore lies at exactly 776.
            QCOMPARE(size.height() - rect.bottom(), 24.0);
        }
        QVERIFY(m_host->save(
            m_host->grab(),
            QStringLiteral("shell-notice-light-%1x%2.png").arg(size.width()).arg(size.height())));
        theme->notices()->dismiss();
    }

    // What became of the local cache shows once in the window's notice, whether the session
    // knew it before the shell was drawn or learns it while the shell shows.
    void cacheNoticeShowsOnce_data() {
        QTest::addColumn<bool>("knownBefore");
        QTest::addColumn<Session::Cache>("cache");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        QTest::newRow("rebuilt, known before the shell")
            << true << Session::Cache::rebuilt
            << "The local cache was damaged and has been rebuilt."
            << "neutral";
        QTest::newRow("not opened, learnt while it shows")
            << false << Session::Cache::unavailable
            << "The local cache could not be opened, so messages typed offline cannot be kept."
            << "danger";
    }
    // The two rows cover both orders of events. Set before load(), the news has to wait in the
    // session until there is a shell to show it; set afterwards, the running shell has to pick up
    // the change.
    void cacheNoticeShowsOnce() {
        QFETCH(bool, knownBefore);
        QFETCH(Session::Cache, cache);
        QFETCH(QString, text);
        QFETCH(QString, tone);
        if (knownBefore)
            m_session->setCache(cache);
        QVERIFY(load(false, {1280, 800}));
        auto *theme = m_host->find("shell")->property("theme").value<PalvioTheme *>();
        QVERIFY(theme);
        if (!knownBefore) {
            QTest::qWait(50);
            // A session without cache news shows no notice, so the count of 1 at the end belongs
            // to the one this test caused.
            QCOMPARE(theme->notices()->serial(), 0);
            m_session->setCache(cache);
        }
        QTRY_COMPARE(m_host->find("notice")->opacity(), 1.0);
        QCOMPARE(m_host->find("noticeText")->property("text").toString(), text);
        QCOMPARE(theme->notices()->toneName(), tone);
        QAccessibleInterface *notice =
            QAccessible::queryAccessibleInterface(m_host->find("notice"));
        QVERIFY(notice);
        QCOMPARE(notice->text(QAccessible::Name), text);
        // Told: the session holds it no more, and nothing tells it again.
        QCOMPARE(m_session->cacheNotice(), QString());
        // In the first row this repeats the value already told, in the second it is a different
        // one after "unavailable". Neither may raise a second notice, so the serial stays at 1.
        m_session->setCache(Session::Cache::rebuilt);
        QTest::qWait(50);
        QCOMPARE(theme->notices()->serial(), 1);
        theme->notices()->dismiss();
    }

    // A desktop window shows a screenful of rows: whole rows inside a 1280x780 window once the
    // notifications offer is put away.
    void desktopDensity_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("least");
        QTest::newRow("conversations") << 0 << "conversationList" << 10;
        // Under the top bar that the other sections carry.
        QTest::newRow("contacts") << 2 << "contactList" << 9;
    }
    // Counts rows as a user would see them. Both lists must hold at least 20 entries, well above
    // the required 10 and 9, so the result is limited by the height of the view and not by the
    // data.
    void desktopDensity() {
        QFETCH(int, section);
        QFETCH(QString, list);
        QFETCH(int, least);
        QVERIFY(load(false, {1280, 780}));
        QTRY_VERIFY(m_chat->conversations().size() >= 20);
        QTRY_VERIFY(visible("bannerNotNow"));
        // The banner is awaited before it is dismissed; while shown it takes height away from the
        // rows.
        m_host->click(m_host->find("bannerNotNow"));
        QTRY_VERIFY(!visible("notificationsBanner"));
        frame()->select(section);
        QQuickItem *view = nullptr;
        QTRY_VERIFY((view = findItem(m_host->window()->contentItem(), list)) && view->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(view->property("count").toInt() >= 20, 10000);
        QTest::qWait(50);
        const QRectF port = sceneRect(view);
        int whole = 0;
        auto *content = view->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *row : content->childItems()) {
            // Only rows lying entirely inside the view count. With rows 60 high in a view of 640,
            // ten are whole and the one cut off by the bottom edge is not counted. Hidden or
            // zero-height children of the content item are passed over.
            if (row->isVisible() && row->height() > 0 && port.contains(sceneRect(row)))
                ++whole;
        }
        QVERIFY2(
            whole >= least,
            qPrintable(QStringLiteral("%1 whole rows in %2 px").arg(whole).arg(port.height())));
        QVERIFY(m_host->save(m_host->grab(), QStringLiteral("density-%1-1280x780.png").arg(list)));
    }

    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("section");
        QTest::newRow("light wide") << false << QSize(1280, 800) << 0;
        QTest::newRow("dark wide") << true << QSize(1280, 800) << 0;
        QTest::newRow("light narrow") << false << QSize(420, 800) << 0;
        QTest::newRow("dark narrow") << true << QSize(420, 800) << 0;
        QTest::newRow("light wide bookings") << false << QSize(1280, 800) << 1;
        QTest::newRow("dark narrow profile") << true << QSize(420, 800) << 4;
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(int, section);
        QVERIFY(load(dark, size));
        // Waits for the live connection so that the pictures do not catch the header while it is
        // still connecting.
        QTRY_VERIFY(m_chat->connected());
        frame()->select(section);
        // A conversation is opened only where all the columns fit. In the 420 wide window the same
        // call would enter thread mode and the picture would show the thread in place of the list.
        if (section == 0 && size.width() >= 1180) {
            frame()->openFromList(m_chat->conversations().first().id);
            QTRY_VERIFY(visible("detailsArea"));
        }
        const QImage shot = m_host->grab();
        // The last data row, for instance, is saved as shell-dark-4-420x800.png, so each row has a
        // file of its own.
        const QString name = QStringLiteral("shell-%1-%2-%3x%4.png")
                                 .arg(dark ? "dark" : "light")
                                 .arg(section)
                                 .arg(size.width())
                                 .arg(size.height());
        QVERIFY(m_host->save(shot, name));
    }
};

// Runs the private slots as tests, pairing each function with its _data table. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ShellViewTest)
#include "test_shell_view.moc"
