#pragma once

#include "core/bookings/order.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace palvio {

// A customer's CRM record: the contact, their bookings, what they have spent and their loyalty.
//
// Absent keys (null counts as absent) take the defaults, but a value of the wrong kind where a
// list, a number or a text belongs ("orders": {}, "totalSpent": "12", "email": 5) means the reply
// is not what this app understands: fromJson then throws TransportError, and the load fails.
struct CustomerProfile {
    QString id;
    QString name;
    QString phone;
    QList<Order> orders;
    double totalSpent = 0;
    QString loyaltyTier = QStringLiteral("BRONZE");
    int loyaltyPoints = 0;
    std::optional<QString> email;
    QString preferredLang = QStringLiteral("en");
    QStringList tags;
    bool optedOut = false;
    std::optional<QDateTime> createdAt;

    static CustomerProfile fromJson(const QJsonObject &json);

    // The same profile with other tags.
    CustomerProfile copyWith(QStringList otherTags) const;

    bool operator==(const CustomerProfile &other) const = default;
};

} // namespace palvio
