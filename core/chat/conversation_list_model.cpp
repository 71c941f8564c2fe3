/*
 * Turns edits of the conversation list into row signals for Qt views, keeping two running totals
 * and a cached order key per row in step. An edit notes the old count and totals, changes m_list
 * and m_keys together, tallies each row's share and ends in finish(), which sends the summary
 * signals that are due; a plain move needs no such accounting. replace() walks the differences or
 * falls back to a reset. Ordering builds on these: replaceSorted() establishes the order, and
 * applyChanged() preserves it by editing one record and calling resort().
 */
#include "core/chat/conversation_list_model.h"

#include <algorithm>
#include <limits>

#include <QSet>

namespace palvio {

namespace {
// Past this many single-row steps a list replacement is told as a reset instead.
constexpr int kMaxSteps = 256;
} // namespace

ConversationListModel::ConversationListModel(QObject *parent)
    : QAbstractListModel(parent) {}

int ConversationListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_list.size());
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const {
    // Turns away an index that is out of range, has a parent or belongs to another model, so
    // m_list.at() below gets only a real row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Conversation &c = m_list.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return c.name;
    case IdRole:
        return c.id;
    case InitialsRole:
        return c.initials();
    case CustomerIdRole:
        // An absent optional becomes an invalid QVariant, which a delegate can tell from a real
        // value; the last message's text and time do the same.
        return c.customerId ? QVariant(*c.customerId) : QVariant();
    case CustomerPhoneRole:
        return c.customerPhone;
    case UnreadCountRole:
        return c.unreadCount;
    case BotActiveRole:
        return c.botActive;
    case LastMessageTextRole:
        return c.lastMessageText ? QVariant(*c.lastMessageText) : QVariant();
    case LastMessageAtRole:
        return c.lastMessageAt ? QVariant(*c.lastMessageAt) : QVariant();
    case ConversationRole:
        return QVariant::fromValue(c);
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {{IdRole, "conversationId"},           {NameRole, "name"},
            {InitialsRole, "initials"},           {CustomerIdRole, "customerId"},
            {CustomerPhoneRole, "customerPhone"}, {UnreadCountRole, "unreadCount"},
            {BotActiveRole, "botActive"},         {LastMessageTextRole, "lastMessageText"},
            {LastMessageAtRole, "lastMessageAt"}, {ConversationRole, "conversation"}};
}

int ConversationListModel::indexOf(const QString &id) const {
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        if (m_list.at(i).id == id)
            return int(i);
    }
    return -1;
}

bool ConversationListModel::same(const Conversation &a, const Conversation &b) {
    return a == b;
}

void ConversationListModel::tally(const Conversation &c, int sign) {
    // Widened to 64 bits before multiplying, so neither product nor sum is held to the int range.
    m_totalUnread += qint64(sign) * c.unreadCount;
    m_botOff += c.botActive ? 0 : sign;
}

void ConversationListModel::recount() {
    // After the list was set whole: its totals and order keys from scratch.
    m_totalUnread = 0;
    m_botOff = 0;
    m_keys.clear();
    m_keys.reserve(m_list.size());
    for (const Conversation &c : std::as_const(m_list)) {
        tally(c, +1);
        m_keys.append(recency(c));
    }
}

// Callers pass values noted before the edit, so each signal goes out at most once per operation
// and only for a net change: removing a row with 3 unread and adding another with 3 leaves the
// unread total unannounced.
void ConversationListModel::finish(int oldCount, qint64 oldUnread, int oldBotOff) {
    if (count() != oldCount)
        emit countChanged();
    if (m_totalUnread != oldUnread || m_botOff != oldBotOff)
        emit totalsChanged();
}

void ConversationListModel::changeRow(int row, const Conversation &conversation) {
    // The old share has to come off before the record is overwritten, or the totals drift: going
    // from 5 unread to 2 takes away 5 here and adds 2 below.
    tally(m_list.at(row), -1);
    m_list[row] = conversation;
    m_keys[row] = recency(conversation);
    tally(conversation, +1);
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}

