/*
 * Builds a full booking from the reply's JSON and derives the sheet's money, status and party
 * texts from it. OrderDetail::fromJson opens the nested tour, slot and customer objects first,
 * fills the plain fields from them and from the top level, and hands each array to lines(), which
 * calls the line type's own fromJson. Small helpers decide what a missing key becomes: a fallback
 * text, an empty optional or the current moment. Totals are not stored: paid() and outstanding()
 * work them out from the payment lines at each call, with isPaidStatus as the one test of what
 * counts as paid.
 */
#include "core/bookings/order_detail.h"

#include "core/bookings/booking_json.h"
#include "core/bookings/order.h"

#include <QJsonArray>

#include <algorithm>

namespace palvio {

namespace {

namespace read = bookings::read;

QString text(const QJsonObject &json, const char *key, const QString &fallback = {}) {
    return json::string(json.value(QLatin1String(key)), fallback);
}

std::optional<QString> optionalText(const QJsonObject &json, const char *key) {
    return read::optionalText(json.value(QLatin1String(key)));
}

// The first of two keys that is present.
std::optional<QString> eitherText(const QJsonObject &json, const char *key, const char *other) {
    if (auto first = optionalText(json, key))
        return first;
    return optionalText(json, other);
}

// Each call reads the clock for itself, so two entries of one reply that both lack a date can
// differ by a moment.
QDateTime dateOrNow(const QJsonObject &json, const char *key) {
    return json::date(json.value(QLatin1String(key))).value_or(QDateTime::currentDateTime());
}

std::optional<QDateTime> optionalDate(const QJsonObject &json, const char *key) {
    return json::date(json.value(QLatin1String(key)));
}

// Reads an array into typed lines, keeping the array's order. An absent key gives an empty list,
// while any other value that is not an array goes to read::wrongKind.
template <typename Line> QList<Line> lines(const QJsonObject &json, const char *key) {
    QList<Line> list;
    const QJsonValue value = json.value(QLatin1String(key));
    if (read::absent(value))
        return list;
    if (!value.isArray())
        read::wrongKind(QLatin1StringView(key), "a list");
    for (const QJsonValue &item : value.toArray()) {
        // Elements that are not objects are skipped, so an array of one object, a null and a 3
        // gives one line. An exception from an element's own fromJson is not caught here and ends
        // the reading of the whole booking.
        if (item.isObject())
            list.append(Line::fromJson(item.toObject()));
    }
    return list;
}

} // namespace

PaymentLine PaymentLine::fromJson(const QJsonObject &json) {
    PaymentLine line;
    line.method = text(json, "method", QStringLiteral("UNKNOWN"));
    line.amount = read::number(json, QLatin1StringView("amount"));
    line.status = text(json, "status", QStringLiteral("PENDING"));
    line.createdAt = dateOrNow(json, "createdAt");
    line.reference = eitherText(json, "gatewayReference", "bankReference");
    line.bankName = optionalText(json, "bankName");
    line.screenshotUrl = optionalText(json, "screenshotUrl");
    line.rejectionReason = optionalText(json, "rejectionReason");
    return line;
}

bool PaymentLine::isPaid() const {
    return OrderDetail::isPaidStatus(status);
}

VoucherLine VoucherLine::fromJson(const QJsonObject &json) {
    VoucherLine line;
    line.voucherCode = text(json, "voucherCode");
    line.status = text(json, "status", QStringLiteral("VALID"));
    line.checkedInAt = optionalDate(json, "checkedInAt");
    return line;
}

OrderEvent OrderEvent::fromJson(const QJsonObject &json) {
    OrderEvent event;
    event.action = text(json, "action", QStringLiteral("CHANGED"));
    event.createdAt = dateOrNow(json, "createdAt");
    event.staffName = optionalText(read::object(json, QLatin1StringView("staff")), "name");
    return event;
}

OrderDetail OrderDetail::fromJson(const QJsonObject &json) {
    OrderDetail order;
    const QJsonObject tour = read::object(json, QLatin1StringView("tour"));
    const QJsonObject slot = read::object(json, QLatin1StringView("slot"));
    const QJsonObject customer = read::object(json, QLatin1StringView("customer"));

    order.orderNumber = text(json, "orderNumber");
    // The member's initial value doubles as the fallback, so the defaults are kept in one place,
    // the struct's declaration.
    order.orderStatus = text(json, "orderStatus", order.orderStatus);
    order.paymentStatus = text(json, "paymentStatus", order.paymentStatus);
    order.paymentMethod = text(json, "paymentMethod", order.paymentMethod);
    order.channel = text(json, "channel", order.channel);
    // The booking's own name and phone win over those of the nested customer, and "Guest" is left
    // only when neither gives a name.
    order.customerName = optionalText(json, "customerName")
                             .value_or(text(customer, "name", QStringLiteral("Guest")));
    order.customerPhone = optionalText(json, "customerPhone").value_or(text(customer, "phone"));
    order.customerEmail = optionalText(json, "customerEmail");
    // Looked up in a second step, unlike the phone, so that an email found in neither place stays
    // an empty optional instead of becoming an empty string.
    if (!order.customerEmail)
        order.customerEmail = optionalText(customer, "email");
    order.tourName = text(tour, "name", order.tourName);
    order.city = optionalText(tour, "city");
    // A slot without a date stays undated; the current moment is not put in its place, as it is
    // for createdAt.
    order.date = optionalDate(slot, "date");
    order.startTime = optionalText(slot, "startTime");
    order.endTime = optionalText(slot, "endTime");
    // A reply without head counts reads as one adult, no children and no infants.
    order.paxAdult = read::count(json, QLatin1StringView("paxAdult"), 1);
    order.paxChild = read::count(json, QLatin1StringView("paxChild"), 0);
    order.paxInfant = read::count(json, QLatin1StringView("paxInfant"), 0);
    order.subtotal = read::number(json, QLatin1StringView("subtotal"));
    order.discount = read::number(json, QLatin1StringView("discount"));
    order.taxAmount = read::number(json, QLatin1StringView("taxAmount"));
    order.totalAmount = read::number(json, QLatin1StringView("totalAmount"));
    order.couponCode = optionalText(json, "couponCode");
    order.pickupLocation = optionalText(json, "pickupLocation");
    order.specialRequests = optionalText(json, "specialRequests");
    order.payments = lines<PaymentLine>(json, "payments");
    order.vouchers = lines<VoucherLine>(json, "vouchers");
    order.auditLogs = lines<OrderEvent>(json, "auditLogs");
    order.createdAt = dateOrNow(json, "createdAt");
    order.confirmedAt = optionalDate(json, "confirmedAt");
    order.completedAt = optionalDate(json, "completedAt");
    order.cancelledAt = optionalDate(json, "cancelledAt");
    order.cancelReason = optionalText(json, "cancelReason");
    return order;
}

double OrderDetail::paid() const {
    double sum = 0;
    for (const PaymentLine &payment : payments) {
        // Lines in any other status add nothing: 10 VERIFIED, 5 PENDING and 2.5 PAID sum to 12.5.
        if (payment.isPaid())
            sum += payment.amount;
    }
    return sum;
}

double OrderDetail::outstanding() const {
    // With a total of 20, payments of 12.5 leave 7.5, and payments of 25 give -5, which is raised
    // to 0.
    return std::max(0.0, totalAmount - paid());
}

QString OrderDetail::party() const {
    return bookings::party(paxAdult, paxChild, paxInfant);
}

bool OrderDetail::paymentStatusPaid() const {
    return isPaidStatus(paymentStatus);
}

QString OrderDetail::label(const QString &status) {
    const QString upper = status.toUpper();
    if (upper == QLatin1String("PENDING_PAYMENT"))
        return QStringLiteral("awaiting payment");
    if (upper == QLatin1String("PAYMENT_SUBMITTED"))
        return QStringLiteral("checking payment");
    if (upper == QLatin1String("CANCELLATION_REQUESTED"))
        return QStringLiteral("cancellation asked");
    // The original text can be passed on because spaced() lowers the case itself: "NO_SHOW" and
    // "no_show" both give "no show".
    return spaced(status);
}

QString OrderDetail::statusTone(const QString &orderStatus) {
    const QString upper = orderStatus.toUpper();
    // A substring test, so that "CANCELLED" and "CANCELLATION_REQUESTED" both take the danger
    // tone; the tests below need the whole word.
    if (upper.contains(QLatin1String("CANCEL")))
        return QStringLiteral("danger");
    if (upper == QLatin1String("CONFIRMED"))
        return QStringLiteral("success");
    if (upper == QLatin1String("COMPLETED"))
        return QStringLiteral("brand");
    if (upper == QLatin1String("NO_SHOW"))
        return QStringLiteral("danger");
    // Everything not matched above ends here, including "PENDING_PAYMENT", "PAYMENT_SUBMITTED", an
    // empty status and one this app does not know.
    return QStringLiteral("pending");
}

QString OrderDetail::absolute(const QString &screenshotUrl, const QString &baseUrl) {
    if (screenshotUrl.startsWith(QLatin1String("http")))
        return screenshotUrl;
    // The two are joined as they stand, with no slash added, so the separator has to come from one
    // of them.
    return baseUrl + screenshotUrl;
}

bool OrderDetail::isPaidStatus(const QString &status) {
    // The whole status is compared, not a part of it, so "UNPAID" does not count as paid.
    return upperEquals(status, QLatin1StringView("PAID")) ||
           upperEquals(status, QLatin1StringView("VERIFIED")) ||
           upperEquals(status, QLatin1StringView("APPROVED"));
}

QString OrderDetail::spaced(const QString &text) {
    QString result = text.toLower();
    result.replace(QLatin1Char('_'), QLatin1Char(' '));
    return result;
}

} // namespace palvio
