// Bookings of the caller's workspace: the list with its change cursor, one booking in full, the
// payment proofs waiting for a decision, deciding on one, and moving a booking on.
#include "json_util.h"
#include "route_table.h"
#include "service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>

namespace palvio::devservice {

namespace {

constexpr std::string_view kNoBooking = "Booking not found";
constexpr std::string_view kNoPayment = "Payment not found";

// Columns are read by position: summaryOf takes 0 to 15 and fullOrder takes 16, the detail.
// Inserting or reordering a column here means renumbering both. The LEFT JOIN keeps a booking
// whose tour row is missing, and the trailing space lets callers append their WHERE directly.
constexpr const char *kOrderColumns =
    "SELECT o.id, o.order_number, o.customer_name, o.customer_id, t.id, t.name, o.order_status, "
    "o.payment_status, o.total_amount, o.pax_adult, o.pax_child, o.pax_infant, o.slot_date, "
    "o.slot_start_time, o.created_at, o.updated_at, o.detail "
    "FROM orders o LEFT JOIN tours t ON t.id = o.tour_id ";

// Null text, text that does not parse and JSON that is not an object all give an empty object, so
// callers can insert into the result without checking.
QJsonObject objectOf(const std::optional<std::string> &text) {
    if (!text) {
        return {};
    }
    return QJsonDocument::fromJson(QByteArray::fromStdString(*text)).object();
}

// The booking as the list sends it. `stmt` is a row of kOrderColumns.
QJsonObject summaryOf(const Statement &stmt) {
    QJsonObject slot{{"date", optionalJson(stmt.optionalText(12))},
                     {"startTime", optionalJson(stmt.optionalText(13))}};
    return QJsonObject{
        {"id", qstr(stmt.text(0))},
        {"orderNumber", qstr(stmt.text(1))},
        {"customerName", qstr(stmt.text(2))},
        {"customerId", qstr(stmt.text(3))},
        {"tour", QJsonObject{{"id", qstr(stmt.text(4))}, {"name", qstr(stmt.text(5))}}},
        {"orderStatus", qstr(stmt.text(6))},
        {"paymentStatus", qstr(stmt.text(7))},
        {"totalAmount", stmt.real(8)},
        {"paxAdult", qint64(stmt.integer(9))},
        {"paxChild", qint64(stmt.integer(10))},
        {"paxInfant", qint64(stmt.integer(11))},
        {"slot", slot},
        {"createdAt", qstr(stmt.text(14))},
        {"updatedAt", qstr(stmt.text(15))}};
}

// A cursor this service handed out; anything else means a full list.
std::optional<int64_t> knownCursor(const std::optional<std::string> &text, int64_t current) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    // The whole text must be one number from 0 to the current counter. With the counter at 40,
    // "38" gives 38 and "40" gives 40, which lists nothing new, while "41", "-1", "38x" and a
    // number too large for int64_t all lead to a full list.
    int64_t value = -1;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size() || value < 0 || value > current) {
        return std::nullopt;
    }
    return value;
}

// Most recently updated first. "syncedAt" is the change counter at the time of the read; given
// back as "since", only the bookings changed after it are listed ("incremental": true).
RouteReply listOrders(Service &service, const RouteRequest &request) {
    QJsonArray list;
    int64_t cursor = 0;
    std::optional<int64_t> since;
    {
        auto lock = service.db.lock();
        // Read under the same lock as the rows. A booking moved after this read gets its change
        // number later, so the client finds it with its next "since" instead of missing it.
        cursor = service.db.currentChangeSeq();
        since = knownCursor(request.query("since"), cursor);
        const auto status = request.query("status");
        // The SQL grows by fixed pieces with placeholders; the values from the query string are
        // only ever bound.
        std::string sql = std::string(kOrderColumns) + "WHERE o.workspace_id = ? ";
        if (status && !status->empty()) {
            sql += "AND o.order_status = ? ";
        }
        if (since) {
            sql += "AND o.change_seq > ? ";
        }
        sql += "ORDER BY o.updated_at DESC, o.id";
        auto stmt = service.db.prepare(sql);
        // The binds must follow the order in which the conditions were added above. With both
        // filters the workspace is 1, the status 2 and the cursor 3; with a cursor alone, the
        // cursor is 2.
        int index = 0;
        stmt.bind(++index, request.caller->workspace.id);
        if (status && !status->empty()) {
            stmt.bind(++index, *status);
        }
        if (since) {
            stmt.bind(++index, *since);
        }
        while (stmt.step()) {
            list.append(summaryOf(stmt));
        }
    }
    // The cursor is sent as text, the form in which knownCursor reads it back from the query
    // string.
    QJsonObject reply{{"orders", list}, {"syncedAt", qstr(std::to_string(cursor))}};
    // The key is left out of a full list, so its absence tells the client to replace what it holds
    // rather than merge. A cursor that knownCursor turned down ends up here too.
    if (since) {
        reply.insert("incremental", true);
    }
    return RouteReply::json(reply);
}

