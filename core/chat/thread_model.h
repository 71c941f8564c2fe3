#pragma once

#include "core/records/conversation_detail.h"

#include <QAbstractListModel>
#include <QHash>

namespace palvio {

// A message written here that the service does not hold yet: waiting in the outbox ("QUEUED"),
// or refused by the service ("FAILED", with the service's reason) until the user retries or
// discards it.
struct LocalMessage {
    QString id;
    QString text;
    QDateTime createdAt;
    QString status = QStringLiteral("QUEUED");
    QString reason; // why it failed; empty while queued

    Message toMessage() const;
    bool operator==(const LocalMessage &other) const = default;
};

// The open thread as a list model: the service's messages oldest first, then the messages
// written here that the service does not hold yet, always after them. Every replacement goes
// through `apply`, which tells views only what differs: a new message is one insertion, a
// changed status one row change. Rows are compared by their fields, not by the service's JSON
// object each was read from (`Message::raw`): a reply read again that changes nothing shown keeps
// the rows as they are.
class ThreadModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ContentRole,
        TypeRole,
        StatusRole,
        DirectionRole,
        CreatedAtRole,
        TranslationRole,
        ReasonRole,
        LocalRole, // written here, not yet held by the service
        MessageRole,
    };
    Q_ENUM(Role)

    explicit ThreadModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<Message> &messages() const { return m_rows; }
    const QList<LocalMessage> &local() const { return m_local; }
    int indexOf(const QString &id) const;
    bool contains(const QString &id) const { return indexOf(id) >= 0; }

    // The service's messages followed by `local`.
    void apply(const QList<Message> &service, const QList<LocalMessage> &local);
    // Keeps the service's messages and replaces the local ones.
    void setLocal(const QList<LocalMessage> &local);
    // Replaces the local message `localId` by the service's copy of it (placed after the
    // service's messages, before the other local ones); without `delivered`, removes it.
    void deliver(const QString &localId, const std::optional<Message> &delivered);
    // Replaces one message (same id) in place.
    void replace(const Message &message);
    void clear();

signals:
    void countChanged();

private:
    // Turns the rows into `next` with removals, moves, insertions and changes.
    void transform(const QList<Message> &next);

    QList<Message> m_rows;
    QList<LocalMessage> m_local;
    int m_serviceCount = 0;
};

} // namespace palvio
