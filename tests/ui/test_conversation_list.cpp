// The inbox's rules as tables on its C++ models: filters and query, the waiting order, time
// stamps, greetings, counts, finding a contact's chat, the visible list following the engine
// row by row, and the server search with its debounce, numbering and merging, against a real
// stand-in service.

#include "core/api/api_client.h"
#include "core/chat/chat_api.h"
#include "core/chat/chat_store.h"
#include "core/session/session.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/inbox/compose_model.h"
#include "ui/inbox/inbox_model.h"
#include "ui/inbox/inbox_rules.h"
#include "ui/inbox/visible_conversations.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

namespace {

// A Friday, at half past three in the afternoon. List times and expected stamps are counted back
// from it, so no result depends on the day the tests run.
const QDateTime kNow(QDate(2025, 3, 14), QTime(15, 30));

// Builds a conversation with only the fields the list rules look at. An empty name becomes
// "Customer" and the id. A null text leaves the last message absent, whereas an empty but non-null
// one would set it; a missing minutesAgo leaves the time absent.
Conversation make(const QString &id, int unread, bool bot, std::optional<int> minutesAgo,
                  const QString &name = {}, const QString &text = {}, const QString &phone = {}) {
    Conversation c;
    c.id = id;
    c.name = name.isEmpty() ? "Customer " + id : name;
    c.customerPhone = phone;
    c.unreadCount = unread;
    c.botActive = bot;
    if (!text.isNull())
        c.lastMessageText = text;
    // Minutes are turned into seconds before kNow, so 180 gives 12:30 on the same day.
    if (minutesAgo)
        c.lastMessageAt = kNow.addSecs(-60 * *minutesAgo);
    return c;
}

// Reads the ids in row order, so one comparison checks both which rows are shown and how they are
// sorted.
QStringList idsOf(const VisibleConversations &model) {
    QStringList ids;
    for (int r = 0; r < model.count(); ++r)
        ids << model.idAt(r);
    return ids;
}

// An engine without a service whose list the test sets.
struct OfflineChat {
    // Order matters here: the client takes the preferences and secrets, the store takes the
    // client, and the session takes the addresses of both. Because of those addresses an
    // OfflineChat must stay where it was made and not be copied or moved.
    MemoryPreferences prefs;
    MemorySecretStore secrets;
    ApiClient api{std::nullopt, prefs, secrets};
    ChatStore chat{api, nullptr, nullptr};
    Session session{Session::Engines{.api = &api, .chat = &chat}};
};

// Listed newest first. "a" and "c" are unread, "b" and "c" have the bot off, "c" has no last
// message, and "d" has its phone number as its name. Several tests count on these combinations, so
// a change here shows up in many tables. kNow must stay defined above, since these times are
// computed from it when the program starts.
const QList<Conversation> kList{
    make("a", 2, true, 5, "Mary Ann Smith", "Is the camp open?", "+96891000001"),
    make("b", 0, false, 60, "Salim Al Harthy", "Thanks, see you", "+96891000002"),
    make("c", 1, false, 180, "Anna", QString(), "+96891000003"),
    make("d", 0, true, 24 * 60, "+96891000004", "Pickup at 6?", "+96891000004"),
};

} // namespace

// The list, stamp and header rules run on an OfflineChat filled by hand. The search tests sign in
// a real client and pair it with an offline chat in one session, so that the search is the part of
// the inbox that reaches the service while the tiles stay under the test's control.
class ConversationListTest : public QObject {
    Q_OBJECT

