// Conversations of the caller's workspace: the list with its change cursor, threads, sending,
// notes and the bot switch.
#include "chat_data.h"
#include "json_util.h"
#include "json_writer.h"
#include "route_table.h"
#include "service.h"
#include "template_send.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace palvio::devservice {

namespace {

constexpr int64_t kHourMs = 60 * 60 * 1000;
// WhatsApp lets a business answer freely for this long after the customer's last message.
constexpr int64_t kReplyWindowMs = 24 * kHourMs;

constexpr std::string_view kNoConversation = "Conversation not found";

// True for an empty text as well, since all_of over nothing holds. The characters are taken as
// unsigned char because isspace is undefined for negative values, which the bytes of UTF-8 letters
// would be where char is signed.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

// A cursor this service handed out: a change number no later than the current one. Anything
// else (garbage, a cursor of another database) means "I know nothing", so a full list.
std::optional<int64_t> knownCursor(const std::optional<std::string> &text, int64_t current) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    // The whole text must be one number in range. With current 40, "40" is accepted and "41" is
    // not; "12abc" stops before the end, "-5" parses but is negative, and a number too large for
    // 64 bits sets ec.
    int64_t value = -1;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size() || value < 0 || value > current) {
        return std::nullopt;
    }
    return value;
}

// The conversation when it exists in the caller's workspace. The caller holds the lock.
std::optional<ConversationRow> ownConversation(Service &service, const RouteRequest &request) {
    auto row = chat_data::conversation(service.db, request.param("id"));
    // A conversation of another workspace gives the same empty result as a missing id, so callers
    // answer 404 for both and do not reveal that the id exists elsewhere.
    if (!row || row->workspaceId != request.caller->workspace.id) {
        return std::nullopt;
    }
    return row;
}

// Takes the text out of the writer, so the outermost object must be closed before this is called.
RouteReply written(JsonWriter &out, int status = 200) {
    RouteReply reply;
    reply.status = status;
    reply.body = out.take();
    return reply;
}

// Newest activity first. "syncedAt" is the change counter at the time of the read; given
// back as "since", only the conversations changed after it are listed.
RouteReply listConversations(Service &service, const RouteRequest &request) {
    std::vector<ConversationRow> rows;
    int64_t cursor = 0;
    std::optional<int64_t> since;
    {
        // The counter and the rows are read under one lock. If a change could slip in between, it
        // might be missing from the rows yet already covered by the cursor, and the client would
        // not be told of it next time.
        auto lock = service.db.lock();
        cursor = service.db.currentChangeSeq();
        since = knownCursor(request.query("since"), cursor);
        rows = chat_data::conversations(service.db, request.caller->workspace.id, since);
    }
    JsonWriter out;
    // Only a size estimate to save reallocations: 100 rows reserve 32,064 bytes.
    out.reserve(rows.size() * 320 + 64);
    out.beginObject().key("conversations").beginArray();
    for (const auto &row : rows) {
        row.write(out);
    }
    // "incremental" is false also when a "since" was sent but not accepted, which tells the client
    // that it holds the full list and not just changes. The cursor goes out as text, the form
    // knownCursor parses.
    out.endArray()
        .field("incremental", since.has_value())
        .field("syncedAt", std::to_string(cursor))
        .endObject();
    return written(out);
}

// The whole thread, or with "after" only the newer messages ("tail"). Reading a thread is
// what marks the conversation read.
RouteReply thread(Service &service, const RouteRequest &request) {
    std::optional<int64_t> after;
    if (const auto text = request.query("after")) {
        after = parseIsoMs(*text);
    }
    std::optional<ConversationRow> conversation;
    std::vector<MessageRow> messages;
    std::vector<NoteRow> notes;
    std::optional<int64_t> lastInbound;
    {
        auto lock = service.db.lock();
        conversation = ownConversation(service, request);
        if (!conversation) {
            return RouteReply::error(404, kNoConversation);
        }
        // Comes after the ownership check, so a request from another workspace cannot clear the
        // unread state.
        chat_data::markRead(service.db, conversation->id);
        // The row was read before markRead, so its copy is brought in line by hand; otherwise the
        // answer would still show the old count.
        conversation->unreadCount = 0;
        messages = chat_data::messages(service.db, conversation->id, after);
        // "after" narrows the messages only: the notes and the last inbound time are asked for the
        // whole conversation, so a tail answer carries the same session state as a full one.
        notes = chat_data::notes(service.db, conversation->id);
        lastInbound = chat_data::lastInboundMs(service.db, conversation->id);
    }
    // With no inbound message there is no window, so the session counts as closed. A last message
    // 22.5 hours ago leaves 5,400,000 ms.
    const int64_t left = lastInbound ? *lastInbound + kReplyWindowMs - nowMs() : 0;
    const bool open = left > 0;

    JsonWriter out;
    out.reserve(messages.size() * 260 + 512);
    // writeFields adds to the object opened here, which stays open so that "messages" and "notes"
    // become members of "conversation".
    out.beginObject().key("conversation").beginObject();
    conversation->writeFields(out);
    out.key("messages").beginArray();
    for (const auto &message : messages) {
        message.write(out);
    }
    out.endArray().key("notes").beginArray();
    for (const auto &note : notes) {
        note.write(out);
    }
    out.endArray().endObject();
    // "session" and "tail" sit beside "conversation". The hours are whole and rounded down:
    // 5,400,000 ms left gives 1, and the last hour gives 0 while "open" is still true.
    out.key("session")
        .beginObject()
        .field("open", open)
        .field("hoursLeft", open ? left / kHourMs : int64_t(0))
        .endObject()
        .field("tail", after.has_value())
        .endObject();
    return written(out);
}

