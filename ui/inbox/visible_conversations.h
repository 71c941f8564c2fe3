#pragma once

#include "ui/inbox/inbox_rules.h"
#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

namespace palvio {

class ConversationListModel;

// The conversations the inbox shows: the chat engine's list through the filter and the query,
// in the engine's order or the waiting order, with what a tile displays as roles. A keystroke
// re-filters the whole list (told as changed rows plus one insertion or removal at the end); a
// change of one conversation in the engine reaches the view as a change, a move, an insertion
// or a removal of that row only, and costs about one row's work: the row alone is tested
// against the filter and the query, and its place among the shown rows is found by binary
// search (the shown rows are kept sorted by the display order, ties broken by the engine's
// order, which is what a stable sort gives).
class VisibleConversations : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        CustomerPhoneRole,
        UnreadCountRole,
        BotActiveRole,
        LastMessageAtRole,
        // Ready for display.
        TitleRole,     // the name, cleaned
        PhoneTextRole, // the phone when it says more than the name, else ""
        PreviewRole,   // the last message, or "No messages yet"
        PreviewRtlRole,
        StampRole,
        CountTextRole,
        SelectedRole, // the open conversation
    };
    Q_ENUM(Role)

    using Clock = std::function<QDateTime()>;

    explicit VisibleConversations(QObject *parent = nullptr);
    ~VisibleConversations() override;

    void setSource(ConversationListModel *source);
    void setFilter(inbox::Filter filter);
    void setQuery(const QString &query);
    void setSort(inbox::Sort sort);
    void setOpenId(const QString &id);
    // The clock of the time stamps; the system's when not set.
    void setClock(Clock clock);
    // The stamps are redone, for example when a minute has passed.
    void refreshStamps();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    // Whether the conversation with this id is shown.
    bool shows(const QString &id) const;
    QString idAt(int row) const;
    // Rows to show, in order, for the current source, filter, query and sort (the source's
    // row numbers). Public so that its cost can be measured on its own.
    QList<int> computeRows() const;

signals:
    void countChanged();
    // The shown rows were replaced wholesale (a keystroke, a filter, the sort).
    void refiltered();

public:
    // What the filter, the query and the waiting order read of a source row, kept aside: the
    // order of the shown rows must be decided on what they were sorted by, even for the row
    // the engine has just changed. Public only so that it can be declared relocatable below.
    struct Keys {
        QString name; // lower-cased
        QString text; // lower-cased last message
        bool unread = false;
        std::optional<QDateTime> at;
    };

private:
    void rebuildKeys();
    void updateKeys(int first, int last);
    // Whether one change can be placed alone: the waiting order is a strict order (one a
    // binary search can use) only while every conversation has a time; without one a
    // conversation ranks level with every other and only the whole stable sort says where it
    // goes.
    bool stepwise() const;
    // Whether source row `a` is shown before source row `b`.
    bool before(int a, int b) const;
    // Where source row `row` goes among the shown rows, the shown row `skip` left out.
    int placeFor(int row, int skip) const;
    // The shown position of source row `row`, or -1.
    int shownAt(int row) const;
    bool keeps(int row) const;
    void onSourceChanged(int row);
    void onSourceMoved(int from, int to);
    void insertShown(int at, int sourceRow);
    void removeShown(int at);
    void moveShown(int from, int to);
    // Replaces the shown rows, telling the view step by step when few rows differ, and
    // wholesale otherwise.
    void apply(QList<int> rows, const QSet<QString> &changedIds, bool reset);
    void resetTo(QList<int> rows);
    const Conversation &at(int row) const;

    QPointer<ConversationListModel> m_source;
    QList<Keys> m_keys;
    int m_untimed = 0; // source rows without a last message time
    QList<int> m_rows; // source rows, in display order
    QList<QString> m_ids;
    // Built when first asked for after a change: a keystroke should not pay for hashing every
    // shown id.
    mutable std::optional<QSet<QString>> m_shownIds;
    inbox::Filter m_filter = inbox::Filter::all;
    inbox::Sort m_sort = inbox::Sort::recent;
    QString m_query;
    QString m_queryLower;
    QString m_openId;
    Clock m_clock;
};

} // namespace palvio

// A moved source row moves its keys in memory instead of one by one.
Q_DECLARE_TYPEINFO(palvio::VisibleConversations::Keys, Q_RELOCATABLE_TYPE);
