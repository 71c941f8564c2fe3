/*
 * Invents the payments, voucher and event history that fit one demo order's status, and returns
 * the order's remaining details as JSON text. seed() first draws the money split and trip details,
 * then takes one branch by status; the branches share small lambdas that write rows and move a
 * common clock forward. Every choice comes from the DemoRandom passed in, so adding, removing or
 * reordering a draw changes the values that follow. The rows go through three statements prepared
 * once and reused for each order.
 */
#include "demo_bookings.h"

#include "demo_data.h"
#include "json_util.h"

#include <QJsonObject>

#include <cmath>
#include <string_view>

namespace palvio::devservice {

namespace {

// Both spans are in milliseconds, the unit of the clock in seed().
constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;

// Where each demo tour (in the order of demo_texts::tours()) sets off.
constexpr std::string_view kCities[] = {"Bidiyah", "Sur",   "Al Hamra", "Muscat",
                                        "Muscat",  "Nizwa", "Muscat"};
constexpr std::string_view kPickups[] = {"Crowne Plaza Muscat lobby", "Al Bustan Palace",
                                         "Nizwa Heritage Inn", "Muttrah Corniche, fish market"};
constexpr std::string_view kRequests[] = {"Vegetarian lunch for two", "Child seat, please",
                                          "Celebrating a birthday", ""};
// WHATSAPP fills two of the four places, so an even pick gives it half of the orders.
constexpr std::string_view kChannels[] = {"WEB", "WHATSAPP", "WHATSAPP", "AGENT"};
constexpr std::string_view kBanks[] = {"Bank Muscat", "NBO", "Sohar International"};
constexpr std::string_view kCancelReasons[] = {"Flight changed", "Customer fell ill", ""};

// Rounds to three decimals, halves away from zero: 4.76190 becomes 4.762.
double round3(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

bool isAny(std::string_view status, std::initializer_list<std::string_view> list) {
    for (const auto candidate : list) {
        if (status == candidate) {
            return true;
        }
    }
    return false;
}

// Staff ids in seeding order: owner, admin, agent, finance, viewer.
const std::string &staffAt(const std::vector<std::string> &ids, size_t index) {
    // An index past the end falls back to the last id: with three ids, index 3 gives the third.
    // The list must hold at least one id.
    return ids[std::min(index, ids.size() - 1)];
}

} // namespace

// The tables must exist by now, since preparing an insert into a missing table throws. The
// statements borrow the connection of db.
BookingSeeder::BookingSeeder(Database &db, std::vector<std::string> staffIds)
    : m_payment(db.prepare("INSERT INTO payments(id, workspace_id, order_id, amount, method, "
                           "status, proof_url, created_at, detail) "
                           "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"))
    , m_voucher(db.prepare(
          "INSERT INTO vouchers(order_id, code, status, checked_in_at) VALUES(?, ?, ?, ?)"))
    , m_event(db.prepare(
          "INSERT INTO order_events(order_id, action, staff_id, created_at) VALUES(?, ?, ?, ?)"))
    , m_staffIds(std::move(staffIds)) {}

std::string BookingSeeder::seed(const OrderSeed &order, DemoRandom &random) {
    // A view into the order's own string, valid as long as the order is.
    const std::string_view status = order.orderStatus;
    const std::string &agent = staffAt(m_staffIds, 2);
    const std::string &finance = staffAt(m_staffIds, 3);
    const std::string &owner = staffAt(m_staffIds, 0);
    QJsonObject detail;

    // Money: the total stays what the list shows; VAT and a discount are carved out of it.
    const double tax = random.percent(50) ? round3(order.total * 5.0 / 105.0) : 0.0;
    // About a quarter of the orders get a discount of a tenth of the total, and a coupon code
    // appears only together with one.
    double discount = 0;
    if (random.percent(25)) {
        discount = round3(order.total * 0.1);
        if (random.percent(60)) {
            detail.insert("couponCode", "SUMMER");
        }
    }
    // Worked backwards so that subtotal - discount + tax gives the total again. A total of 105
    // with tax 5 (105 * 5 / 105) and discount 10.5 has the subtotal 110.5.
    detail.insert("subtotal", round3(order.total - tax + discount));
    detail.insert("discount", discount);
    detail.insert("taxAmount", tax);
    // The remainder keeps the index inside the seven cities: tour 8 wraps to entry 1, "Sur".
    detail.insert("city", qstr(kCities[size_t(order.tourIndex) % std::size(kCities)]));
    detail.insert("channel", qstr(random.pick(kChannels)));
    // When the draw fails, the key is left out altogether and no second draw is made; the two
    // blocks below work alike.
    if (random.percent(50)) {
        detail.insert("pickupLocation", qstr(random.pick(kPickups)));
    }
    if (random.percent(40)) {
        detail.insert("specialRequests", qstr(random.pick(kRequests)));
    }
    if (random.percent(60)) {
        detail.insert("endTime", random.percent(50) ? "12:00" : "18:30");
    }

    // The clock of the order's history. The lambdas capture it by reference, so each event starts
    // from where the last one ended.
    int64_t at = order.createdAt;
    auto event = [&](std::string_view action, const std::optional<std::string> &staff) {
        // Moves the clock before writing, so events never share a time. Created at 09:00 with
        // draws of 30 and 60, an order has ORDER_CREATED at 09:30 and its next event at 10:30. No
        // staff id is stored as NULL.
        at += random.between(10, 300) * kMinute;
        m_event.bindAll(order.id, std::string(action), staff, isoUtc(at)).run();
    };
    event("ORDER_CREATED", std::nullopt);

    int paymentCount = 0;
    auto payment = [&](std::string_view method, std::string_view paymentStatus,
                       std::optional<std::string> proof, QJsonObject extra) {
        // Numbers the payments within one order. An order id abc17 loses its first three
        // characters and gives pay-17-1, then pay-17-2. The row takes the clock as it stands,
        // without moving it, so the event written afterwards is later than its payment. Each
        // attempt, even a rejected one, carries the full total.
        ++paymentCount;
        m_payment
            .bindAll("pay-" + order.id.substr(3) + "-" + std::to_string(paymentCount),
                     order.workspaceId, order.id, order.total, std::string(method),
                     std::string(paymentStatus), proof, isoUtc(at), toJsonText(extra))
            .run();
    };
    // Every other proof is a PDF, the rest a picture of a receipt.
    auto proof = [&] {
        // A picture takes a second draw for its number; the PDF does not.
        return random.percent(50)
                   ? std::string("/media/demo/receipt-4.pdf")
                   : "/media/demo/receipt-" + std::to_string(random.between(1, 3)) + ".bmp";
    };
    auto bankTransfer = [&] {
        // Braced initializers are evaluated left to right, so the bank is drawn before the
        // reference.
        return QJsonObject{
            {"bankName", qstr(random.pick(kBanks))},
            {"bankReference", qstr("TRX" + std::to_string(random.between(100000, 999999)))}};
    };

    if (status == "PENDING_PAYMENT") {
        detail.insert("paymentMethod", "UNKNOWN");
        // Reminders pile up on unpaid bookings; some carry more history than the sheet shows.
        const int64_t reminders = random.between(0, 10);
        // A draw of zero leaves the order without reminders.
        for (int64_t k = 0; k < reminders; ++k) {
            event("PAYMENT_REMINDER_SENT", agent);
        }
        if (random.percent(30)) {
            // The transfer is drawn in a statement of its own, leaving proof() as the one argument
            // below that draws, so the order of draws is fixed.
            auto rejected = bankTransfer();
            rejected.insert("rejectionReason", "The amount does not match the booking");
            payment("BANK_TRANSFER", "REJECTED", proof(), rejected);
            event("PAYMENT_REJECTED", finance);
        }
    } else if (status == "PAYMENT_SUBMITTED") {
        detail.insert("paymentMethod", "BANK_TRANSFER");
        // An earlier refused attempt takes payment number 1, and the submission now waiting
        // becomes number 2.
        if (random.percent(25)) {
            auto rejected = bankTransfer();
            rejected.insert("rejectionReason", "The receipt is unreadable");
            payment("BANK_TRANSFER", "REJECTED", proof(), rejected);
            event("PAYMENT_REJECTED", finance);
        }
        // One draw per statement, so that every compiler draws in the same order (the transfer
        // before its receipt, as the data set has always been made).
        const QJsonObject transfer = bankTransfer();
        const std::string receipt = proof();
        payment("BANK_TRANSFER", "SUBMITTED", receipt, transfer);
        event("PAYMENT_SUBMITTED", std::nullopt);
    } else if (status == "CANCELLED") {
        detail.insert("paymentMethod", "UNKNOWN");
        // This branch writes no payment and no voucher. cancelledAt is an hour after the last
        // event, and the ORDER_CANCELLED event follows it, since event() moves the clock again.
        at += kHour;
        detail.insert("cancelledAt", qstr(isoUtc(at)));
        detail.insert("cancelReason", qstr(random.pick(kCancelReasons)));
        event("ORDER_CANCELLED", owner);
    } else {
        // Paid at some point: confirmed, completed, cancelled after paying, refunded, no-show.
        const bool card = random.percent(40);
        // Any status not matched above lands here, so a new unpaid status needs its own branch or
        // it gets a payment and a voucher.
        detail.insert("paymentMethod", card ? "CARD" : "BANK_TRANSFER");
        if (card) {
            payment("CARD", "PAID", std::nullopt,
                    QJsonObject{{"gatewayReference",
                                 qstr("AMW-" + std::to_string(random.between(10000, 99999)))}});
            event("PAYMENT_CAPTURED", std::nullopt);
        } else {
            const QJsonObject transfer = bankTransfer();
            const std::string receipt = proof();
            // Drawn after the transfer and the receipt; moving it up would change the data set.
            const char *verified = random.percent(50) ? "VERIFIED" : "APPROVED";
            payment("BANK_TRANSFER", verified, receipt, transfer);
            event("PAYMENT_VERIFIED", finance);
        }
        // Read before the next event moves the clock, so it equals the time of the capture or
        // verification event.
        detail.insert("confirmedAt", qstr(isoUtc(at)));
        event("ORDER_CONFIRMED", agent);
        const std::string code =
            "VCH-" + order.id.substr(3) + "-" + std::to_string(random.between(1000, 9999));
        std::optional<std::string> checkedIn;
        // Stays VALID without a check-in unless the status below says otherwise, as for a plainly
        // confirmed order.
        std::string voucherStatus = "VALID";
        if (status == "COMPLETED") {
            // The later of the two times keeps the check-in from preceding the confirmation. With
            // the clock at 10:00 and updatedAt at 14:00, check-in is 14:00 and completedAt 20:00.
            checkedIn = isoUtc(std::max(at, order.updatedAt));
            voucherStatus = "USED";
            detail.insert("completedAt", qstr(isoUtc(std::max(at, order.updatedAt) + 6 * kHour)));
            event("ORDER_COMPLETED", agent);
        } else if (status == "NO_SHOW") {
            voucherStatus = "EXPIRED";
            event("MARKED_NO_SHOW", agent);
        } else if (isAny(status, {"REFUNDED", "CANCELLATION_REQUESTED"})) {
            // A mere request leaves the voucher VALID; only the refund cancels it.
            voucherStatus = status == "REFUNDED" ? "CANCELLED" : "VALID";
            event("CANCELLATION_REQUESTED", std::nullopt);
            if (status == "REFUNDED") {
                at += kHour;
                detail.insert("cancelledAt", qstr(isoUtc(at)));
                detail.insert("cancelReason", "Weather: the boats did not sail");
                event("ORDER_REFUNDED", finance);
            }
        }
        // Written last, once the status and check-in are settled; each order in this branch gets
        // exactly one voucher.
        m_voucher.bindAll(order.id, code, voucherStatus, checkedIn).run();
    }
    return toJsonText(detail);
}

} // namespace palvio::devservice
