// The signed-in frame: its layout rules, badges and ways back as tables on the model, and the
// frame itself rendered offscreen against a real stand-in service. PNGs go to
// $PALVIO_TEST_OUTPUT.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "core/session/navigation.h"
#include "core/session/session.h"
#include "screen_host.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "ui/root/window_layout.h"
#include "ui/shell/shell_state.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace palvio;
using namespace palvio::test;

namespace {

Conversation conversation(const QString &id, const QString &name, int unread) {
    Conversation c;
    c.id = id;
    c.name = name;
    c.customerPhone = "+9689100000" + id.right(1);
    c.unreadCount = unread;
    return c;
}

// A chat engine without a service: its list is set directly and opening a conversation only
// records which one is open (the thread fetch fails at once and is dropped).
struct OfflineChat {
    MemoryPreferences prefs;
    MemorySecretStore secrets;
    ApiClient api{std::nullopt, prefs, secrets};
    ChatStore chat{api, nullptr, nullptr};
    Session session{Session::Engines{.api = &api, .chat = &chat}};

    explicit OfflineChat(QList<Conversation> list = {conversation("c1", "Mary Ann Smith", 2),
                                                     conversation("c2", "Salim", 0)}) {
        chat.conversationModel()->replace(std::move(list));
    }
};

// A notifier whose launcher side answers the permission request with `granted`.
struct Launcher {
    MethodChannel appEnd{Notifier::channelName};
    MethodChannel launcherEnd{Notifier::channelName};
    Notifier notifier{appEnd};
    int requests = 0;

    explicit Launcher(bool granted) {
        MethodChannel::join(appEnd, launcherEnd);
        launcherEnd.setHandler([this, granted](QString, QVariant) -> QCoro::Task<ChannelReply> {
            ++requests;
            co_return ChannelReply::of(granted);
        });
    }
};

} // namespace

class ShellTest : public QObject {
    Q_OBJECT

private slots:
    void layout_data() {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("threadOpen");
        QTest::addColumn<bool>("conversationOpen");
        QTest::addColumn<bool>("showDetails");
        // wide, thread mode, details panel, top bar, bottom bar
        QTest::addColumn<QList<bool>>("expected");

        QTest::newRow("900 is wide")
            << 900.0 << 0 << false << true << true << QList<bool>{true, false, false, false, false};
        QTest::newRow("899 is narrow")
            << 899.0 << 0 << false << true << true << QList<bool>{false, false, false, false, true};
        QTest::newRow("1180 shows details")
            << 1180.0 << 0 << false << true << true << QList<bool>{true, false, true, false, false};
        QTest::newRow("1179 hides details") << 1179.0 << 0 << false << true << true
                                            << QList<bool>{true, false, false, false, false};
        QTest::newRow("wide without a conversation")
            << 1400.0 << 0 << false << false << true
            << QList<bool>{true, false, false, false, false};
        QTest::newRow("details not wanted") << 1400.0 << 0 << false << true << false
                                            << QList<bool>{true, false, false, false, false};
        QTest::newRow("wide other section")
            << 1400.0 << 1 << false << true << true << QList<bool>{true, false, false, true, false};
        QTest::newRow("narrow thread mode")
            << 420.0 << 0 << true << true << true << QList<bool>{false, true, false, false, false};
        QTest::newRow("thread wanted, none open")
            << 420.0 << 0 << true << false << true << QList<bool>{false, false, false, false, true};
        QTest::newRow("narrow other section keeps thread")
            << 420.0 << 3 << true << true << true << QList<bool>{false, false, false, true, true};
    }
    void layout() {
        QFETCH(qreal, width);
        QFETCH(int, section);
        QFETCH(bool, threadOpen);
        QFETCH(bool, conversationOpen);
        QFETCH(bool, showDetails);
        QFETCH(QList<bool>, expected);

        OfflineChat offline;
        ShellState state;
        state.setSession(&offline.session);
        state.setWidth(420);
        if (conversationOpen)
            state.open("c1", threadOpen);
        else if (threadOpen)
            state.open("missing", true); // thread wanted, but nothing of the list is open
        if (!showDetails) {
            state.setWidth(1400);
            state.details();
        }
        state.select(section);
        state.setWidth(width);
        QCOMPARE(state.threadOpen(), threadOpen);
        const QList<bool> actual{state.wide(), state.threadMode(), state.detailsPanelShown(),
                                 state.topBarShown(), state.bottomNavShown()};
        QCOMPARE(actual, expected);
        // Changing the section never touches thread mode: Chats shows the thread again.
        state.select(0);
        QCOMPARE(state.threadMode(), !state.wide() && threadOpen && conversationOpen);
    }

