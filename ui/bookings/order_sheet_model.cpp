/*
 * Fetches one booking and turns it into nested maps of finished texts for the detail sheet. The
 * setters only store the session and the id; load() starts reload(), which empties the sheet,
 * awaits the service, discards an answer that a newer load has overtaken, and otherwise fills
 * either the view or the error. view() is static and works from the booking and base URL it is
 * given, using the small helpers below so that rows of one kind carry the same keys.
 */
#include "ui/bookings/order_sheet_model.h"
#include "core/api/api_errors.h"
#include "core/bookings/bookings_api.h"
#include "core/bookings/order.h"
#include "ui/inbox/cldr_dates.h"

#include <QVariantList>

namespace palvio {

namespace {

// The "jm" skeleton asks for hours and minutes in the clock style the locale prefers. Callers
// choose the date part: history events leave out the year, payments and check-ins include it.
QString moment(const QDateTime &when, const QString &dateSkeleton) {
    return CldrDates::skeleton(when, dateSkeleton) + QLatin1Char(' ') +
           CldrDates::skeleton(when, QStringLiteral("jm"));
}

QVariantMap badge(const QString &label, const QString &tone) {
    return {{QStringLiteral("label"), label}, {QStringLiteral("tone"), tone}};
}

QVariantMap line(const QString &icon, const QString &label, const QString &value) {
    return {{QStringLiteral("icon"), icon},
            {QStringLiteral("label"), label},
            {QStringLiteral("value"), value}};
}

// Sets all five keys, divider included, so that the view can read any row the same way. view()
// turns divider on for the separating row.
QVariantMap money(const QString &label, const QString &amount, bool emphasis = false,
                  bool danger = false) {
    return {{QStringLiteral("label"), label},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("emphasis"), emphasis},
            {QStringLiteral("danger"), danger},
            {QStringLiteral("divider"), false}};
}

QVariantMap historyEvent(const QString &label, const QDateTime &when,
                         const std::optional<QString> &who = std::nullopt) {
    QString text = label;
    if (who)
        text += QStringLiteral(" · ") + *who;
    return {{QStringLiteral("label"), text},
            {QStringLiteral("time"), moment(when, QStringLiteral("MMMd"))}};
}

// A missing text and an empty one are treated alike, so that no line appears with a label and no
// value.
bool present(const std::optional<QString> &text) {
    return text && !text->isEmpty();
}

} // namespace

OrderSheetModel::OrderSheetModel(QObject *parent)
    : QObject(parent) {}

void OrderSheetModel::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    m_api = session ? session->api() : nullptr;
    emit changed();
}

// reload() reads the id when it starts, so it must be set before load(); setting it alone asks the
// service nothing.
void OrderSheetModel::setOrderId(const QString &id) {
    if (id == m_orderId)
        return;
    m_orderId = id;
    emit changed();
}

void OrderSheetModel::load() {
    // The sheet's state carries the outcome; the task has nothing more to report.
    QCoro::connect(reload(), this, [] {});
}

QCoro::Task<> OrderSheetModel::reload() {
    QPointer<OrderSheetModel> self(this);
    const int serial = ++m_serial;
    m_loading = true;
    m_error.clear();
    // The former booking goes before the request starts, so its contents cannot stand under
    // another id while loading, and loaded() stays false if this load fails.
    m_detail.reset();
    m_view.clear();
    emit changed();

    // The outcome is held in locals and reaches the members only after the check below, so an
    // overtaken load changes nothing.
    std::optional<OrderDetail> detail;
    QString error;
    try {
        if (!m_api)
            throw std::runtime_error("signed out");
        OrderDetail loaded = co_await BookingsApi::order(m_api, m_orderId);
        detail = std::move(loaded);
    } catch (const ApiException &e) {
        // The service's own sentence is shown when there is one; other failures, the missing
        // client above included, get the general text.
        error = e.error();
    } catch (...) {
        error = QStringLiteral("That booking could not be loaded");
    }
    // If a second load starts while the first waits, m_serial is 2 and the first, holding 1, stops
    // here. Loading and error are then left for the second to settle.
    if (!self || serial != m_serial)
        co_return;
    if (detail) {
        // The view must be built before the next line moves the detail away.
        m_view = view(*detail, m_api ? m_api->baseUrl() : QString());
        m_detail = std::move(detail);
    } else {
        m_error = error;
    }
    m_loading = false;
    emit changed();
}