// Reads the seven kPaymentColumns, with p.id at column `from`. The order of that list and the
// offsets here must change together.
QJsonObject paymentOf(const Statement &stmt, int from) {
    // The detail goes in first so that the real columns inserted after it win over any detail key
    // of the same name.
    QJsonObject payment = objectOf(stmt.optionalText(from + 6));
    payment.insert("id", qstr(stmt.text(from)));
    payment.insert("amount", stmt.real(from + 1));
    payment.insert("method", qstr(stmt.text(from + 2)));
    payment.insert("status", qstr(stmt.text(from + 3)));
    payment.insert("screenshotUrl", optionalJson(stmt.optionalText(from + 4)));
    payment.insert("createdAt", qstr(stmt.text(from + 5)));
    return payment;
}

constexpr const char *kPaymentColumns =
    "p.id, p.amount, p.method, p.status, p.proof_url, p.created_at, p.detail";

// The booking in full: the list's fields, the detail column, the customer, the payments, the
// vouchers and the history (oldest first). The caller holds the lock.
std::optional<QJsonObject> fullOrder(Database &db, int64_t workspaceId, const std::string &id) {
    auto stmt = db.prepare(std::string(kOrderColumns) + "WHERE o.id = ? AND o.workspace_id = ?");
    stmt.bindAll(id, workspaceId);
    if (!stmt.step()) {
        return std::nullopt;
    }
    QJsonObject order = summaryOf(stmt);
    const QJsonObject detail = objectOf(stmt.optionalText(16));
    // Here the detail is laid over the summary, so a detail key replaces a summary field of the
    // same name, the reverse of paymentOf.
    for (auto it = detail.begin(); it != detail.end(); ++it) {
        order.insert(it.key(), it.value());
    }
    // The detail holds "city" and "endTime" at its top level, while the reply has them inside
    // "tour" and "slot". take() removes them from the top level as it reads them. When one is
    // absent it yields an undefined value, and inserting that adds no key. toObject() returns a
    // copy, so each nested object has to be put back.
    QJsonObject tour = order.value("tour").toObject();
    tour.insert("city", order.take("city"));
    order.insert("tour", tour);
    QJsonObject slot = order.value("slot").toObject();
    slot.insert("endTime", order.take("endTime"));
    order.insert("slot", slot);

    auto customer = db.prepare("SELECT name, phone, email FROM customers WHERE id = ?");
    customer.bind(1, stmt.text(3));
    // Without a customer row the reply simply has no "customer" key; the name and id from the
    // summary remain.
    if (customer.step()) {
        order.insert("customer", QJsonObject{{"name", optionalJson(customer.optionalText(0))},
                                             {"phone", qstr(customer.text(1))},
                                             {"email", optionalJson(customer.optionalText(2))}});
    }
    QJsonArray payments;
    auto paymentRows = db.prepare(std::string("SELECT ") + kPaymentColumns +
                                  " FROM payments p WHERE p.order_id = ? ORDER BY p.id");
    paymentRows.bind(1, id);
    while (paymentRows.step()) {
        payments.append(paymentOf(paymentRows, 0));
    }
    order.insert("payments", payments);
    QJsonArray vouchers;
    auto voucherRows =
        db.prepare("SELECT code, status, checked_in_at FROM vouchers WHERE order_id = ?");
    voucherRows.bind(1, id);
    while (voucherRows.step()) {
        vouchers.append(QJsonObject{{"voucherCode", qstr(voucherRows.text(0))},
                                    {"status", qstr(voucherRows.text(1))},
                                    {"checkedInAt", optionalJson(voucherRows.optionalText(2))}});
    }
    order.insert("vouchers", vouchers);
    QJsonArray events;
    // Ordered by rowid rather than created_at, so steps logged with the same timestamp keep the
    // order in which they were written. The LEFT JOIN keeps events whose staff member is not
    // found.
    auto eventRows = db.prepare("SELECT e.action, e.created_at, s.id, s.name FROM order_events e "
                                "LEFT JOIN staff s ON s.id = e.staff_id WHERE e.order_id = ? "
                                "ORDER BY e.rowid");
    eventRows.bind(1, id);
    while (eventRows.step()) {
        QJsonObject event{{"action", qstr(eventRows.text(0))},
                          {"createdAt", qstr(eventRows.text(1))}};
        // An event without a matching staff row is sent without "staff" instead of with empty
        // fields.
        if (!eventRows.isNull(2)) {
            event.insert("staff", QJsonObject{{"id", qstr(eventRows.text(2))},
                                              {"name", qstr(eventRows.text(3))}});
        }
        events.append(event);
    }
    order.insert("auditLogs", events);
    return order;
}

