#pragma once

#include "core/api/api_client.h"
#include "core/bookings/order_detail.h"
#include "core/session/session.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <QtQml/qqml.h>

namespace palvio {

// The booking detail sheet's state: one booking asked from the service each time the sheet
// opens (never the cache), with every text of the sheet worked out here so the view only lays
// them out.
class OrderSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY changed)
    Q_PROPERTY(QString orderId READ orderId WRITE setOrderId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The sentence of a failed load; "" otherwise.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The sheet's contents; see view() for the keys.
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)

public:
    explicit OrderSheetModel(QObject *parent = nullptr);

    Session *session() const { return m_session; }
    void setSession(Session *session);
    QString orderId() const { return m_orderId; }
    void setOrderId(const QString &id);
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool loaded() const { return m_detail.has_value(); }
    QVariantMap view() const { return m_view; }
    const std::optional<OrderDetail> &detail() const { return m_detail; }

    Q_INVOKABLE void load();
    QCoro::Task<> reload();

    // The whole sheet for a booking: {tourName, orderNumber, badges [{label, tone}], cancelled
    // (bool), cancelText, lines [{icon, label, value}], customerName, customerPhone, contactLine,
    // money [{label, amount, emphasis, danger, divider}], paidBy, payments [{amount, status,
    // tone, line, reference, rejection, receiptUrl}], vouchers [{code, checkedIn, status, tone}],
    // events [{label, time}]}. Receipt paths are resolved against `baseUrl`.
    static QVariantMap view(const OrderDetail &detail, const QString &baseUrl);
    // "Tuesday 4 March 2025 · 08:30 · – 12:00", or "Date not set".
    static QString departure(const OrderDetail &detail);
    // "2 adults, 1 infant  ·  2 seats".
    static QString partyLine(const OrderDetail &detail);

signals:
    void changed();

private:
    QPointer<Session> m_session;
    QPointer<ApiClient> m_api;
    QString m_orderId;
    bool m_loading = true;
    QString m_error;
    std::optional<OrderDetail> m_detail;
    QVariantMap m_view;
    // Counts loads, so that only the latest one's answer is kept.
    int m_serial = 0;
};

} // namespace palvio
