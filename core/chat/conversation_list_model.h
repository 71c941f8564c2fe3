#pragma once

#include "core/records/conversation.h"

#include <QAbstractListModel>

#include <algorithm>
#include <limits>

namespace palvio {

// The inbox as a list model. It owns the list; the chat engine edits it through the operations
// below, which tell views row by row (a change, a move, an insertion), so a view keeps its place
// while one conversation changes. It keeps the list's totals as rows change, so reading them
// after a live event does not walk ten thousand rows.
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
    // The unread messages of all rows together, held within the int range: each row's count is
    // the service's number clamped to int, so their sum can pass it.
    int totalUnread() const {
        return int(std::clamp<qint64>(m_totalUnread, std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
    }
    // The conversations the bot has handed to staff (the bot is off).
    int botOffCount() const { return m_botOff; }
    // Index of the first conversation with this id, or -1.
    int indexOf(const QString &id) const;

    // Replaces the whole list, telling views only what differs.
    void replace(QList<Conversation> list);
    // Replaces one row's record.
    void update(int row, const Conversation &conversation);
    // Adds one row at `row`.
    void insert(int row, const Conversation &conversation);
    // The order key of the list: the last message's time, newest first; none sorts last.
    static qint64 recency(const Conversation &c);
    // A row's order key, kept as rows change (working it out again converts a local time).
    qint64 recencyAt(int row) const { return m_keys.at(row); }
    // Moves one row to another place (`to` is the row's index afterwards).
    void move(int from, int to);

    // The list kept in last-message order, newest first, so that a live change moves only its
    // own row. Replaces the whole list with `list` sorted stably into that order.
    void replaceSorted(QList<Conversation> list);
    // Moves the row `changedRow` to its place in that order: after every row with a later time,
    // and among rows of the same time, after those that stood before it.
    void resort(int changedRow);
    // One conversation of an incremental sync: a new one is added in its place; a known one is
    // replaced, except that a live message shown since the service answered is newer than the
    // answer, so the shown last message and unread count stay.
    void applyChanged(Conversation c);

signals:
    void countChanged();
    // totalUnread or botOffCount changed; sent after the rows have been told.
    void totalsChanged();

private:
    static bool same(const Conversation &a, const Conversation &b);
    // Adds (+1) or takes away (-1) a row's share of the totals.
    void tally(const Conversation &c, int sign);
    void recount();
    // Replaces a row and tells views, leaving the totals signal to the caller.
    void changeRow(int row, const Conversation &conversation);
    void finish(int oldCount, qint64 oldUnread, int oldBotOff);

    QList<Conversation> m_list;
    // recency() of each row, in step with m_list.
    QList<qint64> m_keys;
    qint64 m_totalUnread = 0;
    int m_botOff = 0;
};

} // namespace palvio
