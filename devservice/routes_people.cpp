// Contacts ("subscribers", stored as customers) and labels of the caller's workspace: the two
// lists, and adding and changing a contact. Viewers may read but not change.
#include "json_util.h"
#include "route_table.h"
#include "service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cctype>
#include <map>

namespace palvio::devservice {

namespace {

// One contact as read from or written to the customers table. readCustomer and createCustomer fill
// it by position, so reordering or inserting a field means changing both of them.
struct CustomerRow {
    std::string id;
    std::optional<std::string> name;
    std::string phone;
    std::optional<std::string> email;
    bool whatsappOptIn = true;
    // The tags as the JSON text of an array, just as the column holds them. tagsOf turns them back
    // into a list.
    std::string tagsJson;
    std::string preferredLang;
};

// readCustomer reads these columns by index, so their order is fixed. The trailing space lets
// callers append a WHERE clause directly.
constexpr const char *kCustomerColumns =
    "SELECT id, name, phone, email, whatsapp_opt_in, tags, preferred_lang FROM customers ";

// Expects a statement built from kCustomerColumns that has just stepped onto a row. The indexes 0
// to 6 follow that column list.
CustomerRow readCustomer(const Statement &stmt) {
    return CustomerRow{stmt.text(0),         stmt.optionalText(1), stmt.text(2),
                       stmt.optionalText(3), stmt.integer(4) != 0, stmt.text(5),
                       stmt.text(6)};
}

// Text that does not parse, or that holds something other than an array, gives an empty list and
// not an error, because Qt returns an empty array in both cases.
QJsonArray tagsOf(const std::string &json) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).array();
}

// The shape of a contact in every reply that carries one. The tags go out as a real array, not as
// the stored text.
QJsonObject toJson(const CustomerRow &row) {
    return QJsonObject{{"id", qstr(row.id)},
                       {"name", optionalJson(row.name)},
                       {"phone", qstr(row.phone)},
                       {"email", optionalJson(row.email)},
                       {"whatsappOptIn", row.whatsappOptIn},
                       {"tags", tagsOf(row.tagsJson)},
                       {"preferredLang", qstr(row.preferredLang)}};
}

// Reduces a phone number to its digits so that differently written numbers can be compared: "+00
// 12-34" becomes "001234".
std::string digitsOf(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // can hold for bytes outside ASCII.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
        }
    }
    return digits;
}

// An empty text counts as blank too, since all_of is true for an empty range.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

// Gives the 403 reply to send, or nothing when the caller may go on. Handlers that change a
// contact call it first, before they look at the body or the database. Only the exact role
// "VIEWER" is turned away.
std::optional<RouteReply> refuseViewer(const RouteRequest &request) {
    const std::string &role = request.caller->staff.role;
    if (role == "VIEWER") {
        return RouteReply::error(403,
                                 "Contact changes are restricted for your role (" + role + ")");
    }
    return std::nullopt;
}

// The tags of a body: a list of texts, each trimmed, blanks and repeats dropped. None (with
// the refusal in `error`) when the value is not such a list.
std::optional<QJsonArray> readTags(const QJsonValue &value, std::string &error) {
    if (!value.isArray()) {
        error = "\"tags\" must be a list of texts";
        return std::nullopt;
    }
    QJsonArray tags;
    for (const auto &item : value.toArray()) {
        // One item that is not a text refuses the whole list, so a caller never gets a partly read
        // one.
        if (!item.isString()) {
            error = "\"tags\" must be a list of texts";
            return std::nullopt;
        }
        const QString tag = item.toString().trimmed();
        // The comparison runs on the trimmed text and is case-sensitive: " vip ", "vip" and ""
        // leave just "vip", while "VIP" would stay beside it.
        if (!tag.isEmpty() && !tags.contains(tag)) {
            tags.append(tag);
        }
    }
    return tags;
}

