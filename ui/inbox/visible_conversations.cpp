/*
 * Presents a filtered, searched and sorted view of the source list without copying its records.
 * m_rows holds the source row of each shown row and m_ids its conversation id, and the two must
 * change together; m_keys holds, for each source row, the lower-cased texts and sort values. A
 * change in the source updates m_keys first and m_rows after it. A single changed or moved row is
 * placed by binary search where the order allows; other changes recompute the rows, and apply()
 * turns the difference into row signals.
 */
#include "ui/inbox/visible_conversations.h"

#include "core/chat/conversation_list_model.h"
#include "core/records/json_readers.h"
#include "core/records/text_direction.h"

#include <algorithm>

namespace palvio {

namespace {
// Past this many single-row steps a change is told as a reset instead.
constexpr int kMaxSteps = 256;
} // namespace

VisibleConversations::VisibleConversations(QObject *parent)
    : QAbstractListModel(parent) {}

VisibleConversations::~VisibleConversations() = default;

// Each handler below brings m_keys into line with the source before anything is computed, since
// the query is matched against the keys by source row.
void VisibleConversations::setSource(ConversationListModel *source) {
    if (source == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
                        onSourceChanged(r);
                });
        connect(m_source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) {
                    // Blank keys open the gap first, so that every later key sits at its new
                    // source row. They have no time and are counted as such until updateKeys()
                    // fills them.
                    for (int r = first; r <= last; ++r)
                        m_keys.insert(r, Keys{});
                    m_untimed += last - first + 1;
                    updateKeys(first, last);
                    apply(computeRows(), {}, false);
                });
        connect(m_source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) {
                    // The count of untimed rows must be corrected while the keys of the removed
                    // rows still exist.
                    for (int r = first; r <= last; ++r)
                        m_untimed -= m_keys.at(r).at ? 0 : 1;
                    m_keys.remove(first, last - first + 1);
                    apply(computeRows(), {}, false);
                });
        connect(m_source, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int start, int end, const QModelIndex &, int dest) {
                    // Qt names the destination as the row the block goes before.
                    if (start == end) {
                        onSourceMoved(start, dest > end ? dest - 1 : dest);
                        return;
                    }
                    const int n = end - start + 1;
                    // Moves the block one key at a time. Going down, the next key slides up to
                    // `start` after each step: with rows 1 to 2 going before 5, moving 1 to 4
                    // twice turns 0 1 2 3 4 into 0 3 4 1 2. Going up, both ends advance together.
                    for (int i = 0; i < n; ++i) {
                        if (dest > end)
                            m_keys.move(start, dest - 1);
                        else
                            m_keys.move(start + i, dest + i);
                    }
                    apply(computeRows(), {}, false);
                });
        connect(m_source, &QAbstractItemModel::layoutChanged, this, [this] {
            rebuildKeys();
            apply(computeRows(), {}, false);
        });
        connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
            rebuildKeys();
            apply(computeRows(), {}, true);
        });
    }
    rebuildKeys();
    apply(computeRows(), {}, true);
}

// Fresh keys have no time, so the count starts at the full size and updateKeys() takes off each
// row that turns out to have one. For an empty source the range ends at -1 and nothing is read.
void VisibleConversations::rebuildKeys() {
    m_keys.clear();
    m_untimed = 0;
    if (!m_source)
        return;
    m_keys.resize(m_source->count());
    m_untimed = int(m_keys.size());
    updateKeys(0, m_source->count() - 1);
}

// Takes the old key out of m_untimed and adds the new one, so the count holds however often a row
// is updated.
void VisibleConversations::updateKeys(int first, int last) {
    for (int r = qMax(0, first); r <= last && r < m_keys.size(); ++r) {
        const Conversation &c = at(r);
        m_untimed -= m_keys.at(r).at ? 0 : 1;
        m_keys[r] = Keys{c.name.toLower(), c.lastMessageText.value_or(QString()).toLower(),
                         c.unreadCount > 0, c.lastMessageAt};
        m_untimed += c.lastMessageAt ? 0 : 1;
    }
}

