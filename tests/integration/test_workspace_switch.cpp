// Switching business against a real stand-in service and a real local database: the cache of
// the business left is emptied but no typed message is lost or sent to the wrong business, and
// a list that was still loading for the business left never fills the new one's.

#include "core/api/api_client.h"
#include "core/bookings/bookings_api.h"
#include "core/chat/chat_store.h"
#include "core/session/session.h"
#include "core/store/local_store.h"
#include "core/store/queued_message.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

namespace {

const QString kOwner = QStringLiteral("owner@palvio.test");
const QString kFirst = QStringLiteral("oman-tours");
const QString kSecond = QStringLiteral("desert-trails");

QStringList idsOf(const QList<Conversation> &list) {
    QStringList ids;
    for (const Conversation &c : list)
        ids << c.id;
    return ids;
}

QStringList idsOf(const QList<QJsonObject> &list) {
    QStringList ids;
    for (const QJsonObject &o : list)
        ids << o.value("id").toString();
    return ids;
}

// True when every id is one of the business numbered `n` (the service names them cv-<n>-...).
bool allOf(const QStringList &ids, int n) {
    const QString prefix = QStringLiteral("cv-%1-").arg(n);
    return !ids.isEmpty() && std::all_of(ids.begin(), ids.end(),
                                         [&](const QString &id) { return id.startsWith(prefix); });
}

} // namespace

class WorkspaceSwitchTest : public QObject {
    Q_OBJECT

    DevService m_service;
    QTemporaryDir m_dir;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::shared_ptr<LocalStore> m_store;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ChatStore> m_chat;
    std::unique_ptr<Session> m_session;

