/*
 * Reads one search match from JSON, with its texts taken through the raw string reader.
 */
#include "core/records/search_hit.h"

#include "core/records/json_readers.h"

using namespace Qt::StringLiterals;

namespace palvio {

SearchHit SearchHit::fromJson(const QJsonObject &json) {
    SearchHit hit;
    hit.id = json::rawString(json.value("id"_L1));
    hit.title = json::rawString(json.value("title"_L1));
    hit.subtitle = json::rawString(json.value("subtitle"_L1));
    const QJsonValue matchedIn = json.value("matchedIn"_L1);
    // Only the exact lower-case text "message" sets the flag; a missing key leaves it false.
    hit.matchedInMessage = matchedIn.isString() && matchedIn.toString() == "message"_L1;
    return hit;
}

} // namespace palvio
