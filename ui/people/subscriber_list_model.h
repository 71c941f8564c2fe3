#pragma once

#include "core/records/subscriber.h"
#include <QAbstractListModel>
#include <QHash>
#include <functional>

namespace palvio {

// A list of contacts for views, showing those a predicate keeps, in the list's order. Each
// row also says whether the contact has a chat (and which), when a lookup is given.
class SubscriberListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        PhoneRole,
        EmailRole,
        DetailRole, // phone, then " · " and the email when there is one
        WhatsappOptInRole,
        TagsRole,
        FirstTagsRole, // the first three tags
        LetterRole,    // the name's first character, upper-cased, or "?"
        InitialsRole,
        ConversationIdRole, // the contact's chat, "" when none
        SubscriberRole,
    };
    Q_ENUM(Role)

    using Keep = std::function<bool(const Subscriber &)>;
    // The id of the chat with a phone number, "" when there is none.
    using ChatLookup = std::function<QString(const QString &phone)>;

    explicit SubscriberListModel(QObject *parent = nullptr);

    void setSubscribers(QList<Subscriber> subscribers);
    const QList<Subscriber> &subscribers() const { return m_all; }
    // Re-applies the predicate (null keeps everyone).
    void setKeep(Keep keep);
    void setChatLookup(ChatLookup lookup);

    int count() const { return int(m_rows.size()); }
    const Subscriber &at(int row) const { return m_all.at(m_rows.at(row)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void rebuild();

    QList<Subscriber> m_all;
    QList<int> m_rows;
    Keep m_keep;
    ChatLookup m_lookup;
};

} // namespace palvio
