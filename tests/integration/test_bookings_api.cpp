// Bookings against a real stand-in service and a real local database: the list synchronised
// through the cache and its cursor, payment proofs, and the actions with the service's refusals.

#include "core/api/api_client.h"
#include "core/bookings/bookings_api.h"
#include "core/store/local_store.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "support/sql_watch.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

namespace {

const QString kAgent = QStringLiteral("agent@palvio.test");
const QString kFinance = QStringLiteral("finance@palvio.test");

QStringList idsOf(const QList<Order> &orders) {
    QStringList ids;
    for (const Order &order : orders)
        ids << order.id;
    return ids;
}

QStringList idsOf(const QList<QJsonObject> &objects) {
    QStringList ids;
    for (const QJsonObject &object : objects)
        ids << object.value("id").toString();
    return ids;
}

} // namespace

class BookingsApiTest : public QObject {
    Q_OBJECT

    DevService m_service;
    QTemporaryDir m_dir;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::shared_ptr<LocalStore> m_store;

    std::unique_ptr<ApiClient> signedIn(const QString &email, bool withStore = true) {
        auto api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        if (settleVoid(api->signIn(email, DevService::password)).kind != Ending::ok)
            qFatal("sign-in failed");
        if (withStore)
            api->setStore(m_store);
        return api;
    }

    QString lastQuery(const QString &path) {
        const QJsonArray asked = m_service.requests(path);
        return asked.isEmpty() ? QStringLiteral("<none>")
                               : asked.last().toObject().value("query").toString();
    }

    std::optional<QString> storedCursor() {
        return *settle(m_store->cursor(BookingsApi::cursorKey)).value;
    }

