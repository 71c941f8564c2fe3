#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QRgb>
#include <QString>
#include <QStringView>

#include <optional>

namespace palvio {

// The summary of one booking, as the bookings list and a customer's bookings show it. Members
// are named after the service's JSON keys.
//
// Reading never fails on an absent key (null counts as absent), but a value of the wrong kind
// where a number or an object belongs ("totalAmount": "12", "tour": "Desert") means the reply is
// not what this app understands: fromJson then throws TransportError, which the callers report
// as a failed load.
struct Order {
    QString id;
    QString orderNumber;
    QString customerName = QStringLiteral("Guest");
    QString tourName = QStringLiteral("Tour");
    QString orderStatus = QStringLiteral("PENDING_PAYMENT");
    QString paymentStatus = QStringLiteral("PENDING");
    double totalAmount = 0;
    int paxAdult = 1;
    int paxChild = 0;
    int paxInfant = 0;
    // The slot's day (or moment) in local time.
    std::optional<QDateTime> date;
    // The slot's start as the service writes it ("08:30").
    std::optional<QString> startTime;

    static Order fromJson(const QJsonObject &json);

    // "2 adults, 1 child", "0 adults", "1 adult, 2 children, 1 infant".
    QString party() const;

    bool operator==(const Order &other) const = default;
};

// One payment proof waiting for a decision.
struct PendingPayment {
    QString id;
    QString orderNumber;
    QString customerName = QStringLiteral("Guest");
    double amount = 0;
    QString method = QStringLiteral("BANK_TRANSFER");
    // The receipt picture as the service gives it ("proofUrl", else "screenshotUrl").
    std::optional<QString> proofUrl;

    // Fails as Order::fromJson does ("order" or "amount" of the wrong kind).
    static PendingPayment fromJson(const QJsonObject &json);

    bool operator==(const PendingPayment &other) const = default;
};

namespace bookings {

// The party text of a head count; shared by the summary and the full booking.
QString party(int adults, int children, int infants);

// The status as the booking card labels it: "PAYMENT_SUBMITTED" gives "Payment submitted",
// "NO_SHOW" "No show", "" "".
QString label(const QString &status);

// The card's badge colour (ARGB) for the exact status; none for a status the card has no
// colour for, which then takes the theme's on-surface-variant.
std::optional<QRgb> statusColor(QStringView orderStatus);

// The card's amount: three decimals, no grouping, " OMR" after ("12.500 OMR").
QString cardMoney(double amount);
// The row's and detail sheet's amount: "OMR " before, thousands grouped ("OMR 1,234.500").
QString bookingMoney(double amount);

// The status filter keys the bookings list offers, in order, with their chip labels.
struct StatusFilter {
    QString key;
    QString label;
};
const QList<StatusFilter> &statusFilters();

} // namespace bookings
} // namespace palvio