RouteReply getOrder(Service &service, const RouteRequest &request) {
    // The lock stays held for the whole read, as fullOrder needs: its five queries then describe
    // one state of the booking.
    auto lock = service.db.lock();
    auto order = fullOrder(service.db, request.caller->workspace.id, request.param("id"));
    if (!order) {
        return RouteReply::error(404, kNoBooking);
    }
    return RouteReply::json(QJsonObject{{"order", *order}});
}

// Proofs of one status (all when none is asked for), newest first, with their booking.
RouteReply listPayments(Service &service, const RouteRequest &request) {
    QJsonArray list;
    {
        auto lock = service.db.lock();
        const auto status = request.query("status");
        // The booking's columns follow the seven payment columns, which is why they are read at 7,
        // 8 and 9 below. Adding to kPaymentColumns shifts them.
        std::string sql = std::string("SELECT ") + kPaymentColumns +
                          ", o.id, o.order_number, o.customer_name FROM payments p "
                          "JOIN orders o ON o.id = p.order_id WHERE p.workspace_id = ? ";
        if (status && !status->empty()) {
            sql += "AND p.status = ? ";
        }
        sql += "ORDER BY p.created_at DESC, p.id";
        auto stmt = service.db.prepare(sql);
        stmt.bind(1, request.caller->workspace.id);
        // The same test as the one that added the condition; the two must agree, or the bind would
        // have no placeholder.
        if (status && !status->empty()) {
            stmt.bind(2, *status);
        }
        while (stmt.step()) {
            QJsonObject payment = paymentOf(stmt, 0);
            // The same address is sent under both names: "screenshotUrl", which a booking's own
            // payments also carry, and "proofUrl", which only this list adds.
            payment.insert("proofUrl", payment.value("screenshotUrl"));
            payment.insert("order", QJsonObject{{"id", qstr(stmt.text(7))},
                                                {"orderNumber", qstr(stmt.text(8))},
                                                {"customerName", qstr(stmt.text(9))}});
            list.append(payment);
        }
    }
    return RouteReply::json(QJsonObject{{"payments", list}});
}

// The part of a booking that a step may change. It is read by orderState, changed in memory and
// written back whole by moveOrder, so a caller must start from the stored state or it would wipe
// the existing detail.
struct OrderState {
    std::string status;
    std::string paymentStatus;
    QJsonObject detail;
};

// Looks in the given workspace only, so a booking of another workspace counts as not found. The
// caller holds the lock until the state is written back.
std::optional<OrderState> orderState(Database &db, int64_t workspaceId, const std::string &id) {
    auto stmt = db.prepare("SELECT order_status, payment_status, detail FROM orders "
                           "WHERE id = ? AND workspace_id = ?");
    stmt.bindAll(id, workspaceId);
    if (!stmt.step()) {
        return std::nullopt;
    }
    return OrderState{stmt.text(0), stmt.text(1), objectOf(stmt.optionalText(2))};
}