// New tag names become labels of the workspace, after the existing ones.
void rememberLabels(Database &db, int64_t workspaceId, const QJsonArray &tags) {
    // The ?1 inside the subquery reuses the workspace bound to the first placeholder, so two
    // values are enough. Passing over names that are already labels rests on OR IGNORE, which
    // needs a unique constraint on the table to act on.
    auto insert =
        db.prepare("INSERT OR IGNORE INTO labels(workspace_id, name, position) VALUES(?, ?, "
                   "(SELECT COALESCE(MAX(position), 0) + 1 FROM labels WHERE workspace_id = ?1))");
    // Each insert runs on its own, so the subquery sees the label added just before it. With a
    // highest position of 3, two new tags get 4 and 5; in a workspace without labels the first
    // gets 1.
    for (const auto &tag : tags) {
        insert.bindAll(workspaceId, utf8(tag.toString())).run();
    }
}

// Looks a contact up by id within one workspace, so an id that belongs to another workspace comes
// back as none, the same as an unknown one. It takes no lock itself; the handlers here hold the
// database lock when they call it.
std::optional<CustomerRow> customer(Database &db, int64_t workspaceId, const std::string &id) {
    auto stmt = db.prepare(std::string(kCustomerColumns) + "WHERE id = ? AND workspace_id = ?");
    stmt.bindAll(id, workspaceId);
    if (stmt.step()) {
        return readCustomer(stmt);
    }
    return std::nullopt;
}

// Reads the workspace's contacts under the lock and builds the reply after the inner block has
// released it.
RouteReply listSubscribers(Service &service, const RouteRequest &request) {
    QJsonArray list;
    {
        auto lock = service.db.lock();
        // A contact without a name is sorted by its phone among the named ones. The id at the end
        // keeps the order stable when two contacts share a name.
        auto stmt = service.db.prepare(std::string(kCustomerColumns) +
                                       "WHERE workspace_id = ? "
                                       "ORDER BY COALESCE(name, phone) COLLATE NOCASE, id");
        stmt.bind(1, request.caller->workspace.id);
        while (stmt.step()) {
            list.append(toJson(readCustomer(stmt)));
        }
    }
    return RouteReply::json(QJsonObject{{"subscribers", list}});
}

// Works in two passes under one lock: first it tallies the tags of all the workspace's contacts,
// then it walks the labels in their order and picks each one's tally. A tag that has no label row
// is counted but not listed.
RouteReply listLabels(Service &service, const RouteRequest &request) {
    const int64_t workspace = request.caller->workspace.id;
    QJsonArray list;
    {
        auto lock = service.db.lock();
        // Tags are kept as JSON text; counting them here is simpler than in SQL.
        std::map<std::string, std::pair<int, int>> counts; // customers, conversations
        auto customers = service.db.prepare(
            "SELECT cu.tags, (SELECT COUNT(*) FROM conversations c WHERE c.customer_id = cu.id) "
            "FROM customers cu WHERE cu.workspace_id = ?");
        customers.bind(1, workspace);
        while (customers.step()) {
            // This is the number of conversations of the one customer in this row, and it is added
            // in full to every tag that customer carries.
            const int conversations = static_cast<int>(customers.integer(1));
            for (const auto &tag : tagsOf(customers.text(0))) {
                // The map creates a pair of zeros the first time a tag is seen. Two contacts
                // tagged "vip", with 2 and 3 conversations, end as 2 customers and 5
                // conversations.
                auto &entry = counts[utf8(tag.toString())];
                entry.first += 1;
                entry.second += conversations;
            }
        }
        auto labels = service.db.prepare(
            "SELECT name FROM labels WHERE workspace_id = ? ORDER BY position, name");
        labels.bind(1, workspace);
        while (labels.step()) {
            const std::string name = labels.text(0);
            // Looking up a label that no contact carries adds a zero entry, so unused labels are
            // still listed, with 0 and 0. The match is on the exact text, including case.
            const auto [customerCount, conversationCount] = counts[name];
            list.append(QJsonObject{{"name", qstr(name)},
                                    {"customers", customerCount},
                                    {"conversations", conversationCount}});
        }
    }
    return RouteReply::json(QJsonObject{{"labels", list}});
}

