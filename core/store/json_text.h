#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace palvio {

// Appends the compact JSON text of `object` to `out`, which the caller reuses from row to row.
// The text reads back (QJsonDocument::fromJson) as an equal object. QJsonDocument::toJson
// gives the same text but builds a new byte array for every string and number on the way,
// and encoding dominated the cost of saving a long conversation list.
void appendJson(QByteArray &out, const QJsonObject &object);

} // namespace palvio
