#pragma once

// What a template or interactive message displays, dug out of the shapes WhatsApp payloads
// arrive in: parts at the top level of the record, a Meta-style "template" with "components",
// an "interactive" object, or a message text that is itself a JSON document. Everything here is
// a pure function of the message; the `Message` members that give these values are defined in
// message_template.cpp.

#include <QList>
#include <QString>

#include <optional>

namespace palvio {

struct Message;

// One card of a carousel.
struct PayloadCard {
    std::optional<QString> image;
    // None when the payload names none; the view titles it by its position.
    std::optional<QString> title;
    QString body;

    bool operator==(const PayloadCard &other) const = default;
};

// One button under a template; only buttons with an address do anything.
struct PayloadButton {
    QString text;
    std::optional<QString> url;

    bool operator==(const PayloadButton &other) const = default;
};

namespace templates {

// An address that does not begin with "http" is a path on the service: `serviceBaseUrl` without
// one trailing "/", then "/", then the address without one leading "/". Whether the result may
// be fetched (http or https with a host) is the image loader's rule, not this one's.
QString resolveImageAddress(const QString &address, const QString &serviceBaseUrl);

// The text a template bubble shows: `content`, unless it is a JSON document and there is a
// payload, when the payload's "body", "text" or "content" (the first that holds text) stands in
// for it.
QString body(const Message &message);

// The first http or https address in `text` ending in a picture extension (png, jpg, jpeg, gif,
// webp, in any case); an address ends at white space.
std::optional<QString> firstPictureAddress(const QString &text);

// The picture at the top of a template bubble, resolved against the service: the header image,
// else the message's own media, else the first picture address in the body; "" when none.
QString headerAddress(const Message &message, const QString &serviceBaseUrl);

} // namespace templates
} // namespace palvio
