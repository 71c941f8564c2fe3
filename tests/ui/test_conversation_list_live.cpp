// The inbox under live changes: one conversation changing reaches the visible list as one
// step of that row, the list's totals follow without a recount, the compose sheet's chat index
// follows moves without being built again, and a typing pulse reaches none of the list models.
// Each step is checked against the list computed from scratch over the same engine.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/realtime/realtime_event.h"
#include "core/session/session.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/inbox/compose_model.h"
#include "ui/inbox/inbox_model.h"
#include "ui/inbox/inbox_rules.h"
#include "ui/inbox/visible_conversations.h"
#include "ui/shell/shell_state.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

const QDateTime kNow(QDate(2025, 3, 14), QTime(15, 30));

Conversation make(const QString &id, const QString &name, int unread, bool bot,
                  std::optional<int> minutesAgo, const QString &text, const QString &phone = {}) {
    Conversation c;
    c.id = id;
    c.name = name;
    c.customerPhone = phone;
    c.unreadCount = unread;
    c.botActive = bot;
    c.lastMessageText = text;
    if (minutesAgo)
        c.lastMessageAt = kNow.addSecs(-60 * *minutesAgo);
    return c;
}

QStringList idsOf(const VisibleConversations &model) {
    QStringList ids;
    for (int r = 0; r < model.count(); ++r)
        ids << model.idAt(r);
    return ids;
}

// An engine without a service whose list the test sets.
struct OfflineChat {
    MemoryPreferences prefs;
    MemorySecretStore secrets;
    ApiClient api{std::nullopt, prefs, secrets};
    ChatStore chat{api, nullptr, nullptr};
    Session session{Session::Engines{.api = &api, .chat = &chat}};
};

// Every signal a list model can send, counted.
struct ListSpy {
    QSignalSpy resets, layouts, inserted, removed, moved, changed;
    explicit ListSpy(QAbstractItemModel *m)
        : resets(m, &QAbstractItemModel::modelReset)
        , layouts(m, &QAbstractItemModel::layoutChanged)
        , inserted(m, &QAbstractItemModel::rowsInserted)
        , removed(m, &QAbstractItemModel::rowsRemoved)
        , moved(m, &QAbstractItemModel::rowsMoved)
        , changed(m, &QAbstractItemModel::dataChanged) {}
    QList<int> counts() const {
        return {int(resets.size()),  int(layouts.size()), int(inserted.size()),
                int(removed.size()), int(moved.size()),   int(changed.size())};
    }
};

// The incremental list must equal the list computed from scratch, row for row, and every shown
// row must read its own record (a stale source row would show another conversation's text).
void checkAgainstScratch(const VisibleConversations &visible, ConversationListModel *source,
                         inbox::Filter filter, const QString &query, inbox::Sort sort) {
    VisibleConversations scratch;
    scratch.setFilter(filter);
    scratch.setQuery(query);
    scratch.setSort(sort);
    scratch.setSource(source);
    QCOMPARE(idsOf(visible), idsOf(scratch));
    for (int r = 0; r < visible.count(); ++r) {
        const QModelIndex at = visible.index(r);
        QCOMPARE(visible.data(at, VisibleConversations::IdRole).toString(), visible.idAt(r));
        QCOMPARE(visible.data(at, VisibleConversations::PreviewRole),
                 scratch.data(scratch.index(r), VisibleConversations::PreviewRole));
        QCOMPARE(visible.data(at, VisibleConversations::CountTextRole),
                 scratch.data(scratch.index(r), VisibleConversations::CountTextRole));
    }
}

// Rows 0..4 in the engine's (newest first) order. With the "unread" filter and the query
// "tour", p, s and t are shown: q's text lacks the word, r is read.
const QList<Conversation> kRows{
    make("p", "Paula", 1, false, 10, "Is the tour on?"),
    make("q", "Quinn", 2, true, 20, "hello"),
    make("r", "Rania", 0, false, 30, "tour at six"),
    make("s", "Sara", 3, true, 40, "Tour price?"),
    make("t", "Tariq", 1, false, 50, "the tour bus"),
};

} // namespace