    // The texts of a conversation's thread as the service holds it, read in `workspace`.
    QStringList threadTexts(const QString &conversationId, const QString &workspace) {
        const QString token = m_service.signInToken(kOwner);
        const auto r =
            m_service.call("GET", "/api/conversations/" + conversationId + "/messages", {},
                           {{"Authorization", "Bearer " + token.toUtf8()},
                            {"x-palvio-workspace", workspace.toUtf8()}});
        QStringList texts;
        for (const QJsonValue &m : r.json()["conversation"].toObject()["messages"].toArray())
            texts << m.toObject()["content"].toString();
        return texts;
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void init() {
        m_service.reset();
        m_store = *settle(LocalStore::openAt(m_dir.filePath(
                              QString::fromUtf8(QTest::currentTestFunction()) + ".db")))
                       .value;
        QVERIFY(m_store);
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn(kOwner, DevService::password)).kind, Ending::ok);
        m_api->setStore(m_store);
        QCOMPARE(settleVoid(m_api->useWorkspace(kFirst)).kind, Ending::ok);
        ChatOptions options;
        options.sendLimit = 2000ms;
        m_chat = std::make_unique<ChatStore>(*m_api, nullptr, nullptr, options);
        m_session = std::make_unique<Session>(Session::Engines{m_api.get(), m_chat.get(), nullptr});
    }

    void cleanup() {
        m_session.reset();
        m_chat.reset();
        m_api.reset();
        if (m_store)
            settleVoid(m_store->close());
        m_store.reset();
    }

    // A message typed in the first business while the service is away, and one left in the
    // outbox by a build that kept no business with each row, are still queued after a switch to
    // the second business. Once the service is back each goes out exactly once, with the first
    // business's header; the list shows the second business and the cache holds nothing of the
    // first.
    void queuedMessagesGoToTheBusinessTheyWereWrittenIn() {
        QCOMPARE(settleVoid(m_chat->loadConversations()).kind, Ending::ok);
        QVERIFY(allOf(idsOf(m_chat->conversations()), 1));
        const QString conversation = m_chat->conversations().first().id;
        QCOMPARE(settleVoid(m_chat->open(conversation)).kind, Ending::ok);
        QVERIFY(settle(m_store->thread(conversation)).value->has_value());

        m_service.stop();
        QCOMPARE(settleVoid(m_chat->send("typed in the first business")).kind, Ending::ok);
        QVERIFY(settle(m_store->enqueue(conversation, QDateTime::currentDateTime().addSecs(1),
                                        "queued-legacy", "queued by an older build"))
                    .value.value_or(false));
        QCOMPARE(settleVoid(m_session->switchWorkspace(kSecond)).kind, Ending::ok);
        QCOMPARE(m_api->workspace(), std::optional<QString>(kSecond));

        // Offline, the switch emptied the cache and kept both messages, each naming its business.
        QVERIFY(m_chat->conversations().isEmpty());
        QVERIFY(settle(m_store->conversations()).value->isEmpty());
        QVERIFY(!settle(m_store->thread(conversation)).value->has_value());
        QVERIFY(!settle(m_store->cursor("conversations_since")).value->has_value());
        const QList<QueuedMessage> queued = *settle(m_store->outbox()).value;
        QCOMPARE(queued.size(), 2);
        for (const QueuedMessage &row : queued)
            QCOMPARE(row.workspace, std::optional<QString>(kFirst));

        QVERIFY(m_service.restart());
        QCOMPARE(settleVoid(m_chat->loadConversations()).kind, Ending::ok);
        QCOMPARE(settleVoid(m_chat->flushOutbox()).kind, Ending::ok);
        QVERIFY(settle(m_store->outbox()).value->isEmpty());

        const QJsonArray posts =
            m_service.requests("/api/conversations/" + conversation + "/messages");
        QStringList sent;
        for (const QJsonValue &request : posts) {
            if (request["method"].toString() != "POST")
                continue;
            const QJsonObject body =
                QJsonDocument::fromJson(request["body"].toString().toUtf8()).object();
            sent << body["content"].toString() + "@" +
                        request["headers"].toObject()["x-palvio-workspace"].toString();
        }
        QCOMPARE(sent, QStringList({"typed in the first business@oman-tours",
                                    "queued by an older build@oman-tours"}));
        const QStringList thread = threadTexts(conversation, kFirst);
        QCOMPARE(thread.count("typed in the first business"), 1);
        QCOMPARE(thread.count("queued by an older build"), 1);

        // The second business's list, and nothing of the first in the cache.
        QVERIFY(allOf(idsOf(m_chat->conversations()), 2));
        QVERIFY(allOf(idsOf(*settle(m_store->conversations()).value), 2));
        QVERIFY(!settle(m_store->thread(conversation)).value->has_value());
        const QJsonArray lists = m_service.requests("/api/conversations");
        QCOMPARE(lists.last()["headers"].toObject()["x-palvio-workspace"].toString(), kSecond);
    }

    // The list of the first business is still on its way when staff switch: its late answer is
    // dropped, so neither the list nor the cache ever holds it, and the new list's cursor is the
    // one kept.
    void aLateListOfTheBusinessLeftIsDropped() {
        m_service.delay("/api/conversations", 1500, 1);
        bool firstDone = false;
        // Named, so the captures outlive the coroutine.
        auto load = [&]() -> QCoro::Task<> {
            try {
                co_await m_chat->loadConversations();
            } catch (...) {
            }
            firstDone = true;
        };
        auto first = load();
        QVERIFY(QTest::qWaitFor(
            [&] { return m_service.requests("/api/conversations").size() == 1; }, 5000));
        QCOMPARE(settleVoid(m_session->switchWorkspace(kSecond)).kind, Ending::ok);
        QVERIFY(allOf(idsOf(m_chat->conversations()), 2));
        const std::optional<QString> cursor = *settle(m_store->cursor("conversations_since")).value;
        QVERIFY(cursor.has_value());

        QVERIFY(QTest::qWaitFor([&] { return firstDone; }, 10000));
        QVERIFY(allOf(idsOf(m_chat->conversations()), 2));
        QVERIFY(allOf(idsOf(*settle(m_store->conversations()).value), 2));
        QCOMPARE(*settle(m_store->cursor("conversations_since")).value, cursor);
        QVERIFY(!m_chat->loading());

        const QJsonArray lists = m_service.requests("/api/conversations");
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists[0]["headers"].toObject()["x-palvio-workspace"].toString(), kFirst);
        QCOMPARE(lists[1]["headers"].toObject()["x-palvio-workspace"].toString(), kSecond);
    }

    // The same for the booking list: a sync of the first business answering after the switch
    // fails instead of giving its bookings, and leaves neither rows nor a cursor in the cache.
    void aLateBookingListOfTheBusinessLeftIsNotCached() {
        m_service.delay("/api/orders", 1500, 1);
        std::optional<Settled<QList<Order>>> late;
        auto syncing = [&]() -> QCoro::Task<> {
            Settled<QList<Order>> result;
            try {
                result.value = co_await BookingsApi::orders(m_api.get(), QString());
            } catch (...) {
                result.ending = Ending::of(std::current_exception());
            }
            late = std::move(result);
        };
        auto sync = syncing();
        QVERIFY(
            QTest::qWaitFor([&] { return m_service.requests("/api/orders").size() == 1; }, 5000));
        QCOMPARE(settleVoid(m_api->useWorkspace(kSecond)).kind, Ending::ok);
        QVERIFY(QTest::qWaitFor([&] { return late.has_value(); }, 10000));
        QCOMPARE(late->ending.kind, Ending::transport);
        QVERIFY(settle(m_store->bookings()).value->isEmpty());
        QVERIFY(!settle(m_store->cursor(BookingsApi::cursorKey)).value->has_value());
        // The next sync is a full one of the second business.
        const Settled<QList<Order>> next = settle(BookingsApi::orders(m_api.get(), QString()));
        QCOMPARE(next.ending.kind, Ending::ok);
        QVERIFY(!next.value->isEmpty());
        const QJsonArray asked = m_service.requests("/api/orders");
        QCOMPARE(asked.last()["query"].toString(), QString());
        QCOMPARE(asked.last()["headers"].toObject()["x-palvio-workspace"].toString(), kSecond);
    }

    // The thread of the first business that answers after the switch is neither shown nor
    // cached.
    void aLateThreadOfTheBusinessLeftIsNotCached() {
        QCOMPARE(settleVoid(m_chat->loadConversations()).kind, Ending::ok);
        const QString conversation = m_chat->conversations().first().id;
        const QString path = "/api/conversations/" + conversation + "/messages";
        m_service.delay(path, 1500, 1);
        bool opened = false;
        auto opening = [&]() -> QCoro::Task<> {
            try {
                co_await m_chat->open(conversation);
            } catch (...) {
            }
            opened = true;
        };
        auto open = opening();
        QVERIFY(QTest::qWaitFor([&] { return m_service.requests(path).size() == 1; }, 5000));
        QCOMPARE(settleVoid(m_session->switchWorkspace(kSecond)).kind, Ending::ok);
        QVERIFY(QTest::qWaitFor([&] { return opened; }, 10000));
        QVERIFY(m_chat->messages().isEmpty());
        // The write of a fetched thread is not awaited; give a stray one time to land.
        QTest::qWait(200);
        QVERIFY(!settle(m_store->thread(conversation)).value->has_value());
    }
};

QTEST_GUILESS_MAIN(WorkspaceSwitchTest)
#include "test_workspace_switch.moc"