// One booking as the customer profile lists it, in the service's booking shape.
QJsonObject orderJson(const Statement &stmt) {
    // The indexes follow the SELECT in customerProfile, which itself reads columns 5 and 6 as
    // well. A column added there must go at the end, or the numbers in both places must move.
    return QJsonObject{{"id", qstr(stmt.text(0))},
                       {"orderNumber", qstr(stmt.text(1))},
                       {"customerName", qstr(stmt.text(2))},
                       {"tour", QJsonObject{{"name", optionalJson(stmt.optionalText(3))}}},
                       {"orderStatus", qstr(stmt.text(4))},
                       {"paymentStatus", qstr(stmt.text(5))},
                       {"totalAmount", stmt.real(6)},
                       {"paxAdult", qint64(stmt.integer(7))},
                       {"paxChild", qint64(stmt.integer(8))},
                       {"paxInfant", qint64(stmt.integer(9))},
                       {"slot", QJsonObject{{"date", optionalJson(stmt.optionalText(10))},
                                            {"startTime", optionalJson(stmt.optionalText(11))}}},
                       {"createdAt", qstr(stmt.text(12))}};
}

// The loyalty scheme has no table of its own: a point per rial paid, and the tier from the points.
const char *loyaltyTier(int64_t points) {
    // The highest tier is tested first, so each later test needs only its lower bound: 1000 points
    // give GOLD, 999 SILVER, 300 SILVER and 299 BRONZE.
    if (points >= 1000) {
        return "GOLD";
    }
    if (points >= 300) {
        return "SILVER";
    }
    return "BRONZE";
}

// The CRM record of one customer: the contact, its bookings newest first, what it has paid and
// the loyalty derived from that.
RouteReply customerProfile(Service &service, const RouteRequest &request) {
    const int64_t workspace = request.caller->workspace.id;
    // Held until the function returns, so the contact, its creation time and its bookings are all
    // read from the same state of the database.
    auto lock = service.db.lock();
    const auto row = customer(service.db, workspace, request.param("id"));
    if (!row) {
        return RouteReply::error(404, "Contact not found");
    }
    QJsonObject json = toJson(*row);
    // The creation time is not part of CustomerRow, so it is fetched separately and added to this
    // reply alone.
    auto created = service.db.prepare("SELECT created_at FROM customers WHERE id = ?");
    created.bind(1, row->id);
    if (created.step()) {
        json.insert("createdAt", qstr(created.text(0)));
    }
    QJsonArray orders;
    double spent = 0;
    // The LEFT JOIN keeps a booking whose tour is not found; its tour name is then null. The id
    // settles the order of bookings created at the same time.
    auto stmt = service.db.prepare(
        "SELECT o.id, o.order_number, o.customer_name, t.name, o.order_status, o.payment_status, "
        "o.total_amount, o.pax_adult, o.pax_child, o.pax_infant, o.slot_date, o.slot_start_time, "
        "o.created_at FROM orders o LEFT JOIN tours t ON t.id = o.tour_id "
        "WHERE o.customer_id = ? AND o.workspace_id = ? ORDER BY o.created_at DESC, o.id");
    stmt.bindAll(row->id, workspace);
    while (stmt.step()) {
        orders.append(orderJson(stmt));
        // All bookings are listed, but only those with the payment status "PAID" count towards the
        // total and so towards the points.
        if (stmt.text(5) == "PAID") {
            spent += stmt.real(6);
        }
    }
    // The cast drops the fraction, so a total of 299.9 gives 299 points and stays BRONZE.
    const auto points = static_cast<int64_t>(spent);
    json.insert("orders", orders);
    json.insert("totalSpent", spent);
    json.insert("loyaltyPoints", qint64(points));
    json.insert("loyaltyTier", loyaltyTier(points));
    // The service keeps only the opt-in flag, not when the customer opted out.
    json.insert("optOutAt", QJsonValue::Null);
    return RouteReply::json(QJsonObject{{"customer", json}});
}

