// The conversation list of the caller's workspace.
#include "json_writer.h"
#include "route_table.h"
#include "service.h"

#include <vector>

namespace palvio::devservice {

namespace {

struct ConversationRow {
    std::string id;
    std::string customerId;
    std::string phone;
    std::optional<std::string> name;
    int64_t unreadCount = 0;
    bool botActive = true;
    std::optional<std::string> lastMessageText;
    std::optional<std::string> lastMessageAt;

    void write(JsonWriter &out) const {
        out.beginObject()
            .field("id", id)
            .field("customerId", customerId)
            .field("customerPhone", phone)
            .key("customer")
            .beginObject()
            .field("id", customerId)
            .field("name", name)
            .field("phone", phone)
            .endObject()
            .field("unreadCount", unreadCount)
            .field("botActive", botActive)
            .field("lastMessageText", lastMessageText)
            .field("lastMessageAt", lastMessageAt)
            .endObject();
    }
};

// Full list, newest activity first. "syncedAt" is the change counter at the time of the
// read; a later incremental read asks for what changed after it.
RouteReply listConversations(Service &service, const RouteRequest &request) {
    std::vector<ConversationRow> rows;
    int64_t cursor = 0;
    {
        auto lock = service.db.lock();
        auto stmt = service.db.prepare(
            "SELECT c.id, c.customer_id, cu.phone, cu.name, c.unread_count, c.bot_active, "
            "c.last_message_text, c.last_message_at "
            "FROM conversations c JOIN customers cu ON cu.id = c.customer_id "
            "WHERE c.workspace_id = ? ORDER BY c.last_message_at DESC");
        stmt.bind(1, request.caller->workspace.id);
        while (stmt.step()) {
            rows.push_back(ConversationRow{
                stmt.text(0), stmt.text(1), stmt.text(2), stmt.optionalText(3), stmt.integer(4),
                stmt.integer(5) != 0, stmt.optionalText(6), stmt.optionalText(7)});
        }
        cursor = service.db.currentChangeSeq();
    }
    JsonWriter out;
    out.reserve(rows.size() * 320 + 64);
    out.beginObject().key("conversations").beginArray();
    for (const auto &row : rows) {
        row.write(out);
    }
    out.endArray()
        .field("incremental", false)
        .field("syncedAt", std::to_string(cursor))
        .endObject();
    RouteReply reply;
    reply.body = out.take();
    return reply;
}

} // namespace

RouteTable conversationRoutes() {
    return {
        {"GET", "/api/conversations", Body::None, listConversations},
    };
}

} // namespace palvio::devservice