void ConversationListModel::update(int row, const Conversation &conversation) {
    if (row < 0 || row >= m_list.size())
        return;
    const qint64 oldUnread = m_totalUnread;
    const int oldBotOff = m_botOff;
    changeRow(row, conversation);
    // The present count is passed as the old one because changing a record adds no row, so only
    // totalsChanged can follow.
    finish(count(), oldUnread, oldBotOff);
}

void ConversationListModel::insert(int row, const Conversation &conversation) {
    // Places outside the list go to the nearest end: with 10 rows, -1 becomes 0 and 99 becomes 10,
    // which appends.
    row = std::clamp(row, 0, count());
    const int oldCount = count();
    const qint64 oldUnread = m_totalUnread;
    const int oldBotOff = m_botOff;
    beginInsertRows({}, row, row);
    m_list.insert(row, conversation);
    m_keys.insert(row, recency(conversation));
    tally(conversation, +1);
    endInsertRows();
    finish(oldCount, oldUnread, oldBotOff);
}

qint64 ConversationListModel::recency(const Conversation &c) {
    return c.lastMessageAt ? c.lastMessageAt->toMSecsSinceEpoch()
                           : std::numeric_limits<qint64>::min();
}

void ConversationListModel::move(int from, int to) {
    // Qt does not accept a move onto the row's own position, so equal places stop here. Order
    // affects neither count nor totals, hence no finish() at the end.
    if (from == to || from < 0 || to < 0 || from >= m_list.size() || to >= m_list.size())
        return;
    // Qt counts the destination before the move: moving down lands after `to`.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    m_list.move(from, to);
    m_keys.move(from, to);
    endMoveRows();
}

void ConversationListModel::replace(QList<Conversation> list) {
    const int oldCount = count();
    const qint64 oldUnread = m_totalUnread;
    const int oldBotOff = m_botOff;
    // Decide first whether stepping is cheap enough; a wholesale change is a reset.
    QSet<QString> wanted;
    wanted.reserve(list.size());
    for (const Conversation &c : list)
        wanted.insert(c.id);
    int removals = 0;
    for (const Conversation &c : std::as_const(m_list))
        removals += wanted.contains(c.id) ? 0 : 1;
    // With 5 rows of which 2 go, a new list of 6 needs 6 - (5 - 2) = 3 insertions. Repeated ids
    // among the old rows can make this negative, so the test below counts it as at least 0.
    const int insertions = int(list.size()) - (oldCount - removals);
    if (m_list.isEmpty() || removals + qMax(0, insertions) > kMaxSteps) {
        beginResetModel();
        m_list = std::move(list);
        recount();
        endResetModel();
        finish(oldCount, oldUnread, oldBotOff);
        return;
    }

    // Running from the end keeps the indexes still to be visited valid after each removal.
    for (int r = int(m_list.size()) - 1; r >= 0; --r) {
        if (!wanted.contains(m_list.at(r).id)) {
            beginRemoveRows({}, r, r);
            tally(m_list.at(r), -1);
            m_list.removeAt(r);
            m_keys.removeAt(r);
            endRemoveRows();
        }
    }
    int steps = 0;
    // Before each pass, rows 0 to t-1 already match `list`, so the search for a misplaced row only
    // looks below t.
    for (int t = 0; t < list.size(); ++t) {
        const Conversation &target = list.at(t);
        if (t < m_list.size() && m_list.at(t).id == target.id) {
            if (!same(m_list.at(t), target))
                changeRow(t, target);
            continue;
        }
        int found = -1;
        for (int r = t + 1; r < m_list.size(); ++r) {
            if (m_list.at(r).id == target.id) {
                found = r;
                break;
            }
        }
        // Removals were weighed beforehand, but moves only show up here. One row sinking can cost
        // many: turning [A, B, C] into [B, C, A] moves B up, then C.
        if (++steps > kMaxSteps) {
            // Too many moves to tell one by one: a reset says it at once.
            QList<Conversation> rest = list;
            beginResetModel();
            m_list = std::move(rest);
            recount();
            endResetModel();
            finish(oldCount, oldUnread, oldBotOff);
            return;
        }
        if (found >= 0) {
            move(found, t);
            if (!same(m_list.at(t), target))
                changeRow(t, target);
        } else {
            // Reached when no row further down has this id, because it is new or repeated in
            // `list`. Since t never exceeds the row count here, the place is valid.
            beginInsertRows({}, t, t);
            m_list.insert(t, target);
            m_keys.insert(t, recency(target));
            tally(target, +1);
            endInsertRows();
        }
    }
    // Rows left beyond the new list are duplicates of ids already placed.
    if (m_list.size() > list.size()) {
        // Old rows [A, A, B] against [A, B] become [A, B, A] once B has moved up, and the last A
        // is cut here.
        beginRemoveRows({}, int(list.size()), int(m_list.size()) - 1);
        for (qsizetype r = list.size(); r < m_list.size(); ++r)
            tally(m_list.at(r), -1);
        m_list.resize(list.size());
        m_keys.resize(list.size());
        endRemoveRows();
    }
    finish(oldCount, oldUnread, oldBotOff);
}

