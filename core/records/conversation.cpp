/*
 * Builds an inbox record from the service's JSON, where flat keys win over the nested customer
 * object, and derives avatar letters from the resulting name.
 */
#include "core/records/conversation.h"

#include "core/records/json_readers.h"

using namespace Qt::StringLiterals;

namespace palvio {

Conversation Conversation::fromJson(const QJsonObject &json) {
    Conversation conversation;
    // A missing or non-object customer becomes an empty object, so the lookups in it below simply
    // find nothing.
    const QJsonObject customer = json.value("customer"_L1).toObject();

    conversation.id = json::string(json.value("id"_L1));

    QJsonValue customerId = json.value("customerId"_L1);
    // Only a null or absent key falls back; a flat value that is present, even an empty string,
    // keeps the nested one out.
    if (customerId.isNull() || customerId.isUndefined())
        customerId = customer.value("id"_L1);
    if (!customerId.isNull() && !customerId.isUndefined())
        conversation.customerId = json::string(customerId);

    const QJsonValue phone = json.value("customerPhone"_L1);
    conversation.customerPhone = (phone.isNull() || phone.isUndefined())
                                     ? json::string(customer.value("phone"_L1))
                                     : json::string(phone);

    // Needs customerPhone settled first, since the phone stands in for a missing name; with
    // neither, the member's default "Unknown" stays.
    const QJsonValue name = customer.value("name"_L1);
    if (!name.isNull() && !name.isUndefined())
        conversation.name = json::string(name);
    else if (!conversation.customerPhone.isEmpty())
        conversation.name = conversation.customerPhone;

    conversation.unreadCount = json::truncatedInt(json.value("unreadCount"_L1));
    conversation.botActive = json::trueUnlessFalse(json.value("botActive"_L1));
    conversation.lastMessageText = json::optionalString(json.value("lastMessageText"_L1));
    conversation.lastMessageAt = json::date(json.value("lastMessageAt"_L1));
    return conversation;
}

QString Conversation::initials() const {
    // Only the first and last words matter, so find them without splitting the whole name.
    const QStringView text(name);
    QStringView first, last;
    int words = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        // Trailing white space brings the scan to the end without a new word, which must not be
        // counted.
        if (i == start)
            break;
        // Overwritten by each word while `first` is set once: "Ana de Souza" leaves Ana and Souza.
        last = text.mid(start, i - start);
        if (words++ == 0)
            first = last;
    }
    if (words == 0)
        return u"?"_s;
    // With one word `first` and `last` are the same, so the line below would double its initial.
    if (words == 1)
        return json::characters(first.toString(), 2);
    return json::characters(first.toString(), 1) + json::characters(last.toString(), 1);
}

} // namespace palvio
