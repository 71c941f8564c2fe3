#pragma once

// Readers that turn the service's JSON values into field values. Records never fail on an
// absent or odd-typed key: every reader has a defined result for every JSON value.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace palvio {

// Replaces every unpaired UTF-16 surrogate with U+FFFD so that laid-out text never holds a
// broken pair (the service sometimes cuts previews in the middle of an emoji). Text without
// surrogates is returned as the same shared string, without copying.
QString cleanUtf16(const QString &text);

// True when `text` upper-cased equals `upper` (which must be upper-case ASCII). Avoids building
// an upper-cased copy for the common ASCII case; other text is compared through toUpper().
bool upperEquals(QStringView text, QLatin1StringView upper);

namespace json {

// Absent (null or missing) gives `fallback`; anything else its text form passed through
// cleanUtf16: strings as they are, integral numbers without a fraction ("5"), other numbers
// in their shortest form ("2.5"), booleans "true"/"false", objects and arrays as compact JSON.
// An empty string stays empty.
QString string(const QJsonValue &value, const QString &fallback = {});

// As `string`, without cleaning; for fields that are passed on verbatim.
QString rawString(const QJsonValue &value, const QString &fallback = {});

// "The text under a key": a string as it is (not cleaned), a number in its text form, anything
// else (null, missing, boolean, object, array) none.
std::optional<QString> optionalString(const QJsonValue &value);

// An ISO-8601 date-time ("2024-05-01T10:20:30Z", with or without milliseconds, "Z", a
// "+hh:mm"/"+hhmm"/"+hh" offset or none, or a date alone) converted to local time. A value
// without an offset is taken as local time. Absent or unreadable values give none.
std::optional<QDateTime> date(const QJsonValue &value);

// A JSON array as itself; a string holding a JSON array gives that array; everything else
// (blank text, text that does not parse or holds no array, other values) an empty array.
QJsonArray jsonList(const QJsonValue &value);

// The objects of a list, in order; anything that is not a list, and every element that is not an
// object, is left out.
QList<QJsonObject> objectsOf(const QJsonValue &value);

// An array, or a string holding a JSON array, as the text form of each element (null elements
// give ""); everything else an empty list.
QStringList parseStringList(const QJsonValue &value);

// The first `n` UTF-16 code units of `text` (all of it when shorter), upper-cased.
QString characters(const QString &text, int n);

// A number truncated towards zero and clamped to the int range; anything else `fallback`.
int truncatedInt(const QJsonValue &value, int fallback = 0);

// True unless the value is exactly the boolean false (null and missing give true).
bool trueUnlessFalse(const QJsonValue &value);

} // namespace json
} // namespace palvio