// Checks the role and the body before taking the lock, then looks for a duplicate number, picks an
// id and stores the contact together with its labels. The first failing check decides the reply.
RouteReply createCustomer(Service &service, const RouteRequest &request) {
    if (auto refusal = refuseViewer(request)) {
        return *refusal;
    }
    const auto &body = request.body;
    const auto name = textField(body, "name");
    if (!name || blank(*name)) {
        return RouteReply::error(400, "Give the contact a name");
    }
    const auto phone = textField(body, "phone");
    // Only digits count towards the minimum of eight, so spaces, dashes and a plus sign do not
    // help a short number through.
    if (!phone || digitsOf(*phone).size() < 8) {
        return RouteReply::error(400, "Give a phone number with its country code");
    }
    std::optional<std::string> email;
    // A missing, null or blank address leaves the contact without an e-mail. Any other value that
    // is not a text is refused.
    if (const auto value = body.value("email"); !value.isUndefined() && !value.isNull()) {
        if (!value.isString()) {
            return RouteReply::error(400, "\"email\" must be a text");
        }
        if (!value.toString().trimmed().isEmpty()) {
            email = utf8(value.toString().trimmed());
        }
    }
    const std::string lang = textField(body, "preferredLang").value_or("en");
    std::string error;
    QJsonArray tags;
    // Without the key the contact starts with no tags. A key holding null is refused, because
    // readTags accepts only a list.
    if (body.contains("tags")) {
        auto read = readTags(body.value("tags"), error);
        if (!read) {
            return RouteReply::error(400, error);
        }
        tags = *read;
    }

    const int64_t workspace = request.caller->workspace.id;
    CustomerRow row;
    {
        auto lock = service.db.lock();
        // Phones are stored as they were given, so SQL equality would miss the same number written
        // another way. The loop compares digits instead: "+12 345 678" and "12345678" count as one
        // number.
        auto existing = service.db.prepare("SELECT phone FROM customers WHERE workspace_id = ?");
        existing.bind(1, workspace);
        const std::string digits = digitsOf(*phone);
        while (existing.step()) {
            if (digitsOf(existing.text(0)) == digits) {
                return RouteReply::error(409, "A contact with that number already exists");
            }
        }
        // The contact and its new labels are committed together. The lock taken above stays held
        // from the duplicate check to the commit, so another holder of that lock cannot add the
        // same number in between.
        Transaction transaction(service.db);
        auto count = service.db.prepare("SELECT COUNT(*) FROM customers WHERE workspace_id = ?");
        count.bind(1, workspace);
        count.step();
        // The count is only a starting guess, since a number may already be in use. In workspace 3
        // with 4 contacts the loop tries "cu-3-5" first, then "cu-3-6", until an id is free.
        int64_t next = count.integer(0) + 1;
        std::string id;
        do {
            id = "cu-" + std::to_string(workspace) + "-" + std::to_string(next++);
        } while (customer(service.db, workspace, id));
        // The values follow the field order of CustomerRow. A new contact starts opted in to
        // WhatsApp whatever the body says, and the phone keeps the form it was given in.
        row = CustomerRow{id,     blank(*name) ? std::nullopt : std::optional(*name),
                          *phone, email,
                          true,   QJsonDocument(tags).toJson(QJsonDocument::Compact).toStdString(),
                          lang};
        service.db
            .prepare("INSERT INTO customers(id, workspace_id, name, phone, email, "
                     "whatsapp_opt_in, tags, preferred_lang, created_at) "
                     "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bindAll(row.id, workspace, row.name, row.phone, row.email, row.whatsappOptIn,
                     row.tagsJson, row.preferredLang, isoUtc(nowMs()))
            .run();
        rememberLabels(service.db, workspace, tags);
        transaction.commit();
    }
    return RouteReply::json(QJsonObject{{"customer", toJson(row)}}, 201);
}

