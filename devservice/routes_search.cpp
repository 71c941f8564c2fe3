// Search over the caller's workspace: customers by name or phone, and message text. Each hit
// names a conversation; a conversation is listed once, under its first kind of match.
#include "json_util.h"
#include "json_writer.h"
#include "route_table.h"
#include "service.h"

#include <set>
#include <vector>

namespace palvio::devservice {

namespace {

// Applies to each of the two queries on its own, so one search can return up to 80 hits.
constexpr int kLimit = 40;

// A LIKE pattern that matches `text` anywhere, with the pattern characters taken literally.
std::string containsPattern(const std::string &text) {
    std::string pattern = "%";
    for (const char c : text) {
        // The backslash itself is escaped as well, because the queries declare it as their ESCAPE
        // character. A search for "50%" becomes the pattern "%50\%%", which finds the percent sign
        // itself.
        if (c == '%' || c == '_' || c == '\\') {
            pattern.push_back('\\');
        }
        pattern.push_back(c);
    }
    pattern.push_back('%');
    return pattern;
}

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of white space only has no first character to keep, and substr() would throw if it were
    // given npos as its start.
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Up to `width` bytes of `content` around the match, on UTF-8 character boundaries.
std::string snippet(const std::string &content, const std::string &query, size_t width = 90) {
    if (content.size() <= width) {
        return content;
    }
    std::string lowered = content;
    std::string needle = query;
    // Lower-casing goes byte by byte and keeps the length, so a position found in `lowered` is
    // also valid in `content`.
    for (auto *text : {&lowered, &needle}) {
        for (auto &c : *text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    const size_t at = lowered.find(needle);
    // Keeps a third of the width as context before the match: with a width of 90 and a match at
    // byte 100 the excerpt starts at byte 70. A match before byte 30 starts it at 0, which also
    // keeps the unsigned subtraction from wrapping, and so does a query that is not found.
    size_t start = at == std::string::npos || at < width / 3 ? 0 : at - width / 3;
    const auto isContinuation = [&](size_t i) {
        return i < content.size() && (static_cast<unsigned char>(content[i]) & 0xC0) == 0x80;
    };
    // A start in the middle of a character moves back to the character's first byte.
    while (start > 0 && isContinuation(start)) {
        --start;
    }
    size_t end = std::min(content.size(), start + width);
    // The end moves forward instead, so the last character stays whole and the excerpt may run a
    // few bytes past `width`.
    while (end < content.size() && isContinuation(end)) {
        ++end;
    }
    return (start > 0 ? "…" : "") + content.substr(start, end - start) +
           (end < content.size() ? "…" : "");
}

// One result. `id` is the conversation's, not the customer's. `matchedIn` is "name", "phone" or
// "message"; the subtitle is the phone number for the first two and an excerpt for the last.
struct Hit {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string matchedIn;
};

RouteReply search(Service &service, const RouteRequest &request) {
    const std::string query = trimmed(request.query("q").value_or(""));
    std::vector<Hit> hits;
    // The length is in bytes after trimming: a single Latin letter gives no results, while a
    // single Arabic letter takes two bytes and is searched for.
    if (query.size() >= 2) {
        const std::string pattern = containsPattern(query);
        const int64_t workspace = request.caller->workspace.id;
        std::set<std::string> seen;
        auto lock = service.db.lock();
        auto people = service.db.prepare(
            "SELECT c.id, cu.name, cu.phone, "
            "  CASE WHEN cu.name LIKE ?2 ESCAPE '\\' THEN 'name' ELSE 'phone' END "
            "FROM conversations c JOIN customers cu ON cu.id = c.customer_id "
            "WHERE c.workspace_id = ?1 AND (cu.name LIKE ?2 ESCAPE '\\' "
            "  OR cu.phone LIKE ?2 ESCAPE '\\') "
            "ORDER BY c.last_message_at DESC LIMIT ?3");
        // The pattern is bound once as ?2 and used for both columns. The CASE tests the name
        // first, so a customer who matches by name and phone is reported under "name"; a null name
        // falls through to "phone".
        people.bindAll(workspace, pattern, kLimit);
        while (people.step()) {
            const std::string id = people.text(0);
            const std::string phone = people.text(2);
            seen.insert(id);
            hits.push_back({id, people.optionalText(1).value_or(phone), phone, people.text(3)});
        }
        // The newest matching message of each conversation.
        auto messages = service.db.prepare(
            "SELECT m.conversation_id, cu.name, cu.phone, m.content, MAX(m.created_at) "
            "FROM messages m JOIN conversations c ON c.id = m.conversation_id "
            "JOIN customers cu ON cu.id = c.customer_id "
            "WHERE c.workspace_id = ?1 AND m.content LIKE ?2 ESCAPE '\\' "
            "GROUP BY m.conversation_id ORDER BY MAX(m.created_at) DESC LIMIT ?3");
        // The query relies on SQLite taking a bare column such as m.content from the row that
        // supplies MAX(). Adding another aggregate such as MIN() could break the link between the
        // text and the newest match.
        messages.bindAll(workspace, pattern, kLimit);
        while (messages.step()) {
            const std::string id = messages.text(0);
            // insert() reports false for a conversation the customer query already listed. The SQL
            // limit was applied before this skip, so skipped rows still count towards the 40.
            if (!seen.insert(id).second) {
                continue;
            }
            const std::string phone = messages.text(2);
            hits.push_back({id, messages.optionalText(1).value_or(phone),
                            snippet(messages.text(3), query), "message"});
        }
    }
    // The lock is released by now, and the hits hold their own copies of the texts. A query that
    // is too short arrives here with no hits and gets an empty "results" list.
    JsonWriter out;
    out.beginObject().key("results").beginArray();
    for (const auto &hit : hits) {
        out.beginObject()
            .field("id", hit.id)
            .field("title", hit.title)
            .field("subtitle", hit.subtitle)
            .field("matchedIn", hit.matchedIn)
            .endObject();
    }
    out.endArray().endObject();
    RouteReply reply;
    reply.body = out.take();
    return reply;
}

} // namespace

RouteTable searchRoutes() {
    return {
        {"GET", "/api/search", Body::None, search},
    };
}

} // namespace palvio::devservice
