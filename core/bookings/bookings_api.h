#pragma once

#include "core/bookings/order.h"
#include "core/bookings/order_detail.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace palvio {

class ApiClient;

// Bookings and payment proofs, over the app's one client. The unfiltered booking list is kept in
// the session's local database and synchronised through the cursor "bookings_since": after the
// first full reply the service sends only the bookings changed since. Once read, the cached list
// is also kept in memory beside its database (CachedOrders), so that a sync writes the changed
// rows and the cursor and reads nothing else. Each call takes the client it talks through.
class BookingsApi {
public:
    static inline const QString cursorKey = QStringLiteral("bookings_since");
    // How long an action may wait for the service before it fails as a transport failure.
    static constexpr std::chrono::milliseconds actionLimit{std::chrono::seconds(30)};

    // GET /api/orders. With `status` empty and a local database attached the cache is in use:
    // "since" carries the stored cursor, a full reply replaces the cached list, an incremental
    // one inserts or replaces rows (and the result is then the whole cached list, newest update
    // first), and "syncedAt" becomes the next cursor. A filtered request neither reads nor
    // changes the cache. 401 fails with SessionExpired, other refusals with ApiException "Could
    // not load bookings"; a reply that cannot be read fails with TransportError and writes
    // nothing.
    static QCoro::Task<QList<Order>> orders(ApiClient *api, QString status);
    // The cached list, newest update first; empty without a local database. A cached row that
    // no longer reads as a booking is left out. The rows are read from the database only when
    // the list in memory is not known to be its current one.
    static QCoro::Task<QList<Order>> cachedOrders(ApiClient *api);
    // The proofs waiting for a decision, in the service's order (the shared read's failures).
    static QCoro::Task<QList<PendingPayment>> pendingPayments(ApiClient *api);
    // Approves or rejects a proof. Any refusal, 401 included, fails with ApiException carrying
    // the service's "error", else "Could not verify the payment".
    static QCoro::Task<> verifyPayment(ApiClient *api, QString id, bool approved,
                                       std::chrono::milliseconds limit = actionLimit);
    // Moves a booking on ("CONFIRM_PAYMENT", "COMPLETE_ORDER"). 401 fails with SessionExpired,
    // other refusals with the service's "error", else "That change was not saved".
    static QCoro::Task<> setOrderStatus(ApiClient *api, QString id, QString action,
                                        std::chrono::milliseconds limit = actionLimit);
    // One booking in full, never from the cache. The shared read's failures; a reply without
    // an "order" object fails with ApiException "That booking was not found".
    static QCoro::Task<OrderDetail> order(ApiClient *api, QString id);
};

} // namespace palvio
