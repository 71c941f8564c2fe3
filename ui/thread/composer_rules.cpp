/*
 * Holds the wording and checks behind the message composer and its payment dialog as free
 * functions with no state between calls. Text typed after a slash is filtered against one fixed
 * list of quick texts. For a payment, the field checks come first, since paymentAmount() writes
 * "0.000" for text that does not parse. paymentMessage() then joins the amount, reference and link
 * into the final text.
 */
#include "ui/thread/composer_rules.h"

#include <algorithm>
#include <cmath>

namespace palvio::composer {

const QList<QuickText> &quickTexts() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const QList<QuickText> texts{
        {QStringLiteral("/welcome"), QStringLiteral("Welcome"),
         QStringLiteral("Hello! Thank you for contacting Palvio. How can we assist you today? 😊")},
        {QStringLiteral("/bank"), QStringLiteral("Payment Info"),
         QStringLiteral("You can complete your payment securely using Debit/Credit Card or Apple "
                        "Pay via AmwalPay.")},
        {QStringLiteral("/hours"), QStringLiteral("Working Hours"),
         QStringLiteral("Our team is available Sunday to Thursday, 8:30 AM to 5:30 PM (GST).")},
        {QStringLiteral("/location"), QStringLiteral("Location"),
         QStringLiteral("Our office is located in Muscat, Sultanate of Oman. Google Maps: ") +
             kOfficeMapLink},
        {QStringLiteral("/safari"), QStringLiteral("Wahiba Safari"),
         QStringLiteral("Wahiba Sands Desert Safari includes 4x4 dune bashing, camel rides, "
                        "Bedouin camp visit, and sunset dinner. Pickup at 6:00 AM.")},
        {QStringLiteral("/thanks"), QStringLiteral("Thank You"),
         QStringLiteral("Thank you for choosing Palvio! Please feel free to reach out anytime.")},
    };
    return texts;
}

QList<QuickText> matchingQuickTexts(const QString &text) {
    if (!text.startsWith(QLatin1Char('/')))
        return {};
    // Only the typed text and the titles are lower-cased; commands are compared as written, so a
    // new one must be lower case to be found.
    const QString typed = text.toLower();
    // "/" alone leaves an empty rest, which every title contains: all of them are offered.
    const QString rest = typed.mid(1);
    QList<QuickText> matches;
    for (const QuickText &q : quickTexts()) {
        // "/W" becomes "/w" with rest "w": "/welcome" matches by command, while "/hours" and
        // "/safari" match through the "w" in their titles.
        if (q.cmd.startsWith(typed) || q.title.toLower().contains(rest))
            matches.append(q);
    }
    return matches;
}

bool showsSend(const QString &text, bool busy) {
    return busy || !text.trimmed().isEmpty();
}

QString elapsedText(qint64 ms) {
    // Negative durations count as 0 and part seconds are dropped: 65,999 ms gives 65 seconds,
    // shown as "01:05". Minutes do not wrap into hours, so 3,600,000 ms reads "60:00".
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> paymentRefusal(const std::optional<Staff> &staff) {
    // The decision rests on canGeneratePayments() alone; the role is used just for the wording of
    // the notice.
    if (!staff || staff->canGeneratePayments())
        return std::nullopt;
    return QStringLiteral("Payment link generation requires Finance, Agent or Admin role (") +
           staff->role.toLower() + QLatin1Char(')');
}

namespace {

// The amount as a number, or none when it is not a finite number.
std::optional<double> parsedAmount(const QString &amount) {
    bool ok = false;
    // Always with a decimal point and no group separators, whatever the desktop's language: the
    // dialog's hint and the message both write it so.
    const double value = amount.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QString amountError(const QString &amount) {
    // Blank input gets its own message; unparsable, zero and negative amounts share the one below.
    if (amount.trimmed().isEmpty())
        return QStringLiteral("Enter an amount");
    const std::optional<double> value = parsedAmount(amount);
    if (!value || *value <= 0)
        return QStringLiteral("Enter a valid amount");
    return {};
}

QString descriptionError(const QString &description) {
    if (description.trimmed().isEmpty())
        return QStringLiteral("Enter a description");
    return {};
}

QString paymentAmount(const QString &amount) {
    // The 'f' format never switches to an exponent: "12.5" gives "12.500" and "1e3" gives
    // "1000.000".
    return QString::number(parsedAmount(amount).value_or(0), 'f', 3);
}

QString paymentReference(qint64 msSinceEpoch) {
    // A 13-digit time keeps its last eight digits: 1700000123456 gives "PAY-00123456".
    return QStringLiteral("PAY-") + QString::number(msSinceEpoch).mid(5);
}

QString paymentLink(const QString &baseUrl, const QString &reference, const QString &amount) {
    // Neither value needs encoding: the reference is digits and the amount a plain decimal.
    return baseUrl + QStringLiteral("/api/amwalpay/hosted-checkout?ref=") + reference +
           QStringLiteral("&amount=") + amount;
}

QString paymentMessage(const QString &baseUrl, const QString &amount, const QString &description,
                       qint64 msSinceEpoch) {
    // Amount and reference are made once, so the visible text and the link carry the same values.
    const QString fixed = paymentAmount(amount);
    const QString reference = paymentReference(msSinceEpoch);
    return QStringLiteral("💳 *Payment Request from Palvio*\n\n• *Description:* ") +
           description.trimmed() + QStringLiteral("\n• *Amount Due:* ") + fixed +
           QStringLiteral(" OMR\n• *Reference:* #") + reference +
           QStringLiteral("\n\n👉 *Tap here to pay securely via AmwalPay (Card / Apple Pay):*\n") +
           paymentLink(baseUrl, reference, fixed);
}

} // namespace palvio::composer
