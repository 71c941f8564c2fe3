/*
 * Builds a staff note from one JSON object.
 */
#include "core/records/note.h"

#include "core/records/json_readers.h"

using namespace Qt::StringLiterals;

namespace palvio {

Note Note::fromJson(const QJsonObject &json) {
    Note note;
    note.content = json::string(json.value("content"_L1));
    // When "staff" is missing or not an object, toObject() gives an empty object, so the default
    // name stands in.
    note.staffName =
        json::string(json.value("staff"_L1).toObject().value("name"_L1), note.staffName);
    if (auto createdAt = json::date(json.value("createdAt"_L1)))
        note.createdAt = std::move(*createdAt);
    else
        note.createdAt = QDateTime::currentDateTime();
    return note;
}

} // namespace palvio