// Writes the booking's new state, moves it up the change cursor and logs the step. The caller
// holds the lock inside a transaction.
void moveOrder(Database &db, const std::string &id, const OrderState &state,
               const std::string &action, const std::string &staffId) {
    // One timestamp serves both the booking and its event, so updatedAt in the list equals
    // createdAt of the latest step in the history.
    const std::string now = isoUtc(nowMs());
    // The new change_seq is what makes listOrders return this booking to a client that asks with
    // an older cursor. A change to a booking that bypassed this function would not reach
    // incremental lists.
    db.prepare("UPDATE orders SET order_status = ?, payment_status = ?, detail = ?, "
               "updated_at = ?, change_seq = ? WHERE id = ?")
        .bindAll(state.status, state.paymentStatus, toJsonText(state.detail), now,
                 db.nextChangeSeq(), id)
        .run();
    db.prepare("INSERT INTO order_events(order_id, action, staff_id, created_at) "
               "VALUES(?, ?, ?, ?)")
        .bindAll(id, action, staffId, now)
        .run();
}

// A confirmed booking gets its voucher, once.
void issueVoucher(Database &db, const std::string &id) {
    // A booking can have several proofs, and approving a second one comes through here again. The
    // existing voucher is then left untouched, with its code and status.
    auto existing = db.prepare("SELECT 1 FROM vouchers WHERE order_id = ?");
    existing.bind(1, id);
    if (existing.step()) {
        return;
    }
    // The code is the id without its first three characters: "ab1234" gives "VCH-234". std::min
    // keeps substr within range for shorter ids, which give just "VCH-".
    db.prepare("INSERT INTO vouchers(order_id, code, status) VALUES(?, ?, 'VALID')")
        .bindAll(id, "VCH-" + id.substr(std::min<size_t>(3, id.size())))
        .run();
}

// Changes only the state in memory; nothing is stored until the caller passes it to moveOrder.
// Both ways of confirming a booking, by proof and by action, go through here.
void confirm(OrderState &state) {
    state.status = "CONFIRMED";
    state.paymentStatus = "PAID";
    state.detail.insert("confirmedAt", qstr(isoUtc(nowMs())));
}

// Deciding on a proof is the finance team's: owners, admins and finance staff.
RouteReply verifyPayment(Service &service, const RouteRequest &request) {
    // The role is checked before the body and the lookup, so other roles get 403 even for a
    // payment that does not exist.
    const std::string &role = request.caller->staff.role;
    if (role != "OWNER" && role != "ADMIN" && role != "FINANCE") {
        return RouteReply::error(403, "Only finance staff can verify payments");
    }
    const QJsonValue approvedValue = request.body.value("approved");
    // Only a real JSON boolean counts. A missing field, the text "true" and the number 1 are all
    // refused, so a malformed request can never pass as a rejection.
    if (!approvedValue.isBool()) {
        return RouteReply::error(422, "\"approved\" must be true or false");
    }
    const bool approved = approvedValue.toBool();
    // Held until the function returns, so no other request can decide the same proof between the
    // status check and the update. Of two decisions sent at once, the later one finds the status
    // changed and gets 409.
    auto lock = service.db.lock();
    const int64_t workspace = request.caller->workspace.id;
    auto payment = service.db.prepare(
        "SELECT order_id, status, detail FROM payments WHERE id = ? AND workspace_id = ?");
    payment.bindAll(request.param("id"), workspace);
    if (!payment.step()) {
        return RouteReply::error(404, kNoPayment);
    }
    const std::string orderId = payment.text(0);
    if (payment.text(1) != "SUBMITTED") {
        return RouteReply::error(409, "This payment was already decided");
    }
    QJsonObject paymentDetail = objectOf(payment.optionalText(2));
    auto state = orderState(service.db, workspace, orderId);
    if (!state) {
        return RouteReply::error(404, kNoBooking);
    }
    // Opened only after every refusal above has been ruled out. The voucher, the payment, the
    // booking and its event are then written together.
    Transaction transaction(service.db);
    if (approved) {
        confirm(*state);
        issueVoucher(service.db, orderId);
    } else {
        // A rejection puts the booking back to waiting for payment. The reason is stored in the
        // payment's detail, and since paymentOf copies that detail into its result, it shows up as
        // "rejectionReason" in later replies.
        paymentDetail.insert("rejectionReason", "Rejected by " + qstr(request.caller->staff.name));
        state->status = "PENDING_PAYMENT";
        state->paymentStatus = "PENDING";
    }
    // The detail is written back on approval too, where it holds just what was read. This goes by
    // the payment's id alone; the workspace was checked when the row was read.
    service.db.prepare("UPDATE payments SET status = ?, detail = ? WHERE id = ?")
        .bindAll(std::string(approved ? "VERIFIED" : "REJECTED"), toJsonText(paymentDetail),
                 request.param("id"))
        .run();
    moveOrder(service.db, orderId, *state, approved ? "PAYMENT_VERIFIED" : "PAYMENT_REJECTED",
              request.caller->staff.id);
    transaction.commit();
    return RouteReply::json(QJsonObject{{"ok", true}, {"approved", approved}});
}