QString OrderSheetModel::departure(const OrderDetail &d) {
    // Without a date the times are dropped too, as they would mean little alone.
    if (!d.date)
        return QStringLiteral("Date not set");
    QStringList parts{CldrDates::pattern(*d.date, QStringLiteral("EEEE d MMMM y"))};
    // Start and end are added independently, so a booking with only an end time reads as the date
    // followed by "· – 12:00".
    if (d.startTime)
        parts << *d.startTime;
    if (d.endTime)
        parts << QStringLiteral("– ") + *d.endTime;
    return parts.join(QStringLiteral(" · "));
}

QString OrderSheetModel::partyLine(const OrderDetail &d) {
    // Infants are not counted: 2 adults, no children and 1 infant make 2 + 0 = 2 seats. The plural
    // is dropped for exactly 1, so zero reads "0 seats".
    const int seats = d.paxAdult + d.paxChild;
    return d.party() + QStringLiteral("  ·  ") + QString::number(seats) + QStringLiteral(" seat") +
           (seats == 1 ? QString() : QStringLiteral("s"));
}

QVariantMap OrderSheetModel::view(const OrderDetail &d, const QString &baseUrl) {
    const QString status = d.orderStatus.toUpper();
    // Matches any status containing the word, in upper or lower case, rather than one exact
    // spelling.
    const bool cancelled = status.contains(QLatin1String("CANCEL"));

    // The payment badge knows two tones only: whatever does not count as paid is shown as pending.
    QVariantList badges{
        badge(OrderDetail::label(d.orderStatus), OrderDetail::statusTone(d.orderStatus)),
        badge(d.paymentStatus.toLower(),
              d.paymentStatusPaid() ? QStringLiteral("success") : QStringLiteral("pending")),
        badge(QStringLiteral("via ") + d.channel.toLower(), QStringLiteral("neutral"))};

    QVariantList lines{line(QStringLiteral("event"), QStringLiteral("Departs"), departure(d)),
                       line(QStringLiteral("group"), QStringLiteral("Party"), partyLine(d))};
    if (d.city)
        lines << line(QStringLiteral("place"), QStringLiteral("City"), *d.city);
    if (present(d.pickupLocation))
        lines << line(QStringLiteral("directions_car"), QStringLiteral("Pickup"),
                      *d.pickupLocation);
    if (present(d.specialRequests))
        lines << line(QStringLiteral("sticky_note_2"), QStringLiteral("Requests"),
                      *d.specialRequests);

    QStringList contact{d.customerPhone};
    if (present(d.customerEmail))
        contact << *d.customerEmail;

    QVariantList amounts{money(QStringLiteral("Subtotal"), bookings::bookingMoney(d.subtotal))};
    // The discount is a positive amount, so the minus sign (U+2212) is put in front here. The
    // coupon code is named in the label when there is one; a zero discount adds no row.
    if (d.discount > 0) {
        const QString label = d.couponCode
                                  ? QStringLiteral("Discount (") + *d.couponCode + QLatin1Char(')')
                                  : QStringLiteral("Discount");
        amounts << money(label, QChar(0x2212) + bookings::bookingMoney(d.discount));
    }
    if (d.taxAmount > 0)
        amounts << money(QStringLiteral("VAT"), bookings::bookingMoney(d.taxAmount));
    // An ordinary money row with empty texts and the flag switched on, which separates the parts
    // of the sum from the totals.
    QVariantMap divider = money(QString(), QString());
    divider[QStringLiteral("divider")] = true;
    amounts << divider;
    amounts << money(QStringLiteral("Total"), bookings::bookingMoney(d.totalAmount), true);
    amounts << money(QStringLiteral("Paid"), bookings::bookingMoney(d.paid()));
    // The small margin keeps a rounding remainder from appearing as a debt: 0.0004 adds no row,
    // 0.001 does. The row is both emphasised and marked as danger.
    if (d.outstanding() > 0.0005)
        amounts << money(QStringLiteral("Outstanding"), bookings::bookingMoney(d.outstanding()),
                         true, true);

    QVariantList payments;
    for (const PaymentLine &p : d.payments) {
        QStringList parts{OrderDetail::spaced(p.method)};
        if (p.bankName)
            parts << *p.bankName;
        parts << moment(p.createdAt, QStringLiteral("yMMMd"));
        // Paid is tested first, then REJECTED whatever its case; any other status falls to
        // pending.
        const QString tone = p.isPaid() ? QStringLiteral("success")
                             : p.status.toUpper() == QLatin1String("REJECTED")
                                 ? QStringLiteral("danger")
                                 : QStringLiteral("pending");
        // hasRejection is separate because a missing reason and an empty one both give "" in
        // rejection. Reference and receiptUrl have no such flag: "" means there is nothing to
        // show.
        payments << QVariantMap{
            {QStringLiteral("amount"), bookings::bookingMoney(p.amount)},
            {QStringLiteral("status"), p.status.toLower()},
            {QStringLiteral("tone"), tone},
            {QStringLiteral("line"), parts.join(QStringLiteral(" · "))},
            {QStringLiteral("reference"),
             present(p.reference) ? QStringLiteral("Ref ") + *p.reference : QString()},
            {QStringLiteral("rejection"), p.rejectionReason.value_or(QString())},
            {QStringLiteral("hasRejection"), p.rejectionReason.has_value()},
            {QStringLiteral("receiptUrl"),
             p.screenshotUrl ? OrderDetail::absolute(*p.screenshotUrl, baseUrl) : QString()},
        };
    }

    QVariantList vouchers;
    for (const VoucherLine &v : d.vouchers) {
        const QString upper = v.status.toUpper();
        // Only VALID and USED have tones of their own; any other status, including one not known
        // here, is shown as danger.
        vouchers << QVariantMap{
            {QStringLiteral("code"), v.voucherCode},
            {QStringLiteral("checkedIn"),
             v.checkedInAt
                 ? QStringLiteral("Checked in ") + moment(*v.checkedInAt, QStringLiteral("yMMMd"))
                 : QString()},
            {QStringLiteral("status"), v.status.toLower()},
            {QStringLiteral("tone"), upper == QLatin1String("VALID")  ? QStringLiteral("success")
                                     : upper == QLatin1String("USED") ? QStringLiteral("neutral")
                                                                      : QStringLiteral("danger")},
        };
    }

    // The milestones come first in a fixed order, then the audit entries in the order they arrive;
    // the two groups are not merged by time. "Booked" is always there, so the history is never
    // empty.
    QVariantList events{historyEvent(QStringLiteral("Booked"), d.createdAt)};
    if (d.confirmedAt)
        events << historyEvent(QStringLiteral("Confirmed"), *d.confirmedAt);
    if (d.completedAt)
        events << historyEvent(QStringLiteral("Completed"), *d.completedAt);
    if (d.cancelledAt)
        events << historyEvent(QStringLiteral("Cancelled"), *d.cancelledAt);
    // At most the first eight entries are taken: with 10 logs, indexes 0 to 7. Together with the
    // four milestones the history has no more than 12 rows.
    for (qsizetype i = 0; i < d.auditLogs.size() && i < 8; ++i) {
        const OrderEvent &e = d.auditLogs.at(i);
        events << historyEvent(OrderDetail::spaced(e.action), e.createdAt, e.staffName);
    }

    // The cancelled flag needs both a cancelled status and a reason. cancelText is filled in
    // regardless, and without a reason is just "Cancelled: ", so the view must look at the flag
    // before showing it.
    return QVariantMap{
        {QStringLiteral("tourName"), d.tourName},
        {QStringLiteral("orderNumber"), d.orderNumber},
        {QStringLiteral("badges"), badges},
        {QStringLiteral("cancelled"), cancelled && d.cancelReason.has_value()},
        {QStringLiteral("cancelText"),
         QStringLiteral("Cancelled: ") + d.cancelReason.value_or(QString())},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("customerName"), d.customerName},
        {QStringLiteral("customerPhone"), d.customerPhone},
        {QStringLiteral("contactLine"), contact.join(QStringLiteral(" · "))},
        {QStringLiteral("money"), amounts},
        {QStringLiteral("paidBy"),
         QStringLiteral("Paid by ") + OrderDetail::spaced(d.paymentMethod)},
        {QStringLiteral("payments"), payments},
        {QStringLiteral("vouchers"), vouchers},
        {QStringLiteral("events"), events},
    };
}

} // namespace palvio
