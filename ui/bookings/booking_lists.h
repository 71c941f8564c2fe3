#pragma once

#include "core/bookings/order.h"

#include <QAbstractListModel>
#include <QSet>
#include <QVariantMap>

namespace palvio {

// What a booking card and the compact booking row show, worked out once per booking: the
// texts, the status colour and the actions offered. Keys are documented in bookingView().
namespace booking_view {
// {id, orderNumber, customerName, tourName, orderStatus, statusLabel, statusColor (a colour,
// or "" for the theme's on-surface-variant), cardMoney, cardDetail, party, canConfirm,
// canComplete, rowMoney, rowDetail, rowStatus, rowStatusTone, rowPayment, rowPaymentTone}.
QVariantMap order(const Order &order);
// {id, orderNumber, customerName, methodLine, cardMoney, proofUrl (absolute or ""),
// proofIsPdf}. A proof given as a path is resolved against `baseUrl`.
QVariantMap payment(const PendingPayment &payment, const QString &baseUrl);
} // namespace booking_view

// A list of records keyed by id for the bookings screen: replacing the list keeps the rows
// that stay (an update is a dataChanged, a reorder a move), so a reload never resets the view
// and the focus stays on its card. Each row may be busy while an action on it runs.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { RecordRole = Qt::UserRole + 1, BusyRole, IdRole };

    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Each entry carries its "id"; entries without one are kept in place by position.
    void setRecords(const QList<QVariantMap> &records);
    const QList<QVariantMap> &records() const { return m_rows; }
    int indexOf(const QString &id) const;
    void setBusy(const QString &id, bool busy);
    bool busy(const QString &id) const { return m_busy.contains(id); }

signals:
    void countChanged();

private:
    QList<QVariantMap> m_rows;
    QSet<QString> m_busy;
};

} // namespace palvio