// Whether one row can be placed by binary search. In the waiting order a conversation without a
// time ranks level with others that differ among themselves, so a single such row, shown or not,
// means the rows are computed as a whole.
bool VisibleConversations::stepwise() const {
    return m_source && (m_sort == inbox::Sort::recent || m_untimed == 0);
}

// The order of the shown rows, with the source row as the last tie-break. That makes it strict for
// different rows and agrees with the stable sort in computeRows().
bool VisibleConversations::before(int a, int b) const {
    if (m_sort == inbox::Sort::waiting) {
        const Keys &ka = m_keys.at(a);
        const Keys &kb = m_keys.at(b);
        if (inbox::waitsLonger(ka.unread, ka.at, kb.unread, kb.at))
            return true;
        if (inbox::waitsLonger(kb.unread, kb.at, ka.unread, ka.at))
            return false;
    }
    return a < b;
}

// The first shown position whose row does not come before `row`. `skip` leaves out one position,
// that of a row being placed again, and the result counts positions without it. With 5 shown and
// skip 2 the search covers 0 to 3, where 2 stands for the real position 3.
int VisibleConversations::placeFor(int row, int skip) const {
    int lo = 0;
    int hi = count() - (skip >= 0 ? 1 : 0);
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int real = skip >= 0 && mid >= skip ? mid + 1 : mid;
        if (before(m_rows.at(real), row))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Looks the row up by its sort position, so it is right only while m_rows is still sorted by the
// current keys. Gives -1 when the row is filtered out.
int VisibleConversations::shownAt(int row) const {
    const int at = placeFor(row, -1);
    return at < count() && m_rows.at(at) == row ? at : -1;
}

// The same test as in computeRows(), for one row; the two must stay alike, or single steps and
// full passes would show different lists.
bool VisibleConversations::keeps(int row) const {
    const Conversation &c = at(row);
    return inbox::passesFilter(c, m_filter) &&
           (m_queryLower.isEmpty() || inbox::matchesQuery(m_queryLower, m_keys.at(row).name,
                                                          c.customerPhone, m_keys.at(row).text));
}

// Handles the four outcomes for one changed record: still shown and perhaps moved, no longer
// shown, newly shown, or hidden before and after, which tells nobody.
void VisibleConversations::onSourceChanged(int row) {
    if (row < 0 || row >= m_keys.size())
        return;
    // Found on the keys the shown rows were sorted by, before they take the new record's.
    const bool wasStepwise = stepwise();
    const int shown = wasStepwise ? shownAt(row) : -1;
    updateKeys(row, row);
    // Asked again because the new record may have gained or lost its time. Only when placing works
    // both before and after is the single step used.
    if (!wasStepwise || !stepwise()) {
        apply(computeRows(), {at(row).id}, false);
        return;
    }
    const bool kept = keeps(row);
    if (shown >= 0 && kept) {
        const int to = placeFor(row, shown);
        if (to != shown)
            moveShown(shown, to);
        const QString &id = at(row).id;
        // A record can change its id in place; the cached set of shown ids is then out of date.
        if (m_ids.at(to) != id) {
            m_ids[to] = id;
            m_shownIds.reset();
        }
        emit dataChanged(index(to), index(to));
    } else if (shown >= 0) {
        removeShown(shown);
    } else if (kept) {
        insertShown(placeFor(row, -1), row);
    }
}

// Here `to` is the row's final place, not the row it goes before.
void VisibleConversations::onSourceMoved(int from, int to) {
    if (!stepwise()) {
        m_keys.move(from, to);
        apply(computeRows(), {}, false);
        return;
    }
    const int shown = shownAt(from);
    // If source row 5 moves to 0 while 0, 1 and 5 are shown, the rows become 1, 2 and 0; the last
    // one is then placed first.
    m_keys.move(from, to);
    // Every shown row keeps its record: point it at the record's new source row. The other
    // rows keep their order among themselves, so only the moved one may need another place.
    for (int &r : m_rows) {
        if (r == from)
            r = to;
        else if (from < to && r > from && r <= to)
            --r;
        else if (to < from && r >= to && r < from)
            ++r;
    }
    if (shown < 0)
        return;
    const int place = placeFor(to, shown);
    if (place != shown)
        moveShown(shown, place);
}

// Adjusts the set of shown ids if it has been built, instead of dropping it, and does so before
// countChanged, whose listeners may ask shows().
void VisibleConversations::insertShown(int at, int sourceRow) {
    const QString &id = this->at(sourceRow).id;
    beginInsertRows({}, at, at);
    m_rows.insert(at, sourceRow);
    m_ids.insert(at, id);
    if (m_shownIds)
        m_shownIds->insert(id);
    endInsertRows();
    emit countChanged();
}

void VisibleConversations::removeShown(int at) {
    beginRemoveRows({}, at, at);
    m_rows.removeAt(at);
    const QString id = m_ids.takeAt(at);
    if (m_shownIds)
        m_shownIds->remove(id);
    endRemoveRows();
    emit countChanged();
}

// `to` is the position after the move. From 1 to 3, Qt is told 4.
void VisibleConversations::moveShown(int from, int to) {
    // Qt counts the destination before the move: moving down lands after `to`.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    m_rows.move(from, to);
    m_ids.move(from, to);
    endMoveRows();
}

// Needs a source and a valid row; the reference points into the source's list, so it should not be
// held across a change there.
const Conversation &VisibleConversations::at(int row) const {
    return m_source->conversations().at(row);
}

void VisibleConversations::setFilter(inbox::Filter filter) {
    if (filter == m_filter)
        return;
    m_filter = filter;
    apply(computeRows(), {}, true);
}

void VisibleConversations::setQuery(const QString &query) {
    if (query == m_query)
        return;
    const QString lower = query.toLower();
    // A longer query keeps a subset of what is shown, in the same order: only the shown rows
    // need another look.
    const bool narrowing = !m_queryLower.isEmpty() && lower.contains(m_queryLower);
    m_query = query;
    m_queryLower = lower;
    // Going from "an" to "ana" is narrowing. An earlier empty query is not treated so and takes
    // the full pass.
    if (!narrowing || !m_source) {
        apply(computeRows(), {}, true);
        return;
    }
    QList<int> rows;
    rows.reserve(m_rows.size());
    const QList<Conversation> &list = m_source->conversations();
    // The filter needs no second look, as it has not changed since these rows were chosen.
    for (const int r : std::as_const(m_rows)) {
        if (inbox::matchesQuery(m_queryLower, m_keys.at(r).name, list.at(r).customerPhone,
                                m_keys.at(r).text))
            rows.append(r);
    }
    resetTo(std::move(rows));
}

void VisibleConversations::setSort(inbox::Sort sort) {
    if (sort == m_sort)
        return;
    m_sort = sort;
    apply(computeRows(), {}, true);
}

// Just the two tiles involved are told, and only about their selection. An id that is not shown is
// skipped.
void VisibleConversations::setOpenId(const QString &id) {
    if (id == m_openId)
        return;
    const QString before = std::exchange(m_openId, id);
    for (const QString &changed : {before, id}) {
        const int row = int(m_ids.indexOf(changed));
        if (row >= 0)
            emit dataChanged(index(row), index(row), {SelectedRole});
    }
}

void VisibleConversations::setClock(Clock clock) {
    m_clock = std::move(clock);
    refreshStamps();
}

void VisibleConversations::refreshStamps() {
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {StampRole});
}

