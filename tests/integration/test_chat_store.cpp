// The chat engine against a real stand-in service and a real local database: list sync through
// the cache, opening threads, the outbox through outages, and the live event stream.

#include "core/api/api_client.h"
#include "core/calls/call_service.h"
#include "core/chat/chat_store.h"
#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "core/realtime/io_connection.h"
#include "core/store/local_store.h"
#include "core/store/queued_message.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <csignal>
#include <cstdio>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

namespace {

const QString kAgent = QStringLiteral("agent@palvio.test");

// Requests are recorded with their body as text, so it is parsed here. Text that is no JSON object
// yields an empty object.
QJsonObject bodyOf(const QJsonValue &request) {
    return QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8()).object();
}

// Everything one session of the engine needs, wired as the app wires it.
struct Session {
    // Members are built in this order, and the later ones take the earlier ones: the calls and the
    // engine need the client, the notifier needs its channel end.
    ApiClient api;
    MethodChannel appEnd{Notifier::channelName};
    // Plays the launcher's side of the channel, so what the notifier sends can be recorded and
    // checked.
    MethodChannel launcherEnd{Notifier::channelName};
    Notifier notifier{appEnd};
    CallService calls;
    std::unique_ptr<ChatStore> chat;
    QList<std::pair<QString, QVariantMap>> launcherCalls;

    // The preferences and secrets come from outside and outlive the session, so one test can build
    // several sessions on the same ones.
    Session(const QString &baseUrl, Preferences &prefs, SecretStore &secrets)
        : api(baseUrl, prefs, secrets)
        , calls(api, nullptr) {
        MethodChannel::join(appEnd, launcherEnd);
        // The handler captures this, so a Session must stay where it was built. The tests hold it
        // by pointer for that reason and do not move the object itself. It answers true to
        // whatever it is sent.
        launcherEnd.setHandler([this](QString method, QVariant arg) -> QCoro::Task<ChannelReply> {
            launcherCalls.append({method, arg.toMap()});
            co_return ChannelReply::of(true);
        });
        ChatOptions options;
        // Short limits keep the typing and hung-send tests quick. Those tests pick their waits
        // around these two values, so change them together.
        options.typingTimeout = 400ms;
        options.sendLimit = 1000ms;
        // Synced rows are applied one per turn of the event loop, so every test crosses slices.
        options.applySlice = 0ns;
        // Called by the engine with the token when it opens the stream. The 20 ms retry unit makes
        // a dropped stream come back quickly, and the address is read at the time of the call.
        options.connect = [this](QString token) {
            RetrySchedule fast;
            fast.unit = 20ms;
            return std::make_unique<IoConnection>(api.baseUrl(), token, fast);
        };
        chat = std::make_unique<ChatStore>(api, &calls, &notifier, options);
    }

    // The arguments of the recorded calls with this name, oldest first. The list is empty if there
    // were none, so last() needs a call to have arrived.
    QList<QVariantMap> sent(const QString &method) const {
        QList<QVariantMap> maps;
        for (const auto &[name, arg] : launcherCalls) {
            if (name == method)
                maps << arg;
        }
        return maps;
    }
};

} // namespace

class ChatStoreTest : public QObject {
    Q_OBJECT

    DevService m_service;
    // One directory for the whole run, holding a database file per test. Qt removes it when the
    // test object goes.
    QTemporaryDir m_dir;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    // Shared, because the session's client is handed the same store that the tests read and write
    // directly.
    std::shared_ptr<LocalStore> m_store;
    std::unique_ptr<Session> m_session;

    // Signs in and attaches the store, but loads nothing: a test still has to call
    // loadConversations() or start(). A failed sign-in aborts, since QVERIFY cannot be used where
    // a value is returned.
    std::unique_ptr<Session> makeSession(bool withStore = true) {
        auto session = std::make_unique<Session>(m_service.baseUrl(), m_prefs, m_secrets);
        const Ending e = settleVoid(session->api.signIn(kAgent, DevService::password));
        if (e.kind != Ending::ok)
            qFatal("sign-in failed");
        if (withStore)
            session->api.setStore(m_store);
        return session;
    }

    ChatStore &chat() { return *m_session->chat; }

