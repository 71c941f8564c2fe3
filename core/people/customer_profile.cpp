/*
 * Builds a customer record from one JSON object and makes retagged copies of it. Lists and numbers
 * pass through local helpers that accept an absent key but throw on a wrong kind, so one bad field
 * abandons the whole record. Other text and dates are left to the shared JSON readers, with
 * defaults passed where the record has one.
 */
#include "core/people/customer_profile.h"

#include "core/api/api_errors.h"
#include "core/records/json_readers.h"

#include <QJsonArray>

namespace palvio {

namespace {

// A missing key reads as undefined and an explicit null as null; both mean the service stated
// nothing.
bool absent(const QJsonValue &value) {
    return value.isUndefined() || value.isNull();
}

[[noreturn]] void wrongKind(QLatin1StringView key, const char *expected) {
    throw TransportError(QStringLiteral("a customer's \"%1\" is not %2")
                             .arg(key, QLatin1String(expected))
                             .toStdString());
}

QJsonArray list(const QJsonObject &json, QLatin1StringView key) {
    const QJsonValue value = json.value(key);
    if (absent(value))
        return {};
    if (!value.isArray())
        wrongKind(key, "a list");
    return value.toArray();
}

QJsonValue number(const QJsonObject &json, QLatin1StringView key) {
    const QJsonValue value = json.value(key);
    if (!absent(value) && !value.isDouble())
        wrongKind(key, "a number");
    return value;
}

} // namespace

CustomerProfile CustomerProfile::fromJson(const QJsonObject &json) {
    CustomerProfile profile;
    profile.id = json::string(json.value(QLatin1String("id")));
    profile.phone = json::string(json.value(QLatin1String("phone")));
    // The phone must be read first, because it is the fallback for the name.
    profile.name = json::string(json.value(QLatin1String("name")), profile.phone);
    // Entries that are not objects are skipped rather than refused: [{...}, 5] yields one order,
    // whereas "orders": {} throws.
    for (const QJsonValue &item : list(json, QLatin1StringView("orders"))) {
        if (item.isObject())
            profile.orders.append(Order::fromJson(item.toObject()));
    }
    profile.totalSpent = number(json, QLatin1StringView("totalSpent")).toDouble(0);
    profile.loyaltyTier =
        json::string(json.value(QLatin1String("loyaltyTier")), QStringLiteral("BRONZE"));
    profile.loyaltyPoints = json::truncatedInt(number(json, QLatin1StringView("loyaltyPoints")), 0);
    // Absent and empty stay distinct: no key or null leaves the field unset, while "" stores an
    // empty text.
    const QJsonValue email = json.value(QLatin1String("email"));
    if (!absent(email)) {
        if (!email.isString())
            wrongKind(QLatin1StringView("email"), "a text");
        profile.email = email.toString();
    }
    profile.preferredLang =
        json::string(json.value(QLatin1String("preferredLang")), QStringLiteral("en"));
    for (const QJsonValue &item : list(json, QLatin1StringView("tags")))
        profile.tags.append(json::string(item));
    // Either sign is enough to opt out. With whatsappOptIn true, any non-null optOutAt still opts
    // out; with both keys missing the customer stays opted in, since only an explicit false
    // counts.
    const QJsonValue optIn = json.value(QLatin1String("whatsappOptIn"));
    profile.optedOut =
        (optIn.isBool() && !optIn.toBool()) || !absent(json.value(QLatin1String("optOutAt")));
    profile.createdAt = json::date(json.value(QLatin1String("createdAt")));
    return profile;
}

CustomerProfile CustomerProfile::copyWith(QStringList otherTags) const {
    CustomerProfile copy = *this;
    // The new tags replace the old ones and are not merged with them.
    copy.tags = std::move(otherTags);
    return copy;
}

} // namespace palvio