    // The columns keep the width asked for while the thread keeps threadMin beside them, and
    // give way, down to their own minimums, when it would not. The width asked for is kept:
    // widening the window brings it back.
    void columns_data() {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("askList");
        QTest::addColumn<qreal>("askDetails");
        QTest::addColumn<qreal>("list");
        QTest::addColumn<qreal>("details");
        QTest::newRow("defaults at 1280") << 1280.0 << 0.0 << 0.0 << 340.0 << 300.0;
        QTest::newRow("wider list at 1280") << 1280.0 << 420.0 << 0.0 << 420.0 << 300.0;
        QTest::newRow("list past its maximum") << 1600.0 << 900.0 << 0.0 << 560.0 << 300.0;
        QTest::newRow("list below its minimum") << 1280.0 << 100.0 << 0.0 << 280.0 << 300.0;
        QTest::newRow("details past their maximum") << 1600.0 << 0.0 << 900.0 << 340.0 << 440.0;
        QTest::newRow("no details at 1000, list fits") << 1000.0 << 500.0 << 0.0 << 500.0 << 0.0;
        QTest::newRow("no details at 900, list gives way") << 900.0 << 520.0 << 0.0 << 452.0 << 0.0;
        QTest::newRow("both give way at 1180") << 1180.0 << 480.0 << 400.0 << 472.0 << 260.0;
    }
    void columns() {
        QFETCH(qreal, width);
        QFETCH(qreal, askList);
        QFETCH(qreal, askDetails);
        QFETCH(qreal, list);
        QFETCH(qreal, details);
        OfflineChat offline;
        MemoryPreferences prefs;
        WindowLayout kept(&prefs);
        ShellState state;
        state.setSession(&offline.session);
        state.setWindowLayout(&kept);
        state.setWidth(2400);
        state.open("c1", false);
        if (askList > 0)
            state.resizeList(askList);
        if (askDetails > 0)
            state.resizeDetails(askDetails);
        state.setWidth(width);
        QCOMPARE(state.listWidth(), list);
        QCOMPARE(state.detailsWidth(), details);
        QVERIFY(width - ShellState::railWidth - list - details >= ShellState::threadMin);
        // What was asked for comes back at full width, and is what the preferences keep.
        state.setWidth(2400);
        if (askList > 0) {
            QCOMPARE(state.listWidth(),
                     std::clamp(askList, WindowLayout::listMin, WindowLayout::listMax));
            kept.save();
            QCOMPARE(prefs.value("palvio_list_width"),
                     std::optional<QString>(QString::number(qRound(state.listWidth()))));
        }
    }

    void badges_data() {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("rail");
        QTest::addColumn<QString>("bottom");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << 0 << ""
                              << ""
                              << "Chats";
        QTest::newRow("5") << 5 << "5"
                           << "5"
                           << "Chats, 5 unread";
        QTest::newRow("99") << 99 << "99"
                            << "99"
                            << "Chats, 99 unread";
        QTest::newRow("150") << 150 << "150"
                             << "99"
                             << "Chats, 150 unread";
        QTest::newRow("999") << 999 << "999"
                             << "99"
                             << "Chats, 999 unread";
        QTest::newRow("1000") << 1000 << "999+"
                              << "99"
                              << "Chats, 1000 unread";
    }
    void badges() {
        QFETCH(int, unread);
        QFETCH(QString, rail);
        QFETCH(QString, bottom);
        QFETCH(QString, label);
        // Through the engine's total, not only the formatting.
        OfflineChat offline(
            {conversation("c1", "A", unread / 2), conversation("c2", "B", unread - unread / 2)});
        ShellState state;
        state.setSession(&offline.session);
        QCOMPARE(state.totalUnread(), unread);
        QCOMPARE(state.railBadge(), rail);
        QCOMPARE(state.bottomBadge(), bottom);
        QCOMPARE(state.chatsAccessibleLabel(), label);
    }

    void waysBack() {
        OfflineChat offline;
        ShellState state;
        state.setSession(&offline.session);
        state.setWidth(420);
        QVERIFY(!state.backRequested()); // not in thread mode: not the shell's to use

        state.openFromList("c1"); // narrow: the list's tap opens the thread
        QVERIFY(state.threadMode());
        state.back();
        QVERIFY(!state.threadMode());

        state.openFromList("c1");
        QVERIFY(state.backRequested());
        QVERIFY(!state.threadMode());

        state.openFromList("c1");
        // A slow drag, each step 12 or less, stays; one quick step leaves.
        for (int i = 0; i < 20; ++i)
            state.dragUpdate(12);
        QVERIFY(state.threadMode());
        state.dragUpdate(-30);
        QVERIFY(state.threadMode());
        state.dragUpdate(12.5);
        QVERIFY(!state.threadMode());

        // Wide: the list's tap opens beside the list without thread mode.
        state.setWidth(1280);
        state.openFromList("c2");
        QCOMPARE(offline.chat.openIdText(), QString("c2"));
        QVERIFY(!state.threadOpen());
    }

    void detailsAction() {
        OfflineChat offline;
        ShellState state;
        state.setSession(&offline.session);
        state.setWidth(420);
        state.openFromList("c1");
        QVERIFY(state.details()); // narrow: the view opens the sheet
        QVERIFY(state.showDetails());

        // Between 900 and 1179 there is no room for the panel: the view opens the details as a
        // dialog instead of doing nothing, and the wish for the panel is left as it was.
        state.setWidth(1000);
        QVERIFY(state.details());
        QVERIFY(state.showDetails());
        QVERIFY(!state.detailsPanelShown());
        state.setWidth(1200);
        QVERIFY(state.detailsPanelShown());
        QVERIFY(!state.details()); // wide enough: the panel is toggled
        QVERIFY(!state.detailsPanelShown());
        QVERIFY(!state.details());
        QVERIFY(state.detailsPanelShown());
        state.closeDetails();
        QVERIFY(!state.detailsPanelShown());
    }