    int row(const QString &id) { return chat().conversationModel()->indexOf(id); }
    // The id must be in the list. What comes back refers to the list's own entry, so take a copy
    // to compare with after a change, as liveMessages() does.
    const Conversation &conversation(const QString &id) {
        return chat().conversations().at(row(id));
    }
    // Empty when no conversation has unread messages, so callers check it before use.
    QString firstUnread() {
        for (const Conversation &c : chat().conversations()) {
            if (c.unreadCount > 0)
                return c.id;
        }
        return {};
    }
    QStringList statuses() {
        QStringList list;
        for (const Message &m : chat().messages())
            list << m.status;
        return list;
    }
    void inbound(const QString &conversationId, const QString &text) {
        const auto r = m_service.control("POST", "/control/inbound",
                                         {{"conversationId", conversationId}, {"text", text}});
        QVERIFY2(r.status < 300, r.body.constData());
    }
    // Asks the service directly with a token of its own, past the engine and its cache. It
    // therefore proves what was delivered, where chat().messages() proves what is shown.
    QStringList threadTexts(const QString &conversationId) {
        const QString token = m_service.signInToken(kAgent);
        const auto r = m_service.call("GET", "/api/conversations/" + conversationId + "/messages",
                                      {}, {{"Authorization", "Bearer " + token.toUtf8()}});
        QStringList texts;
        for (const QJsonValue &m : r.json()["conversation"].toObject()["messages"].toArray())
            texts << m.toObject()["content"].toString();
        return texts;
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void init() {
        // A fresh service database and local database for every test.
        m_session.reset();
        m_store.reset();
        QVERIFY(m_service.start({"--reset-db"}));
        // The rows of answers() share one function name, so the name alone would reopen the
        // previous row's file. The serial keeps them apart.
        static int serial = 0;
        m_store =
            *settle(LocalStore::openAt(m_dir.filePath(
                        QString("inbox_%1_%2.db").arg(QTest::currentTestFunction()).arg(++serial))))
                 .value;
        QVERIFY(m_store);
        m_session = makeSession();
        // Watches the model's signals and reports inconsistent ones as test failures. The model is
        // its parent and deletes it. Sessions built later inside a test do not get one.
        new QAbstractItemModelTester(chat().conversationModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     chat().conversationModel());
    }

    // The engine stops and the session goes before the store is closed, so nothing of the engine
    // still uses the database. Both pointers may be null, as after a failed init() or in a test
    // that dropped its session.
    void cleanup() {
        if (m_session)
            m_session->chat->dispose();
        m_session.reset();
        if (m_store)
            settleVoid(m_store->close());
        m_store.reset();
    }

    void firstSyncThenIncremental() {
        QCOMPARE(settleVoid(chat().loadConversations()).kind, Ending::ok);
        QCOMPARE(chat().conversations().size(), 60);
        QJsonArray asked = m_service.requests("/api/conversations");
        // The first sync has no cursor yet and therefore asks without a query.
        QCOMPARE(asked.last().toObject()["query"].toString(), QString());
        // The read gives an optional inside the settled value. A missing cursor becomes an empty
        // text, which the next check rejects.
        const QString cursor = settle(m_store->cursor("conversations_since")).value->value_or("");
        QVERIFY(!cursor.isEmpty());
        QCOMPARE(settle(m_store->conversations()).value->size(), 60);

        // Two conversations change; the next session starts on the cache, then asks since the
        // cursor and shows the whole cached list, newest first.
        const QString a = chat().conversations().at(40).id;
        const QString b = chat().conversations().at(50).id;
        inbound(a, "first change");
        inbound(b, "second change");
        chat().dispose();
        m_session = makeSession();
        // Holds the reply back, so the list seen in the meantime can come from the cache alone.
        m_service.delay("/api/conversations", 400);
        bool done = false;
        // Kept in a named variable because the coroutine still uses the captures after it has been
        // suspended.
        auto loadingBody = [&]() -> QCoro::Task<> {
            co_await chat().loadConversations();
            done = true;
        };
        auto loading = loadingBody();
        QTRY_COMPARE(chat().conversations().size(), 60); // from the cache, before the reply
        QVERIFY(!done);
        // Once cached rows are shown the list no longer counts as loading, although the request is
        // still out.
        QVERIFY(!chat().loading());
        // The two changed rows are applied to the list in memory, one row at a time.
        ConversationListModel *model = chat().conversationModel();
        // The spies are attached after the cache has filled the list, so they count just what the
        // sync does.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
        QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
        QTRY_VERIFY(done);
        // A view keeps its scroll position and selection only if rows are changed and moved in
        // place, so resets, layout changes, removals and inserts must add up to zero.
        QCOMPARE(resets.size() + layouts.size() + removals.size() + inserts.size(), 0);
        // One data change and one move for each of the two changed conversations.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(moves.size(), 2);
        asked = m_service.requests("/api/conversations");
        QUrlQuery query(asked.last().toObject()["query"].toString());
        // The value may be percent-encoded in the query, so it is decoded before it is compared
        // with the stored cursor.
        QCOMPARE(query.queryItemValue("since", QUrl::FullyDecoded), cursor);
        QCOMPARE(chat().conversations().size(), 60);
        QCOMPARE(chat().conversations().at(0).id, b);
        QCOMPARE(chat().conversations().at(1).id, a);
        QCOMPARE(*chat().conversations().at(0).lastMessageText, QString("second change"));
    }

    void aSlicedSyncKeepsLiveMessages() {
        QCOMPARE(settleVoid(chat().loadConversations()).kind, Ending::ok);
        QStringList changed;
        // Takes rows 20, 23 and so on up to 53, twelve in total. The engine has not been started,
        // so the new messages reach the service without moving rows here while they are picked.
        for (int i = 0; i < 12; ++i) {
            changed << chat().conversations().at(20 + 3 * i).id;
            inbound(changed.last(), QString("synced %1").arg(i));
        }
        // While the sync is being applied, the event loop turns between rows; the first applied
        // row brings live messages for all the others, which arrive between slices.
        int turns = 0;
        QTimer beat;
        // A zero interval fires once per turn of the event loop, which makes the counter a measure
        // of how often the sync let the loop run.
        beat.setInterval(0);
        connect(&beat, &QTimer::timeout, this, [&] { ++turns; });
        QSet<QString> live;
        connect(chat().conversationModel(), &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &at) {
                    // The live events below change rows themselves and come back into this
                    // handler. The set already holds an id by then, so the nested calls return at
                    // once.
                    if (!live.isEmpty())
                        return;
                    const QString first = chat().conversations().at(at.row()).id;
                    for (const QString &id : std::as_const(changed)) {
                        if (id == first)
                            continue;
                        // Inserted before the event is delivered, since the guard above relies on
                        // the set no longer being empty.
                        live.insert(id);
                        // Hands the event straight to the engine, so it lands exactly between two
                        // slices and does not depend on the stream's timing.
                        chat().onEvent({"message", QJsonObject{{"conversationId", id},
                                                               {"content", "live " + id},
                                                               {"direction", "inbound"}}});
                    }
                });
        // Counts as they stand before the sync, copied because the list is about to change.
        const QMap<QString, int> unreadBefore = [&] {
            QMap<QString, int> m;
            for (const QString &id : std::as_const(changed))
                m[id] = conversation(id).unreadCount;
            return m;
        }();
        beat.start();
        QCOMPARE(settleVoid(chat().loadConversations()).kind, Ending::ok);
        beat.stop();
        // Twelve changed, less the one whose row was applied first.
        QCOMPARE(live.size(), 11);
        // Twelve rows applied one per turn leave at least eleven turns between them. Applying them
        // in one go would give fewer.
        QVERIFY2(turns >= 11, qPrintable(QString::number(turns)));
        for (const QString &id : std::as_const(changed)) {
            const Conversation &c = conversation(id);
            if (live.contains(id)) {
                // The live message is newer than the sync's answer and stays.
                QCOMPARE(*c.lastMessageText, "live " + id);
                // Checks that the count grew, not by how much, as both the sync and the live
                // message can add to it.
                QVERIFY(c.unreadCount > unreadBefore[id]);
            } else {
                QVERIFY(c.lastMessageText->startsWith("synced "));
            }
        }
        // Newest first all the way down.
        const ConversationListModel *model = chat().conversationModel();
        // Neighbours with equal times pass. The check is that no row is newer than the one above
        // it.
        for (int r = 1; r < model->count(); ++r)
            QVERIFY(model->recencyAt(r - 1) >= model->recencyAt(r));
        QCOMPARE(chat().conversations().size(), 60);
    }

