/*
 * Turns a JSON object into compact UTF-8 text at the end of a byte array. appendValue() picks the
 * writer by the type of the value, and arrays and objects call it again for what they hold, so the
 * recursion goes as deep as the JSON is nested. The buffer is the only shared state: each writer
 * adds its part after the bytes already there.
 */
#include "core/store/json_text.h"

#include <QJsonArray>
#include <QJsonValue>

#include <charconv>
#include <cmath>

namespace palvio {

namespace {

void appendValue(QByteArray &out, const QJsonValue &value);

char *writeHex4(char *p, char16_t unit) {
    static constexpr char digits[] = "0123456789abcdef";
    *p++ = '\\';
    *p++ = 'u';
    *p++ = digits[(unit >> 12) & 0xF];
    *p++ = digits[(unit >> 8) & 0xF];
    *p++ = digits[(unit >> 4) & 0xF];
    *p++ = digits[unit & 0xF];
    return p;
}

// UTF-8 with JSON escapes; an unpaired surrogate is kept as a \u escape (as Qt writes it), so
// the text reads back unchanged. Written straight into room made for the longest outcome.
void appendString(QByteArray &out, const QString &text) {
    const qsizetype start = out.size();
    out.resize(start + 6 * text.size() + 2); // a \u escape is the longest form of a unit
    // Taken only after the resize, which may move the bytes elsewhere.
    char *p = out.data() + start;
    *p++ = '"';
    const auto *unit = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = unit + text.size();
    while (unit != end) {
        const char16_t u = *unit++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                *p++ = char(u);
                continue;
            }
            char escape = 0;
            switch (u) {
            case u'"':
                escape = '"';
                break;
            case u'\\':
                escape = '\\';
                break;
            case u'\b':
                escape = 'b';
                break;
            case u'\f':
                escape = 'f';
                break;
            case u'\n':
                escape = 'n';
                break;
            case u'\r':
                escape = 'r';
                break;
            case u'\t':
                escape = 't';
                break;
            }
            if (escape) {
                *p++ = '\\';
                *p++ = escape;
            } else {
                p = writeHex4(p, u);
            }
        } else if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A high surrogate forms a pair only with a low one right behind it; the test for the
            // end comes before the next unit is read.
            if (u <= 0xDBFF && unit != end && *unit >= 0xDC00 && *unit <= 0xDFFF) {
                // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0
                // 9F 98 80. The increment consumes the second unit, so the loop does not meet it
                // again.
                const char32_t code =
                    0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(*unit++) - 0xDC00);
                *p++ = char(0xF0 | (code >> 18));
                *p++ = char(0x80 | ((code >> 12) & 0x3F));
                *p++ = char(0x80 | ((code >> 6) & 0x3F));
                *p++ = char(0x80 | (code & 0x3F));
            } else {
                p = writeHex4(p, u);
            }
        } else {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
    *p++ = '"';
    out.resize(p - out.constData()); // shrinking keeps the capacity
}

void appendNumber(QByteArray &out, const QJsonValue &value) {
    // Enough for the longest outcome, 20 characters for a 64-bit integer and 24 for a double, so
    // the error code of to_chars is not looked at.
    char digits[32];
    std::to_chars_result written;
    const double number = value.toDouble();
    if (!std::isfinite(number)) {
        out += "null"; // JSON has no infinities or NaN
        return;
    }
    // Whole numbers that fit 64 bits are written exactly (a double would round those past
    // 2^53); -0 stays a double so that its sign survives.
    const qint64 whole = value.toInteger(0);
    // toInteger() returns its argument when the value is no whole 64-bit number, so two different
    // defaults tell that case from a real 0: 1.5 gives 0 and 1, which differ, while 7 gives 7
    // twice.
    if (whole == value.toInteger(1) && !(number == 0 && std::signbit(number)))
        written = std::to_chars(digits, digits + sizeof digits, whole);
    else
        written = std::to_chars(digits, digits + sizeof digits, number); // shortest round trip
    out.append(digits, written.ptr - digits);
}

void appendArray(QByteArray &out, const QJsonArray &array) {
    out += '[';
    bool first = true;
    for (const QJsonValue &element : array) {
        if (!first)
            out += ',';
        first = false;
        appendValue(out, element);
    }
    out += ']';
}

void appendObject(QByteArray &out, const QJsonObject &object) {
    out += '{';
    bool first = true;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, it.key());
        out += ':';
        appendValue(out, it.value());
    }
    out += '}';
}

void appendValue(QByteArray &out, const QJsonValue &value) {
    switch (value.type()) {
    // Undefined has no JSON form of its own, so it shares null's.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        appendNumber(out, value);
        break;
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Array:
        appendArray(out, value.toArray());
        break;
    case QJsonValue::Object:
        appendObject(out, value.toObject());
        break;
    }
}

} // namespace

// Adds to what `out` holds, so a caller that wants this object's text alone empties it first.
void appendJson(QByteArray &out, const QJsonObject &object) {
    appendObject(out, object);
}

} // namespace palvio
