#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

namespace palvio {

// One customer conversation of the inbox list. Members are named after the service's JSON keys.
// The chat engine updates `unreadCount`, `lastMessageText` and `lastMessageAt` in place; the
// other members never change after construction.
struct Conversation {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString customerPhone MEMBER customerPhone)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int unreadCount MEMBER unreadCount)
    Q_PROPERTY(bool botActive MEMBER botActive)
    // Optional members reach QML as "" or an invalid date when absent.
    Q_PROPERTY(QString customerIdText READ customerIdText)
    Q_PROPERTY(QString lastMessagePreview READ lastMessagePreview)
    Q_PROPERTY(QDateTime lastMessageTime READ lastMessageTime)
    Q_PROPERTY(QString initials READ initials)

public:
    QString id;
    std::optional<QString> customerId;
    QString customerPhone;
    QString name = QStringLiteral("Unknown");
    int unreadCount = 0;
    bool botActive = true;
    std::optional<QString> lastMessageText;
    std::optional<QDateTime> lastMessageAt;

    // Reads the flat keys and falls back to the nested "customer" object; never fails.
    static Conversation fromJson(const QJsonObject &json);

    // Avatar letters: "?" for a blank name, the first two letters of a single word, else the
    // first letters of the first and last words; upper-cased.
    QString initials() const;

    QString customerIdText() const { return customerId.value_or(QString()); }
    QString lastMessagePreview() const { return lastMessageText.value_or(QString()); }
    QDateTime lastMessageTime() const { return lastMessageAt.value_or(QDateTime()); }

    // Field-wise; dates compare as instants.
    bool operator==(const Conversation &other) const = default;
};

} // namespace palvio

Q_DECLARE_METATYPE(palvio::Conversation)
// Moving a row of the inbox list moves the records in memory instead of one by one.
Q_DECLARE_TYPEINFO(palvio::Conversation, Q_RELOCATABLE_TYPE);