    void emptyIncrementalChangesNothing() {
        settleVoid(chat().loadConversations());
        const auto cursor = *settle(m_store->cursor("conversations_since")).value;
        const QList<Conversation> before = chat().conversations();
        // A successful reply with nothing in it and no new cursor. Neither the stored cursor nor
        // the list may be overwritten with emptiness.
        m_service.fail("/api/conversations", 200, 1, "{\"conversations\":[],\"incremental\":true}");
        settleVoid(chat().loadConversations());
        QCOMPARE(*settle(m_store->cursor("conversations_since")).value, cursor);
        QCOMPARE(chat().conversations(), before);
    }

    void queuedMessagesFollowCachedAndFresh() {
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(3).id;
        settleVoid(chat().open(id)); // caches the thread
        const int onService = int(chat().messages().size());
        const QDateTime t = QDateTime::currentDateTime().addSecs(-3600);
        // Written straight to the store, as if an earlier session had left them. The second is one
        // second later, which puts "one" before "two".
        settleVoid(m_store->enqueue(id, t, "queued-1", "one"));
        settleVoid(m_store->enqueue(id, t.addSecs(1), "queued-2", "two"));

        m_service.delay("/api/conversations/" + id + "/messages", 400);
        bool done = false;
        auto openingBody = [&]() -> QCoro::Task<> {
            co_await chat().open(id);
            done = true;
        };
        auto opening = openingBody();
        QTRY_VERIFY(!chat().loadingThread()); // the cached copy is shown
        QVERIFY(!done);
        QCOMPARE(chat().messages().size(), onService + 2);
        // Everything behind the service's own messages: the two waiting ones come last.
        QCOMPARE(statuses().mid(onService), QStringList({"QUEUED", "QUEUED"}));
        QTRY_VERIFY(done);
        // The fresh thread replaces the cached one and the waiting messages are put behind it
        // again. The same total shows they were neither lost nor doubled.
        QCOMPARE(chat().messages().size(), onService + 2);
        QCOMPARE(chat().messages().last().content, QString("two"));
        QCOMPARE(chat().messages().last().status, QString("QUEUED"));
    }

    // A message sent while the thread is still loading stays in it when the older load lands.
    void aSendDuringOpeningStays() {
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(2).id;
        settleVoid(chat().open(id)); // caches the thread
        // Keeps the load running while the message is sent, so the thread it returns was asked for
        // before the message existed.
        m_service.delay("/api/conversations/" + id + "/messages", 700);
        bool done = false;
        auto openingBody = [&]() -> QCoro::Task<> {
            co_await chat().open(id);
            done = true;
        };
        auto opening = openingBody();
        QTRY_VERIFY(!chat().loadingThread()); // the cached copy is shown
        QVERIFY(!done);
        QCOMPARE(settleVoid(chat().send("sent while loading")).kind, Ending::ok);
        QCOMPARE(chat().messages().last().content, QString("sent while loading"));
        QTRY_VERIFY(done);
        // Checked again after the load has landed, since that is when an older copy of the thread
        // could have replaced the message.
        QCOMPARE(chat().messages().last().content, QString("sent while loading"));
        QVERIFY(chat().messages().last().status != "QUEUED");
    }