// CONFIRM_PAYMENT takes a booking whose payment was submitted to confirmed (its proofs count as
// verified); COMPLETE_ORDER takes a confirmed booking to completed. Viewers change nothing.
RouteReply updateOrder(Service &service, const RouteRequest &request) {
    if (request.caller->staff.role == "VIEWER") {
        return RouteReply::error(403, "Booking changes are restricted for your role (VIEWER)");
    }
    const auto action = textField(request.body, "action");
    if (!action || (*action != "CONFIRM_PAYMENT" && *action != "COMPLETE_ORDER")) {
        return RouteReply::error(422, "Unknown action");
    }
    auto lock = service.db.lock();
    const std::string id = request.param("id");
    // Read under the lock that also covers the writes below, so the status tested is still the
    // current one when moveOrder replaces it.
    auto state = orderState(service.db, request.caller->workspace.id, id);
    if (!state) {
        return RouteReply::error(404, kNoBooking);
    }
    Transaction transaction(service.db);
    if (*action == "CONFIRM_PAYMENT") {
        // Tested apart from the next condition only to give a clearer message; both are 409. The
        // refusals in either branch return before anything has been written.
        if (state->status == "CONFIRMED") {
            return RouteReply::error(409, "This booking is already confirmed");
        }
        if (state->status != "PAYMENT_SUBMITTED") {
            return RouteReply::error(409, "Only a booking whose payment was sent can be confirmed");
        }
        confirm(*state);
        // Only proofs still waiting are verified; one that was rejected earlier keeps its status.
        service.db
            .prepare("UPDATE payments SET status = 'VERIFIED' WHERE order_id = ? AND status = "
                     "'SUBMITTED'")
            .bind(1, id)
            .run();
        issueVoucher(service.db, id);
        moveOrder(service.db, id, *state, "ORDER_CONFIRMED", request.caller->staff.id);
    } else {
        if (state->status == "COMPLETED") {
            return RouteReply::error(409, "This booking is already completed");
        }
        // A booking in PAYMENT_SUBMITTED cannot be completed directly: CONFIRM_PAYMENT has to come
        // first, which also gives it its voucher.
        if (state->status != "CONFIRMED") {
            return RouteReply::error(409, "Only a confirmed booking can be completed");
        }
        state->status = "COMPLETED";
        state->detail.insert("completedAt", qstr(isoUtc(nowMs())));
        moveOrder(service.db, id, *state, "ORDER_COMPLETED", request.caller->staff.id);
    }
    // Read after moveOrder, still under the lock and inside the transaction, so the reply already
    // shows the new status, the voucher and the step just logged.
    auto order = fullOrder(service.db, request.caller->workspace.id, id);
    transaction.commit();
    return RouteReply::json(QJsonObject{{"order", order.value_or(QJsonObject())}});
}

} // namespace

// The handlers use request.caller without testing it. That holds because these "/api/" paths all
// need a bearer token; a handler moved to an open or "/control/" path would have no caller.
RouteTable bookingRoutes() {
    return {
        {"GET", "/api/orders", Body::None, listOrders},
        {"GET", "/api/orders/:id", Body::None, getOrder},
        {"PATCH", "/api/orders/:id", Body::JsonObject, updateOrder},
        {"GET", "/api/payments", Body::None, listPayments},
        {"POST", "/api/payments/:id/verify", Body::JsonObject, verifyPayment},
    };
}

} // namespace palvio::devservice
