#pragma once

#include "core/records/staff.h"

#include <QList>
#include <QString>

#include <optional>

namespace palvio::composer {

// A built-in quick text: typing "/" offers it; choosing it fills the field with `text`.
struct QuickText {
    QString cmd;
    QString title;
    QString text;
};

// The web map link of the "/location" quick text.
inline const QString kOfficeMapLink = QStringLiteral("https://maps.google.com/?q=Muscat");

// Every built-in quick text, in the order the strip shows them.
const QList<QuickText> &quickTexts();
// The quick texts offered for the field text `text`: none unless it begins with "/"; otherwise
// those whose command begins with the lower-cased text or whose lower-cased title contains it
// without its "/".
QList<QuickText> matchingQuickTexts(const QString &text);

// Whether the round button is the send button (else the microphone).
bool showsSend(const QString &text, bool busy);

// "mm:ss" of a duration: minutes and seconds modulo 60, both two digits.
QString elapsedText(qint64 ms);

// The notice for a signed-in staff member who may not create payment links; none when they may
// (or when nobody is signed in).
std::optional<QString> paymentRefusal(const std::optional<Staff> &staff);

// The field messages of the payment dialog; "" when the field is fine.
QString amountError(const QString &amount);
QString descriptionError(const QString &description);

// The amount as the message and link write it: the trimmed text parsed and written with three
// decimals. Only for an amount that amountError() accepts.
QString paymentAmount(const QString &amount);
// "PAY-" + the milliseconds since the epoch without their first five digits.
QString paymentReference(qint64 msSinceEpoch);
QString paymentLink(const QString &baseUrl, const QString &reference, const QString &amount);
// The whole message for valid fields, at `msSinceEpoch`.
QString paymentMessage(const QString &baseUrl, const QString &amount, const QString &description,
                       qint64 msSinceEpoch);

} // namespace palvio::composer