    // A message typed while a flush reads the thread again goes out with that flush, and the
    // thread it reads does not hide the message meanwhile.
    void aMessageTypedDuringTheReloadOfAFlush() {
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(1).id;
        settleVoid(chat().open(id));
        // The outbox is empty: the flush goes straight to reading the thread, which lingers.
        m_service.delay("/api/conversations/" + id + "/messages", 700);
        bool flushed = false;
        auto flushBody = [&]() -> QCoro::Task<> {
            co_await chat().flushOutbox();
            flushed = true;
        };
        auto flushing = flushBody();
        // Long enough for the flush to reach the thread request and well short of the 700 ms it
        // takes.
        QTest::qWait(250);
        QVERIFY(!flushed);
        QCOMPARE(settleVoid(chat().send("typed during the reload")).kind, Ending::ok);
        QTRY_VERIFY(flushed);
        // The flush found an empty outbox when it began, so it must have looked again after
        // reading the thread.
        QVERIFY(settle(m_store->outbox()).value->isEmpty());
        QCOMPARE(chat().messages().last().content, QString("typed during the reload"));
        QVERIFY(chat().messages().last().status != "QUEUED");
    }

    void openAThenB() {
        settleVoid(chat().loadConversations());
        QString a, b;
        // a becomes the first unread conversation and b the one right after it. The else keeps one
        // conversation from being taken for both.
        for (const Conversation &c : chat().conversations()) {
            if (c.unreadCount > 0 && a.isEmpty())
                a = c.id;
            else if (b.isEmpty() && !a.isEmpty())
                b = c.id;
        }
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        const int unreadA = conversation(a).unreadCount;
        // Holds A's reply back, so B is opened while A is still on its way.
        m_service.delay("/api/conversations/" + a + "/messages", 600);
        bool aDone = false;
        auto openingABody = [&]() -> QCoro::Task<> {
            co_await chat().open(a);
            aDone = true;
        };
        auto openingA = openingABody();
        QCOMPARE(settleVoid(chat().open(b)).kind, Ending::ok);
        // The checks below mean something only after A's late reply has arrived, so the test waits
        // for it.
        QTRY_VERIFY(aDone);
        QCOMPARE(chat().openIdText(), b);
        QCOMPARE(conversation(a).unreadCount, unreadA); // A's late reply changed nothing
        QVERIFY(!chat().messages().isEmpty());
        QVERIFY(!chat().loadingThread());
    }

    void unreadClearsOnlyWhenTheServiceAnswers() {
        settleVoid(chat().loadConversations());
        const QString id = firstUnread();
        QVERIFY(!id.isEmpty());
        const int unread = conversation(id).unreadCount;
        m_service.stop(); // offline
        // Opening without the service still ends well, but the unread count may not be cleared on
        // the engine's own word.
        QCOMPARE(settleVoid(chat().open(id)).kind, Ending::ok);
        QCOMPARE(conversation(id).unreadCount, unread);
        QVERIFY(m_service.restart());
        // Read before the thread is opened. The badge must then fall by exactly this
        // conversation's share: with 9 unread in total and 2 of them here, it shows 7.
        const int total = chat().totalUnread();
        settleVoid(chat().open(id));
        QCOMPARE(conversation(id).unreadCount, 0);
        // The badge travels over the channel as a task of its own, so its arrival is polled.
        QTRY_COMPARE(m_session->sent("badge").last().value("count").toInt(), total - unread);
    }

    void offlineSendIsQueuedThenDelivered() {
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(0).id;
        settleVoid(chat().open(id));
        m_service.stop();
        // Being offline is not an error for the sender: the text is trimmed, stored and shown as
        // waiting, and the send ends well.
        QCOMPARE(settleVoid(chat().send("  hi there  ")).kind, Ending::ok);
        QCOMPARE(chat().messages().last().content, QString("hi there"));
        QCOMPARE(chat().messages().last().status, QString("QUEUED"));
        // The prefix marks a bubble backed by an outbox row. Without a store it is "pending-"
        // instead.
        QVERIFY(chat().messages().last().id.startsWith("queued-"));
        const QList<QueuedMessage> rows = *settle(m_store->outbox()).value;
        QCOMPARE(rows.size(), 1);
        // send() tries to deliver at once, so one attempt has already been counted.
        QCOMPARE(rows[0].attempts, 1);
        QCOMPARE(rows[0].lastError, std::optional<QString>("Not delivered yet"));
        QVERIFY(!chat().sending());
        QCOMPARE(settleVoid(chat().send("   ")).kind, Ending::ok); // nothing to send
        QCOMPARE(settle(m_store->outbox()).value->size(), 1);

        QVERIFY(m_service.restart());
        // No stream was started here that could trigger a flush on reconnecting, so the test asks
        // for it.
        settleVoid(chat().flushOutbox());
        QVERIFY(settle(m_store->outbox()).value->isEmpty());
        QCOMPARE(threadTexts(id).last(), QString("hi there"));
        QCOMPARE(chat().messages().last().content, QString("hi there"));
        QVERIFY(chat().messages().last().status != "QUEUED");
    }

