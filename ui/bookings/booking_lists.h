#pragma once

#include "core/bookings/order.h"

#include <QAbstractListModel>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <optional>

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
//
// A row holds its source (a booking, say) and makes its "record" from it with the model's view
// the first time the row is read, so that only the rows a view shows pay for their texts.
// Sources are compared with ==, so the type must have one (QMetaType finds it).
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { RecordRole = Qt::UserRole + 1, BusyRole, IdRole };
    // A row's record from its source. Without one the source is its own record (a map).
    using View = std::function<QVariantMap(const QVariant &source)>;
    struct Source {
        // Empty for an entry kept in place by position.
        QString id;
        QVariant value;
    };

    explicit KeyedListModel(View view = {}, QObject *parent = nullptr);

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSources(const QList<Source> &sources);
    // Maps that are their own records, each carrying its "id".
    void setRecords(const QList<QVariantMap> &records);
    // Every row's record, made now where not made yet.
    QList<QVariantMap> records() const;
    int indexOf(const QString &id) const;
    void setBusy(const QString &id, bool busy);
    bool busy(const QString &id) const { return m_busy.contains(id); }

signals:
    void countChanged();

private:
    struct Row {
        QString id;
        QVariant source;
        mutable std::optional<QVariantMap> record;
    };
    const QVariantMap &recordOf(const Row &row) const;

    View m_view;
    QList<Row> m_rows;
    QSet<QString> m_busy;
};

} // namespace palvio