// Gives source rows, in source order unless sorted below. m_keys must already match the source.
QList<int> VisibleConversations::computeRows() const {
    QList<int> rows;
    if (!m_source)
        return rows;
    const QList<Conversation> &list = m_source->conversations();
    rows.reserve(list.size());
    for (int r = 0; r < list.size(); ++r) {
        const Conversation &c = list.at(r);
        if (!inbox::passesFilter(c, m_filter))
            continue;
        if (!m_queryLower.isEmpty() && !inbox::matchesQuery(m_queryLower, m_keys.at(r).name,
                                                            c.customerPhone, m_keys.at(r).text))
            continue;
        rows.append(r);
    }
    if (m_sort == inbox::Sort::waiting) {
        // Stable, so conversations that rank level keep the engine's order.
        std::stable_sort(rows.begin(), rows.end(), [&list](int a, int b) {
            return inbox::waitsLonger(list.at(a), list.at(b));
        });
    }
    return rows;
}

void VisibleConversations::resetTo(QList<int> rows) {
    // Told as "the rows on top changed, the tail grew or shrank" rather than as a reset: a view
    // then refreshes the tiles it already has instead of building them again, which is most of
    // the cost of a keystroke.
    const int before = count();
    const int after = int(rows.size());
    QList<QString> ids;
    ids.reserve(after);
    // Ids are read before any signal goes out, from the source as it is now.
    for (const int r : std::as_const(rows))
        ids.append(at(r).id);
    // From 5 rows to 3, rows 3 and 4 are removed and 0 to 2 refreshed; from 2 to 5, rows 0 and 1
    // are refreshed and 2 to 4 inserted.
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_rows.resize(after);
        m_ids.resize(after);
        endRemoveRows();
    }
    const int kept = qMin(before, after);
    for (int i = 0; i < kept; ++i) {
        m_rows[i] = rows.at(i);
        m_ids[i] = ids.at(i);
    }
    if (kept > 0)
        emit dataChanged(index(0), index(kept - 1));
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_rows = std::move(rows);
        m_ids = std::move(ids);
        endInsertRows();
    }
    // Dropped ahead of the signals below: InboxModel answers them by having its hits compared with
    // the shown ids again.
    m_shownIds.reset();
    if (count() != before)
        emit countChanged();
    // Sent even when the count is the same, since other conversations may be behind it.
    emit refiltered();
}