// Checks the request before taking the lock, stores the message under it, then announces the
// stored row and answers with it once the lock is released.
RouteReply sendMessage(Service &service, const RouteRequest &request) {
    const auto &body = request.body;
    NewMessage message{"OUTBOUND", "TEXT", "SENT", {}, {}, {}};
    // The pairs point into message, so each accepted value overwrites its default in place.
    for (const auto &[key, target] :
         {std::pair{"content", &message.content}, std::pair{"type", &message.type}}) {
        const auto value = body.value(QLatin1String(key));
        // An absent or null field keeps its default, so a request without "type" is a TEXT. An
        // empty "type" does pass this loop and is refused further down.
        if (value.isUndefined() || value.isNull()) {
            continue;
        }
        if (!value.isString()) {
            return RouteReply::error(400, std::string("\"") + key + "\" must be a text");
        }
        *target = utf8(value.toString());
    }
    if (const auto media = body.value("mediaUrl"); media.isString()) {
        message.mediaUrl = utf8(media.toString());
    }
    // Upper-cased before the comparisons below, so "template" and "Template" both take the
    // template path.
    std::transform(message.type.begin(), message.type.end(), message.type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (message.type.empty()) {
        return RouteReply::error(400, "\"type\" must not be empty");
    }
    // Only TEXT needs content; another type, such as an image, may come without any.
    if (message.type == "TEXT" && blank(message.content)) {
        return RouteReply::error(400, "Write a message first");
    }
    const bool isTemplate = message.type == "TEMPLATE";
    if (isTemplate) {
        auto checked = templateMessage(body, request.caller->workspace);
        if (const auto *refusal = std::get_if<std::string>(&checked)) {
            return RouteReply::error(400, *refusal);
        }
        // Replaces the whole message, so the content and media address gathered above do not carry
        // over into a template.
        message = std::move(std::get<NewMessage>(checked));
    }

    std::optional<ConversationRow> conversation;
    MessageRow stored;
    {
        auto lock = service.db.lock();
        // Looked up under the same lock as the insert, so the conversation cannot change between
        // the check and the write. The early return releases the lock too.
        conversation = ownConversation(service, request);
        if (!conversation) {
            return RouteReply::error(404, kNoConversation);
        }
        stored = chat_data::addMessage(service.db, conversation->id, message);
    }
    service.events.publish(
        conversation->workspaceId, "message",
        QJsonObject{{"conversationId", qstr(stored.conversationId)},
                    {"direction", "outbound"},
                    {"preview", qstr(chat_data::previewOf(stored.type, stored.content))},
                    {"messageId", qstr(stored.id)}});

    JsonWriter out;
    out.beginObject().key("message");
    stored.write(out);
    // Meta's answer to a template; a refusal of Meta's ("delivered": false) is played by an
    // injected fault.
    if (isTemplate) {
        out.field("delivered", true);
    }
    out.endObject();
    return written(out, 201);
}

// The content is stored as sent, without trimming; blank only decides whether it is accepted.
// Unlike sending a message, adding a note publishes no event.
RouteReply addNote(Service &service, const RouteRequest &request) {
    const auto content = textField(request.body, "content");
    if (!content || blank(*content)) {
        return RouteReply::error(400, "Write a note first");
    }
    NoteRow note;
    {
        auto lock = service.db.lock();
        const auto conversation = ownConversation(service, request);
        if (!conversation) {
            return RouteReply::error(404, kNoConversation);
        }
        // The author comes from the signed-in caller and not from the body, so a client cannot
        // write a note in someone else's name.
        const auto &staff = request.caller->staff;
        note = chat_data::addNote(service.db, conversation->id, staff.id, staff.name, *content);
    }
    JsonWriter out;
    out.beginObject().key("note");
    note.write(out);
    out.endObject();
    return written(out, 201);
}

RouteReply updateConversation(Service &service, const RouteRequest &request) {
    const auto value = request.body.value("botActive");
    // Only a real JSON boolean passes: a missing field, 1 or "true" gets the 400, so the switch is
    // not flipped by a loose conversion.
    if (!value.isBool()) {
        return RouteReply::error(400, "\"botActive\" must be true or false");
    }
    std::optional<ConversationRow> conversation;
    {
        auto lock = service.db.lock();
        conversation = ownConversation(service, request);
        if (!conversation) {
            return RouteReply::error(404, kNoConversation);
        }
        chat_data::setBotActive(service.db, conversation->id, value.toBool());
        // Keeps the row read before the write in step with the database, since both the event and
        // the answer below are built from it.
        conversation->botActive = value.toBool();
    }
    service.events.publish(conversation->workspaceId, "conversation",
                           QJsonObject{{"conversationId", qstr(conversation->id)},
                                       {"botActive", conversation->botActive}});
    JsonWriter out;
    out.beginObject().key("conversation");
    conversation->write(out);
    out.endObject();
    return written(out);
}

} // namespace

// The ":id" segment is what ownConversation reads through param("id"), so renaming it here would
// break the lookup in each handler that uses it.
RouteTable conversationRoutes() {
    return {
        {"GET", "/api/conversations", Body::None, listConversations},
        {"PATCH", "/api/conversations/:id", Body::JsonObject, updateConversation},
        {"GET", "/api/conversations/:id/messages", Body::None, thread},
        {"POST", "/api/conversations/:id/messages", Body::JsonObject, sendMessage},
        {"POST", "/api/conversations/:id/notes", Body::JsonObject, addNote},
    };
}

} // namespace palvio::devservice
