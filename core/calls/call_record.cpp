/*
 * Reads the calling status and single call records from JSON. A status throws TransportError when
 * its reason is neither text nor absent, while a record takes the current moment when json::date
 * gives no date.
 */
#include "core/calls/call_record.h"

#include "core/api/api_errors.h"
#include "core/records/json_readers.h"

using namespace Qt::StringLiterals;

namespace palvio {

CallingStatus CallingStatus::fromJson(const QJsonObject &json) {
    CallingStatus status;
    const QJsonValue enabled = json.value("enabled"_L1);
    // Only a JSON true enables calling; the text "true" or the number 1 reads as disabled.
    status.enabled = enabled.isBool() && enabled.toBool();
    const QJsonValue reason = json.value("reason"_L1);
    if (reason.isString())
        status.reason = cleanUtf16(reason.toString());
    else if (!reason.isUndefined() && !reason.isNull())
        throw TransportError("the calling status's \"reason\" is not text");
    return status;
}

CallRecord CallRecord::fromJson(const QJsonObject &json) {
    CallRecord record;
    record.customerName = json::string(json.value("customerName"_L1), record.customerName);
    record.customerPhone = json::string(json.value("customerPhone"_L1));
    record.summary = json::string(json.value("summary"_L1));
    record.at = json::date(json.value("at"_L1)).value_or(QDateTime::currentDateTime());
    const QJsonValue direction = json.value("direction"_L1);
    // A record without a direction counts as inbound, and a text such as "OUTBOUND" does not.
    record.inbound = direction.isUndefined() || direction.isNull() ||
                     upperEquals(json::string(direction), "INBOUND"_L1);
    return record;
}

} // namespace palvio
