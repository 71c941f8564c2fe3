/*
 * Shows a thread as one list of rows in two parts, split at m_serviceCount: the service's
 * messages, then the local ones. apply(), setLocal() and deliver() each work out the two parts and
 * end in transform(), which changes m_rows step by step and signals each step. The split and
 * m_local are set before the rows change, and a local row finds its LocalMessage by its distance
 * from the split. replace() bypasses this and edits a single row.
 */
#include "core/chat/thread_model.h"

#include <QSet>

namespace palvio {

Message LocalMessage::toMessage() const {
    Message message = Message::queued(id, text, createdAt);
    // Set after queued() so that a refused message shows its own status. The reason has no place
    // in the Message; data() reads it from m_local.
    message.status = status;
    return message;
}

ThreadModel::ThreadModel(QObject *parent)
    : QAbstractListModel(parent) {}

int ThreadModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ThreadModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Message &m = m_rows.at(index.row());
    // Decided by position alone: with 10 service messages, row 12 is local and belongs to
    // m_local[2].
    const bool local = index.row() >= m_serviceCount;
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole:
        return m.content;
    case IdRole:
        return m.id;
    case TypeRole:
        return m.kind();
    case StatusRole:
        return m.status;
    case DirectionRole:
        return m.directionName();
    case CreatedAtRole:
        return m.createdAt;
    case TranslationRole:
        return m.translation.value_or(QString());
    case ReasonRole:
        if (local) {
            const int at = index.row() - m_serviceCount;
            // apply() and clear() swap m_local before the rows follow, so a view asking in the
            // middle of a transform can name a row with no entry here.
            if (at < m_local.size())
                return m_local.at(at).reason;
        }
        return QString();
    case LocalRole:
        return local;
    case MessageRole:
        return QVariant::fromValue(m);
    default:
        return {};
    }
}

QHash<int, QByteArray> ThreadModel::roleNames() const {
    return {
        {IdRole, "messageId"},
        {ContentRole, "content"},
        {TypeRole, "kind"},
        {StatusRole, "status"},
        {DirectionRole, "direction"},
        {CreatedAtRole, "createdAt"},
        {TranslationRole, "translation"},
        {ReasonRole, "reason"},
        {LocalRole, "local"},
        {MessageRole, "message"},
    };
}

int ThreadModel::indexOf(const QString &id) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return i;
    }
    return -1;
}

void ThreadModel::apply(const QList<Message> &service, const QList<LocalMessage> &local) {
    // Shared, not copied, when nothing written here waits: the common case of a live message.
    QList<Message> next = service;
    QList<LocalMessage> kept;
    if (!local.isEmpty()) {
        // A local message the service already holds (same id) is shown once, as the service's.
        QSet<QString> localIds;
        // Collecting the few local ids first means only matching service ids are stored, not those
        // of a whole long thread.
        for (const LocalMessage &l : local)
            localIds.insert(l.id);
        QSet<QString> held;
        for (const Message &m : service) {
            if (localIds.contains(m.id))
                held.insert(m.id);
        }
        next.reserve(service.size() + local.size());
        for (const LocalMessage &l : local) {
            if (held.contains(l.id))
                continue;
            // Both lists grow together, which keeps row m_serviceCount + i paired with m_local[i].
            // Service [1, 2, 3] with local [3, 4] gives rows [1, 2, 3, 4], a split at 3 and [4]
            // kept.
            kept.append(l);
            next.append(l.toMessage());
        }
    }
    m_serviceCount = int(service.size());
    m_local = kept;
    transform(next);
}

void ThreadModel::setLocal(const QList<LocalMessage> &local) {
    // The rows before the split are the service's part, so they are handed back unchanged.
    apply(m_rows.mid(0, m_serviceCount), local);
}

void ThreadModel::deliver(const QString &localId, const std::optional<Message> &delivered) {
    QList<Message> service = m_rows.mid(0, m_serviceCount);
    if (delivered) {
        bool known = false;
        for (const Message &m : service)
            known = known || m.id == delivered->id;
        // The service's copy may already be among the rows, for example from a live event, and
        // appending it again would show it twice. With service [1, 2] and local [x, y], delivering
        // 3 for x gives [1, 2, 3, y].
        if (!known)
            service.append(*delivered);
    }
    QList<LocalMessage> local;
    for (const LocalMessage &l : m_local) {
        if (l.id != localId)
            local.append(l);
    }
    apply(service, local);
}

void ThreadModel::replace(const Message &message) {
    const int row = indexOf(message.id);
    // An unknown id is ignored rather than added. The test uses the full ==, whereas transform()
    // compares with sameFields().
    if (row < 0 || m_rows.at(row) == message)
        return;
    m_rows[row] = message;
    emit dataChanged(index(row), index(row));
}

