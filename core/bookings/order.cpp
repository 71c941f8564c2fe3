/*
 * Turns booking and payment JSON into records and formats their fields for display. Both fromJson
 * methods use the strict readers for numbers and nested objects, so a value of the wrong kind
 * throws TransportError while an absent one takes its default. Slot dates and number formatters
 * are cached per thread, which lets records be built on a pool thread without locks. The functions
 * in the bookings namespace turn plain values into wording, colours, money text and filters.
 */
#include "core/bookings/order.h"

#include "core/bookings/booking_json.h"

#include <QHash>

#include <memory>

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>

namespace palvio {

namespace {

const QLatin1StringView kId("id");

// Both types hold UTF-16, so the units are copied unchanged; passing the length means no
// terminator is needed.
QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// US English number formatting of a fixed pattern. Formatters are costly to make and used for
// every card on screen; each thread keeps its own.
QString formatNumber(double amount, const char16_t *pattern) {
    // The key is the pattern's address, not its text, so callers must pass string literals or
    // other storage that outlives the thread's cache.
    thread_local QHash<const char16_t *, std::shared_ptr<icu::DecimalFormat>> formats;
    std::shared_ptr<icu::DecimalFormat> format = formats.value(pattern);
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        auto *symbols = new icu::DecimalFormatSymbols(icu::Locale("en", "US"), status);
        if (U_FAILURE(status)) {
            // No format has adopted the symbols yet, so they are freed by hand.
            delete symbols;
            return {};
        }
        // The format adopts the symbols.
        format = std::make_shared<icu::DecimalFormat>(icu::UnicodeString(pattern), symbols, status);
        if (U_FAILURE(status))
            return {};
        formats.insert(pattern, format);
    }
    icu::UnicodeString out;
    format->format(amount, out);
    return fromIcu(out);
}

// Slot dates repeat across thousands of bookings (a few months of days), and turning one into
// local time looks up the zone's rules: each thread keeps the dates it has read. Bounded, in
// case of a list of many distinct moments.
std::optional<QDateTime> slotDate(const QJsonValue &value) {
    if (!value.isString())
        return json::date(value);
    thread_local QHash<QString, std::optional<QDateTime>> seen;
    const QString text = value.toString();
    // A text that gave no date is remembered too, because the stored value is itself an optional.
    if (const auto found = seen.constFind(text); found != seen.constEnd())
        return *found;
    if (seen.size() >= 4096)
        seen.clear();
    std::optional<QDateTime> date = json::date(value);
    seen.insert(text, date);
    return date;
}

} // namespace

// A throw from here fails a whole service reply, but drops just the one row when BookingsApi reads
// its cache. A record without party counts is taken as one adult.
Order Order::fromJson(const QJsonObject &json) {
    namespace read = bookings::read;
    Order order;
    order.id = json::string(json.value(kId));
    order.orderNumber = json::string(json.value(QLatin1String("orderNumber")));
    order.customerName =
        json::string(json.value(QLatin1String("customerName")), QStringLiteral("Guest"));
    const QJsonObject tour = read::object(json, QLatin1StringView("tour"));
    order.tourName = json::string(tour.value(QLatin1String("name")), QStringLiteral("Tour"));
    order.orderStatus =
        json::string(json.value(QLatin1String("orderStatus")), QStringLiteral("PENDING_PAYMENT"));
    order.paymentStatus =
        json::string(json.value(QLatin1String("paymentStatus")), QStringLiteral("PENDING"));
    order.totalAmount = read::number(json, QLatin1StringView("totalAmount"));
    order.paxAdult = read::count(json, QLatin1StringView("paxAdult"), 1);
    order.paxChild = read::count(json, QLatin1StringView("paxChild"), 0);
    order.paxInfant = read::count(json, QLatin1StringView("paxInfant"), 0);
    const QJsonObject slot = read::object(json, QLatin1StringView("slot"));
    order.date = slotDate(slot.value(QLatin1String("date")));
    order.startTime = read::optionalText(slot.value(QLatin1String("startTime")));
    return order;
}

QString Order::party() const {
    // The qualification is needed: inside this member, an unqualified party would find the member
    // itself.
    return bookings::party(paxAdult, paxChild, paxInfant);
}