    // A booking of the first workspace in the given status, from the service's own list.
    QString orderIn(ApiClient &api, const QString &status) {
        const auto list = settle(BookingsApi::orders(&api, status));
        if (!list.value || list.value->isEmpty())
            qFatal("no booking in that status");
        return list.value->first().id;
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void init() {
        m_service.reset();
        m_store = *settle(LocalStore::openAt(m_dir.filePath("bookings.db"))).value;
        QVERIFY(m_store);
        settleVoid(m_store->clear());
    }
    void cleanup() {
        settleVoid(m_store->close());
        m_store.reset();
        QFile::remove(m_dir.filePath("bookings.db"));
    }

    // First a full reply that fills the cache, then an incremental one carrying the booking that
    // changed, then an empty incremental one that writes nothing but the next cursor.
    void syncFullThenIncremental() {
        auto api = signedIn(kAgent);
        QCOMPARE(settle(BookingsApi::cachedOrders(api.get())).value->size(), 0);

        const auto full = settle(BookingsApi::orders(api.get(), QString()));
        QCOMPARE(full.ending.kind, Ending::ok);
        QCOMPARE(full.value->size(), 40);
        QCOMPARE(lastQuery("/api/orders"), QString()); // no cursor yet: no query at all
        const QList<QJsonObject> rows = *settle(m_store->bookings()).value;
        QCOMPARE(idsOf(rows), idsOf(*full.value)); // newest update first, as the service sent
        const std::optional<QString> first = storedCursor();
        QVERIFY(first && !first->isEmpty());

        // A filtered request neither sends the cursor nor touches the cache.
        const auto submitted = settle(BookingsApi::orders(api.get(), "PAYMENT_SUBMITTED"));
        QVERIFY(!submitted.value->isEmpty());
        QCOMPARE(lastQuery("/api/orders"), QString("status=PAYMENT_SUBMITTED"));
        QCOMPARE(storedCursor(), first);
        const QString changed = submitted.value->last().id;
        QVERIFY(idsOf(rows).indexOf(changed) > 0);

        // The booking is confirmed: the next sync asks since the cursor and gets only it.
        QCOMPARE(
            settleVoid(BookingsApi::setOrderStatus(api.get(), changed, "CONFIRM_PAYMENT")).kind,
            Ending::ok);
        const auto incremental = settle(BookingsApi::orders(api.get(), QString()));
        QCOMPARE(incremental.ending.kind, Ending::ok);
        QCOMPARE(QUrlQuery(lastQuery("/api/orders")).queryItemValue("since"), *first);
        // The whole cached list comes back, the changed booking now first and confirmed.
        QCOMPARE(incremental.value->size(), 40);
        QCOMPARE(incremental.value->first().id, changed);
        QCOMPARE(incremental.value->first().orderStatus, QString("CONFIRMED"));
        const QList<QJsonObject> afterChange = *settle(m_store->bookings()).value;
        QCOMPARE(afterChange.size(), 40);
        QCOMPARE(afterChange.first().value("orderStatus").toString(), QString("CONFIRMED"));
        const std::optional<QString> second = storedCursor();
        QVERIFY(second && *second != *first);

        // Nothing changed since: an empty incremental reply leaves the rows as they were.
        const auto empty = settle(BookingsApi::orders(api.get(), QString()));
        QCOMPARE(QUrlQuery(lastQuery("/api/orders")).queryItemValue("since"), *second);
        QCOMPARE(idsOf(*empty.value), idsOf(afterChange));
        QCOMPARE(*settle(m_store->bookings()).value, afterChange);
        QVERIFY(storedCursor().has_value());
        QCOMPARE(idsOf(*settle(BookingsApi::cachedOrders(api.get())).value), idsOf(afterChange));
    }

    // What a sync costs the local database, counted on the store's own connection. After the
    // first full sync ten bookings change on the service: the incremental sync writes those ten
    // rows and the cursor and reads nothing but the cursor, since the list is already in memory.
    // After a restart (the database opened afresh) the cached list is read once, and a sync
    // with nothing changed then writes only the cursor. Each result is the database's list.
    void incrementalSyncTouchesOnlyTheChangedRows() {
        // A service of its own: the bookings it moves on stay moved, which the other cases
        // would notice.
        DevService service;
        QVERIFY2(service.start(), qPrintable(service.error()));
        SqlWatch watch(m_dir.filePath("bookings.db"));
        const auto reopen = [&] {
            settleVoid(m_store->close());
            m_store = *settle(LocalStore::openAt(m_dir.filePath("bookings.db"))).value;
        };
        reopen();
        auto api = std::make_unique<ApiClient>(service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(api->signIn(kAgent, DevService::password)).kind, Ending::ok);
        api->setStore(m_store);
        QCOMPARE(settle(BookingsApi::orders(api.get(), QString())).value->size(), 40);

        QSet<QString> changed;
        for (const auto &[status, action] : {std::pair{"PAYMENT_SUBMITTED", "CONFIRM_PAYMENT"},
                                             std::pair{"CONFIRMED", "COMPLETE_ORDER"}}) {
            const QList<Order> listed = *settle(BookingsApi::orders(api.get(), status)).value;
            for (const Order &order : listed) {
                if (changed.size() == 10)
                    break;
                if (changed.contains(order.id)) // confirmed a moment ago
                    continue;
                QCOMPARE(settleVoid(BookingsApi::setOrderStatus(api.get(), order.id, action)).kind,
                         Ending::ok);
                changed.insert(order.id);
            }
        }
        QCOMPARE(changed.size(), 10);

        const auto rowsOf = [](const QList<Order> &list) {
            QStringList rows;
            for (const Order &order : list)
                rows << order.id + ' ' + order.orderStatus;
            return rows;
        };
        const auto storedRows = [&] {
            QStringList rows;
            const QList<QJsonObject> stored = *settle(m_store->bookings()).value;
            for (const QJsonObject &object : stored)
                rows << object["id"].toString() + ' ' + object["orderStatus"].toString();
            return rows;
        };

        watch.reset();
        const QList<Order> synced = *settle(BookingsApi::orders(api.get(), QString())).value;
        using Counts = QHash<QString, int>;
        QVERIFY2(watch.writtenByTable() == Counts({{"bookings", 10}, {"meta", 1}}),
                 qPrintable(watch.summary()));
        QVERIFY2(watch.rowsRead() == 1, qPrintable(watch.summary()));
        QCOMPARE(watch.readByStatement().keys(),
                 QStringList{"SELECT value FROM meta WHERE key = ?"});
        const QStringList shown = idsOf(synced).mid(0, 10);
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()), changed);
        QCOMPARE(rowsOf(synced), storedRows());