class ConversationListLiveTest : public QObject {
    Q_OBJECT

private slots:
    // One conversation changes in the engine (and the engine may move it); the visible list is
    // told exactly that row's step: counts are {resets, layout changes, insertions, removals,
    // moves, changes}.
    void oneRowStep_data() {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("moveTo"); // the engine's move after the update, -1 none
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QList<int>>("counts");
        // Shown before: p, s, t (recent); t, s, p (waiting: longest waiting unread first).
        QTest::newRow("enters the filter")
            << "recent" << 2 << 1 << "tour at six" << -1 << QStringList{"p", "r", "s", "t"}
            << QList<int>{0, 0, 1, 0, 0, 0};
        QTest::newRow("enters and goes to the top")
            << "recent" << 2 << 1 << "tour at six" << 0 << QStringList{"r", "p", "s", "t"}
            << QList<int>{0, 0, 1, 0, 1, 0};
        QTest::newRow("enters the query")
            << "recent" << 1 << 2 << "which tour?" << -1 << QStringList{"p", "q", "s", "t"}
            << QList<int>{0, 0, 1, 0, 0, 0};
        QTest::newRow("leaves the filter") << "recent" << 3 << 0 << "Tour price?" << -1
                                           << QStringList{"p", "t"} << QList<int>{0, 0, 0, 1, 0, 0};
        QTest::newRow("leaves the query") << "recent" << 3 << 4 << "thanks" << 0
                                          << QStringList{"p", "t"} << QList<int>{0, 0, 0, 1, 0, 0};
        QTest::newRow("stays in place")
            << "recent" << 4 << 5 << "tour booked" << -1 << QStringList{"p", "s", "t"}
            << QList<int>{0, 0, 0, 0, 0, 1};
        QTest::newRow("stays and moves up")
            << "recent" << 4 << 2 << "tour booked" << 0 << QStringList{"t", "p", "s"}
            << QList<int>{0, 0, 0, 0, 1, 1};
        QTest::newRow("hidden row moves past shown ones")
            << "recent" << 1 << 3 << "hi again" << 0 << QStringList{"p", "s", "t"}
            << QList<int>{0, 0, 0, 0, 0, 0};
        QTest::newRow("waiting: stays in place")
            << "waiting" << 3 << 4 << "tour again" << -1 << QStringList{"t", "s", "p"}
            << QList<int>{0, 0, 0, 0, 0, 1};
        QTest::newRow("waiting: enters among the unread")
            << "waiting" << 2 << 1 << "tour at six" << -1 << QStringList{"t", "s", "r", "p"}
            << QList<int>{0, 0, 1, 0, 0, 0};
    }
    void oneRowStep() {
        QFETCH(QString, sort);
        QFETCH(int, row);
        QFETCH(int, unread);
        QFETCH(QString, text);
        QFETCH(int, moveTo);
        QFETCH(QStringList, expected);
        QFETCH(QList<int>, counts);
        OfflineChat offline;
        ConversationListModel *source = offline.chat.conversationModel();
        source->replace(kRows);
        InboxModel inbox;
        inbox.setSession(&offline.session);
        inbox.setFilter("unread");
        inbox.setSort(sort);
        inbox.onQueryChanged("tour");
        VisibleConversations &visible = *inbox.conversations();
        QAbstractItemModelTester tester(&visible);

        ListSpy spy(&visible);
        // The rest of the screen (greeting, empty texts, filter pills) is not told.
        QSignalSpy inboxChanged(&inbox, &InboxModel::changed);
        Conversation c = source->conversations().at(row);
        c.unreadCount = unread;
        c.lastMessageText = text;
        source->update(row, c);
        if (moveTo >= 0)
            source->move(row, moveTo);
        QCOMPARE(idsOf(visible), expected);
        QCOMPARE(spy.counts(), counts);
        QCOMPARE(inboxChanged.size(), 0);
        checkAgainstScratch(visible, source, inbox::Filter::unread, "tour", inbox::sortFrom(sort));
    }