    void notificationsBanner_data() {
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted") << true;
        QTest::newRow("refused") << false;
    }
    void notificationsBanner() {
        QFETCH(bool, granted);
        Launcher launcher(granted);
        ShellState state;
        state.setNotifier(&launcher.notifier);
        QVERIFY(state.bannerShown());
        state.enableNotifications();
        // "Turn on" hides the banner whatever the answer.
        QTRY_VERIFY(!state.bannerShown());
        QCOMPARE(launcher.requests, 1);
        QCOMPARE(launcher.notifier.enabled(), granted);

        Launcher later(false);
        ShellState other;
        other.setNotifier(&later.notifier);
        other.dismissBanner(); // "Not now"
        QVERIFY(!other.bannerShown());
        QCOMPARE(later.requests, 0);
        // A new shell (the next sign-in) offers it again.
        ShellState next;
        next.setNotifier(&later.notifier);
        QVERIFY(next.bannerShown());
    }

    void permissionAnswerAfterShellGone() {
        Launcher launcher(true);
        auto state = std::make_unique<ShellState>();
        state->setNotifier(&launcher.notifier);
        state->enableNotifications();
        state.reset(); // the answer arrives after the shell is gone
        QTRY_VERIFY(launcher.notifier.enabled());
    }

    void selection() {
        ShellState state;
        QSignalSpy changed(&state, &ShellState::changed);
        state.select(4);
        QCOMPARE(state.section(), 4);
        state.select(5);
        state.select(-1);
        QCOMPARE(state.section(), 4);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(state.sections().size(), 5);
        QCOMPARE(state.sections().at(2).toMap().value("label").toString(), QString("Contacts"));
    }

    // Opening a conversation from outside the screens (a notification): only a conversation of
    // the list moves the app, and the frame follows without anyone reaching into it.
    void navigationOpens_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("opens");

        QTest::newRow("listed, narrow: the thread takes the window") << "c2" << 420.0 << true;
        QTest::newRow("listed, wide: beside the list") << "c2" << 1280.0 << true;
        QTest::newRow("no longer listed") << "gone" << 420.0 << false;
        QTest::newRow("empty (the app was only activated)") << "" << 420.0 << false;
        QTest::newRow("message without a conversation") << "msg" << 420.0 << false;
        QTest::newRow("service notification") << "notification" << 420.0 << false;
    }
    void navigationOpens() {
        QFETCH(QString, id);
        QFETCH(qreal, width);
        QFETCH(bool, opens);

        OfflineChat offline;
        Navigation navigation;
        navigation.setSession(&offline.session);
        ShellState shell;
        shell.setSession(&offline.session);
        shell.setNavigation(&navigation);
        shell.setWidth(width);
        shell.open("c1", false);
        // The user went on to Contacts; the navigation hears of it from the frame.
        shell.select(int(Navigation::Section::contacts));
        QCOMPARE(navigation.section(), Navigation::Section::contacts);
        QSignalSpy opened(&navigation, &Navigation::conversationOpened);

        QCOMPARE(navigation.openConversation(id), opens);
        const auto section = opens ? Navigation::Section::chats : Navigation::Section::contacts;
        QCOMPARE(navigation.section(), section);
        QCOMPARE(shell.section(), int(section));
        QCOMPARE(offline.chat.openIdText(), opens ? id : QString("c1"));
        QCOMPARE(shell.openName(), opens ? QString("Salim") : QString("Mary Ann Smith"));
        QCOMPARE(opened.size(), opens ? 1 : 0);
        QCOMPARE(shell.threadMode(), opens && width < ShellState::wideFrom);
        QCOMPARE(shell.threadOpen(), opens && width < ShellState::wideFrom);
    }

    void navigationAcrossSessions() {
        Navigation navigation;
        // Between sessions there is nothing to open.
        QVERIFY(!navigation.openConversation("c1"));

        OfflineChat offline;
        navigation.setSession(&offline.session);
        navigation.setSection(Navigation::Section::profile);
        // A frame made later starts where the app is.
        ShellState shell;
        shell.setNavigation(&navigation);
        QCOMPARE(shell.section(), int(Navigation::Section::profile));

        // The next session starts on Chats, and the frame follows.
        OfflineChat next({conversation("c3", "Nadia", 1)});
        navigation.setSession(&next.session);
        QCOMPARE(navigation.section(), Navigation::Section::chats);
        QCOMPARE(shell.section(), 0);
        // The ended session's list is no longer the one asked.
        QVERIFY(!navigation.openConversation("c1"));
        QVERIFY(navigation.openConversation("c3"));
        QCOMPARE(next.chat.openIdText(), QString("c3"));
        QVERIFY(offline.chat.openIdText().isEmpty());
    }
};

QTEST_MAIN(ShellTest)
#include "test_shell.moc"
