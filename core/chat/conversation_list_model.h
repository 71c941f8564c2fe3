#pragma once

#include "core/records/conversation.h"

#include <QAbstractListModel>

namespace palvio {

// The inbox as a list model. It owns the list; the chat engine edits it through the operations
// below, which tell views row by row (a change, a move, an insertion), so a view keeps its place
// while one conversation changes.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        InitialsRole,
        CustomerIdRole,
        CustomerPhoneRole,
        UnreadCountRole,
        BotActiveRole,
        LastMessageTextRole,
        LastMessageAtRole,
        ConversationRole,
    };
    Q_ENUM(Role)

    explicit ConversationListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_list.size()); }
    const QList<Conversation> &conversations() const { return m_list; }
    // Index of the first conversation with this id, or -1.
    int indexOf(const QString &id) const;

    // Replaces the whole list, telling views only what differs.
    void replace(QList<Conversation> list);
    // Replaces one row's record.
    void update(int row, const Conversation &conversation);
    // Moves one row to another place (`to` is the row's index afterwards).
    void move(int from, int to);
    // Reorders the whole list at once (same rows, new order): a layout change, not a reset.
    void reorder(QList<Conversation> sameRowsNewOrder);

signals:
    void countChanged();

private:
    static bool same(const Conversation &a, const Conversation &b);

    QList<Conversation> m_list;
};

} // namespace palvio
