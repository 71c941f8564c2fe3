#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace palvio::devservice {

class Database;
class JsonWriter;

struct ConversationRow {
    std::string id;
    int64_t workspaceId = 0;
    std::string customerId;
    std::string phone;
    std::optional<std::string> name;
    int64_t unreadCount = 0;
    bool botActive = true;
    std::optional<std::string> lastMessageText;
    std::optional<std::string> lastMessageAt;

    // The conversation's keys, inside an object the caller has begun.
    void writeFields(JsonWriter &out) const;
    void write(JsonWriter &out) const;
};

struct MessageRow {
    std::string id;
    std::string conversationId;
    std::string direction; // INBOUND, OUTBOUND or BOT
    std::string type;
    std::string status;
    std::string content;
    std::optional<std::string> mediaUrl;
    std::string createdAt;
    // Compact JSON object text whose members are written beside the fields above: the parts
    // of a template or interactive message ("headerUrl", "cards", "buttons", "template", ...).
    std::optional<std::string> extra;

    void write(JsonWriter &out) const;
};

struct NoteRow {
    std::string id;
    std::string content;
    std::string staffName;
    std::string createdAt;

    void write(JsonWriter &out) const;
};

struct NewMessage {
    std::string direction;
    std::string type = "TEXT";
    std::string status;
    std::string content;
    std::optional<std::string> mediaUrl;
    std::optional<std::string> extra; // as MessageRow::extra
};

// Reads and changes of conversations, messages and notes. Callers hold the database lock.
// Every change that a conversation list should report moves the conversation's change
// number past the current cursor.
namespace chat_data {

std::optional<ConversationRow> conversation(Database &db, const std::string &id);
// Newest activity first; with `changedAfter`, only conversations changed after that cursor.
std::vector<ConversationRow> conversations(Database &db, int64_t workspaceId,
                                           std::optional<int64_t> changedAfter);

// Oldest first; with `afterMs`, only messages created strictly later.
std::vector<MessageRow> messages(Database &db, const std::string &conversationId,
                                 std::optional<int64_t> afterMs);
std::vector<NoteRow> notes(Database &db, const std::string &conversationId);
std::optional<int64_t> lastInboundMs(Database &db, const std::string &conversationId);
// The text of the customer's newest message; none when they never wrote.
std::optional<std::string> lastInboundText(Database &db, const std::string &conversationId);

// Stores the message as the conversation's newest (an inbound one also counts as unread)
// and gives it. Its time is now, or just after the newest stored message when that is
// later, so "messages after the newest one I have" never misses it.
MessageRow addMessage(Database &db, const std::string &conversationId, const NewMessage &message);
// Clears the unread count; true when there was something to clear.
bool markRead(Database &db, const std::string &conversationId);
void setBotActive(Database &db, const std::string &conversationId, bool active);
NoteRow addNote(Database &db, const std::string &conversationId, const std::string &staffId,
                const std::string &staffName, const std::string &content);
// Reports the conversation as changed without changing anything else.
void touch(Database &db, const std::string &conversationId);

// What a conversation list shows for a message: its text, or a word for media without one.
std::string previewOf(const std::string &type, const std::string &content);

} // namespace chat_data

} // namespace palvio::devservice