// A key that is absent from the body keeps its stored value. The row is loaded, altered in memory
// and written back whole, so a refusal on any key leaves the database untouched. The phone is not
// among the keys read here.
RouteReply updateCustomer(Service &service, const RouteRequest &request) {
    if (auto refusal = refuseViewer(request)) {
        return *refusal;
    }
    const auto &body = request.body;
    const int64_t workspace = request.caller->workspace.id;
    auto lock = service.db.lock();
    // This is the working copy that the checks below alter one by one. Nothing reaches the table
    // before the UPDATE.
    auto row = customer(service.db, workspace, request.param("id"));
    if (!row) {
        return RouteReply::error(404, "Contact not found");
    }
    if (const auto value = body.value("name"); !value.isUndefined()) {
        if (!value.isString() || value.toString().trimmed().isEmpty()) {
            return RouteReply::error(400, "Give the contact a name");
        }
        row->name = utf8(value.toString().trimmed());
    }
    // Null and blank both remove the address: toString gives an empty text for null, which ends as
    // no value.
    if (const auto value = body.value("email"); !value.isUndefined()) {
        if (!value.isNull() && !value.isString()) {
            return RouteReply::error(400, "\"email\" must be a text");
        }
        const QString text = value.toString().trimmed();
        row->email = text.isEmpty() ? std::nullopt : std::optional(utf8(text));
    }
    if (const auto value = body.value("preferredLang"); !value.isUndefined()) {
        if (!value.isString() || value.toString().isEmpty()) {
            return RouteReply::error(400, "\"preferredLang\" must be a language code");
        }
        row->preferredLang = utf8(value.toString());
    }
    if (const auto value = body.value("whatsappOptIn"); !value.isUndefined()) {
        if (!value.isBool()) {
            return RouteReply::error(400, "\"whatsappOptIn\" must be true or false");
        }
        row->whatsappOptIn = value.toBool();
    }
    // Starts from the stored tags so that rememberLabels below has a list to work on even when the
    // body brings none.
    QJsonArray tags = tagsOf(row->tagsJson);
    if (body.contains("tags")) {
        std::string error;
        auto read = readTags(body.value("tags"), error);
        if (!read) {
            return RouteReply::error(400, error);
        }
        // The new list replaces the old one and is not merged with it, so an empty list clears the
        // tags.
        tags = *read;
        row->tagsJson = QJsonDocument(tags).toJson(QJsonDocument::Compact).toStdString();
    }
    Transaction transaction(service.db);
    service.db
        .prepare("UPDATE customers SET name = ?, email = ?, preferred_lang = ?, "
                 "whatsapp_opt_in = ?, tags = ? WHERE id = ?")
        .bindAll(row->name, row->email, row->preferredLang, row->whatsappOptIn, row->tagsJson,
                 row->id)
        .run();
    // This only adds labels. Taking a tag off a contact leaves its label in the workspace.
    rememberLabels(service.db, workspace, tags);
    // The customer's conversations show the new name in the next list sync.
    auto conversations = service.db.prepare("SELECT id FROM conversations WHERE customer_id = ?");
    conversations.bind(1, row->id);
    // The ids are collected first so that the updates do not alter the table while the SELECT is
    // still stepping through it.
    std::vector<std::string> ids;
    while (conversations.step()) {
        ids.push_back(conversations.text(0));
    }
    for (const auto &id : ids) {
        // Each conversation takes its own number from nextChangeSeq. This happens on every
        // successful update, not just when the name changed.
        service.db.prepare("UPDATE conversations SET change_seq = ? WHERE id = ?")
            .bindAll(service.db.nextChangeSeq(), id)
            .run();
    }
    transaction.commit();
    return RouteReply::json(QJsonObject{{"customer", toJson(*row)}});
}

} // namespace

// The handlers read ":id" through request.param("id"). Body::JsonObject stands on the two routes
// whose handlers read the body, and those are also the two that refuse viewers.
RouteTable peopleRoutes() {
    return {
        {"GET", "/api/subscribers", Body::None, listSubscribers},
        {"GET", "/api/labels", Body::None, listLabels},
        {"POST", "/api/customers", Body::JsonObject, createCustomer},
        {"GET", "/api/customers/:id", Body::None, customerProfile},
        {"PATCH", "/api/customers/:id", Body::JsonObject, updateCustomer},
    };
}

} // namespace palvio::devservice
