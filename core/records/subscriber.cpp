/*
 * Reads contacts and labels from JSON, settling what stands in when a value is missing or of
 * another type.
 */
#include "core/records/subscriber.h"

#include "core/records/json_readers.h"

using namespace Qt::StringLiterals;

namespace palvio {

namespace {

// A missing key reads as undefined and a written null as null; both count.
bool absent(const QJsonValue &value) {
    return value.isNull() || value.isUndefined();
}

} // namespace

Subscriber Subscriber::fromJson(const QJsonObject &json) {
    Subscriber subscriber;
    subscriber.id = json::string(json.value("id"_L1));
    subscriber.phone = json::string(json.value("phone"_L1));
    const QJsonValue name = json.value("name"_L1);
    // Only a missing or null name gives way to the phone; an empty string counts as present. With
    // neither key, the member default stays.
    if (!absent(name))
        subscriber.name = json::string(name);
    else if (!absent(json.value("phone"_L1)))
        subscriber.name = subscriber.phone;
    const QJsonValue email = json.value("email"_L1);
    // Anything but a string leaves the email unset, so hasEmail() is false.
    if (email.isString())
        subscriber.email = json::string(email);
    subscriber.whatsappOptIn = json::trueUnlessFalse(json.value("whatsappOptIn"_L1));
    subscriber.tags = json::parseStringList(json.value("tags"_L1));
    subscriber.preferredLang = json::string(json.value("preferredLang"_L1), u"en"_s);
    return subscriber;
}

Label Label::fromJson(const QJsonObject &json) {
    Label label;
    label.name = json::string(json.value("name"_L1));
    label.conversations = json::truncatedInt(json.value("conversations"_L1));
    label.customers = json::truncatedInt(json.value("customers"_L1));
    return label;
}

} // namespace palvio
