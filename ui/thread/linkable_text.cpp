/*
 * Finds web addresses in message text and turns them into numbered anchors. pieces() does the
 * cutting, and both styled() and targetAt() walk its result, counting links from 0 in the same
 * order. The number in an anchor therefore leads back to its address only if targetAt() gets the
 * same text that styled() got.
 */
#include "ui/thread/linkable_text.h"

#include "core/records/json_readers.h"

#include <QRegularExpression>

namespace palvio {

namespace {

const QRegularExpression &linkPattern() {
    static const QRegularExpression pattern(QStringLiteral("(https?://[^\\s]+|www\\.[^\\s]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString escaped(const QString &text) {
    // Escape first: done after the replacement, it would turn the "<br>" tags into visible text.
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

} // namespace

QString LinkableText::targetAt(const QString &text, int link) {
    int n = 0;
    for (const Piece &piece : pieces(text)) {
        // The counter advances only on links, because && skips n++ for plain pieces. A negative or
        // too large number matches nothing and ends in the empty return.
        if (piece.isLink() && n++ == link)
            return piece.target;
    }
    return {};
}

QString LinkableText::target(const QString &match) {
    return match.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
               ? match
               : QStringLiteral("https://") + match;
}

QList<LinkableText::Piece> LinkableText::pieces(const QString &raw) {
    // Match offsets and mid() must refer to the same string, so everything below works on the
    // cleaned copy.
    const QString text = cleanUtf16(raw);
    QList<Piece> out;
    qsizetype at = 0;
    auto it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Skips the empty plain piece that a text beginning with a link would otherwise produce.
        if (match.capturedStart() > at)
            out.append({text.mid(at, match.capturedStart() - at), {}});
        out.append({match.captured(), target(match.captured())});
        at = match.capturedEnd();
    }
    if (at < text.size())
        out.append({text.mid(at), {}});
    return out;
}

bool LinkableText::hasLinks(const QString &text) {
    return linkPattern().match(text).hasMatch();
}

QString LinkableText::styled(const QString &text) {
    if (!hasLinks(text))
        return {};
    QString out;
    int link = 0;
    for (const Piece &piece : pieces(text)) {
        if (!piece.isLink()) {
            out += escaped(piece.text);
            continue;
        }
        // The anchor names the link by its number, not its address: styled text does not undo
        // entities in attributes, so "&" in an address would come back as "&amp;".
        out += QStringLiteral("<a href=\"") + QString::number(link++) + QStringLiteral("\"><b>") +
               escaped(piece.text) + QStringLiteral("</b></a>");
    }
    return out;
}

} // namespace palvio
