// Ready answers for the composer: the workspace's saved replies, its WhatsApp templates, and
// smart replies for one conversation. The stand-in writes smart replies from keywords of the
// customer's last message instead of asking an AI model.
#include "chat_data.h"
#include "json_util.h"
#include "reply_catalogue.h"
#include "route_table.h"
#include "service.h"

#include <QJsonArray>

#include <algorithm>
#include <array>
#include <cctype>

namespace palvio::devservice {

namespace {

using namespace std::string_view_literals;

// One row of the keyword table: a message that contains any of the keywords gets all three
// replies. The arrays have fixed sizes, so the whole table can be a compile-time constant.
struct SuggestionRule {
    std::array<std::string_view, 4> keywords; // lower case; empty entries are unused
    std::array<std::string_view, 3> replies;
};

// The order of the rows decides between them, because suggestionsFor stops at the first match.
// "What time is the hotel pickup?" contains "pickup", "hotel" and "time", and gets the pickup
// replies since that row stands above the time row. A keyword also matches inside a longer word,
// as "pay" does in "payment".
constexpr std::array kRules{
    SuggestionRule{{"how much"sv, "price"sv, "cost"sv, "discount"sv},
                   {"It is 65 OMR per adult and 32.5 OMR per child."sv,
                    "Groups of 6 or more get 10% off."sv,
                    "Shall I send you the full price list?"sv}},
    SuggestionRule{{"pay"sv, "transfer"sv, "receipt"sv, "screenshot"sv},
                   {"Thank you, we have received it and will confirm shortly."sv,
                    "You can pay by bank transfer, card or cash on the day."sv,
                    "Could you send the receipt here, please?"sv}},
    SuggestionRule{{"pickup"sv, "pick up"sv, "hotel"sv, {}},
                   {"Yes, we pick you up from any hotel in Muscat."sv,
                    "Which hotel are you staying at?"sv,
                    "Pickup starts at 6:30 am; we confirm the time the evening before."sv}},
    SuggestionRule{{"time"sv, "start"sv, "when"sv, "date"sv},
                   {"The tour starts at 7:30 am and is back by 5 pm."sv,
                    "Which date suits you best?"sv, "I can move your booking to another day."sv}},
    SuggestionRule{{"thank"sv, {}, {}, {}},
                   {"You are welcome! Enjoy your trip."sv, "Happy to help. See you soon!"sv,
                    "Anything else we can do for you?"sv}},
};

// The fallback for a message without Arabic letters in which no keyword of kRules occurs.
constexpr std::array kGeneralReplies{
    "Thanks for your message! Let me check and get back to you."sv,
    "Could you tell me the date and the number of guests?"sv,
    "Would you like me to book it for you?"sv,
};

// One Arabic letter in the message is enough to get these. The rules are not consulted then, as
// their keywords are English.
constexpr std::array kArabicReplies{
    "شكراً لرسالتك، سأتحقق وأعود إليك قريباً."sv,
    "هل يمكنك إخباري بالتاريخ وعدد الأشخاص؟"sv,
    "هل تود أن أحجز لك الرحلة؟"sv,
};

// Arabic letters are U+0600 to U+06FF: UTF-8 lead bytes 0xD8 to 0xDB.
bool hasArabic(std::string_view text) {
    // The cast is needed because char may be signed, and a byte such as 0xD8 would then be
    // negative and fall outside the range. The letter U+0634 is encoded as 0xD8 0xB4, so its first
    // byte matches; continuation bytes end at 0xBF and cannot.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xD8 && byte <= 0xDB;
    });
}

template <typename Replies> QJsonArray jsonReplies(const Replies &replies) {
    QJsonArray array;
    for (const auto reply : replies) {
        array.append(qstr(reply));
    }
    return array;
}

// Takes the text by value because it is lower-cased in place. The result is never empty: whatever
// no rule catches gets the general replies.
QJsonArray suggestionsFor(std::string text) {
    if (hasArabic(text)) {
        return jsonReplies(kArabicReplies);
    }
    // std::tolower is undefined for negative values other than EOF, hence the unsigned char
    // parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto &rule : kRules) {
        for (const auto keyword : rule.keywords) {
            // find() of an empty text succeeds at once, so without the first test the unused slot
            // of the pickup row would match every message that got that far.
            if (!keyword.empty() && text.find(keyword) != std::string::npos) {
                return jsonReplies(rule.replies);
            }
        }
    }
    return jsonReplies(kGeneralReplies);
}

RouteReply cannedResponses(Service &, const RouteRequest &request) {
    QJsonArray list;
    for (const auto &response : reply_catalogue::cannedResponses(request.caller->workspace)) {
        list.append(response.toJson());
    }
    return RouteReply::json(QJsonObject{{"responses", list}});
}

// Only WhatsApp has templates here; another channel has none.
RouteReply templates(Service &, const RouteRequest &request) {
    QJsonArray list;
    const auto channel = request.query("channel");
    // Without a "channel" parameter the WhatsApp templates are listed too. The letter case is
    // ignored, so "whatsapp" matches; any other channel gets an empty "templates" list, not an
    // error.
    if (!channel ||
        QString::fromStdString(*channel).compare("WHATSAPP", Qt::CaseInsensitive) == 0) {
        for (const auto &record : reply_catalogue::templates(request.caller->workspace)) {
            list.append(record.toJson());
        }
    }
    return RouteReply::json(QJsonObject{{"templates", list}});
}

// The checks run from the conversation to the AI key to the text, so an unknown id gives 404 even
// when there is no key.
RouteReply smartReplies(Service &service, const RouteRequest &request) {
    std::optional<std::string> lastInbound;
    {
        // The lock covers just the two reads. The text is copied out to lastInbound, and nothing
        // after this block touches the database.
        auto lock = service.db.lock();
        const auto conversation = chat_data::conversation(service.db, request.param("id"));
        // A conversation of another workspace gets the same 404 as one that does not exist, so the
        // reply does not tell the caller that the id is in use elsewhere.
        if (!conversation || conversation->workspaceId != request.caller->workspace.id) {
            return RouteReply::error(404, "Conversation not found");
        }
        lastInbound = chat_data::lastInboundText(service.db, conversation->id);
    }
    // A missing key is answered with an empty list and an "error" text, so a client has to look at
    // that field to tell this case from a message with nothing to answer.
    if (!service.aiKeyConfigured) {
        return RouteReply::json(
            QJsonObject{{"replies", QJsonArray()},
                        {"error", "Smart replies need an AI key, and this business has none"}});
    }
    // Nothing the customer wrote (or only a voice note): nothing to answer.
    const bool written =
        lastInbound && std::any_of(lastInbound->begin(), lastInbound->end(),
                                   [](unsigned char c) { return std::isspace(c) == 0; });
    return RouteReply::json(
        QJsonObject{{"replies", written ? suggestionsFor(*lastInbound) : QJsonArray()}});
}

} // namespace

// The ":id" in the path is the name smartReplies passes to request.param, so the two must change
// together.
RouteTable replyRoutes() {
    return {
        {"GET", "/api/canned-responses", Body::None, cannedResponses},
        {"GET", "/api/templates", Body::None, templates},
        {"GET", "/api/conversations/:id/smart-replies", Body::None, smartReplies},
    };
}

} // namespace palvio::devservice