// Turns the shown list into `rows` by single removals, moves and insertions, so a view can keep
// its place and its tiles. `changedIds` names records whose content changed and that need a
// refresh even if they stay where they are.
void VisibleConversations::apply(QList<int> rows, const QSet<QString> &changedIds, bool reset) {
    if (reset || m_rows.isEmpty() || rows.isEmpty()) {
        resetTo(std::move(rows));
        return;
    }
    const int before = count();
    QList<QString> target;
    target.reserve(rows.size());
    QHash<QString, int> sourceRowOf;
    sourceRowOf.reserve(rows.size());
    for (const int r : std::as_const(rows)) {
        target.append(at(r).id);
        sourceRowOf.insert(target.last(), r);
    }
    const QSet<QString> wanted(target.cbegin(), target.cend());

    // How much differs decides between steps and a reset.
    int removals = 0;
    for (const QString &id : std::as_const(m_ids))
        removals += wanted.contains(id) ? 0 : 1;
    // Wanted rows less those already there. Showing A B C and wanting B C D E makes 1 removal and
    // 4 - (3 - 1) = 2 insertions.
    const int insertions = int(target.size()) - (int(m_ids.size()) - removals);
    if (removals + qMax(0, insertions) > kMaxSteps) {
        resetTo(std::move(rows));
        return;
    }

    // The source has already changed: point every kept row at its new source row first, so
    // that the view reads the right record between the steps. Rows about to go read nothing.
    for (int i = 0; i < m_ids.size(); ++i)
        m_rows[i] = sourceRowOf.value(m_ids.at(i), -1);

    // Backwards, so a removal does not shift the rows still to be checked.
    for (int r = int(m_ids.size()) - 1; r >= 0; --r) {
        if (!wanted.contains(m_ids.at(r))) {
            beginRemoveRows({}, r, r);
            m_ids.removeAt(r);
            m_rows.removeAt(r);
            endRemoveRows();
        }
    }
    int steps = 0;
    QSet<QString> told;
    // Before each turn, positions 0 to t - 1 already match the target, so a missing id can only be
    // found further down.
    for (int t = 0; t < target.size(); ++t) {
        const QString &id = target.at(t);
        if (t < m_ids.size() && m_ids.at(t) == id)
            continue;
        // Moves are not part of the estimate above; a heavily reordered list is noticed here.
        if (++steps > kMaxSteps) {
            resetTo(std::move(rows));
            return;
        }
        int found = -1;
        for (int r = t + 1; r < m_ids.size(); ++r) {
            if (m_ids.at(r) == id) {
                found = r;
                break;
            }
        }
        if (found >= 0) {
            // The row comes from below `t`, so Qt's destination needs no correction.
            beginMoveRows({}, found, found, {}, t);
            m_ids.move(found, t);
            m_rows.move(found, t);
            endMoveRows();
        } else {
            beginInsertRows({}, t, t);
            m_ids.insert(t, id);
            m_rows.insert(t, sourceRowOf.value(id));
            endInsertRows();
            told.insert(id); // a new row is read whole
        }
    }
    m_shownIds.reset();
    for (const QString &id : changedIds) {
        if (told.contains(id))
            continue;
        const int row = int(m_ids.indexOf(id));
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
    if (count() != before)
        emit countChanged();
}

int VisibleConversations::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

// The set is built on the first question after a change, which keeps many lookups in a row cheap.
bool VisibleConversations::shows(const QString &id) const {
    if (!m_shownIds)
        m_shownIds = QSet<QString>(m_ids.cbegin(), m_ids.cend());
    return m_shownIds->contains(id);
}

QString VisibleConversations::idAt(int row) const {
    return row >= 0 && row < m_ids.size() ? m_ids.at(row) : QString();
}

QVariant VisibleConversations::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        !m_source)
        return {};
    const int sourceRow = m_rows.at(index.row());
    // Covers rows marked -1 by apply() while they wait to be removed.
    if (sourceRow < 0 || sourceRow >= m_source->count())
        return {};
    const Conversation &c = at(sourceRow);
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return c.name;
    case IdRole:
        return c.id;
    case CustomerPhoneRole:
        return c.customerPhone;
    case UnreadCountRole:
        return c.unreadCount;
    case BotActiveRole:
        return c.botActive;
    case LastMessageAtRole:
        return c.lastMessageAt ? QVariant(*c.lastMessageAt) : QVariant();
    case TitleRole:
        return cleanUtf16(c.name);
    case PhoneTextRole:
        // A conversation whose name is its phone number does not show the number twice.
        return !c.customerPhone.isEmpty() && c.customerPhone != c.name ? cleanUtf16(c.customerPhone)
                                                                       : QString();
    case PreviewRole: {
        const QString text = c.lastMessageText.value_or(QString());
        return text.isEmpty() ? QStringLiteral("No messages yet") : cleanUtf16(text);
    }
    case PreviewRtlRole:
        return Script::isRtl(c.lastMessageText.value_or(QString()));
    case StampRole:
        return inbox::stamp(c.lastMessageAt, m_clock ? m_clock() : QDateTime::currentDateTime());
    case CountTextRole:
        return inbox::countText(c.unreadCount);
    case SelectedRole:
        // With no conversation open, nothing is selected.
        return !m_openId.isEmpty() && c.id == m_openId;
    default:
        return {};
    }
}

// QML delegates bind to these names, so renaming one has to be matched there.
QHash<int, QByteArray> VisibleConversations::roleNames() const {
    return {{IdRole, "conversationId"},
            {NameRole, "name"},
            {CustomerPhoneRole, "customerPhone"},
            {UnreadCountRole, "unreadCount"},
            {BotActiveRole, "botActive"},
            {LastMessageAtRole, "lastMessageAt"},
            {TitleRole, "title"},
            {PhoneTextRole, "phoneText"},
            {PreviewRole, "preview"},
            {PreviewRtlRole, "previewRtl"},
            {StampRole, "stamp"},
            {CountTextRole, "countText"},
            {SelectedRole, "selected"}};
}

} // namespace palvio
