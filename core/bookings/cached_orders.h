#pragma once

#include "core/bookings/order.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace palvio {

class LocalStore;

// The cached booking list of one local database, kept in memory once read so that a sync
// merges the bookings that changed into it instead of reading the whole list back. It holds
// what the database's booking rows read as, in the same order (most recently updated first,
// rows of the same date in the order they were written), and the sync cursor the database had
// when the two last agreed. The list is trusted only while the database still holds that
// cursor: a cursor moved by someone else (another copy of the app on the file), cleared or
// never written sends the reader back to the database.
//
// It lives beside its database as a child of the LocalStore, so a new database (another staff
// member, a reopened file) starts without one. UI thread only.
class CachedOrders : public QObject {
    Q_OBJECT
public:
    // A booking with the id and date its row is stored under.
    struct Entry {
        QString rowId;
        qint64 date = 0;
        Order order;
    };

    // The database's list, made on first use.
    static CachedOrders *of(LocalStore *store);

    // Whether the list held is the database's while it holds `cursor`.
    bool holds(const std::optional<QString> &cursor) const;
    // The bookings, most recently updated first.
    QList<Order> orders() const;

    // The list as read from the database while it held `cursor`.
    void reset(QList<Entry> entries, std::optional<QString> cursor);
    // The rows just written, in the order written: each replaces the entry with its id, and the
    // database now holds `cursor`. With `replaceAll` they are the whole list.
    void apply(QList<Entry> written, bool replaceAll, std::optional<QString> cursor);

    // The entries of `objects` that the database stores (those with an id), each with its
    // order read by `read` (which may throw, as Order::fromJson does).
    template <typename Read>
    static QList<Entry> entriesOf(const QList<QJsonObject> &objects, Read read);
    static QString rowIdOf(const QJsonObject &object);
    static qint64 dateOf(const QJsonObject &object);

private:
    using QObject::QObject;

    QList<Entry> m_entries;
    std::optional<QString> m_cursor;
    bool m_loaded = false;
    mutable std::optional<QList<Order>> m_orders;
};

template <typename Read>
QList<CachedOrders::Entry> CachedOrders::entriesOf(const QList<QJsonObject> &objects, Read read) {
    QList<Entry> entries;
    entries.reserve(objects.size());
    for (const QJsonObject &object : objects) {
        std::optional<Order> order = read(object);
        if (!order)
            continue;
        entries.append(Entry{rowIdOf(object), dateOf(object), std::move(*order)});
    }
    return entries;
}

} // namespace palvio
