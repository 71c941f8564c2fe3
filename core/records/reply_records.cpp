/*
 * Turns workspace replies and WhatsApp templates from JSON into records, and finds and fills the
 * numbered placeholders in template text. Parsing starts from a default record and hands its
 * preset values to the readers as fallbacks, so a sparse object still gives a usable record. The
 * record methods for placeholders pass their body to two free functions, which share one pattern
 * and so agree on what counts as a placeholder.
 */
#include "core/records/reply_records.h"

#include "core/records/json_readers.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>

namespace palvio {

namespace {

QString field(const QJsonObject &json, QLatin1StringView key, const QString &fallback = {}) {
    return json::string(json.value(key), fallback);
}

// A value that is not a string counts as absent.
std::optional<QString> textOnly(const QJsonObject &json, QLatin1StringView key) {
    // Header and footer text use this instead of field(), so that a number or an object leaves
    // them unset.
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return std::nullopt;
    return cleanUtf16(value.toString());
}

} // namespace

CannedResponse CannedResponse::fromJson(const QJsonObject &json) {
    CannedResponse r;
    r.title = field(json, QLatin1StringView("title"), r.title);
    r.content = field(json, QLatin1StringView("content"));
    r.category = field(json, QLatin1StringView("category"), r.category);
    return r;
}

TemplateCard TemplateCard::fromJson(const QJsonObject &json) {
    TemplateCard card;
    card.body = field(json, QLatin1StringView("body"));
    card.imageUrl = json::optionalString(json.value(QLatin1StringView("imageUrl")));
    return card;
}

QString TemplateCard::filled(const QStringList &values) const {
    return templates::fillPlaceholders(body, values);
}

MessageTemplate MessageTemplate::fromJson(const QJsonObject &json) {
    MessageTemplate t;
    t.name = field(json, QLatin1StringView("name"));
    t.language = field(json, QLatin1StringView("language"), t.language);
    t.category = field(json, QLatin1StringView("category"), t.category);
    t.status = field(json, QLatin1StringView("status"), t.status);
    t.bodyContent = field(json, QLatin1StringView("bodyContent"));
    t.headerType = field(json, QLatin1StringView("headerType"), t.headerType);
    for (const QJsonValue &item : json::jsonList(json.value(QLatin1StringView("cards")))) {
        // Entries that are not objects are dropped, so isCarousel() is false for a list without a
        // single object.
        if (item.isObject())
            t.cards.append(TemplateCard::fromJson(item.toObject()));
    }
    t.headerContent = textOnly(json, QLatin1StringView("headerContent"));
    t.footerContent = textOnly(json, QLatin1StringView("footerContent"));
    return t;
}

bool MessageTemplate::approved() const {
    return upperEquals(status, QLatin1StringView("APPROVED"));
}

bool MessageTemplate::needsHeaderMedia() const {
    return upperEquals(headerType, QLatin1StringView("IMAGE")) ||
           upperEquals(headerType, QLatin1StringView("VIDEO")) ||
           upperEquals(headerType, QLatin1StringView("DOCUMENT"));
}

QList<int> MessageTemplate::placeholders() const {
    return templates::placeholdersIn(bodyContent);
}

QString MessageTemplate::filled(const QStringList &values) const {
    return templates::fillPlaceholders(bodyContent, values);
}

namespace {

// "{{N}}", spaces allowed inside the braces.
const QRegularExpression &placeholderPattern() {
    // Compiled on first use and then shared; capture 1 holds the digits without the braces or
    // blanks.
    static const QRegularExpression pattern(QStringLiteral("\\{\\{\\s*(\\d+)\\s*\\}\\}"));
    return pattern;
}

} // namespace

namespace templates {

QList<int> placeholdersIn(const QString &text) {
    // "{{2}} {{ 1 }} {{2}}" gives 1, 2: the second 2 is already in the list, and the sort undoes
    // the order of the text.
    const QRegularExpression &pattern = placeholderPattern();
    QList<int> numbers;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        bool ok = false;
        const int n = it.next().captured(1).toInt(&ok);
        // A number too long for an int is no placeholder anyone can fill.
        if (ok && !numbers.contains(n))
            numbers.append(n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString fillPlaceholders(const QString &text, const QStringList &values) {
    // One pass over the template's own text: a value that happens to contain "{{2}}" is sent as
    // typed, as WhatsApp itself fills the template, rather than being filled again.
    const QRegularExpression &pattern = placeholderPattern();
    // With the values "Ann" and "", the text "Hi {{1}}, {{ 2 }} {{3}}" becomes "Hi Ann, {{2}}
    // {{3}}".
    QString out;
    qsizetype from = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const qsizetype n = m.captured(1).toLongLong(&ok);
        // Skipping leaves `from` where it was, so this placeholder is copied unchanged with the
        // next stretch of text or with the tail.
        if (!ok || n < 1 || n > values.size())
            continue;
        out += QStringView(text).mid(from, m.capturedStart() - from);
        // Placeholders count from 1 and the list from 0; the range check above keeps this index
        // valid.
        const QString &value = values.at(n - 1);
        out += value.isEmpty() ? QStringLiteral("{{") + QString::number(n) + QStringLiteral("}}")
                               : value;
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace templates

} // namespace palvio