    // Live messages through the real engine and direct reads and edits of rows, in every
    // filter, query and order: after each one the list equals the list computed from scratch.
    // A conversation without a time makes the waiting order a whole stable sort; that case is
    // in the table too.
    void followsManyChanges_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<bool>("untimed");
        QTest::newRow("all, recent") << "all"
                                     << ""
                                     << "recent" << false;
        QTest::newRow("unread + query, recent") << "unread"
                                                << "7"
                                                << "recent" << false;
        QTest::newRow("mine, waiting") << "mine"
                                       << ""
                                       << "waiting" << false;
        QTest::newRow("unread + query, waiting") << "unread"
                                                 << "1"
                                                 << "waiting" << false;
        QTest::newRow("all, waiting, one without a time") << "all"
                                                          << ""
                                                          << "waiting" << true;
    }
    void followsManyChanges() {
        QFETCH(QString, filter);
        QFETCH(QString, query);
        QFETCH(QString, sort);
        QFETCH(bool, untimed);
        OfflineChat offline;
        ConversationListModel *source = offline.chat.conversationModel();
        QList<Conversation> list;
        QRandomGenerator random(11);
        for (int i = 0; i < 120; ++i) {
            list << make(QString("c%1").arg(i), QString("Name %1").arg(i), random.bounded(3),
                         random.bounded(2) == 0,
                         (untimed && i == 60) ? std::nullopt : std::optional<int>(i * 7),
                         QString("text %1").arg(random.bounded(100)));
        }
        source->replace(list);
        VisibleConversations visible;
        QAbstractItemModelTester tester(&visible);
        visible.setSource(source);
        const inbox::Filter f = inbox::filterFrom(filter);
        const inbox::Sort s = inbox::sortFrom(sort);
        visible.setFilter(f);
        visible.setQuery(query);
        visible.setSort(s);
        ListSpy spy(&visible);

        for (int step = 0; step < 300; ++step) {
            const int row = random.bounded(int(source->count()));
            const int kind = random.bounded(3);
            if (kind == 0) {
                // A live message: text, time, maybe unread, and the engine's move.
                RealtimeEvent e;
                e.type = "message";
                e.data = QJsonObject{{"conversationId", source->conversations().at(row).id},
                                     {"direction", random.bounded(3) ? "inbound" : "outbound"},
                                     {"preview", QString("message %1").arg(random.bounded(100))}};
                offline.chat.onEvent(e);
            } else if (kind == 1) {
                // Read, or the bot taken off or put back.
                Conversation c = source->conversations().at(row);
                c.unreadCount = 0;
                c.botActive = random.bounded(2) == 0;
                source->update(row, c);
            } else {
                source->move(row, random.bounded(int(source->count())));
            }
            checkAgainstScratch(visible, source, f, query, s);
            if (QTest::currentTestFailed()) {
                qWarning() << "after step" << step;
                return;
            }
        }
        // Stepwise all along: no reset. (The first live message sorts the engine's list once,
        // which the list follows as a layout change.)
        QCOMPARE(spy.resets.size(), 0);
    }

    // The totals follow every kind of edit without a recount, and are announced only when
    // they change.
    void totals() {
        ConversationListModel model;
        QSignalSpy announced(&model, &ConversationListModel::totalsChanged);
        const auto check = [&model] {
            int unread = 0, botOff = 0;
            for (const Conversation &c : model.conversations()) {
                unread += c.unreadCount;
                botOff += c.botActive ? 0 : 1;
            }
            QCOMPARE(model.totalUnread(), unread);
            QCOMPARE(model.botOffCount(), botOff);
        };
        model.replace(kRows); // from empty: a reset
        check();
        QCOMPARE(announced.size(), 1);

        Conversation q = kRows.at(1);
        q.lastMessageText = "new text only";
        model.update(1, q);
        QCOMPARE(announced.size(), 1); // nothing counted changed
        q.unreadCount = 9;
        model.update(1, q);
        check();
        QCOMPARE(announced.size(), 2);
        model.move(1, 4);
        QCOMPARE(announced.size(), 2);

        // Stepwise replacement: one row gone, one new, one changed, two swapped.
        QList<Conversation> next = model.conversations();
        next.removeAt(0);
        next.insert(2, make("u", "Umar", 4, true, 5, "new"));
        next[0].unreadCount = 7;
        next.swapItemsAt(1, 3);
        model.replace(next);
        check();
        QCOMPARE(announced.size(), 3);
        model.replace({});
        check();
        QCOMPARE(model.totalUnread(), 0);
    }

    // A typing pulse (real, and as the engine's signal alone) and a thread change that keeps
    // the same conversation open reach none of the inbox's models; a change of the unread
    // total reaches only the badge and the header counts.
    void typingTouchesNoList() {
        OfflineChat offline;
        ConversationListModel *source = offline.chat.conversationModel();
        source->replace(kRows);
        InboxModel inbox;
        inbox.setSession(&offline.session);
        inbox.setFilter("unread");
        inbox.onQueryChanged("tour");
        ComposeModel compose;
        compose.setSession(&offline.session);
        Subscriber contact;
        contact.name = "Contact";
        contact.phone = "123";
        compose.contacts()->setSubscribers({contact});
        ShellState shell;
        shell.setSession(&offline.session);
        settleVoid(offline.chat.open("s")); // offline: the detail fails, the id stays open
        QCOMPARE(offline.chat.openIdText(), QString("s"));
        QAbstractItemModelTester tester(inbox.conversations());

        ListSpy visible(inbox.conversations());
        ListSpy contacts(compose.contacts());
        QSignalSpy indexed(&compose, &ComposeModel::chatsIndexed);
        QSignalSpy inboxChanged(&inbox, &InboxModel::changed);
        QSignalSpy counts(&inbox, &InboxModel::countsChanged);
        QSignalSpy shellChanged(&shell, &ShellState::changed);
        QSignalSpy badge(&shell, &ShellState::badgeChanged);
        QSignalSpy typing(&offline.chat, &ChatStore::typingChanged);

        RealtimeEvent pulse;
        pulse.type = "typing";
        pulse.data = QJsonObject{{"conversationId", "s"}};
        for (int i = 0; i < 3; ++i)
            offline.chat.onEvent(pulse);
        emit offline.chat.typingChanged();
        emit offline.chat.threadChanged();
        QVERIFY(typing.size() >= 2); // the pulses did reach the engine's listeners
        QCOMPARE(visible.counts(), (QList<int>{0, 0, 0, 0, 0, 0}));
        QCOMPARE(contacts.counts(), (QList<int>{0, 0, 0, 0, 0, 0}));
        QCOMPARE(indexed.size(), 0);
        QCOMPARE(inboxChanged.size(), 0);
        QCOMPARE(counts.size(), 0);
        QCOMPARE(shellChanged.size(), 0);
        QCOMPARE(badge.size(), 0);

        // Another message for t: one change of its row, the counts and the badge, once each.
        Conversation t = source->conversations().at(4);
        t.unreadCount += 1;
        source->update(4, t);
        QCOMPARE(visible.counts(), (QList<int>{0, 0, 0, 0, 0, 1}));
        QCOMPARE(indexed.size(), 0);
        QCOMPARE(counts.size(), 1);
        QCOMPARE(badge.size(), 1);
        QCOMPARE(shellChanged.size(), 0);
        QCOMPARE(shell.totalUnread(), 8);
        QCOMPARE(inbox.unreadTotal(), 8);
        QCOMPARE(inbox.needsMeCount(), 3);

        // The open conversation renamed: the frame is told (its title shows the name).
        Conversation s = source->conversations().at(3);
        s.name = "Sara B";
        source->update(3, s);
        QCOMPARE(shellChanged.size(), 1);
        QCOMPARE(shell.openName(), QString("Sara B"));
    }

    // The compose sheet's index follows the engine's moves without a rebuild: a contact's chat
    // is always the first conversation with its number in the engine's order, as the rule says.
    void composeFollowsMoves() {
        OfflineChat offline;
        ConversationListModel *source = offline.chat.conversationModel();
        QList<Conversation> list;
        QRandomGenerator random(5);
        QList<Subscriber> contacts;
        for (int i = 0; i < 8; ++i) {
            Subscriber s;
            s.name = QString("Contact %1").arg(i);
            s.phone = QString("+968 9100 0%1").arg(i);
            contacts << s;
        }
        // Three conversations per number, so the first place changes hands.
        for (int i = 0; i < 24; ++i)
            list << make(QString("c%1").arg(i), QString("N%1").arg(i), 0, true, i, "x",
                         QString("+96891000%1").arg(i % 8));
        source->replace(list);
        ComposeModel compose;
        compose.setSession(&offline.session);
        compose.contacts()->setSubscribers(contacts);
        QAbstractItemModelTester tester(compose.contacts());
        // Contacts handed in directly: the first lookup builds the index, as loading them does.
        QCOMPARE(compose.pick(0).value("conversationId").toString(), QString("c0"));
        QSignalSpy indexed(&compose, &ComposeModel::chatsIndexed);
        for (int step = 0; step < 200; ++step) {
            const int from = random.bounded(24);
            const int to = random.bounded(24);
            Conversation c = source->conversations().at(from);
            c.lastMessageText = QString("step %1").arg(step);
            source->update(from, c);
            source->move(from, to);
            for (int row = 0; row < compose.contacts()->count(); ++row) {
                const std::optional<Conversation> rule =
                    inbox::threadFor(contacts.at(row).phone, source->conversations());
                QCOMPARE(compose.contacts()
                             ->data(compose.contacts()->index(row),
                                    SubscriberListModel::ConversationIdRole)
                             .toString(),
                         rule ? rule->id : QString());
            }
        }
        QCOMPARE(indexed.size(), 0);
        // A new conversation is a list change: the index is built again, once.
        QList<Conversation> more = source->conversations();
        more.prepend(make("n", "New", 1, false, 0, "hi", "+968910003"));
        source->replace(more);
        QCOMPARE(indexed.size(), 1);
        QCOMPARE(compose.pick(3).value("conversationId").toString(), QString("n"));
    }
};

QTEST_MAIN(ConversationListLiveTest)
#include "test_conversation_list_live.moc"
