/*
 * Keeps the in-memory booking list in step with the database rows. reset installs a complete list;
 * apply merges newly written rows into the current one and finishes through reset, so the entries,
 * cursor and loaded flag change together. holds compares cursors to tell a caller whether the
 * database must be read before an incremental apply.
 */
#include "core/bookings/cached_orders.h"

#include "core/records/json_readers.h"
#include "core/store/local_store.h"
#include "core/store/store_database.h"

#include <QHash>
#include <algorithm>

namespace palvio {

CachedOrders *CachedOrders::of(LocalStore *store) {
    if (auto *found = store->findChild<CachedOrders *>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new CachedOrders(store);
}

bool CachedOrders::holds(const std::optional<QString> &cursor) const {
    // Without a cursor nothing says whether the database moved on since.
    return m_loaded && m_cursor && !m_cursor->isEmpty() && cursor == m_cursor;
}

QList<Order> CachedOrders::orders() const {
    // Built on the first call after a reset and kept, so repeated reads share one list until the
    // entries change.
    if (!m_orders) {
        QList<Order> list;
        list.reserve(m_entries.size());
        for (const Entry &entry : m_entries)
            list.append(entry.order);
        m_orders = std::move(list);
    }
    return *m_orders;
}

void CachedOrders::reset(QList<Entry> entries, std::optional<QString> cursor) {
    m_entries = std::move(entries);
    m_cursor = std::move(cursor);
    m_loaded = true;
    m_orders.reset();
}

void CachedOrders::apply(QList<Entry> written, bool replaceAll, std::optional<QString> cursor) {
    // As the database does it: a row written again replaces the earlier one and counts as
    // written last, which places it after the rows of the same date already there.
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < written.size(); ++i)
        last.insert(written.at(i).rowId, i);
    QList<Entry> changed;
    changed.reserve(last.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        // Only the last row of each id passes: ids A, B, A keep indexes 1 and 2, giving B then A.
        if (last.value(written.at(i).rowId) == i)
            changed.append(std::move(written[i]));
    }
    std::stable_sort(changed.begin(), changed.end(),
                     [](const Entry &a, const Entry &b) { return a.date > b.date; });

    QList<Entry> merged;
    merged.reserve((replaceAll ? 0 : m_entries.size()) + changed.size());
    auto next = changed.begin();
    if (!replaceAll) {
        for (Entry &kept : m_entries) {
            if (last.contains(kept.rowId))
                continue;
            // The strict comparison leaves existing rows ahead of new ones with an equal date:
            // kept 30, 20, 10 and a new 20 give 30, 20, new 20, 10. This relies on m_entries
            // already being sorted newest first.
            while (next != changed.end() && next->date > kept.date)
                merged.append(std::move(*next++));
            merged.append(std::move(kept));
        }
    }
    while (next != changed.end())
        merged.append(std::move(*next++));
    reset(std::move(merged), std::move(cursor));
}

QString CachedOrders::rowIdOf(const QJsonObject &object) {
    return json::rawString(object.value(QLatin1String("id")));
}

qint64 CachedOrders::dateOf(const QJsonObject &object) {
    return StoreDatabase::orderingDate(StoreDatabase::List::bookings, object);
}

} // namespace palvio