void ConversationListModel::replaceSorted(QList<Conversation> list) {
    // The comparison is strict, as std::stable_sort requires, so rows with equal times keep the
    // order they were given in.
    std::stable_sort(list.begin(), list.end(), [](const Conversation &a, const Conversation &b) {
        return recency(a) > recency(b);
    });
    replace(std::move(list));
}

void ConversationListModel::resort(int changedRow) {
    const int rows = count();
    // Where a stable sort puts the changed row: after every row with a later time, and among rows
    // with the same time, after those that stood before it.
    const qint64 key = recencyAt(changedRow);
    const auto later = [&](int from, int to) {
        // Rows in [from, to) of the list without the changed row, as a count of later keys.
        int lo = from, hi = to;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            // The search runs over the list as if the changed row were taken out, so positions
            // from changedRow onwards map to the row one further down.
            const int real = mid < changedRow ? mid : mid + 1;
            if (recencyAt(real) > key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    const int n = rows - 1; // rows other than the changed one
    const int firstEqual = later(0, n);
    int lastEqual = firstEqual;
    {
        int lo = firstEqual, hi = n;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const int real = mid < changedRow ? mid : mid + 1;
            // Differs from the first search only in >=, which finds the end of the rows with an
            // equal key. Keys [50, 40, 40, 40] with row 2 changed leave [50, 40, 40], giving
            // firstEqual 1 and lastEqual 3.
            if (recencyAt(real) >= key)
                lo = mid + 1;
            else
                hi = mid;
        }
        lastEqual = lo;
    }
    // Keeps the row where it is if that lies within the equal range, otherwise takes the nearer
    // end. In the example above 1 + clamp(2 - 1, 0, 2) = 2, so nothing moves; a key of 90 in row 2
    // would give 0.
    const int target = firstEqual + std::clamp(changedRow - firstEqual, 0, lastEqual - firstEqual);
    move(changedRow, target);
}

void ConversationListModel::applyChanged(Conversation c) {
    const int row = indexOf(c.id);
    if (row < 0) {
        // Starting at the top means no row stands before it, so resort() puts a new conversation
        // ahead of those with the same time.
        insert(0, c);
        resort(0);
        return;
    }
    // Only a strictly later shown time wins: with 12:05 shown and 12:03 in the answer, text, time
    // and unread count stay while the other fields come from the answer. On equal times the answer
    // is taken whole.
    if (recencyAt(row) > recency(c)) {
        const Conversation &shown = m_list.at(row);
        c.lastMessageText = shown.lastMessageText;
        c.lastMessageAt = shown.lastMessageAt;
        c.unreadCount = shown.unreadCount;
    }
    update(row, c);
    // Has to follow update(), because resort() reads the key that update() stores.
    resort(row);
}

} // namespace palvio
