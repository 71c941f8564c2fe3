/*
 * Reads and writes conversations, messages and staff notes in the database. Query results become
 * row structs, which write themselves as JSON through JsonWriter. The functions that change a
 * conversation, its messages or its notes also stamp it with the next change number in the same
 * transaction, and conversations() uses that number to return only what changed. A new kind of
 * write has to stamp the conversation too, or callers asking for changes will not see it.
 */
#include "chat_data.h"

#include "auth.h"
#include "database.h"
#include "json_util.h"
#include "json_writer.h"

#include <algorithm>

namespace palvio::devservice {

namespace {

// The column order is fixed by readConversation(), which reads by position. The inner join leaves
// out a conversation whose customer row does not exist, and the trailing space lets callers append
// their WHERE.
constexpr const char *kConversationColumns =
    "SELECT c.id, c.workspace_id, c.customer_id, cu.phone, cu.name, c.unread_count, "
    "c.bot_active, c.last_message_text, c.last_message_at "
    "FROM conversations c JOIN customers cu ON cu.id = c.customer_id ";

ConversationRow readConversation(const Statement &stmt) {
    return ConversationRow{stmt.text(0),         stmt.integer(1),      stmt.text(2),
                           stmt.text(3),         stmt.optionalText(4), stmt.integer(5),
                           stmt.integer(6) != 0, stmt.optionalText(7), stmt.optionalText(8)};
}

// Opens no transaction of its own: callers run it inside theirs, so that the change and its stamp
// are committed together.
void bump(Database &db, const std::string &conversationId) {
    db.prepare("UPDATE conversations SET change_seq = ? WHERE id = ?")
        .bindAll(db.nextChangeSeq(), conversationId)
        .run();
}

} // namespace

// Writes the members without the enclosing braces, so a caller can put further fields into the
// same object; write() is the plain case. Customer id and phone appear both at the top level and
// under "customer".
void ConversationRow::writeFields(JsonWriter &out) const {
    out.field("id", id)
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
        .field("lastMessageAt", lastMessageAt);
}

void ConversationRow::write(JsonWriter &out) const {
    out.beginObject();
    writeFields(out);
    out.endObject();
}

void MessageRow::write(JsonWriter &out) const {
    out.beginObject()
        .field("id", id)
        .field("conversationId", conversationId)
        .field("direction", direction)
        .field("type", type)
        .field("status", status)
        .field("content", content)
        .field("mediaUrl", mediaUrl)
        .field("createdAt", createdAt);
    // Goes in while the object is still open, so the extra members stand beside the fixed fields
    // and not in an object of their own.
    if (extra) {
        out.members(*extra);
    }
    out.endObject();
}

void NoteRow::write(JsonWriter &out) const {
    out.beginObject()
        .field("id", id)
        .field("content", content)
        .key("staff")
        .beginObject()
        .field("name", staffName)
        .endObject()
        .field("createdAt", createdAt)
        .endObject();
}

namespace chat_data {

std::optional<ConversationRow> conversation(Database &db, const std::string &id) {
    auto stmt = db.prepare(std::string(kConversationColumns) + "WHERE c.id = ?");
    stmt.bind(1, id);
    if (stmt.step()) {
        return readConversation(stmt);
    }
    return std::nullopt;
}

std::vector<ConversationRow> conversations(Database &db, int64_t workspaceId,
                                           std::optional<int64_t> changedAfter) {
    std::string sql = std::string(kConversationColumns) + "WHERE c.workspace_id = ? ";
    // Strictly greater: a caller passes the highest number it has seen, so 41 brings 42 and up.
    // This clause and the second bind depend on the same condition and must stay paired, or the
    // parameters no longer match the text.
    if (changedAfter) {
        sql += "AND c.change_seq > ? ";
    }
    sql += "ORDER BY c.last_message_at DESC";
    auto stmt = db.prepare(sql);
    stmt.bind(1, workspaceId);
    if (changedAfter) {
        stmt.bind(2, *changedAfter);
    }
    std::vector<ConversationRow> rows;
    while (stmt.step()) {
        rows.push_back(readConversation(stmt));
    }
    return rows;
}

std::vector<MessageRow> messages(Database &db, const std::string &conversationId,
                                 std::optional<int64_t> afterMs) {
    std::string sql = "SELECT id, conversation_id, direction, type, status, content, media_url, "
                      "created_at, extra FROM messages WHERE conversation_id = ? ";
    if (afterMs) {
        // Every stored time has the same fixed-width UTC form, so text order is time order.
        sql += "AND created_at > ? ";
    }
    // The rowid settles equal times by order of insertion, so the list does not shuffle between
    // requests.
    sql += "ORDER BY created_at, rowid";
    auto stmt = db.prepare(sql);
    stmt.bind(1, conversationId);
    if (afterMs) {
        stmt.bind(2, isoUtc(*afterMs));
    }
    std::vector<MessageRow> rows;
    while (stmt.step()) {
        rows.push_back(MessageRow{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3),
                                  stmt.text(4), stmt.text(5), stmt.optionalText(6), stmt.text(7),
                                  stmt.optionalText(8)});
    }
    return rows;
}

std::vector<NoteRow> notes(Database &db, const std::string &conversationId) {
    // The left join keeps a note whose author has no staff row and shows it under the name
    // 'Staff'.
    auto stmt = db.prepare("SELECT n.id, n.content, COALESCE(s.name, 'Staff'), n.created_at "
                           "FROM notes n LEFT JOIN staff s ON s.id = n.staff_id "
                           "WHERE n.conversation_id = ? ORDER BY n.created_at, n.rowid");
    stmt.bind(1, conversationId);
    std::vector<NoteRow> rows;
    while (stmt.step()) {
        rows.push_back(NoteRow{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3)});
    }
    return rows;
}