    void flushKeepsTypedOrderAcrossConversations() {
        settleVoid(chat().loadConversations());
        const QString x = chat().conversations().at(0).id;
        const QString y = chat().conversations().at(1).id;
        // Stopped before the first message, so all three are queued and go out in a single flush.
        m_service.stop();
        settleVoid(chat().open(x));
        settleVoid(chat().send("x1"));
        settleVoid(chat().open(y));
        settleVoid(chat().send("y1"));
        settleVoid(chat().open(x));
        settleVoid(chat().send("x2"));
        QCOMPARE(settle(m_store->outbox()).value->size(), 3);
        QVERIFY(m_service.restart());
        settleVoid(chat().flushOutbox());
        QStringList order;
        for (const QJsonValue &r : m_service.requests(QString())) {
            const QJsonObject o = r.toObject();
            if (o["method"].toString() == "POST" && o["path"].toString().endsWith("/messages"))
                order << bodyOf(r)["content"].toString();
        }
        // The order of typing across conversations. Sending one conversation after the other would
        // give x1, x2, y1.
        QCOMPARE(order, QStringList({"x1", "y1", "x2"}));
    }

    // What was posted to the threads of the various conversations, in the order the service
    // recorded it.
    QStringList postedTexts() {
        QStringList order;
        for (const QJsonValue &r : m_service.requests(QString())) {
            const QJsonObject o = r.toObject();
            if (o["method"].toString() == "POST" && o["path"].toString().endsWith("/messages"))
                order << bodyOf(r)["content"].toString();
        }
        return order;
    }
    // Takes the first bubble with this text, so a test should use a text once. An empty result
    // means no such bubble, which the discard test relies on.
    QString statusOf(const QString &text) {
        for (const Message &m : chat().messages()) {
            if (m.content == text)
                return m.status;
        }
        return {};
    }

