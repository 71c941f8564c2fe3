/*
 * Decides whether a typed text is a phone number or an e-mail address, checks it and brings it
 * into the form that is sent. looksLikePhone() picks the branch for the other three functions, so
 * a change to its pattern shifts validation, error text and normalization together.
 */
#include "ui/auth/sign_in_identifier.h"

#include <QRegularExpression>

namespace palvio {

namespace {

// Only ASCII digits: the pattern that makes a text a phone number accepts no others.
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int digitCount(const QString &text) {
    int n = 0;
    for (const QChar c : text)
        n += isAsciiDigit(c) ? 1 : 0;
    return n;
}

QString digitsOf(const QString &text) {
    QString digits;
    for (const QChar c : text) {
        if (isAsciiDigit(c))
            digits.append(c);
    }
    return digits;
}

} // namespace

bool SignInIdentifier::looksLikePhone(const QString &text) {
    static const QRegularExpression phone(QStringLiteral("^[0-9\\s()-]{6,}$"));
    const QString t = text.trimmed();
    return t.startsWith(QLatin1Char('+')) || phone.match(t).hasMatch();
}

bool SignInIdentifier::looksValid(const QString &text) {
    static const QRegularExpression email(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]{2,}$"));
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // "+12345" counts as a phone but has five digits and fails; "9831 4456" has eight and passes.
    if (looksLikePhone(t))
        return digitCount(t) >= 8;
    return email.match(t).hasMatch();
}

QString SignInIdentifier::normalized(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || !looksLikePhone(t))
        return t;
    const QString digits = digitsOf(t);
    if (t.startsWith(QLatin1Char('+')))
        return QLatin1Char('+') + digits;
    // Eight digits without a plus are taken as a home number: "9831 4456" becomes "+96898314456".
    // Other lengths only gain the plus, so "96898314456" gives the same result.
    if (digits.size() == 8)
        return QStringLiteral("+968") + digits;
    return QLatin1Char('+') + digits;
}

QString SignInIdentifier::validationError(const QString &text) {
    const QString t = text.trimmed();
    // An empty text draws no complaint, although looksValid() rejects it.
    if (t.isEmpty() || looksValid(t))
        return {};
    return looksLikePhone(t) ? QStringLiteral("Enter a valid phone number (e.g. 98314456)")
                             : QStringLiteral("That does not look like an email address");
}

} // namespace palvio
