#pragma once

#include <QList>
#include <QString>

namespace palvio {

// Addresses in message text: "http://…", "https://…" and "www.…" up to the next white space,
// in any case. A piece is either plain text or a link with the address it opens.
class LinkableText {
public:
    struct Piece {
        QString text;
        QString target; // empty for plain text
        bool isLink() const { return !target.isEmpty(); }
        bool operator==(const Piece &) const = default;
    };

    // The cleaned text cut into plain and link pieces, in order.
    static QList<Piece> pieces(const QString &text);
    // What a link opens: the address as written when it starts with "http" (any case), else
    // "https://" in front of it.
    static QString target(const QString &match);
    // The address of the `link`-th link (from 0) of the text; "" when there is none.
    static QString targetAt(const QString &text, int link);
    // The text as Qt's styled text: everything escaped, line breaks kept, links as anchors
    // whose href is the link's number (see targetAt).
    // Plain text without links comes back as "" so that views can show it as plain text.
    static QString styled(const QString &text);
    static bool hasLinks(const QString &text);
};

} // namespace palvio
