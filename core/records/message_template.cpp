#include "core/records/message_template.h"

#include "core/records/json_readers.h"
#include "core/records/message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace palvio {

namespace {

// Payloads come from customers' WhatsApp traffic and from the service: a key holds text, a list
// or an object only when its value has that JSON type; anything else counts as absent.
std::optional<QString> textAt(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QJsonArray> listAt(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    return value.toArray();
}

std::optional<QJsonObject> objectAt(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// The first of `keys` that holds text.
std::optional<QString> firstText(const QJsonObject &object,
                                 std::initializer_list<QLatin1StringView> keys) {
    for (QLatin1StringView key : keys) {
        if (auto text = textAt(object, key))
            return text;
    }
    return std::nullopt;
}

// The link of `object`[`key`] when that is an object whose "link" is non-empty text.
std::optional<QString> nonEmptyLink(const QJsonObject &object, QLatin1StringView key) {
    const std::optional<QJsonObject> media = objectAt(object, key);
    if (!media)
        return std::nullopt;
    std::optional<QString> link = textAt(*media, "link"_L1);
    if (!link || link->isEmpty())
        return std::nullopt;
    return link;
}

// The Meta-style template's components, when the payload has them.
std::optional<QJsonArray> templateComponents(const QJsonObject &payload) {
    const std::optional<QJsonObject> templ = objectAt(payload, "template"_L1);
    if (!templ)
        return std::nullopt;
    return listAt(*templ, "components"_L1);
}

// The first object among `components` whose "type" is one of `types` (exact case).
std::optional<QJsonObject> firstComponent(const QJsonArray &components,
                                          std::initializer_list<QLatin1StringView> types) {
    for (const QJsonValue &value : components) {
        if (!value.isObject())
            continue;
        const QJsonObject component = value.toObject();
        const std::optional<QString> type = textAt(component, "type"_L1);
        if (!type)
            continue;
        for (QLatin1StringView wanted : types) {
            if (*type == wanted)
                return component;
        }
    }
    return std::nullopt;
}

bool looksLikeJson(const QString &content) {
    for (const QChar c : content) {
        if (c.isSpace())
            continue;
        return c == u'{' || c == u'[';
    }
    return false;
}

PayloadCard cardFrom(const QJsonObject &element) {
    PayloadCard card;
    if (const std::optional<QJsonArray> components = listAt(element, "components"_L1)) {
        for (const QJsonValue &value : *components) {
            if (!value.isObject())
                continue;
            const QJsonObject component = value.toObject();
            const std::optional<QString> type = textAt(component, "type"_L1);
            if (type == "HEADER"_L1) {
                if (const std::optional<QJsonObject> image = objectAt(component, "image"_L1)) {
                    if (std::optional<QString> link = textAt(*image, "link"_L1))
                        card.image = std::move(link);
                }
            } else if (type == "BODY"_L1) {
                card.body = textAt(component, "text"_L1).value_or(QString());
            }
        }
    }
    if (!card.image)
        card.image = firstText(element, {"image"_L1, "media"_L1, "header"_L1});
    card.title = firstText(element, {"title"_L1, "header"_L1});
    if (card.body.isEmpty())
        card.body = firstText(element, {"body"_L1, "text"_L1}).value_or(QString());
    return card;
}

PayloadButton buttonFrom(const QJsonObject &element) {
    PayloadButton button;
    std::optional<QString> text = firstText(element, {"text"_L1, "label"_L1});
    if (!text) {
        if (const std::optional<QJsonObject> reply = objectAt(element, "reply"_L1))
            text = textAt(*reply, "title"_L1);
    }
    button.text = text.value_or(u"Action"_s);
    button.url = textAt(element, "url"_L1);
    return button;
}

} // namespace

bool Message::isTemplate() const {
    return upperEquals(type, "TEMPLATE"_L1) || upperEquals(type, "HSM"_L1) ||
           upperEquals(type, "INTERACTIVE"_L1) || upperEquals(type, "BUTTON"_L1);
}

std::optional<QJsonObject> Message::parsedPayload() const {
    if (raw)
        return raw;
    if (!looksLikeJson(content))
        return std::nullopt;
    // QJsonDocument refuses documents nested deeper than its limit (an error, not a crash), so
    // a hostile text costs one bounded parse.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> Message::templateHeaderImage() const {
    const std::optional<QJsonObject> payload = parsedPayload();
    if (!payload)
        return mediaUrl;

    // Only the first key present counts, whatever its value: a payload whose "image" is an
    // object is not read for a "mediaUrl" behind it.
    for (QLatin1StringView key :
         {"headerUrl"_L1, "header_url"_L1, "image"_L1, "mediaUrl"_L1, "header_image"_L1}) {
        const QJsonValue value = payload->value(key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
        break;
    }

    if (const std::optional<QJsonArray> components = templateComponents(*payload)) {
        for (const QJsonValue &value : *components) {
            if (!value.isObject())
                continue;
            const QJsonObject component = value.toObject();
            if (textAt(component, "type"_L1) != "HEADER"_L1)
                continue;
            if (std::optional<QString> link = nonEmptyLink(component, "image"_L1))
                return link;
            if (std::optional<QString> link = nonEmptyLink(component, "video"_L1))
                return link;
        }
    }

    if (const std::optional<QJsonObject> interactive = objectAt(*payload, "interactive"_L1)) {
        if (const std::optional<QJsonObject> header = objectAt(*interactive, "header"_L1)) {
            if (std::optional<QString> link = nonEmptyLink(*header, "image"_L1))
                return link;
        }
    }
    return mediaUrl;
}

QList<PayloadCard> Message::templateCardsList() const {
    const std::optional<QJsonObject> payload = parsedPayload();
    if (!payload)
        return {};
    std::optional<QJsonArray> elements = listAt(*payload, "cards"_L1);
    if (!elements)
        elements = listAt(*payload, "carousel"_L1);
    if (!elements) {
        if (const std::optional<QJsonArray> components = templateComponents(*payload)) {
            if (const std::optional<QJsonObject> carousel =
                    firstComponent(*components, {"CAROUSEL"_L1}))
                elements = listAt(*carousel, "cards"_L1);
        }
    }
    if (!elements)
        return {};
    QList<PayloadCard> cards;
    cards.reserve(elements->size());
    for (const QJsonValue &value : *elements) {
        if (value.isObject())
            cards.append(cardFrom(value.toObject()));
    }
    return cards;
}

QList<PayloadButton> Message::templateButtonsList() const {
    const std::optional<QJsonObject> payload = parsedPayload();
    if (!payload)
        return {};
    std::optional<QJsonArray> elements = listAt(*payload, "buttons"_L1);
    if (!elements) {
        if (const std::optional<QJsonArray> components = templateComponents(*payload)) {
            // A template with components keeps its buttons there; an "interactive" object
            // beside it is not read.
            if (const std::optional<QJsonObject> buttons =
                    firstComponent(*components, {"BUTTONS"_L1, "ACTION"_L1}))
                elements = listAt(*buttons, "buttons"_L1);
        } else if (const std::optional<QJsonObject> interactive =
                       objectAt(*payload, "interactive"_L1)) {
            if (const std::optional<QJsonObject> action = objectAt(*interactive, "action"_L1))
                elements = listAt(*action, "buttons"_L1);
        }
    }
    if (!elements)
        return {};
    QList<PayloadButton> buttons;
    buttons.reserve(elements->size());
    for (const QJsonValue &value : *elements) {
        if (value.isObject())
            buttons.append(buttonFrom(value.toObject()));
    }
    return buttons;
}

namespace templates {

QString resolveImageAddress(const QString &address, const QString &serviceBaseUrl) {
    if (address.startsWith("http"_L1, Qt::CaseInsensitive))
        return address;
    QStringView base(serviceBaseUrl);
    if (base.endsWith(u'/'))
        base.chop(1);
    QStringView path(address);
    if (path.startsWith(u'/'))
        path = path.mid(1);
    QString resolved;
    resolved.reserve(base.size() + path.size() + 1);
    resolved.append(base).append(u'/').append(path);
    return resolved;
}

QString body(const Message &message) {
    if (!looksLikeJson(message.content))
        return message.content;
    const std::optional<QJsonObject> payload = message.parsedPayload();
    if (!payload)
        return message.content;
    return firstText(*payload, {"body"_L1, "text"_L1, "content"_L1}).value_or(message.content);
}

std::optional<QString> firstPictureAddress(const QString &text) {
    // The leftmost match of "(https?://[^\s]+\.(?:png|jpg|jpeg|gif|webp))", case-insensitive,
    // found in one pass: a backtracking regular expression takes quadratic time on a long run of
    // "http://" without spaces, and customers' replies reach this.
    static const QLatin1StringView extensions[] = {"png"_L1, "jpg"_L1, "jpeg"_L1, "gif"_L1,
                                                   "webp"_L1};
    const auto isSpace = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    const qsizetype n = text.size();
    qsizetype from = 0;
    while (from < n) {
        const qsizetype start = text.indexOf("http"_L1, from, Qt::CaseInsensitive);
        if (start < 0)
            return std::nullopt;
        qsizetype rest = start + 4;
        if (rest < n && (text[rest] == u's' || text[rest] == u'S'))
            ++rest;
        if (!QStringView(text).mid(rest).startsWith("://"_L1)) {
            from = start + 1;
            continue;
        }
        rest += 3;
        qsizetype end = rest;
        while (end < n && !isSpace(text[end]))
            ++end;
        // The address runs to the last picture extension of this run of non-space; a later
        // "http" inside the run would find the same run with less of it.
        for (qsizetype dot = end - 1; dot > rest; --dot) {
            if (text[dot] != u'.')
                continue;
            const QStringView after = QStringView(text).mid(dot + 1, end - dot - 1);
            for (QLatin1StringView extension : extensions) {
                if (after.startsWith(extension, Qt::CaseInsensitive))
                    return text.mid(start, dot + 1 + extension.size() - start);
            }
        }
        from = std::max(end, start + 1);
    }
    return std::nullopt;
}

QString headerAddress(const Message &message, const QString &serviceBaseUrl) {
    const std::optional<QString> header = message.templateHeaderImage();
    if (header && !header->isEmpty() && header != message.mediaUrl)
        return resolveImageAddress(*header, serviceBaseUrl);
    // The payload names no header: the message's own media, by the rule every media address
    // follows (uploads' "file://" leftovers become service paths, other "file:" is refused).
    if (std::optional<QString> media = message.resolvedMedia(serviceBaseUrl))
        return *media;
    if (std::optional<QString> picture = firstPictureAddress(body(message)))
        return resolveImageAddress(*picture, serviceBaseUrl);
    return {};
}

} // namespace templates
} // namespace palvio