        // A restart: the list is read from the database once, then only the cursor.
        reopen();
        api->setStore(m_store);
        watch.reset();
        const QList<Order> cached = *settle(BookingsApi::cachedOrders(api.get())).value;
        QCOMPARE(rowsOf(cached), rowsOf(synced));
        QVERIFY2(watch.rowsRead() == 41 && watch.rowsWritten() == 0, qPrintable(watch.summary()));
        watch.reset();
        const QList<Order> again = *settle(BookingsApi::orders(api.get(), QString())).value;
        QCOMPARE(rowsOf(again), rowsOf(synced));
        QVERIFY2(watch.rowsRead() == 1, qPrintable(watch.summary()));
        QVERIFY2(watch.writtenByTable() == Counts({{"meta", 1}}), qPrintable(watch.summary()));
    }

    // Replies the service could send: a full empty list empties the cache, an entry without an
    // id is shown but not kept, an absent "syncedAt" keeps the cursor, a reply that cannot be
    // read writes nothing.
    void replyShapes() {
        auto api = signedIn(kAgent);
        settle(BookingsApi::orders(api.get(), QString()));
        const std::optional<QString> cursor = storedCursor();
        QCOMPARE(settle(m_store->bookings()).value->size(), 40);

        m_service.fail("/api/orders", 200, 1,
                       R"({"orders":[{"id":"a","updatedAt":"2025-01-01T00:00:00Z"},{"x":1},7]})");
        const auto noId = settle(BookingsApi::orders(api.get(), QString()));
        QCOMPARE(noId.value->size(), 2); // shown, the entry that is no object skipped
        QCOMPARE(idsOf(*settle(m_store->bookings()).value), QStringList{"a"});
        QCOMPARE(storedCursor(), cursor);

        m_service.fail("/api/orders", 200, 1, R"({"orders":[{"id":"b","totalAmount":"9"}]})");
        QCOMPARE(settle(BookingsApi::orders(api.get(), QString())).ending.kind, Ending::transport);
        QCOMPARE(idsOf(*settle(m_store->bookings()).value), QStringList{"a"});

        m_service.fail("/api/orders", 200, 1, R"({"syncedAt":""})");
        QCOMPARE(settle(BookingsApi::orders(api.get(), QString())).value->size(), 0);
        QCOMPARE(settle(m_store->bookings()).value->size(), 0);
        QCOMPARE(storedCursor(), cursor);

        // Without a local database the reply is the result and nothing is cached.
        auto bare = signedIn(kAgent, false);
        QCOMPARE(settle(BookingsApi::orders(bare.get(), QString())).value->size(), 40);
        QCOMPARE(lastQuery("/api/orders"), QString());
        QCOMPARE(settle(BookingsApi::cachedOrders(bare.get())).value->size(), 0);
    }

    void loadFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("ending");
        QTest::addColumn<QString>("text");
        QTest::newRow("401") << 401 << int(Ending::expired) << QString();
        QTest::newRow("500") << 500 << int(Ending::api) << "Could not load bookings";
        QTest::newRow("404") << 404 << int(Ending::api) << "Could not load bookings";
    }
    void loadFailures() {
        QFETCH(int, status);
        QFETCH(int, ending);
        QFETCH(QString, text);
        auto api = signedIn(kAgent);
        m_service.fail("/api/orders", status, 1, R"({"error":"Nope"})");
        const Ending e = settle(BookingsApi::orders(api.get(), QString())).ending;
        QCOMPARE(int(e.kind), ending);
        QCOMPARE(e.text, text);
        m_service.fail("/api/payments", status);
        const Ending p = settle(BookingsApi::pendingPayments(api.get())).ending;
        QCOMPARE(p.text, status == 401 ? QString() : QString("Request failed (%1)").arg(status));
    }

    // A proof is approved by finance: it leaves the waiting list and the booking is confirmed
    // with a voucher and a history entry. An agent is refused.
    void verifyPayment() {
        auto finance = signedIn(kFinance);
        const QList<PendingPayment> waiting =
            *settle(BookingsApi::pendingPayments(finance.get())).value;
        QVERIFY(!waiting.isEmpty());
        QCOMPARE(lastQuery("/api/payments"), QString("status=SUBMITTED"));
        const PendingPayment proof = waiting.first();
        QVERIFY(proof.proofUrl && proof.proofUrl->startsWith("/media/demo/receipt-"));
        QVERIFY(!proof.orderNumber.isEmpty());

        auto agent = signedIn(kAgent);
        const Ending refused = settleVoid(BookingsApi::verifyPayment(agent.get(), proof.id, true));
        QCOMPARE(refused.kind, Ending::api);
        QCOMPARE(refused.text, QString("Only finance staff can verify payments"));

        QCOMPARE(settleVoid(BookingsApi::verifyPayment(finance.get(), proof.id, true)).kind,
                 Ending::ok);
        const QJsonObject sent =
            QJsonDocument::fromJson(m_service.requests("/api/payments/" + proof.id + "/verify")
                                        .last()
                                        .toObject()["body"]
                                        .toString()
                                        .toUtf8())
                .object();
        QCOMPARE(sent, QJsonObject({{"approved", true}}));
        const auto after = *settle(BookingsApi::pendingPayments(finance.get())).value;
        QCOMPARE(after.size(), waiting.size() - 1);

        const Ending twice = settleVoid(BookingsApi::verifyPayment(finance.get(), proof.id, false));
        QCOMPARE(twice.text, QString("This payment was already decided"));
        // No sentence from the service: the operation's own.
        m_service.fail("/api/payments/x/verify", 401, 1, "{}");
        QCOMPARE(settleVoid(BookingsApi::verifyPayment(finance.get(), "x", false)).text,
                 QString("Could not verify the payment"));
    }

    void actionsAndRefusals() {
        auto agent = signedIn(kAgent);
        const QString submitted = orderIn(*agent, "PAYMENT_SUBMITTED");
        QCOMPARE(
            settleVoid(BookingsApi::setOrderStatus(agent.get(), submitted, "CONFIRM_PAYMENT")).kind,
            Ending::ok);
        const QJsonObject sent =
            QJsonDocument::fromJson(m_service.requests("/api/orders/" + submitted)
                                        .last()
                                        .toObject()["body"]
                                        .toString()
                                        .toUtf8())
                .object();
        QCOMPARE(sent, QJsonObject({{"action", "CONFIRM_PAYMENT"}}));

        const OrderDetail confirmed = *settle(BookingsApi::order(agent.get(), submitted)).value;
        QCOMPARE(confirmed.orderStatus, QString("CONFIRMED"));
        QVERIFY(confirmed.paymentStatusPaid());
        QVERIFY(confirmed.confirmedAt);
        QCOMPARE(confirmed.vouchers.size(), 1);
        QCOMPARE(confirmed.auditLogs.last().action, QString("ORDER_CONFIRMED"));
        QCOMPARE(confirmed.auditLogs.last().staffName, std::optional<QString>("Maya Fernandes"));
        QCOMPARE(confirmed.outstanding(), 0.0);

        struct Case {
            QString id, action;
            Ending::Kind kind;
            QString text;
        };
        const QList<Case> cases{
            {submitted, "CONFIRM_PAYMENT", Ending::api, "This booking is already confirmed"},
            {submitted, "CANCEL_EVERYTHING", Ending::api, "Unknown action"},
            {"or-nowhere", "COMPLETE_ORDER", Ending::api, "Booking not found"},
            {orderIn(*agent, "PENDING_PAYMENT"), "COMPLETE_ORDER", Ending::api,
             "Only a confirmed booking can be completed"},
            {submitted, "COMPLETE_ORDER", Ending::ok, QString()},
            {submitted, "COMPLETE_ORDER", Ending::api, "This booking is already completed"},
        };
        for (const Case &c : cases) {
            const Ending e = settleVoid(BookingsApi::setOrderStatus(agent.get(), c.id, c.action));
            QCOMPARE(e.kind, c.kind);
            QCOMPARE(e.text, c.text);
        }
        auto viewer = signedIn("viewer@palvio.test");
        QCOMPARE(
            settleVoid(BookingsApi::setOrderStatus(viewer.get(), submitted, "COMPLETE_ORDER")).text,
            QString("Booking changes are restricted for your role (VIEWER)"));
        m_service.fail("/api/orders/" + submitted, 422, 1, "{}", "application/json", "PATCH");
        QCOMPARE(
            settleVoid(BookingsApi::setOrderStatus(agent.get(), submitted, "COMPLETE_ORDER")).text,
            QString("That change was not saved"));
        m_service.fail("/api/orders/" + submitted, 401, 1, "{}", "application/json", "PATCH");
        QCOMPARE(
            settleVoid(BookingsApi::setOrderStatus(agent.get(), submitted, "COMPLETE_ORDER")).kind,
            Ending::expired);
    }

    // A service that does not answer in time fails the action as a transport failure.
    void actionTimeout() {
        auto agent = signedIn(kAgent);
        const QString submitted = orderIn(*agent, "PAYMENT_SUBMITTED");
        m_service.delay("/api/orders/" + submitted, 3000);
        const Ending e = settleVoid(
            BookingsApi::setOrderStatus(agent.get(), submitted, "CONFIRM_PAYMENT", 150ms));
        QCOMPARE(e.kind, Ending::transport);
        QVERIFY2(e.text.contains("no answer in time"), qPrintable(e.text));

        auto finance = signedIn(kFinance);
        const QString proof = settle(BookingsApi::pendingPayments(finance.get())).value->first().id;
        m_service.delay("/api/payments/" + proof + "/verify", 3000);
        QCOMPARE(settleVoid(BookingsApi::verifyPayment(finance.get(), proof, true, 150ms)).kind,
                 Ending::transport);
    }

    void orderDetail() {
        auto agent = signedIn(kAgent);
        const auto missing = settle(BookingsApi::order(agent.get(), "or-nowhere"));
        QCOMPARE(missing.ending.text, QString("Request failed (404)"));
        m_service.fail("/api/orders/or-1-1", 200, 1, R"({"order":"gone"})");
        QCOMPARE(settle(BookingsApi::order(agent.get(), "or-1-1")).ending.text,
                 QString("That booking was not found"));
        // An id is one path segment, whatever it holds.
        QCOMPARE(settle(BookingsApi::order(agent.get(), "a/../b?c")).ending.text,
                 QString("Request failed (404)"));
        QCOMPARE(m_service.requests(QString()).last().toObject()["path"].toString(),
                 QString("/api/orders/a/../b?c"));
    }
};

QTEST_GUILESS_MAIN(BookingsApiTest)
#include "test_bookings_api.moc"
