#pragma once

#include "core/api/api_client.h"
#include "core/bookings/order.h"
#include "core/session/session.h"
#include "ui/bookings/booking_lists.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <QtQml/qqml.h>

#include <chrono>

namespace palvio {

// The bookings section: the booking list with its status filter, kept in the local database and
// synchronised incrementally, and the payment proofs waiting for a decision. Loads both lists
// together when given its session, on refresh, on "Try again", on a filter chip, after an action
// and after the detail sheet closes. Any staff member may act; the service decides and its
// sentence is shown as a plain notice.
//
// In QML it is BookingsScreenModel: the name BookingsScreen belongs to the view.
class BookingsScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BookingsScreenModel)
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    // Rows: "record" (booking_view::order, made when the row is first read), "busy" while an
    // action on it runs.
    Q_PROPERTY(palvio::KeyedListModel *orders READ orders CONSTANT)
    // Rows: "record" (booking_view::payment), "busy" while a decision on it runs.
    Q_PROPERTY(palvio::KeyedListModel *payments READ payments CONSTANT)
    // A first load runs with nothing to show.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // "" when the last load went well.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The selected filter key; "" is every booking.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // [{key, label}] in chip order.
    Q_PROPERTY(QVariantList filters READ filters CONSTANT)
    // 0 "Bookings", 1 "Payments".
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    // The plain notice on screen ("" when none); notices wait their turn behind it.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    struct Options {
        // How long the first load waits for the session's local database to open.
        std::chrono::milliseconds storeWait{2000};
        // How long a plain notice stays.
        std::chrono::milliseconds noticeTime{std::chrono::milliseconds(4000)};
    };

    explicit BookingsScreen(QObject *parent = nullptr);
    ~BookingsScreen() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    KeyedListModel *orders() { return &m_orders; }
    KeyedListModel *payments() { return &m_payments; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QString status() const { return m_status; }
    QVariantList filters() const;
    int tab() const { return m_tab; }
    void setTab(int tab);
    QString notice() const { return m_notice; }
    // Every plain notice shown so far, oldest first.
    const QStringList &noticeLog() const { return m_noticeLog; }
    void setOptions(Options options);

    Q_INVOKABLE void load();
    Q_INVOKABLE void chooseStatus(const QString &key);
    Q_INVOKABLE void confirm(const QString &orderId);
    Q_INVOKABLE void complete(const QString &orderId);
    Q_INVOKABLE void approve(const QString &paymentId);
    Q_INVOKABLE void reject(const QString &paymentId);

    QCoro::Task<> reload();
    QCoro::Task<> act(QString orderId, QString action, QString success);
    QCoro::Task<> verify(QString paymentId, bool approved);

    // Where the keyboard goes once an action on the row at `formerRow` went through and the list
    // was loaded again: the next row (the one now in its place when it left the list), else the
    // one before it, else the row itself; -1 when the list is empty. `stillAt` is the row's
    // place in the list now, -1 when it left it.
    static int rowAfterAction(int formerRow, int stillAt, int count);

signals:
    void sessionChanged();
    void changed();
    void noticeChanged();
    // An action on a booking ("orders") or a payment proof ("payments") went through and the
    // lists were loaded again: the card the user acted on may have left its list or lost the
    // button that held the focus, so the view hands the focus on to the card at `row` (-1: the
    // list is empty).
    void actionSettled(const QString &list, int row);

private:
    quint64 m_loadGeneration = 0;
    QCoro::Task<> awaitStore();
    void showOrders(const QList<Order> &orders);
    void showPayments(const QList<PendingPayment> &payments);
    void plainNotice(const QString &text);
    void nextNotice();

    QPointer<Session> m_session;
    QPointer<ApiClient> m_api;
    Options m_options;
    KeyedListModel m_orders;
    KeyedListModel m_payments;
    bool m_loading = true;
    QString m_error;
    QString m_status;
    int m_tab = 0;
    QString m_notice;
    QStringList m_noticeQueue;
    QStringList m_noticeLog;
    QTimer m_noticeTimer;
};

} // namespace palvio
