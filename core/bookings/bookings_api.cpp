// Bookings: the list synchronised through the local cache, payment proofs, the two actions on a
// booking and the full booking.

#include "core/bookings/bookings_api.h"

#include "core/bookings/cached_orders.h"

#include "core/api/api_client.h"
#include "core/api/pool_task.h"
#include "core/records/json_readers.h"
#include "core/store/local_store.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

namespace palvio {

namespace {

Q_LOGGING_CATEGORY(lcBookings, "palvio.bookings")

// One path segment: an id can never reach another path or add a query.
QString segment(const QString &id) {
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// The reply's list under `key`: absent or null is an empty list; anything else that is not a
// list is a reply this app cannot read.
QList<QJsonObject> listOf(const QJsonObject &reply, QLatin1StringView key) {
    const QJsonValue value = reply.value(key);
    if (!value.isUndefined() && !value.isNull() && !value.isArray())
        throw TransportError(
            QStringLiteral("the reply's \"%1\" is not a list").arg(key).toStdString());
    return json::objectsOf(value);
}

// A reply's bookings: every entry must read, or the reply is one this app cannot read.
QList<CachedOrders::Entry> replyEntries(const QList<QJsonObject> &objects) {
    return CachedOrders::entriesOf(
        objects, [](const QJsonObject &object) { return std::optional(Order::fromJson(object)); });
}

// Cached rows were accepted once; one that no longer reads (written by an older app) is left
// out rather than hiding the whole list.
QList<CachedOrders::Entry> cachedEntries(const QList<QJsonObject> &objects) {
    return CachedOrders::entriesOf(objects, [](const QJsonObject &object) -> std::optional<Order> {
        try {
            return Order::fromJson(object);
        } catch (const TransportError &error) {
            qCDebug(lcBookings) << "[Bookings] a cached booking was left out:" << error.what();
            return std::nullopt;
        }
    });
}

// Past this many rows the records are built on a pool thread: reading thousands of cached
// bookings (their JSON and slot dates) would hold the window.
constexpr qsizetype kRecordsAside = 32;

template <typename Build>
QCoro::Task<QList<CachedOrders::Entry>> entriesAside(QList<QJsonObject> objects, Build build) {
    if (objects.size() <= kRecordsAside)
        co_return build(objects);
    // An exception the build throws comes back to this thread.
    auto work = [build, objects = std::move(objects)] { return build(objects); };
    QList<CachedOrders::Entry> rows = co_await onPoolThread(std::move(work));
    co_return rows;
}

QList<Order> ordersOf(const QList<CachedOrders::Entry> &entries) {
    QList<Order> list;
    list.reserve(entries.size());
    for (const CachedOrders::Entry &entry : entries)
        list.append(entry.order);
    return list;
}

// The database's list into `list`, read while the database held `cursor`. False when the
// store went away meanwhile.
QCoro::Task<bool> loadCached(std::shared_ptr<LocalStore> store, QPointer<CachedOrders> list,
                             std::optional<QString> cursor) {
    const QList<QJsonObject> cached = co_await store->bookings();
    QList<CachedOrders::Entry> entries = co_await entriesAside(cached, cachedEntries);
    if (!list)
        co_return false;
    list->reset(std::move(entries), std::move(cursor));
    co_return true;
}

} // namespace

QCoro::Task<QList<Order>> BookingsApi::orders(ApiClient *api, QString status) {
    // Only the unfiltered list is cached; the store is kept alive by its handle.
    const std::shared_ptr<LocalStore> store = status.isEmpty() ? api->storeHandle() : nullptr;
    const QPointer<ApiClient> client(api);
    // A reply that arrives after a switch to another business is of the business left: it must
    // not reach that business's emptied cache, nor its screens.
    const quint64 epoch = api->workspaceEpoch();
    const auto checkSameWorkspace = [&client, epoch] {
        if (!client)
            throw TransportError("the client closed while the bookings were loading");
        if (client->workspaceEpoch() != epoch)
            throw TransportError("the workspace changed while the bookings were loading");
    };
    std::optional<QString> cursor;
    if (store)
        cursor = co_await store->cursor(cursorKey);
    if (!client)
        throw TransportError("the client closed before the bookings were asked for");
    checkSameWorkspace();

    QString path = QStringLiteral("/api/orders");
    if (!status.isEmpty())
        path += QStringLiteral("?status=") + segment(status);
    else if (cursor)
        path += QStringLiteral("?since=") + segment(*cursor);
    const ApiClient::Reply reply = co_await api->exchange(QByteArrayLiteral("GET"), path,
                                                          std::nullopt, ApiClient::Headers::common);
    if (reply.status == 401)
        throw SessionExpired();
    if (reply.status >= 400)
        throw ApiException(QStringLiteral("Could not load bookings"), reply.status);

    const QJsonObject body = ApiClient::decode(reply.body);
    QList<QJsonObject> objects = listOf(body, QLatin1StringView("orders"));
    const QJsonValue incrementalValue = body.value(QLatin1String("incremental"));
    const bool incremental = incrementalValue.isBool() && incrementalValue.toBool();

    // The records are built before anything is written: a reply this app cannot read leaves
    // the cache and the cursor as they were, so the next load asks for the same changes again.
    QList<CachedOrders::Entry> entries = co_await entriesAside(objects, replyEntries);
    checkSameWorkspace();
    if (!store)
        co_return ordersOf(entries);

    // The list in memory takes the changes only when it is the database's at the cursor the
    // request was made with; otherwise it is read once from the database first.
    QPointer<CachedOrders> list = CachedOrders::of(store.get());
    if (incremental && !list->holds(cursor)) {
        const bool loaded = co_await loadCached(store, list, cursor);
        if (!loaded)
            throw TransportError("the local database closed during the sync");
        checkSameWorkspace();
    }

    co_await store->saveBookings(objects, !incremental);
    checkSameWorkspace();
    std::optional<QString> stored = cursor;
    const QJsonValue syncedAt = body.value(QLatin1String("syncedAt"));
    if (!syncedAt.isUndefined() && !syncedAt.isNull()) {
        const QString next = json::rawString(syncedAt);
        if (!next.isEmpty()) {
            co_await store->setCursor(cursorKey, next);
            stored = next;
        }
    }
    QList<Order> rows = incremental ? QList<Order>() : ordersOf(entries);
    // The database skips a booking without an id; so does its list.
    entries.removeIf([](const CachedOrders::Entry &entry) { return entry.rowId.isEmpty(); });
    if (!list)
        throw TransportError("the local database closed during the sync");
    list->apply(std::move(entries), !incremental, std::move(stored));
    if (!incremental)
        co_return rows;
    // Only the changes came: the whole list is the cached one, which now holds them.
    co_return list->orders();
}

QCoro::Task<QList<Order>> BookingsApi::cachedOrders(ApiClient *api) {
    const std::shared_ptr<LocalStore> store = api->storeHandle();
    if (!store)
        co_return QList<Order>();
    QPointer<CachedOrders> list = CachedOrders::of(store.get());
    const std::optional<QString> cursor = co_await store->cursor(cursorKey);
    if (list && !list->holds(cursor)) {
        const bool loaded = co_await loadCached(store, list, cursor);
        Q_UNUSED(loaded)
    }
    if (!list)
        co_return QList<Order>();
    co_return list->orders();
}

QCoro::Task<QList<PendingPayment>> BookingsApi::pendingPayments(ApiClient *api) {
    const QJsonObject reply = co_await api->get(QStringLiteral("/api/payments?status=SUBMITTED"));
    QList<PendingPayment> payments;
    for (const QJsonObject &object : listOf(reply, QLatin1StringView("payments")))
        payments.append(PendingPayment::fromJson(object));
    co_return payments;
}

QCoro::Task<> BookingsApi::verifyPayment(ApiClient *api, QString id, bool approved,
                                         std::chrono::milliseconds limit) {
    QJsonObject body;
    body.insert(QStringLiteral("approved"), approved);
    const QString path = QStringLiteral("/api/payments/") + segment(id) + QStringLiteral("/verify");
    co_await api->post(path, JsonBody(body), QStringLiteral("Could not verify the payment"),
                       ApiClient::On401::fail, limit);
}

QCoro::Task<> BookingsApi::setOrderStatus(ApiClient *api, QString id, QString action,
                                          std::chrono::milliseconds limit) {
    QJsonObject body;
    body.insert(QStringLiteral("action"), action);
    const QString path = QStringLiteral("/api/orders/") + segment(id);
    const ApiClient::Reply reply = co_await api->exchange(
        QByteArrayLiteral("PATCH"), path, JsonBody(body), ApiClient::Headers::common, limit);
    if (reply.status == 401)
        throw SessionExpired();
    if (reply.status >= 400)
        throw ApiException(ApiClient::errorText(ApiClient::decode(reply.body))
                               .value_or(QStringLiteral("That change was not saved")),
                           reply.status);
}

QCoro::Task<OrderDetail> BookingsApi::order(ApiClient *api, QString id) {
    const QJsonObject reply = co_await api->get(QStringLiteral("/api/orders/") + segment(id));
    const QJsonValue order = reply.value(QLatin1String("order"));
    if (!order.isObject())
        throw ApiException(QStringLiteral("That booking was not found"));
    co_return OrderDetail::fromJson(order.toObject());
}

} // namespace palvio