PendingPayment PendingPayment::fromJson(const QJsonObject &json) {
    namespace read = bookings::read;
    PendingPayment payment;
    payment.id = json::string(json.value(kId));
    const QJsonObject order = read::object(json, QLatin1StringView("order"));
    payment.orderNumber = json::string(order.value(QLatin1String("orderNumber")));
    payment.customerName =
        json::string(order.value(QLatin1String("customerName")), QStringLiteral("Guest"));
    payment.amount = read::number(json, QLatin1StringView("amount"));
    payment.method =
        json::string(json.value(QLatin1String("method")), QStringLiteral("BANK_TRANSFER"));
    // screenshotUrl is consulted only when proofUrl is missing or null; an empty proofUrl still
    // wins.
    const QJsonValue proof = json.value(QLatin1String("proofUrl"));
    payment.proofUrl = read::optionalText(
        read::absent(proof) ? json.value(QLatin1String("screenshotUrl")) : proof);
    return payment;
}

namespace bookings {

// Adults are shown even at zero, children and infants only above it: 2, 1, 0 gives "2 adults, 1
// child", and 1, 2, 1 gives "1 adult, 2 children, 1 infant".
QString party(int adults, int children, int infants) {
    QString text = QString::number(adults) + QStringLiteral(" adult");
    if (adults != 1)
        text += QLatin1Char('s');
    if (children > 0) {
        text += QStringLiteral(", ") + QString::number(children) + QStringLiteral(" child");
        if (children != 1)
            text += QStringLiteral("ren");
    }
    if (infants > 0) {
        text += QStringLiteral(", ") + QString::number(infants) + QStringLiteral(" infant");
        if (infants != 1)
            text += QLatin1Char('s');
    }
    return text;
}

// Only the first letter is raised, so "PENDING_PAYMENT" becomes "Pending payment".
QString label(const QString &status) {
    QString text = status;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text = text.toLower();
    // Only an ASCII letter or digit is capitalised, as a word-character match would.
    if (!text.isEmpty()) {
        const char16_t first = text.front().unicode();
        if (first >= u'a' && first <= u'z')
            text[0] = QChar(char16_t(first - (u'a' - u'A')));
    }
    return text;
}

// Colours are opaque 0xAARRGGBB values. The match is exact and case-sensitive, and an unknown
// status gives nothing, which the caller must handle.
std::optional<QRgb> statusColor(QStringView orderStatus) {
    static const QHash<QString, QRgb> colours{
        {QStringLiteral("PENDING_PAYMENT"), 0xFFD97706},
        {QStringLiteral("PAYMENT_SUBMITTED"), 0xFF0369A1},
        {QStringLiteral("CONFIRMED"), 0xFF059669},
        {QStringLiteral("COMPLETED"), 0xFF4338CA},
        {QStringLiteral("CANCELLED"), 0xFFDC2626},
        {QStringLiteral("CANCELLATION_REQUESTED"), 0xFFC2410C},
        {QStringLiteral("REFUNDED"), 0xFF57534E},
        {QStringLiteral("NO_SHOW"), 0xFF57534E},
    };
    const auto found = colours.constFind(orderStatus.toString());
    if (found == colours.constEnd())
        return std::nullopt;
    return *found;
}

// No digit grouping and the unit last: 1234.5 gives "1234.500 OMR".
QString cardMoney(double amount) {
    return formatNumber(amount, u"0.000") + QStringLiteral(" OMR");
}

// The single quotes make the unit literal text inside the pattern; 1234.5 gives "OMR 1,234.500".
QString bookingMoney(double amount) {
    return formatNumber(amount, u"'OMR '#,##0.000");
}

// The first entry's empty status matches what BookingsApi::orders treats as unfiltered, the one
// request that uses the cache; the other codes go out as its status query.
const QList<StatusFilter> &statusFilters() {
    static const QList<StatusFilter> filters{
        {QString(), QStringLiteral("All")},
        {QStringLiteral("PENDING_PAYMENT"), QStringLiteral("Unpaid")},
        {QStringLiteral("PAYMENT_SUBMITTED"), QStringLiteral("Checking")},
        {QStringLiteral("CONFIRMED"), QStringLiteral("Confirmed")},
        {QStringLiteral("COMPLETED"), QStringLiteral("Done")},
    };
    return filters;
}

} // namespace bookings
} // namespace palvio
