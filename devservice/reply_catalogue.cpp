/*
 * Builds a workspace's canned replies and message templates afresh on each call, and holds the
 * helpers that list and fill their numbered placeholders. Both placeholder helpers share one
 * pattern, so what one reports is what the other can replace. Ids combine the workspace id with a
 * position in the list, which makes the order of the entries part of the data. The toJson methods
 * turn the records into JSON objects.
 */
#include "reply_catalogue.h"

#include "json_util.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace palvio::devservice {

namespace {

// Compiled once, on first use. Group 1 holds the digits without the braces or spaces, so "{{ 2 }}"
// and "{{2}}" both give 2, while "{{name}}" does not match and stays ordinary text.
const QRegularExpression &placeholderPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\{\\{\\s*(\\d+)\\s*\\}\\}"));
    return pattern;
}

std::string underscored(std::string text) {
    std::replace(text.begin(), text.end(), '-', '_');
    return text;
}

} // namespace

QJsonObject CannedResponseRecord::toJson() const {
    QJsonObject json{{"id", qstr(id)}, {"content", qstr(content)}};
    // A missing title or category leaves its key out altogether.
    if (title) {
        json.insert("title", qstr(*title));
    }
    if (category) {
        json.insert("category", qstr(*category));
    }
    return json;
}

// TEXT is not listed because such a header carries its words in `headerContent`; the comparison is
// exact, in upper case.
bool TemplateRecord::needsHeaderMedia() const {
    return headerType == "IMAGE" || headerType == "VIDEO" || headerType == "DOCUMENT";
}

QJsonObject TemplateRecord::toJson() const {
    // Both arrays are written even when the template has no buttons or cards, so a reader finds an
    // empty list. A button's "url", by contrast, appears only when it is set.
    QJsonArray buttonList;
    for (const auto &button : buttons) {
        QJsonObject json{{"type", qstr(button.type)}, {"text", qstr(button.text)}};
        if (button.url) {
            json.insert("url", qstr(*button.url));
        }
        buttonList.append(json);
    }
    QJsonArray cardList;
    for (const auto &card : cards) {
        cardList.append(QJsonObject{{"body", qstr(card.body)}, {"imageUrl", qstr(card.imageUrl)}});
    }
    return QJsonObject{{"id", qstr(id)},
                       {"name", qstr(name)},
                       {"channel", "WHATSAPP"},
                       {"language", qstr(language)},
                       {"category", qstr(category)},
                       {"status", qstr(status)},
                       {"bodyContent", qstr(bodyContent)},
                       {"headerType", qstr(headerType)},
                       {"headerContent", optionalJson(headerContent)},
                       {"footerContent", optionalJson(footerContent)},
                       {"buttons", buttonList},
                       {"cards", cardList}};
}