void ThreadModel::clear() {
    m_local.clear();
    m_serviceCount = 0;
    // An empty target removes all rows as one run; on a thread that is already empty it sends
    // nothing.
    transform({});
}

void ThreadModel::transform(const QList<Message> &next) {
    const int before = int(m_rows.size());
    // The common case, a live message or a status change: the rows are the start of `next`, in
    // the same order. Told as row changes and one insertion at the end, without hashing every
    // id of a long thread.
    if (next.size() >= m_rows.size()) {
        // Only ids are compared here, so a row with changed content still counts as part of the
        // start and is updated in place below.
        bool prefix = true;
        for (qsizetype i = 0; i < m_rows.size() && prefix; ++i)
            prefix = m_rows.at(i).id == next.at(i).id;
        if (prefix) {
            for (int i = 0; i < before; ++i) {
                if (!m_rows.at(i).sameFields(next.at(i))) {
                    m_rows[i] = next.at(i);
                    emit dataChanged(index(i), index(i));
                }
            }
            if (next.size() > before) {
                beginInsertRows({}, before, int(next.size()) - 1);
                m_rows.append(next.mid(before));
                endInsertRows();
                emit countChanged();
            }
            return;
        }
    }
    QSet<QString> wanted;
    wanted.reserve(next.size());
    for (const Message &m : next)
        wanted.insert(m.id);

    // Rows that are gone, in contiguous runs from the end.
    for (int end = int(m_rows.size()); end > 0;) {
        if (wanted.contains(m_rows.at(end - 1).id)) {
            --end;
            continue;
        }
        // Widens the run upwards while rows are unwanted: for [A, x, y, B] against [A, B], rows 1
        // to 2 go in one removal. Working from the end leaves the indexes above the run untouched.
        int first = end - 1;
        while (first > 0 && !wanted.contains(m_rows.at(first - 1).id))
            --first;
        beginRemoveRows({}, first, end - 1);
        m_rows.remove(first, end - first);
        endRemoveRows();
        end = first;
    }

    QSet<QString> present;
    present.reserve(m_rows.size());
    for (const Message &m : std::as_const(m_rows))
        present.insert(m.id);

    for (int i = 0; i < next.size(); ++i) {
        const Message &want = next.at(i);
        if (i < m_rows.size() && m_rows.at(i).id == want.id) {
            if (!m_rows.at(i).sameFields(want)) {
                m_rows[i] = want;
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        int from = -1;
        // Spares a scan of the remaining rows for each new message. A repeated id passes this test
        // but may find no row below, and is then inserted like a new one.
        if (present.contains(want.id)) {
            for (int j = i + 1; j < m_rows.size(); ++j) {
                if (m_rows.at(j).id == want.id) {
                    from = j;
                    break;
                }
            }
        }
        if (from > i) {
            // The row always moves up, since rows before i are already settled, so `i` serves as
            // Qt's destination without adjustment.
            beginMoveRows({}, from, from, {}, i);
            m_rows.move(from, i);
            endMoveRows();
            if (!m_rows.at(i).sameFields(want)) {
                m_rows[i] = want;
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        // A run of messages the list does not hold yet (a thread's first load, a page of
        // history) is one insertion, so a view lays out once rather than once per message.
        present.insert(want.id);
        int end = i + 1;
        // The run stops at the first id already present, as that row needs a match or a move
        // instead. For rows [C, D] and next [A, B, C, D], A and B go in together as rows 0 to 1.
        // Recording ids along the way also stops it at a repeat within the run.
        while (end < next.size() && !present.contains(next.at(end).id)) {
            present.insert(next.at(end).id);
            ++end;
        }
        beginInsertRows({}, i, end - 1);
        // Opening the whole gap at once shifts the later rows a single time. The blanks are filled
        // before endInsertRows(), so views are not told of the rows until they hold their
        // messages.
        m_rows.insert(i, end - i, Message());
        for (int k = i; k < end; ++k)
            m_rows[k] = next.at(k);
        endInsertRows();
        // The loop's own increment then continues at `end`, the first message after the run.
        i = end - 1;
    }
    // Left over only when the new list repeats an id.
    if (m_rows.size() > next.size()) {
        beginRemoveRows({}, int(next.size()), int(m_rows.size()) - 1);
        // Every place up to next.size() is settled by now, so cutting the tail leaves exactly the
        // wanted rows.
        m_rows.resize(next.size());
        endRemoveRows();
    }
    // Sent once, after the last row signal, and only if the total differs: one message removed and
    // one added sends none.
    if (before != m_rows.size())
        emit countChanged();
}

} // namespace palvio