    void answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("refusal");
        QTest::newRow("422 refuses the message") << 422 << true;
        QTest::newRow("400 refuses the message") << 400 << true;
        QTest::newRow("503 is the service failing") << 503 << false;
        QTest::newRow("500 is the service failing") << 500 << false;
        // 429, 408 and 401 are 4xx statuses like 422 and 400, yet they say nothing against the
        // message. The split cannot be made on the first digit.
        QTest::newRow("429 is the service busy") << 429 << false;
        QTest::newRow("408 is the service slow") << 408 << false;
        QTest::newRow("401 is the session, not the message") << 401 << false;
    }
    // The service's answer to the second of three queued messages decides its fate: a refusal
    // keeps it visible as failed (through reloads) until retried or discarded; anything
    // passing keeps it queued, in order, for the next flush.
    void answers() {
        QFETCH(int, status);
        QFETCH(bool, refusal);
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(0).id;
        settleVoid(chat().open(id));
        m_service.stop();
        for (const char *text : {"one", "two", "three"})
            settleVoid(chat().send(text));
        QVERIFY(m_service.restart());
        const QString path = "/api/conversations/" + id + "/messages";
        // The scripted lines are used in order: this one takes up the first request unchanged, so
        // the failure below meets "two".
        m_service.delay(path, 0); // "one" passes
        // Limited to POST, because reading the thread uses the same path and would otherwise take
        // the failure.
        m_service.fail(path, status, 1, "{\"error\":\"Not allowed\"}", "application/json", "POST");
        settleVoid(chat().flushOutbox());

        QList<QueuedMessage> left = *settle(m_store->outbox()).value;
        if (refusal) {
            // A refused message leaves the outbox and does not hold up the one behind it, so
            // "three" has been delivered.
            QVERIFY(left.isEmpty());
            // The pattern picks the three test messages out of those the thread already had.
            QCOMPARE(threadTexts(id).filter(QRegularExpression("^(one|two|three)$")),
                     QStringList({"one", "three"}));
            // Still there after the thread is loaded again, with the service's reason.
            settleVoid(chat().open(chat().conversations().at(1).id));
            settleVoid(chat().open(id));
            QCOMPARE(statusOf("two"), QString("FAILED"));
            // The failed bubble stands last, behind "three", although it was typed before it.
            QCOMPARE(chat().messages().last().content, QString("two"));
            const int row = chat().threadModel()->indexOf(chat().messages().last().id);
            QCOMPARE(chat()
                         .threadModel()
                         ->data(chat().threadModel()->index(row), ThreadModel::ReasonRole)
                         .toString(),
                     QString("Not allowed"));
            // Retried from the bubble: delivered once.
            settleVoid(chat().retryFailed(chat().messages().last().id));
            // Exactly one copy on the service: the refused attempt left none and the retry added
            // one.
            QCOMPARE(threadTexts(id).count("two"), 1);
            QVERIFY(settle(m_store->refused()).value->isEmpty());
            QVERIFY(statusOf("two") != "FAILED");
        } else {
            // A passing failure stops the flush at that message. Going on to "three" would deliver
            // it ahead of "two".
            QCOMPARE(left.size(), 2);
            QCOMPARE(left[0].text, QString("two"));
            QCOMPARE(left[1].text, QString("three"));
            QCOMPARE(statusOf("two"), QString("QUEUED"));
            QCOMPARE(statusOf("three"), QString("QUEUED"));
            QVERIFY(!threadTexts(id).contains("two"));
            // The failure was scripted for one request, so this flush gets through.
            settleVoid(chat().flushOutbox());
            QVERIFY(settle(m_store->outbox()).value->isEmpty());
            const QStringList texts = threadTexts(id);
            QCOMPARE(texts.count("two"), 1);
            QCOMPARE(texts.count("three"), 1);
            QVERIFY(texts.indexOf("two") < texts.indexOf("three"));
        }
    }

    void aRefusedMessageCanBeDiscarded() {
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(0).id;
        settleVoid(chat().open(id));
        // The service is up this time, so the refusal comes back to the send itself and no flush
        // is needed.
        m_service.fail("/api/conversations/" + id + "/messages", 422, 1,
                       "{\"error\":\"Template required\"}", "application/json", "POST");
        settleVoid(chat().send("late"));
        QCOMPARE(statusOf("late"), QString("FAILED"));
        settleVoid(chat().discardFailed(chat().messages().last().id));
        QVERIFY(statusOf("late").isEmpty());
        QVERIFY(settle(m_store->refused()).value->isEmpty());
        // Loading the thread again shows the message is gone from the store too, and not just from
        // the screen.
        settleVoid(chat().open(id));
        QVERIFY(statusOf("late").isEmpty());
    }

    // The outbox cannot hold the message (here: its file is closed): it is sent at once rather
    // than shown as waiting with nothing to send it.
    void aMessageTheOutboxCannotHoldIsSentDirectly() {
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(0).id;
        settleVoid(chat().open(id));
        settleVoid(m_store->close());
        settleVoid(chat().send("no disk"));
        // Read from the service, since the local store is closed and cannot vouch for the
        // delivery.
        QCOMPARE(threadTexts(id).count("no disk"), 1);
        QVERIFY(statusOf("no disk") != "QUEUED");
    }

    // A message typed while a flush is sending goes out with that flush.
    void aMessageTypedDuringAFlushGoesOutWithIt() {
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(0).id;
        settleVoid(chat().open(id));
        // Slows the first post down, which leaves time to type the second message while the flush
        // is busy.
        m_service.delay("/api/conversations/" + id + "/messages", 400);
        // sendText() is not awaited, unlike send(), so the test goes on while the message is being
        // sent.
        chat().sendText("first");
        QTRY_VERIFY(chat().flushing());
        QTest::qWait(100); // the first POST is on its way
        chat().sendText("second");
        QTRY_VERIFY_WITH_TIMEOUT(!chat().flushing(), 5000);
        QVERIFY(settle(m_store->outbox()).value->isEmpty());
        // Both arrived once and in the order typed, without a second flush being asked for.
        QCOMPARE(postedTexts(), QStringList({"first", "second"}));
        QCOMPARE(statusOf("second"), QString("SENT"));
    }

    // A send that hangs gives up after its limit; the row stays queued for the next flush.
    void aHungSendDoesNotStallTheOutbox() {
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(0).id;
        settleVoid(chat().open(id));
        // One fault that both hangs for 3000 ms and ends in a 503, so the message is not accepted
        // even when the late reply comes.
        m_service.control("POST", "/control/faults",
                          {{"path", "/api/conversations/" + id + "/messages"},
                           {"method", "POST"},
                           {"status", 503},
                           {"delayMs", 3000},
                           {"count", 1}});
        QElapsedTimer clock;
        clock.start();
        settleVoid(chat().send("stuck"));
        // The session's send limit is 1000 ms. The bound leaves room for a slow machine but stays
        // below the 3000 ms hang, so waiting for the reply would fail.
        QVERIFY2(clock.elapsed() < 2500, "the send waited for the hung reply");
        QList<QueuedMessage> rows = *settle(m_store->outbox()).value;
        QCOMPARE(rows.size(), 1);
        // Giving up counts as an attempt, just as a failed reply does.
        QCOMPARE(rows[0].attempts, 1);
        QCOMPARE(statusOf("stuck"), QString("QUEUED"));
        settleVoid(chat().flushOutbox());
        QVERIFY(settle(m_store->outbox()).value->isEmpty());
        QCOMPARE(threadTexts(id).count("stuck"), 1);
    }

    // A live message reloads the open thread; the bubble still waiting to be sent stays, last.
    void aLiveMessageKeepsTheWaitingBubble() {
        settleVoid(chat().start());
        QTRY_VERIFY(chat().connected());
        const QString id = chat().conversations().at(0).id;
        settleVoid(chat().open(id));
        // Enough failures that no retry during the test gets through. Limited to POST, so the
        // thread can still be read again.
        m_service.fail("/api/conversations/" + id + "/messages", 503, 1000, "{}",
                       "application/json", "POST");
        settleVoid(chat().send("waiting"));
        QCOMPARE(statusOf("waiting"), QString("QUEUED"));
        inbound(id, "customer writes meanwhile");
        // Looks at the second bubble from the end, where the customer's message belongs. The size
        // check keeps the index in range while the thread is being reloaded.
        QTRY_COMPARE(chat().messages().size() >= 2
                         ? chat().messages().at(chat().messages().size() - 2).content
                         : QString(),
                     QString("customer writes meanwhile"));
        QCOMPARE(chat().messages().last().content, QString("waiting"));
        QCOMPARE(chat().messages().last().status, QString("QUEUED"));
        m_service.reset();
    }

    // The engine is destroyed while its flush waits for the outbox: nothing is sent by it.
    void aFlushOutlivedByItsEngineStops() {
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(0).id;
        settleVoid(m_store->enqueue(id, QDateTime::currentDateTime(), "queued-1", "orphan"));
        // Not awaited, so the flush is still waiting for the local outbox when the engine is
        // destroyed on the next line.
        auto task = chat().flushOutbox();
        m_session->chat.reset();
        // Gives a flush that wrongly carried on enough time to post, so that the check below could
        // catch it.
        QTest::qWait(300);
        QVERIFY(!postedTexts().contains("orphan"));
        // The session has no engine any more, and cleanup() would call dispose() on it. Dropping
        // the session makes cleanup() skip that.
        m_session.reset();
    }

    // The session's database opens after the engine started: the first load waits for it, shows
    // the cache and asks only for what changed.
    void theFirstLoadWaitsForTheDatabase() {
        settleVoid(chat().loadConversations()); // fills the cache and its cursor
        const int cached = chat().conversations().size();
        m_session.reset();
        m_service.reset();
        m_session = makeSession(/*withStore=*/false);
        // Announces that a store will follow. Without it the load has no reason to wait and could
        // ask for the complete list.
        m_session->api.expectStore();
        // The client is the timer's context, so the callback is dropped if the client is gone by
        // then.
        QTimer::singleShot(200, &m_session->api, [this] { m_session->api.setStore(m_store); });
        // Longer than the 200 ms until the store opens, so the cached list has time to appear
        // before the reply.
        m_service.delay("/api/conversations", 800);
        auto started = chat().start();
        QTRY_COMPARE(chat().conversations().size(), cached);
        // The cache may be shown just before the request goes out or just after, so none or one is
        // right here.
        QVERIFY(m_service.requests("/api/conversations").isEmpty() ||
                m_service.requests("/api/conversations").size() == 1);
        // A task can be moved but not copied, so it is handed over for the wait.
        settleVoid(std::move(started));
        const QJsonArray lists = m_service.requests("/api/conversations");
        QVERIFY(!lists.isEmpty());
        // The first request already carries the cursor, which proves the store was read before the
        // service was asked.
        QVERIFY2(lists.at(0).toObject()["query"].toString().contains("since="),
                 qPrintable(QJsonDocument(lists.at(0).toObject()).toJson()));
    }

    // A 401 on the first list load still opens the stream.
    void theStreamOpensAfterA401AtStart() {
        m_service.fail("/api/conversations", 401, 1, "{}", "application/json", "GET");
        const Ending e = settleVoid(chat().start());
        // The failed load is still reported to the caller, even though the stream is opened.
        QCOMPARE(e.kind, Ending::expired);
        QVERIFY(chat().connection());
        QTRY_VERIFY(chat().connected());
    }

    void withoutALocalStoreTheBubbleFails() {
        m_session = makeSession(/*withStore=*/false);
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(0).id;
        settleVoid(chat().open(id));
        m_service.fail("/api/conversations/" + id + "/messages", 500, 1, "{}", "application/json",
                       "POST");
        settleVoid(chat().send("direct"));
        // With an outbox a 500 leaves the message queued, as answers() shows. With nowhere to keep
        // it, the bubble has to show the failure.
        QCOMPARE(chat().messages().last().status, QString("FAILED"));
        QVERIFY(chat().messages().last().id.startsWith("pending-"));
        QVERIFY(!chat().sending());
    }

    void aKilledProcessLosesNoQueuedMessage() {
        settleVoid(chat().loadConversations());
        const QString id = chat().conversations().at(2).id;
        // Read while the store is still there. The child and the second half of the test open this
        // same file.
        const QString file = m_store->path();
        settleVoid(m_store->close());
        m_store.reset();
        m_service.stop();

        // The child signs in from the stored token, sends while the service is down and is
        // killed the moment send() has returned.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable makes main() run sendAndWait() in place of the tests.
        env.insert("PALVIO_CHAT_CHILD", "1");
        env.insert("PALVIO_CHILD_URL", m_service.baseUrl());
        // Handing over the token spares the child a sign-in, which could not work with the service
        // down.
        env.insert("PALVIO_CHILD_TOKEN", *m_session->api.token());
        env.insert("PALVIO_CHILD_DB", file);
        env.insert("PALVIO_CHILD_CONVERSATION", id);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        // Output can arrive in pieces, so it is collected until the marker is complete. The loop
        // also ends if the child exits or stays silent for 20 seconds.
        while (!out.contains("sent\n") && child.waitForReadyRead(20000))
            out += child.readAllStandardOutput();
        QVERIFY2(out.contains("sent\n"), out.constData());
        ::kill(pid_t(child.processId()), SIGKILL);
        // SIGKILL cannot be caught, so no cleanup code ran in the child. Waiting until it is gone
        // means no other process has the database open when it is opened again.
        child.waitForFinished();

        QVERIFY(m_service.restart());
        m_store = *settle(LocalStore::openAt(file)).value;
        QVERIFY(m_store);
        // The row was on disk before send() returned, so it outlived the process.
        QCOMPARE(settle(m_store->outbox()).value->size(), 1);
        m_session = makeSession();
        settleVoid(chat().flushOutbox());
        QCOMPARE(threadTexts(id).last(), QString("typed before the crash"));
    }

    void liveMessages() {
        settleVoid(chat().start());
        QTRY_VERIFY(chat().connected());
        const QString open = chat().conversations().at(5).id;
        const QString other = chat().conversations().at(7).id;
        settleVoid(chat().open(open));
        // A copy, since the entry itself changes when the message arrives.
        const Conversation before = conversation(other);
        // Drops what starting and opening have sent, so the notification counts below begin at
        // zero.
        m_session->launcherCalls.clear();

        inbound(other, "Is the desert tour on Friday?");
        QTRY_COMPARE(chat().conversations().at(0).id, other);
        QCOMPARE(conversation(other).unreadCount, before.unreadCount + 1);
        QCOMPARE(*conversation(other).lastMessageText, QString("Is the desert tour on Friday?"));
        QTRY_COMPARE(m_session->sent("showNotification").size(), 1);
        const QVariantMap note = m_session->sent("showNotification").first();
        // The number is added only if there is one and it is not already the name: "Mary
        // (+96890001111)", but just the number for a customer without a name.
        const QString title = before.customerPhone.isEmpty() || before.customerPhone == before.name
                                  ? before.name
                                  : before.name + " (" + before.customerPhone + ")";
        QCOMPARE(note.value("title").toString(), title);
        QCOMPARE(note.value("conversationId").toString(), other);
        QCOMPARE(m_session->sent("badge").last().value("count").toInt(), chat().totalUnread());

        // The open conversation: no unread, the thread reloads, still a notification.
        const int unreadOpen = conversation(open).unreadCount;
        m_service.control("POST", "/control/typing", {{"conversationId", open}});
        QTRY_VERIFY(chat().typing());
        inbound(open, "hello from the open one");
        QTRY_COMPARE(chat().messages().last().content, QString("hello from the open one"));
        QVERIFY(!chat().typing());
        QCOMPARE(conversation(open).unreadCount, unreadOpen);
        // The second notification overall: being the open conversation spares it the unread count
        // but not the notice.
        QTRY_COMPARE(m_session->sent("showNotification").size(), 2);
    }

    void typingLastsAfterTheLastSignal() {
        settleVoid(chat().start());
        QTRY_VERIFY(chat().connected());
        const QString id = chat().conversations().at(0).id;
        settleVoid(chat().open(id));
        // Four waits of 200 ms span about twice the 400 ms limit, so the state lasts through them
        // because a new signal starts the limit afresh.
        for (int i = 0; i < 4; ++i) {
            m_service.control("POST", "/control/typing", {{"conversationId", id}});
            QTRY_VERIFY(chat().typing());
            QTest::qWait(200); // half the shortened limit: still typing
            QVERIFY(chat().typing());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!chat().typing(), 2000);
    }

    void reconnectReloadsAndFlushes() {
        settleVoid(chat().start());
        QTRY_VERIFY(chat().connected());
        const QString id = chat().conversations().at(0).id;
        // Put into the store after the start, behind the engine's back, so it is the reconnect
        // that has to send it.
        settleVoid(m_store->enqueue(id, QDateTime::currentDateTime(), "queued-77", "while away"));
        // Counted before the drop, so a later rise means the list was asked for again.
        const int lists = int(m_service.requests("/api/conversations").size());
        // The reconnect can be quicker than any polling: record every change of the state.
        QList<bool> states{chat().connected()};
        connect(&chat(), &ChatStore::changed, &chat(), [&] {
            // Notes a state only when it differs from the last one, since the signal also fires
            // for other changes. The list starts with one entry, so last() is valid.
            if (states.last() != chat().connected())
                states << chat().connected();
        });
        m_service.control("POST", "/control/streams/drop");
        QTRY_COMPARE(states, QList<bool>({true, false, true}));
        QTRY_VERIFY(m_service.requests("/api/conversations").size() > lists);
        QTRY_VERIFY(settle(m_store->outbox()).value->isEmpty());
        QCOMPARE(threadTexts(id).last(), QString("while away"));
    }
};