namespace reply_catalogue {

std::vector<CannedResponseRecord> cannedResponses(const WorkspaceRecord &workspace) {
    const std::string prefix = "cr-" + std::to_string(workspace.id) + "-";
    // Fields follow the order id, title, content, category. Entry 7 has neither title nor category
    // and entry 8 has no category, so the shorter JSON forms occur too.
    return {
        {prefix + "1", "Greeting",
         "Hello! Thanks for contacting " + workspace.name + ". How can we help you today?",
         "Greetings"},
        {prefix + "2", "Pickup times",
         "Pickup from Muscat hotels starts at 6:30 am. We confirm the exact time the evening "
         "before your trip.",
         "Tours"},
        {prefix + "3", "Bank details",
         "You can pay by bank transfer to Bank Muscat, account 0123-456789-001. Please send the "
         "receipt here once it is done.",
         "Payments"},
        {prefix + "4", "What to bring",
         "Bring sunscreen, a hat, comfortable shoes and water. Snacks and soft drinks are on us.",
         "Tours"},
        {prefix + "5", "ترحيب", "مرحباً بك! كيف يمكننا مساعدتك اليوم؟", "Greetings"},
        {prefix + "6", "تأكيد الحجز", "تم تأكيد حجزك. سنرسل لك تفاصيل الالتقاء قبل الرحلة بيوم.",
         "Bookings"},
        {prefix + "7", std::nullopt, "We will get back to you within the hour.", std::nullopt},
        {prefix + "8", "Cancellation policy",
         "Free cancellation up to 24 hours before the trip; after that we refund half.",
         std::nullopt},
    };
}

std::vector<TemplateRecord> templates(const WorkspaceRecord &workspace) {
    const std::string prefix = "tpl-" + std::to_string(workspace.id) + "-";
    const std::string footer = workspace.name;
    std::vector<TemplateRecord> list;
    const auto add = [&](TemplateRecord record) {
        // The id comes from the list size before the push, so the first template ends in "1".
        // Putting a new one in the middle would shift the ids of those after it; adding at the end
        // does not.
        record.id = prefix + std::to_string(list.size() + 1);
        // The workspace name is the footer unless the template brought its own.
        if (!record.footerContent) {
            record.footerContent = footer;
        }
        list.push_back(std::move(record));
    };

    TemplateRecord confirmation;
    confirmation.name = "booking_confirmation";
    // Placeholder 1 twice: it is still one value to fill in.
    confirmation.bodyContent = "Hi {{1}}, your {{2}} is confirmed for {{3}}. See you soon, {{1}}!";
    add(confirmation);

    TemplateRecord reminder;
    reminder.name = "trip_reminder_photo";
    reminder.headerType = "IMAGE";
    reminder.bodyContent = "Your {{1}} starts tomorrow at {{ 2 }}. We pick you up at your hotel.";
    add(reminder);

    TemplateRecord preview;
    preview.name = "tour_video_preview";
    preview.category = "MARKETING";
    preview.headerType = "VIDEO";
    preview.bodyContent = "Here is a short look at {{1}}. Reply to this message to book seats.";
    add(preview);

    TemplateRecord invoice;
    invoice.name = "booking_invoice";
    invoice.headerType = "DOCUMENT";
    invoice.bodyContent = "The invoice for booking {{1}} is attached. Thank you for travelling "
                          "with us.";
    add(invoice);

    TemplateRecord payment;
    payment.name = "payment_reminder";
    payment.headerType = "TEXT";
    payment.headerContent = "Payment reminder";
    payment.bodyContent = "Hi {{1}}, we have not yet received {{2}} OMR for booking {{3}}.";
    payment.buttons = {{"URL", "Pay now", "https://pay.palvio.example/checkout"},
                       {"QUICK_REPLY", "I have paid", std::nullopt}};
    add(payment);

    TemplateRecord carousel;
    carousel.name = "weekly_trips";
    carousel.category = "MARKETING";
    carousel.bodyContent = "Hi {{1}}, here are this week's favourite trips:";
    // Numbering starts again in each card: {{1}} is a price in the first and a seat count in the
    // second, apart from the {{1}} of the body. The cards' texts therefore need separate value
    // lists, with one, two and no values.
    carousel.cards = {
        {"Wahiba Sands overnight from {{1}} OMR", "/media/demo/photo-1.bmp"},
        {"Wadi Shab day trip: {{1}} seats left on {{2}}", "/media/demo/photo-2.bmp"},
        {"Sunset dhow cruise along the Muscat coast", "/media/demo/photo-3.bmp"},
    };
    carousel.buttons = {{"QUICK_REPLY", "Tell me more", std::nullopt}};
    add(carousel);

    TemplateRecord arabic;
    arabic.name = "booking_confirmation_ar";
    arabic.language = "ar";
    arabic.bodyContent = "مرحباً {{1}}، تم تأكيد حجزك لرحلة {{2}}.";
    add(arabic);

    TemplateRecord welcome;
    // Hyphens in the slug become underscores, so "blue-sea" gives "welcome_blue_sea".
    welcome.name = "welcome_" + underscored(workspace.slug);
    welcome.bodyContent =
        "Welcome to " + workspace.name + "! Tell us which trip you have in mind and when.";
    add(welcome);

    // This template and the next are not approved, yet they are listed and can be found by name
    // like the others, so a caller about to send must check `status`.
    TemplateRecord pending;
    pending.name = "summer_offer";
    pending.category = "MARKETING";
    pending.status = "PENDING";
    pending.bodyContent = "Summer is here, {{1}}: every desert trip is {{2}}% off this month.";
    add(pending);

    TemplateRecord rejected;
    rejected.name = "last_minute_deal";
    rejected.category = "MARKETING";
    rejected.status = "REJECTED";
    rejected.bodyContent = "Last seats tonight! Reply YES within 10 minutes.";
    add(rejected);
    return list;
}

std::optional<TemplateRecord> templateNamed(const WorkspaceRecord &workspace,
                                            std::string_view name) {
    // The list is a temporary that lives until the loop ends, so the matching record can be moved
    // out instead of copied. Names must match exactly.
    for (auto &record : templates(workspace)) {
        if (record.name == name) {
            return std::move(record);
        }
    }
    return std::nullopt;
}

std::vector<int> placeholders(std::string_view text) {
    std::vector<int> numbers;
    auto matches = placeholderPattern().globalMatch(qstr(text));
    while (matches.hasNext()) {
        const int number = matches.next().captured(1).toInt();
        // "Hi {{1}}, your {{2}} is confirmed for {{3}}. See you soon, {{1}}!" yields 1, 2, 3,
        // since the second {{1}} is already present. Sorting afterwards makes the result
        // independent of the order in the text.
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
            numbers.push_back(number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Copies the text between matches and the values into `out`, with `from` marking the end of the
// last replaced placeholder. Values are not scanned again, so one containing "{{2}}" appears
// literally. Match positions count QString units, not UTF-8 bytes, so the slices must come from
// `source`.
std::string filled(std::string_view text, const std::vector<std::string> &values) {
    const QString source = qstr(text);
    QString out;
    qsizetype from = 0;
    auto matches = placeholderPattern().globalMatch(source);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const int number = match.captured(1).toInt();
        // Leaving `from` alone keeps the placeholder for a later copy. With the single value "4",
        // "{{1}} seats left on {{2}}" moves `from` to 5, skips {{2}}, and the tail gives "4 seats
        // left on {{2}}".
        if (number < 1 || number > int(values.size())) {
            continue;
        }
        out += source.mid(from, match.capturedStart() - from);
        out += qstr(values[size_t(number - 1)]);
        from = match.capturedEnd();
    }
    out += source.mid(from);
    return utf8(out);
}

} // namespace reply_catalogue

} // namespace palvio::devservice
