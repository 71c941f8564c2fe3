#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace palvio {

// One payment of a booking.
struct PaymentLine {
    QString method = QStringLiteral("UNKNOWN");
    double amount = 0;
    QString status = QStringLiteral("PENDING");
    QDateTime createdAt;
    // "gatewayReference", else "bankReference".
    std::optional<QString> reference;
    std::optional<QString> bankName;
    // The receipt picture: absolute, or a path on the service (see OrderDetail::absolute).
    std::optional<QString> screenshotUrl;
    std::optional<QString> rejectionReason;

    static PaymentLine fromJson(const QJsonObject &json);
    // "PAID", "VERIFIED" or "APPROVED" in any letter case.
    bool isPaid() const;
};

// One voucher issued for a booking.
struct VoucherLine {
    QString voucherCode;
    QString status = QStringLiteral("VALID");
    std::optional<QDateTime> checkedInAt;

    static VoucherLine fromJson(const QJsonObject &json);
};

// One entry of a booking's audit log.
struct OrderEvent {
    QString action = QStringLiteral("CHANGED");
    QDateTime createdAt;
    std::optional<QString> staffName;

    static OrderEvent fromJson(const QJsonObject &json);
};

// One booking in full, as the detail sheet shows it: built from the reply's "order" object.
// Absent keys take defaults (a missing date-time that must have a value takes the moment of
// reading); numbers or nested objects of the wrong kind throw TransportError, as Order does.
struct OrderDetail {
    QString orderNumber;
    QString orderStatus = QStringLiteral("PENDING_PAYMENT");
    QString paymentStatus = QStringLiteral("PENDING");
    QString paymentMethod = QStringLiteral("UNKNOWN");
    QString channel = QStringLiteral("WEB");
    QString customerName = QStringLiteral("Guest");
    QString customerPhone;
    std::optional<QString> customerEmail;
    QString tourName = QStringLiteral("Tour");
    std::optional<QString> city;
    std::optional<QDateTime> date;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    int paxAdult = 1;
    int paxChild = 0;
    int paxInfant = 0;
    double subtotal = 0;
    double discount = 0;
    double taxAmount = 0;
    double totalAmount = 0;
    std::optional<QString> couponCode;
    std::optional<QString> pickupLocation;
    std::optional<QString> specialRequests;
    QList<PaymentLine> payments;
    QList<VoucherLine> vouchers;
    QList<OrderEvent> auditLogs;
    QDateTime createdAt;
    std::optional<QDateTime> confirmedAt;
    std::optional<QDateTime> completedAt;
    std::optional<QDateTime> cancelledAt;
    std::optional<QString> cancelReason;

    static OrderDetail fromJson(const QJsonObject &json);

    // What the paid payments add up to, in list order.
    double paid() const;
    // What is still owed: never below 0 (an overpayment owes nothing).
    double outstanding() const;
    QString party() const;
    // The payment status counts as paid, by the payments' rule.
    bool paymentStatusPaid() const;

    // The sheet's status wording: "awaiting payment", "checking payment", "cancellation asked",
    // else the status lower-cased with spaces.
    static QString label(const QString &status);
    // The tone of the booking's status badge, by its name as the kit's tones are named:
    // "danger", "success", "brand" or "pending".
    static QString statusTone(const QString &orderStatus);
    // A receipt address: one starting "http" as it is; anything else appended to `baseUrl`.
    static QString absolute(const QString &screenshotUrl, const QString &baseUrl);
    // "PAID", "VERIFIED" or "APPROVED", in any letter case.
    static bool isPaidStatus(const QString &status);
    // Lower-cased with every "_" a space ("BANK_TRANSFER" gives "bank transfer").
    static QString spaced(const QString &text);
};

} // namespace palvio
