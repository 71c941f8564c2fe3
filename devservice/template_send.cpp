/*
 * Checks a request to send a message template against the workspace's catalogue and builds the
 * outbound message from it. The checks run from the template's name, status and language through
 * the body values and header media to the carousel cards, and the first one that fails returns its
 * text as the refusal. Accepted parts are gathered in one JSON object that travels with the
 * message, while the message text is filled from the catalogue's body. The body and each card pass
 * their values through the same check. The code only builds the message; sending or storing it is
 * left to the caller.
 */
#include "template_send.h"

#include "json_util.h"
#include "reply_catalogue.h"

#include <QJsonArray>

#include <algorithm>
#include <cctype>

namespace palvio::devservice {

namespace {

using Refusal = std::string;

// Empty text counts as blank too, because all_of is true for an empty range.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

// Serves both for comparing without regard to case and for wording refusals, where "Card 2"
// becomes "card 2" in mid-sentence.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string count(size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Media the customer's phone fetches: a web address, or a file uploaded to this service.
bool isMediaAddress(std::string_view address) {
    // Only the beginning is examined, and its case counts. A path needs exactly one leading slash,
    // because "//host/a.jpg" is an address on another host and not a path on this service.
    return address.starts_with("https://") || address.starts_with("http://") ||
           (address.starts_with("/") && !address.starts_with("//"));
}

// The values of a "templateVariables" or a card's "variables": texts, as many as `wanted`,
// none blank. `field` names the list in a refusal, `owner` whose values they are ("The
// template", "Card 2").
std::variant<std::vector<std::string>, Refusal>
values(const QJsonValue &given, const std::string &field, size_t wanted, const std::string &owner) {
    const Refusal notTexts = field + " must be a list of texts";
    // A missing key arrives as an undefined value and is refused here, so even a template without
    // placeholders must be sent with an empty list.
    if (!given.isArray()) {
        return notTexts;
    }
    std::vector<std::string> list;
    for (const auto &value : given.toArray()) {
        if (!value.isString()) {
            return notTexts;
        }
        list.push_back(utf8(value.toString()));
    }
    // The number is checked before the contents. Three texts for a body with two placeholders give
    // "The template takes 2 values, not 3".
    if (list.size() != wanted) {
        return Refusal(owner + " takes " + count(wanted, "value", "values") + ", not " +
                       std::to_string(list.size()));
    }
    // Values are numbered from 1 for the reader, so a blank second text gives "Value 2 of the
    // template is empty".
    for (size_t i = 0; i < list.size(); ++i) {
        if (blank(list[i])) {
            return Refusal("Value " + std::to_string(i + 1) + " of " + lowerCase(owner) +
                           " is empty");
        }
    }
    return list;
}

// Unpacks the outcome of values(): a pointer to the list, or null with `refusal` filled in. The
// pointer leads into `result`, so the caller must keep that variable alive as long as it uses the
// list.
std::vector<std::string> *valuesOr(std::variant<std::vector<std::string>, Refusal> &result,
                                   Refusal &refusal) {
    if (auto *text = std::get_if<Refusal>(&result)) {
        refusal = *text;
        return nullptr;
    }
    return &std::get<std::vector<std::string>>(result);
}

QJsonArray textArray(const std::vector<std::string> &texts) {
    QJsonArray array;
    for (const auto &text : texts) {
        array.append(qstr(text));
    }
    return array;
}

} // namespace

// Refusal is another name for std::string, so every refusal returned here becomes the string
// alternative of the result.
std::variant<NewMessage, std::string> templateMessage(const QJsonObject &body,
                                                      const WorkspaceRecord &workspace) {
    const auto name = textField(body, "templateName");
    if (!name || blank(*name)) {
        return Refusal("Give the \"templateName\" of an approved template");
    }
    const auto record = reply_catalogue::templateNamed(workspace, *name);
    if (!record) {
        return Refusal("This business has no template named \"" + *name + "\"");
    }
    if (record->status != "APPROVED") {
        return Refusal("The template \"" + *name + "\" is " + lowerCase(record->status) +
                       "; only approved templates can be sent");
    }
    // An empty optional is unequal to any text, so a missing "language" is refused in the same way
    // as a wrong one.
    if (textField(body, "language") != record->language) {
        return Refusal("\"language\" must be the template's language, " + record->language);
    }
    // Only the type is checked. The text itself goes no further, as the message is filled from the
    // catalogue at the end.
    if (!body.value("content").isString()) {
        return Refusal("\"content\" must be the filled template text");
    }

    Refusal refusal;
    auto bodyResult =
        values(body.value("templateVariables"), "\"templateVariables\"",
               reply_catalogue::placeholders(record->bodyContent).size(), "The template");
    // Points into bodyResult and is used again for the message text at the end, so bodyResult must
    // not be changed or moved in between.
    const auto *bodyValues = valuesOr(bodyResult, refusal);
    if (!bodyValues) {
        return refusal;
    }

    // The name, language and header type come from the catalogue record, not from the request.
    QJsonObject extra{{"templateName", qstr(record->name)},
                      {"language", qstr(record->language)},
                      {"templateVariables", textArray(*bodyValues)},
                      {"headerType", qstr(record->headerType)}};

    // Header media: required exactly when the template's header is a picture, video or file.
    const auto mediaUrl = textField(body, "headerMediaUrl");
    // A blank address counts as none, so it fails where media is required and is accepted where
    // the template has none.
    const bool mediaGiven = mediaUrl && !blank(*mediaUrl);
    const std::string mediaType = lowerCase(record->headerType);
    if (record->needsHeaderMedia()) {
        if (!mediaGiven) {
            return Refusal("The template needs a header " + mediaType);
        }
        if (!isMediaAddress(*mediaUrl)) {
            return Refusal("\"headerMediaUrl\" must be a web address or a path on this service");
        }
        const auto givenType = textField(body, "headerMediaType");
        // The letter case does not matter: for an "IMAGE" header both "image" and "Image" pass,
        // and the lower-case form is what gets stored.
        if (!givenType || lowerCase(*givenType) != mediaType) {
            return Refusal("\"headerMediaType\" must be " + mediaType + " for this template");
        }
        extra.insert("headerMediaUrl", qstr(*mediaUrl));
        extra.insert("headerMediaType", qstr(mediaType));
        // The bubble shows a header picture from "headerUrl"; a video or a file is not a
        // picture, so it stays under "headerMediaUrl" only.
        if (record->headerType == "IMAGE") {
            extra.insert("headerUrl", qstr(*mediaUrl));
        }
    } else if (mediaGiven) {
        return Refusal("The template has no header media");
    }
    // The name is optional, but a null is not the same as an absent key and is refused as not
    // being a text. For a template without header media a valid name is dropped without a refusal.
    if (const auto document = body.value("headerDocumentName"); !document.isUndefined()) {
        if (!document.isString()) {
            return Refusal("\"headerDocumentName\" must be a text");
        }
        if (record->needsHeaderMedia()) {
            extra.insert("headerDocumentName", document);
        }
    }
    if (record->headerContent) {
        extra.insert("headerContent", qstr(*record->headerContent));
    }
    if (record->footerContent) {
        extra.insert("footerContent", qstr(*record->footerContent));
    }

    // Cards: Meta refuses a carousel with one card missing rather than sending the rest.
    const QJsonValue cardsValue = body.value("cards");
    // An empty list counts as no cards, so a template that is not a carousel accepts "cards": [].
    const bool cardsGiven = cardsValue.isArray() && !cardsValue.toArray().isEmpty();
    if (record->cards.empty()) {
        if (cardsGiven) {
            return Refusal("The template is not a carousel; send it without \"cards\"");
        }
    } else {
        const size_t wanted = record->cards.size();
        const QJsonArray given = cardsValue.toArray();
        // Anything other than a list is reported as 0 cards, for example "The carousel takes 3
        // cards, not 0".
        if (!cardsValue.isArray() || size_t(given.size()) != wanted) {
            return Refusal("The carousel takes " + count(wanted, "card", "cards") + ", not " +
                           std::to_string(cardsValue.isArray() ? given.size() : 0));
        }
        QJsonArray cards;
        for (size_t i = 0; i < wanted; ++i) {
            const std::string owner = "Card " + std::to_string(i + 1);
            // An entry that is not an object turns into an empty one here, and the image check
            // below then refuses it.
            const QJsonObject card = given.at(qsizetype(i)).toObject();
            const auto image = textField(card, "imageUrl");
            if (!image || blank(*image)) {
                return Refusal(owner + " needs its image");
            }
            if (!isMediaAddress(*image)) {
                return Refusal("The image of " + lowerCase(owner) +
                               " must be a web address or a path on this service");
            }
            // Cards are matched by position: the first card sent supplies the values for the first
            // card of the template, so the app must keep the catalogue's order.
            const auto &templateCard = record->cards[i];
            auto cardResult =
                values(card.value("variables"), "\"variables\" of " + lowerCase(owner),
                       reply_catalogue::placeholders(templateCard.body).size(), owner);
            const auto *cardValues = valuesOr(cardResult, refusal);
            if (!cardValues) {
                return refusal;
            }
            // Each card carries its filled body as well as the separate values, so a reader of the
            // message need not look up the template again.
            cards.append(
                QJsonObject{{"image", qstr(*image)},
                            {"body", qstr(reply_catalogue::filled(templateCard.body, *cardValues))},
                            {"variables", textArray(*cardValues)}});
        }
        extra.insert("cards", cards);
    }

    // A template without buttons gets no "buttons" key at all, and a button without an address
    // gets no "url", so readers must expect both to be absent.
    if (!record->buttons.empty()) {
        QJsonArray buttons;
        for (const auto &button : record->buttons) {
            QJsonObject json{{"text", qstr(button.text)}};
            if (button.url) {
                json.insert("url", qstr(*button.url));
            }
            buttons.append(json);
        }
        extra.insert("buttons", buttons);
    }

    // What the customer receives is the approved body with the values put in, whatever text
    // the app previewed.
    NewMessage message{"OUTBOUND",   "TEMPLATE",
                       "SENT",       reply_catalogue::filled(record->bodyContent, *bodyValues),
                       std::nullopt, toJsonText(extra)};
    return message;
}

} // namespace palvio::devservice
