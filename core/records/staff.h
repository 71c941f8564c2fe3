#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

namespace palvio {

// The signed-in staff member. The role predicates gate features across the app; every one
// compares the role case-insensitively, so "admin" counts as "ADMIN".
struct Staff {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(QString phoneText READ phoneText)
    Q_PROPERTY(QString avatarText READ avatarText)
    Q_PROPERTY(bool isOwner READ isOwner)
    Q_PROPERTY(bool isAdmin READ isAdmin)
    Q_PROPERTY(bool isAgent READ isAgent)
    Q_PROPERTY(bool isFinance READ isFinance)
    Q_PROPERTY(bool isViewer READ isViewer)
    Q_PROPERTY(bool canSendMessages READ canSendMessages)
    Q_PROPERTY(bool canAddPrivateNotes READ canAddPrivateNotes)
    Q_PROPERTY(bool canEditCustomerTags READ canEditCustomerTags)
    Q_PROPERTY(bool canGeneratePayments READ canGeneratePayments)
    Q_PROPERTY(bool canToggleBot READ canToggleBot)

public:
    QString id;
    QString name = QStringLiteral("Staff");
    QString email;
    QString role = QStringLiteral("AGENT");
    std::optional<QString> phone;
    std::optional<QString> avatar; // a picture address

    static Staff fromJson(const QJsonObject &json);

    // Owners are admins; admins are agents and finance. An unknown role passes only the two
    // predicates that merely exclude viewers.
    bool isOwner() const;
    bool isAdmin() const;
    bool isAgent() const;
    bool isFinance() const;
    bool isViewer() const;
    bool canSendMessages() const { return !isViewer(); }
    bool canAddPrivateNotes() const { return !isViewer(); }
    bool canEditCustomerTags() const { return isAgent(); }
    bool canGeneratePayments() const { return isFinance() || isAgent(); }
    bool canToggleBot() const { return isAdmin(); }

    QString phoneText() const { return phone.value_or(QString()); }
    QString avatarText() const { return avatar.value_or(QString()); }

    // Field-wise; dates compare as instants.
    bool operator==(const Staff &other) const = default;
};

} // namespace palvio

Q_DECLARE_METATYPE(palvio::Staff)