    DevService m_service;

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }
    // Runs before each row. The search tests count requests from zero and plan delays and
    // failures, so nothing may be left from the row before.
    void init() { m_service.reset(); }

    void visibleConversations_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << "all"
                             << ""
                             << "recent" << QStringList{"a", "b", "c", "d"};
        // "a" has two unread messages and "c" has one; the other two have none. The bot plays no
        // part in this filter.
        QTest::newRow("unread") << "unread"
                                << ""
                                << "recent" << QStringList{"a", "c"};
        QTest::newRow("mine: the bot is off") << "mine"
                                              << ""
                                              << "recent" << QStringList{"b", "c"};
        // Matches inside a word as well: "Mary Ann Smith" and "Anna" both contain the letters.
        QTest::newRow("name, any case") << "all"
                                        << "ANN"
                                        << "recent" << QStringList{"a", "c"};
        // The leading blank counts, so "Mary Ann Smith" still matches while "Anna", with nothing
        // before it, drops out.
        QTest::newRow("query is not trimmed") << "all"
                                              << " ann"
                                              << "recent" << QStringList{"a"};
        QTest::newRow("phone as stored") << "all"
                                         << "+96891000002"
                                         << "recent" << QStringList{"b"};
        // A run of digits from within the stored number is enough, here without the plus and the
        // country code.
        QTest::newRow("digits without plus") << "all"
                                             << "91000003"
                                             << "recent" << QStringList{"c"};
        QTest::newRow("last message") << "all"
                                      << "pickup"
                                      << "recent" << QStringList{"d"};
        // Both conditions must hold. "b" has an "s" in its text but is read, and "c" is unread but
        // has no "s" anywhere.
        QTest::newRow("filter and query") << "unread"
                                          << "s"
                                          << "recent" << QStringList{"a"};
        // "camp" occurs only in the message of "a", whose bot is on, so the filter removes the one
        // match.
        QTest::newRow("nothing") << "mine"
                                 << "camp"
                                 << "recent" << QStringList{};
        // Unread first, the longest waiting first; then read, newest first.
        QTest::newRow("waiting") << "all"
                                 << ""
                                 << "waiting" << QStringList{"c", "a", "b", "d"};
    }
    void visibleConversations() {
        QFETCH(QString, filter);
        QFETCH(QString, query);
        QFETCH(QString, sort);
        QFETCH(QStringList, expected);
        OfflineChat offline;
        offline.chat.conversationModel()->replace(kList);
        VisibleConversations visible;
        // Attached before the source is set, so Qt's own checks of a model's signals and indexes
        // cover the filling and each later change.
        QAbstractItemModelTester tester(&visible);
        visible.setSource(offline.chat.conversationModel());
        // The tables use the names the interface uses; these helpers turn them into the enums.
        visible.setFilter(inbox::filterFrom(filter));
        visible.setSort(inbox::sortFrom(sort));
        // Typed one key at a time, as the field reports it.
        for (int n = 1; n <= query.size(); ++n)
            visible.setQuery(query.left(n));
        QCOMPARE(idsOf(visible), expected);
        // Deleting back to empty shows everything the filter keeps again.
        visible.setQuery({});
        visible.setFilter(inbox::Filter::all);
        // Compares the count and not the order, because the sort of the current row is still in
        // force.
        QCOMPARE(visible.count(), kList.size());
    }

    void waitingOrder_data() {
        QTest::addColumn<QList<Conversation>>("list");
        QTest::addColumn<QStringList>("expected");
        // Among the unread the oldest last message goes first, however many messages wait: 180
        // minutes comes before 10.
        QTest::newRow("unread 3 h before unread 10 min")
            << QList<Conversation>{make("new", 1, true, 10), make("old", 4, true, 180)}
            << QStringList{"old", "new"};
        // The unread one leads although it is the newest of the three. Among the read the order
        // turns round: 20 minutes comes before 300.
        QTest::newRow("read follow, newest first")
            << QList<Conversation>{make("r-old", 0, true, 300), make("u", 1, true, 1),
                                   make("r-new", 0, true, 20)}
            << QStringList{"u", "r-new", "r-old"};
        // Without a time a conversation ranks level with its neighbours: it keeps its place
        // among the unread.
        QTest::newRow("no time keeps its place")
            << QList<Conversation>{make("x", 1, true, std::nullopt), make("y", 1, true, 30)}
            << QStringList{"x", "y"};
    }
    void waitingOrder() {
        QFETCH(QList<Conversation>, list);
        QFETCH(QStringList, expected);
        OfflineChat offline;
        offline.chat.conversationModel()->replace(list);
        VisibleConversations visible;
        visible.setSource(offline.chat.conversationModel());
        // Set after the source, so an already filled list has to be put in order again.
        visible.setSort(inbox::Sort::waiting);
        QCOMPARE(idsOf(visible), expected);
    }

    void stamp_data() {
        QTest::addColumn<std::optional<QDateTime>>("at");
        QTest::addColumn<QString>("pattern"); // a regular expression of the expected text
        // A conversation without a last message gets an empty stamp.
        QTest::newRow("absent") << std::optional<QDateTime>() << "^$";
        QTest::newRow("earlier today") << std::optional(kNow.addSecs(-3 * 3600)) << "^12:30\\s?PM$";
        // Six days and 23 hours before Friday 15:30 is the previous Friday at 16:30. It shares
        // today's weekday name, yet the stamp is still the weekday, because less than seven full
        // days have passed.
        QTest::newRow("6 days 23 hours: weekday")
            << std::optional(kNow.addSecs(-(6 * 24 + 23) * 3600)) << "^Fri$";
        // Exactly seven days already gives the date, so the weekday range excludes its upper end.
        QTest::newRow("7 days: day and month") << std::optional(kNow.addDays(-7)) << "^7 Mar$";
        // Less than 16 hours ago, but on another calendar day, so it shows the weekday: a clock
        // time is for today only and not for the last 24 hours.
        QTest::newRow("yesterday late")
            << std::optional(QDateTime(QDate(2025, 3, 13), QTime(23, 59))) << "^Thu$";
        // The year is left out even when it is not the current one.
        QTest::newRow("last year")
            << std::optional(QDateTime(QDate(2024, 12, 25), QTime(9, 0))) << "^25 Dec$";
    }
    void stamp() {
        QFETCH(std::optional<QDateTime>, at);
        QFETCH(QString, pattern);
        // The current time is passed in, so the rule never reads the system clock here.
        const QString text = inbox::stamp(at, kNow);
        // CLDR's time pattern puts a narrow no-break space before PM.
        QVERIFY2(
            QRegularExpression(pattern).match(QString(text).replace(QChar(0x202F), ' ')).hasMatch(),
            qPrintable(text));
    }

    // The rows sit on both sides of the two limits: noon starts the afternoon and 17:00 starts the
    // evening.
    void greeting_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("staff");
        QTest::addColumn<QString>("expected");
        QTest::newRow("11:59") << QTime(11, 59) << "Maya Fernandes"
                               << "Good morning, Maya";
        QTest::newRow("12:00") << QTime(12, 0) << "Maya"
                               << "Good afternoon, Maya";
        // Only the first word of the name is used, and blanks around or between the words do no
        // harm.
        QTest::newRow("16:59") << QTime(16, 59) << "  Maya  Fernandes "
                               << "Good afternoon, Maya";
        QTest::newRow("17:00") << QTime(17, 0) << "Maya"
                               << "Good evening, Maya";
        // A name of blanks counts as none, and then the comma goes as well.
        QTest::newRow("no name") << QTime(0, 1) << "   "
                                 << "Good morning";
    }
    void greeting() {
        QFETCH(QTime, time);
        QFETCH(QString, staff);
        QFETCH(QString, expected);
        // The rule takes just the hour, so 11:59 and 11:00 greet alike.
        QCOMPARE(inbox::greetingLine(time.hour(), staff), expected);
    }

    // The text is exact up to 99; from 100 on it stays "99+", which bounds the width of the badge.
    void counts() {
        QCOMPARE(inbox::countText(99), QString("99"));
        QCOMPARE(inbox::countText(100), QString("99+"));
        QCOMPARE(inbox::countText(1), QString("1"));
    }

    void threadFor_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("expected");
        // Compared by digits: both this text and the stored number of "b" come down to
        // 96891000002.
        QTest::newRow("plus and spaces") << "+968 9100 0002"
                                         << "b";
        QTest::newRow("dashes") << "968-9100-0003"
                                << "c";
        // A text without digits must find nothing, even though it is not empty.
        QTest::newRow("no digits") << "unknown"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        // These digits occur in all four stored numbers, so finding nothing shows that a partial
        // match is not accepted.
        QTest::newRow("part of a number") << "9100000"
                                          << "";
    }
    void threadFor() {
        QFETCH(QString, phone);
        QFETCH(QString, expected);
        const std::optional<Conversation> found = inbox::threadFor(phone, kList);
        // No match is turned into an empty id, so the table can express it as "".
        QCOMPARE(found ? found->id : QString(), expected);

        // The compose sheet's index agrees with the rule.
        OfflineChat offline;
        offline.chat.conversationModel()->replace(kList);
        ComposeModel compose;
        compose.setSession(&offline.session);
        Subscriber contact;
        contact.name = "Contact";
        contact.phone = phone;
        // The only contact in the sheet, so row 0 in the pick below is certain to be it.
        compose.contacts()->setSubscribers({contact});
        // The pick answers with the id of the contact's chat or, when there is none, with a notice
        // that carries the contact's name.
        const QVariantMap picked = compose.pick(0);
        QCOMPARE(picked.value("conversationId").toString(), expected);
        if (expected.isEmpty())
            QCOMPARE(picked.value("notice").toString(),
                     QString("Contact has no open chat. WhatsApp only lets you start one with an "
                             "approved template."));
    }

    // Replays what happens when messages arrive and are read, and checks that the filtered list
    // answers with single inserts, removals and moves. A reset would make a view rebuild its rows.
    void followsEngineRowByRow() {
        OfflineChat offline;
        ConversationListModel *source = offline.chat.conversationModel();
        source->replace(kList);
        VisibleConversations visible;
        QAbstractItemModelTester tester(&visible);
        visible.setSource(source);
        visible.setFilter(inbox::Filter::unread);
        QCOMPARE(idsOf(visible), (QStringList{"a", "c"}));

        // The spies are created after the first filling and filtering, so they count only the
        // steps below.
        QSignalSpy resets(&visible, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&visible, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&visible, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&visible, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&visible, &QAbstractItemModel::dataChanged);

        // "d" receives a message: it becomes unread and moves to the top of the engine's list.
        Conversation d = kList.at(3);
        d.unreadCount = 1;
        d.lastMessageAt = kNow;
        // Updating first makes "d" pass the filter, which inserts it as the last shown row: a, c,
        // d. Moving it in the engine's list then moves it here as well, giving d, a, c. That is
        // one insert and the first of the two moves counted later.
        source->update(3, d);
        source->move(3, 0);
        QCOMPARE(idsOf(visible), (QStringList{"d", "a", "c"}));
        QCOMPARE(inserted.size(), 1);

        // "a" is read: it leaves the unread filter.
        Conversation a = source->conversations().at(1);
        a.unreadCount = 0;
        source->update(1, a);
        QCOMPARE(idsOf(visible), (QStringList{"d", "c"}));
        QCOMPARE(removed.size(), 1);

        // "c" gets another message and moves up among the shown ones.
        Conversation c = source->conversations().at(3);
        c.unreadCount = 5;
        source->update(3, c);
        source->move(3, 0);
        QCOMPARE(idsOf(visible), (QStringList{"c", "d"}));
        QCOMPARE(moved.size(), 2); // "d" to the top earlier, "c" now
        // Only a lower bound, because how many change signals one update causes is not part of the
        // rule.
        QVERIFY(changed.size() >= 1);
        QCOMPARE(visible.data(visible.index(0), VisibleConversations::CountTextRole).toString(),
                 QString("5"));
        QCOMPARE(resets.size(), 0);
    }

    void tileRoles() {
        OfflineChat offline;
        QList<Conversation> list = kList;
        // 120 unread messages, to see the tile use the same capped text as countText().
        list[0].unreadCount = 120;
        list[1].lastMessageText = QString::fromUtf8("مرحبا");
        offline.chat.conversationModel()->replace(list);
        VisibleConversations visible;
        visible.setSource(offline.chat.conversationModel());
        visible.setOpenId("b");
        // Shortens reading one role of one row; the first argument is the row and the second is
        // the role.
        const auto role = [&](int row, int r) { return visible.data(visible.index(row), r); };
        QCOMPARE(role(0, VisibleConversations::CountTextRole).toString(), QString("99+"));
        QCOMPARE(role(0, VisibleConversations::PhoneTextRole).toString(), QString("+96891000001"));
        // The name of "d" is its phone number already, so the tile leaves the phone line empty
        // instead of showing it twice.
        QCOMPARE(role(3, VisibleConversations::PhoneTextRole).toString(), QString()); // = name
        // "c" was built with a null text, so the tile shows a placeholder rather than an empty
        // line.
        QCOMPARE(role(2, VisibleConversations::PreviewRole).toString(), QString("No messages yet"));
        QCOMPARE(role(1, VisibleConversations::PreviewRtlRole).toBool(), true);
        QCOMPARE(role(0, VisibleConversations::PreviewRtlRole).toBool(), false);
        QCOMPARE(role(1, VisibleConversations::SelectedRole).toBool(), true);
        QCOMPARE(role(0, VisibleConversations::SelectedRole).toBool(), false);
    }

    void headerTexts() {
        OfflineChat offline;
        InboxModel inbox;
        inbox.setSession(&offline.session);
        inbox.setClock([] { return kNow; });
        offline.chat.conversationModel()->replace(kList);
        // The list is replaced behind the store's back, so the test has to send the store's signal
        // itself before the header counts are read.
        emit offline.chat.changed();
        QCOMPARE(inbox.allCount(), 4);
        // Counts messages and not conversations: two for "a" and one for "c" make 3.
        QCOMPARE(inbox.unreadTotal(), 3);
        // "b" and "c" have the bot off. Being read or unread does not matter, so "b" counts too.
        QCOMPARE(inbox.needsMeCount(), 2);
        QCOMPARE(inbox.newPill(), QString("3 new"));
        // While there are unread messages only the "new" pill shows. The badge for handed chats
        // appears once everything is read, as the next step checks.
        QCOMPARE(inbox.handedBadge(), QString());
        QCOMPARE(inbox.greetingLine(), QString("Good afternoon")); // no staff member

        QList<Conversation> read = kList;
        for (Conversation &c : read)
            c.unreadCount = 0;
        offline.chat.conversationModel()->replace(read);
        emit offline.chat.changed();
        QCOMPARE(inbox.newPill(), QString());
        QCOMPARE(inbox.handedBadge(), QString("2 handed to you"));

        // Empty states by filter and query.
        inbox.setFilter("unread");
        // Every conversation was just marked read, so the unread filter has nothing to show
        // although the list holds four.
        QVERIFY(!inbox.hasContent());
        QCOMPARE(inbox.emptyTitle(), QString("Nothing unread"));
        QCOMPARE(inbox.emptyMessage(), QString());
        inbox.setFilter("mine");
        inbox.onQueryChanged("zzz");
        // With a query typed, the text is about the search and not about the "mine" filter.
        QCOMPARE(inbox.emptyTitle(), QString("Nobody matches that"));
        QCOMPARE(inbox.emptyMessage(), QString("Try a number, or part of a message."));
        inbox.onQueryChanged("");
        inbox.setFilter("all");
        offline.chat.conversationModel()->replace({});
        QCOMPARE(inbox.emptyTitle(), QString("No conversations yet"));
        QCOMPARE(inbox.emptyMessage(),
                 QString("When a customer messages the WhatsApp number, they appear here."));
        // The argument is the unread count and the label names what the swipe will do: one unread
        // offers to mark as read, none offers to mark as unread.
        QCOMPARE(inbox.swipeLabel(1), QString("Mark Read"));
        QCOMPARE(inbox.swipeLabel(0), QString("Unread"));
    }

    // --- The server search, against the stand-in service ---

    void searchDebounce() {
        MemoryPreferences prefs;
        MemorySecretStore secrets;
        ApiClient api(m_service.baseUrl(), prefs, secrets);
        QCOMPARE(settleVoid(api.signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        OfflineChat offline;
        InboxModel inbox;
        // The signed-in client serves the search while the chat is an empty offline one, so what
        // appears in the inbox comes from the search alone.
        Session session(Session::Engines{.api = &api, .chat = &offline.chat});
        inbox.setSession(&session);
        // The pause after the last change before a search is sent. The waits in this test are
        // chosen around it: 80 ms is inside the pause, 300 and 350 ms are past it.
        inbox.setTimings({200ms});
        const auto searches = [&] { return m_service.requests("/api/search"); };

        // One character: filtered locally, no request, earlier hits cleared.
        inbox.onQueryChanged("p");
        // Longer than the pause, so a search for one character would have been sent by now.
        QTest::qWait(350);
        QCOMPARE(searches().size(), 0);

        // Two changes within the pause send one request, for the later text.
        inbox.onQueryChanged("pi");
        // Shorter than the pause, so the next change starts it over and "pi" is never sent.
        QTest::qWait(80);
        inbox.onQueryChanged("pickup ");
        QTRY_COMPARE(searches().size(), 1);
        QTRY_VERIFY(!inbox.hits().isEmpty());
        const QJsonObject request = searches().first().toObject();
        // The field held "pickup " with a trailing blank; the request carries it trimmed.
        QCOMPARE(QUrlQuery(request.value("query").toString()).queryItemValue("q"),
                 QString("pickup"));
        for (const SearchHit &hit : inbox.hits())
            QVERIFY(hit.matchedInMessage);
        QCOMPARE(inbox.searchSeq() >= 1, true);

        // Back to one character: the hits go at once.
        inbox.onQueryChanged("p");
        // Checked without waiting: a query too short to search clears the old hits in the same
        // call, not after the pause.
        QVERIFY(inbox.hits().isEmpty());
        QVERIFY(inbox.shownHits().isEmpty());
        QTest::qWait(300);
        QCOMPARE(searches().size(), 1);
    }

    void searchRepliesOutOfOrder() {
        MemoryPreferences prefs;
        MemorySecretStore secrets;
        ApiClient api(m_service.baseUrl(), prefs, secrets);
        QCOMPARE(settleVoid(api.signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        OfflineChat offline;
        InboxModel inbox;
        Session session(Session::Engines{.api = &api, .chat = &offline.chat});
        inbox.setSession(&session);
        inbox.setTimings({50ms});
        // The first search is held back; the second answers at once and must win.
        m_service.delay("/api/search", 900, 1);
        inbox.onQueryChanged("pickup");
        // The delay is planned for one request only. Waiting until the first search has arrived
        // makes sure that it takes the delay and that the second gets a quick answer.
        QTRY_COMPARE(m_service.requests("/api/search").size(), 1);
        inbox.onQueryChanged("transfer");
        QTRY_COMPARE(m_service.requests("/api/search").size(), 2);
        QTRY_VERIFY(!inbox.hits().isEmpty());
        const QList<SearchHit> second = inbox.hits();
        // Longer than the 900 ms delay, so the late reply has had its chance to replace the hits.
        QTest::qWait(1200); // the first reply has arrived by now and was dropped
        QCOMPARE(inbox.hits(), second);
        for (const SearchHit &hit : second)
            QVERIFY2(hit.subtitle.contains("transfer", Qt::CaseInsensitive),
                     qPrintable(hit.subtitle));
    }

    void hitsMergeWithTiles_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("shown");
        // Three kinds of hit in one reply: "b" is already shown as a tile, "z" is new and was
        // found in a message, and "y" was found by name. Only "z" should be listed below the
        // tiles.
        const QByteArray both = R"({"results": [
            {"id": "b", "title": "Salim", "subtitle": "…see you…", "matchedIn": "message"},
            {"id": "z", "title": "Zed", "subtitle": "…see you later…", "matchedIn": "message"},
            {"id": "y", "title": "Yusuf", "subtitle": "+968", "matchedIn": "name"}]})";
        // "b" is a tile already (its last message matches), "y" did not match in a message.
        QTest::newRow("tile wins") << both << QStringList{"z"};
        // A reply without the expected key counts as no hits and not as an error to show.
        QTest::newRow("no results key") << QByteArray(R"({"other": 1})") << QStringList{};
        // The number, the string and the null are passed over one by one, and the good entry after
        // them is still used.
        QTest::newRow("odd entries skipped") << QByteArray(R"({"results": [1, "x", null,
                {"id": "z", "title": "Zed", "subtitle": "see", "matchedIn": "message"}]})")
                                             << QStringList{"z"};
    }
    void hitsMergeWithTiles() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, shown);
        MemoryPreferences prefs;
        MemorySecretStore secrets;
        ApiClient api(m_service.baseUrl(), prefs, secrets);
        QCOMPARE(settleVoid(api.signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        OfflineChat offline;
        offline.chat.conversationModel()->replace(kList);
        InboxModel inbox;
        Session session(Session::Engines{.api = &api, .chat = &offline.chat});
        inbox.setSession(&session);
        inbox.setTimings({20ms});
        // Used with status 200 to script the body of the next answer, not to make it fail.
        m_service.fail("/api/search", 200, 1, reply);
        const int before = inbox.searchSeq();
        // Matches the last message of "b", "Thanks, see you", in the local filter too, which is
        // what makes "b" a tile and a hit at the same time.
        inbox.onQueryChanged("see you");
        QTRY_VERIFY(inbox.searchSeq() > before);
        QTRY_COMPARE(m_service.requests("/api/search").size(), 1);
        // Some rows expect no hits at all, so there is no change to wait for; a short fixed wait
        // lets the reply be handled.
        QTest::qWait(100);
        QStringList ids;
        for (const QVariant &hit : inbox.shownHits())
            ids << hit.toMap().value("id").toString();
        QCOMPARE(ids, shown);
        // The tile list still shows "b" once: hits do not add rows to it.
        QCOMPARE(inbox.conversations()->count(), 1); // "b" as a tile, once
    }

    // Hits from a good search must survive a later search that fails, whether the body has the
    // wrong shape, the sign-in is refused or the server breaks.
    void failedSearchChangesNothing() {
        MemoryPreferences prefs;
        MemorySecretStore secrets;
        ApiClient api(m_service.baseUrl(), prefs, secrets);
        QCOMPARE(settleVoid(api.signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        OfflineChat offline;
        InboxModel inbox;
        Session session(Session::Engines{.api = &api, .chat = &offline.chat});
        inbox.setSession(&session);
        inbox.setTimings({20ms});
        inbox.onQueryChanged("pickup");
        QTRY_VERIFY(!inbox.hits().isEmpty());
        const QList<SearchHit> before = inbox.hits();
        for (const auto &[status, body] :
             {std::pair{200, QByteArray(R"({"results": "not a list"})")},
              std::pair{401, QByteArray(R"({"error": "Unauthorized"})")},
              std::pair{500, QByteArray("oops")}}) {
            m_service.fail("/api/search", status, 1, body);
            const int requests = int(m_service.requests("/api/search").size());
            // Adds a letter each time, giving "pickupx", then "pickupxx" and so on, because a
            // search is started by a change of the query. The row after the 401 expects its
            // request as well, so a refused search does not stop the next one.
            inbox.onQueryChanged(inbox.query() + "x");
            QTRY_COMPARE(int(m_service.requests("/api/search").size()), requests + 1);
            QTest::qWait(100);
            // Still the hits for "pickup", although the query has moved on.
            QCOMPARE(inbox.hits(), before);
        }
    }

    void apiSearch() {
        MemoryPreferences prefs;
        MemorySecretStore secrets;
        ApiClient api(m_service.baseUrl(), prefs, secrets);
        QCOMPARE(settleVoid(api.signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        // Short after trimming: no request.
        const auto none = settle(ChatApi::search(&api, "  a  "));
        // The answer is an empty list and not a missing value, so a caller can treat it like a
        // search that found nothing.
        QCOMPARE(none.value->size(), 0);
        QCOMPARE(m_service.requests("/api/search").size(), 0);
        // The text is trimmed and encoded as a query component.
        const auto found = settle(ChatApi::search(&api, "  hotel pickup & more "));
        QCOMPARE(found.ending.kind, Ending::ok);
        const QString query =
            m_service.requests("/api/search").first().toObject().value("query").toString();
        // An unencoded "&" would end the parameter after "pickup", so the full text coming back
        // shows that it was encoded.
        QCOMPARE(QUrlQuery(query).queryItemValue("q", QUrl::FullyDecoded),
                 QString("hotel pickup & more"));
        // A word inside a message is found.
        const auto words = settle(ChatApi::search(&api, "pickup"));
        QVERIFY(!words.value->isEmpty());
        QVERIFY(std::any_of(words.value->begin(), words.value->end(),
                            [](const SearchHit &h) { return h.matchedInMessage; }));
        // The status decides the text: the "No" in the body does not appear in the message.
        m_service.fail("/api/search", 403, 1, R"({"error": "No"})");
        QCOMPARE(settle(ChatApi::search(&api, "pickup")).ending.text,
                 QString("Request failed (403)"));
        m_service.fail("/api/search", 401);
        // A 401 has an ending kind of its own, so callers can tell a lost sign-in from a failed
        // request without reading the text.
        QCOMPARE(settle(ChatApi::search(&api, "pickup")).ending.kind, Ending::expired);
    }
};

QTEST_MAIN(ConversationListTest)
#include "test_conversation_list.moc"