std::optional<int64_t> lastInboundMs(Database &db, const std::string &conversationId) {
    auto stmt = db.prepare("SELECT MAX(created_at) FROM messages "
                           "WHERE conversation_id = ? AND direction = 'INBOUND'");
    stmt.bind(1, conversationId);
    // MAX without GROUP BY gives one row even when nothing matches, holding NULL, so the null test
    // is what detects a conversation without inbound messages.
    if (!stmt.step() || stmt.isNull(0)) {
        return std::nullopt;
    }
    return parseIsoMs(stmt.text(0));
}

std::optional<std::string> lastInboundText(Database &db, const std::string &conversationId) {
    // Uses the same order as messages(), reversed, so this is the last inbound message of that
    // list. Nothing is returned only when there is none; a message with empty content gives "".
    auto stmt = db.prepare("SELECT content FROM messages WHERE conversation_id = ? AND "
                           "direction = 'INBOUND' ORDER BY created_at DESC, rowid DESC LIMIT 1");
    stmt.bind(1, conversationId);
    if (!stmt.step()) {
        return std::nullopt;
    }
    return stmt.text(0);
}

MessageRow addMessage(Database &db, const std::string &conversationId, const NewMessage &message) {
    Transaction transaction(db);
    int64_t at = nowMs();
    {
        auto newest = db.prepare("SELECT MAX(created_at) FROM messages WHERE conversation_id = ?");
        newest.bind(1, conversationId);
        if (newest.step() && !newest.isNull(0)) {
            if (const auto newestMs = parseIsoMs(newest.text(0))) {
                // Keeps times strictly rising within a conversation: if the newest message is at
                // 500 ms and the clock says 500 or 480, this one gets 501. messages() selects
                // times after a given one, so a message sharing a millisecond with its predecessor
                // would be skipped by a caller that has already seen that one.
                at = std::max(at, *newestMs + 1);
            }
        }
    }
    MessageRow row{"msg-" + randomHex(8), conversationId, message.direction,
                   message.type,          message.status, message.content,
                   message.mediaUrl,      isoUtc(at),     message.extra};
    db.prepare("INSERT INTO messages(id, conversation_id, direction, type, status, content, "
               "media_url, created_at, extra) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(row.id, row.conversationId, row.direction, row.type, row.status, row.content,
                 row.mediaUrl, row.createdAt, row.extra)
        .run();
    // Keeps the copy of the latest message in the conversation row in step with the insert above.
    // Only inbound messages raise the unread count.
    db.prepare("UPDATE conversations SET last_message_text = ?, last_message_at = ?, "
               "unread_count = unread_count + ?, change_seq = ? WHERE id = ?")
        .bindAll(previewOf(row.type, row.content), row.createdAt,
                 row.direction == "INBOUND" ? 1 : 0, db.nextChangeSeq(), conversationId)
        .run();
    transaction.commit();
    return row;
}

bool markRead(Database &db, const std::string &conversationId) {
    Transaction transaction(db);
    {
        auto unread = db.prepare("SELECT unread_count FROM conversations WHERE id = ?");
        unread.bind(1, conversationId);
        // An unknown conversation and one already read both end here, before anything is written.
        // The change number stays as it was, so repeated calls do not make the conversation look
        // changed.
        if (!unread.step() || unread.integer(0) == 0) {
            return false;
        }
    }
    db.prepare("UPDATE conversations SET unread_count = 0, change_seq = ? WHERE id = ?")
        .bindAll(db.nextChangeSeq(), conversationId)
        .run();
    transaction.commit();
    return true;
}

// Stamps the conversation even when the flag already had this value.
void setBotActive(Database &db, const std::string &conversationId, bool active) {
    Transaction transaction(db);
    db.prepare("UPDATE conversations SET bot_active = ? WHERE id = ?")
        .bindAll(active, conversationId)
        .run();
    bump(db, conversationId);
    transaction.commit();
}

// The table stores only the staff id; the name passed in goes into the returned row alone. notes()
// looks the name up afresh, so a later rename shows on old notes.
NoteRow addNote(Database &db, const std::string &conversationId, const std::string &staffId,
                const std::string &staffName, const std::string &content) {
    Transaction transaction(db);
    NoteRow row{"note-" + randomHex(8), content, staffName, isoUtc(nowMs())};
    db.prepare("INSERT INTO notes(id, conversation_id, staff_id, content, created_at) "
               "VALUES(?, ?, ?, ?, ?)")
        .bindAll(row.id, conversationId, staffId, row.content, row.createdAt)
        .run();
    bump(db, conversationId);
    transaction.commit();
    return row;
}

// Makes the conversation count as changed although none of its other columns differ.
void touch(Database &db, const std::string &conversationId) {
    Transaction transaction(db);
    bump(db, conversationId);
    transaction.commit();
}

std::string previewOf(const std::string &type, const std::string &content) {
    // Text wins over the type: an IMAGE with a caption previews as the caption, one without as
    // "Photo".
    if (!content.empty()) {
        return content;
    }
    static constexpr std::pair<const char *, const char *> kWords[] = {
        {"IMAGE", "Photo"},       {"STICKER", "Sticker"},   {"VIDEO", "Video"},
        {"AUDIO", "Voice note"},  {"VOICE", "Voice note"},  {"PTT", "Voice note"},
        {"DOCUMENT", "Document"}, {"LOCATION", "Location"}, {"TEMPLATE", "Template"},
    };
    for (const auto &[kind, word] : kWords) {
        if (type == kind) {
            return word;
        }
    }
    // A type outside the table is shown as it stands. The comparison is case-sensitive, so "image"
    // comes back as "image".
    return type;
}

} // namespace chat_data

} // namespace palvio::devservice