// The child of aKilledProcessLosesNoQueuedMessage.
static int sendAndWait() {
    MemoryPreferences prefs;
    MemorySecretStore secrets;
    // The token and the staff record are set by hand so that restore() finds a session without
    // asking the service.
    secrets.put(keys::token, qEnvironmentVariable("PALVIO_CHILD_TOKEN"));
    prefs.setValue(keys::staff, "{\"id\":\"agent\"}");
    Session session(qEnvironmentVariable("PALVIO_CHILD_URL"), prefs, secrets);
    if (!*settle(session.api.restore()).value)
        return 3;
    auto store = *settle(LocalStore::openAt(qEnvironmentVariable("PALVIO_CHILD_DB"))).value;
    if (!store)
        return 4;
    session.api.setStore(store);
    settleVoid(session.chat->open(qEnvironmentVariable("PALVIO_CHILD_CONVERSATION")));
    // Waits until the send has completely finished, because the marker below promises that the
    // message is stored.
    settleVoid(session.chat->send("typed before the crash"));
    std::printf("sent\n");
    // Output to a pipe is buffered, so without the flush the marker would stay in this process and
    // the parent would wait in vain.
    std::fflush(stdout);
    // Keeps the process there for the parent to kill. The limit ends it by itself should the
    // parent be gone.
    QTest::qWait(60000);
    return 0;
}

// Written out instead of using a Qt Test macro, because the same program also serves as the child
// process.
int main(int argc, char *argv[]) {
    // Comes before the branch, as the child needs an event loop for its awaited calls too.
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PALVIO_CHAT_CHILD"))
        return sendAndWait();
    ChatStoreTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_chat_store.moc"
