// The booking records read from the service's JSON, and the texts the booking screens build
// from them: status labels and colours, the party, amounts in OMR, paid and outstanding.

#include "core/api/api_errors.h"
#include "core/bookings/order.h"
#include "core/bookings/order_detail.h"

#include <QJsonDocument>
#include <QTest>

using namespace palvio;

namespace {

// Broken JSON aborts the run, so a typing error in a fixture cannot pass for a reading that was
// meant to fail.
QJsonObject object(const char *json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json);
    return document.object();
}

// The fields that tell one reading from another, as one line.
QString summary(const Order &o) {
    // Joins twelve fields with bars. The date is put in UTC so the text does not depend on the
    // local zone, and a dash stands for an absent date or start time, which keeps absent apart
    // from empty.
    return QStringList{o.id,
                       o.orderNumber,
                       o.customerName,
                       o.tourName,
                       o.orderStatus,
                       o.paymentStatus,
                       QString::number(o.totalAmount),
                       QString::number(o.paxAdult),
                       QString::number(o.paxChild),
                       QString::number(o.paxInfant),
                       o.date ? o.date->toUTC().toString(Qt::ISODate) : QStringLiteral("-"),
                       o.startTime.value_or(QStringLiteral("-"))}
        .join(QLatin1Char('|'));
}

} // namespace

// Every test works on values alone: JSON goes in through fromJson, and the record or the text
// built from it is compared. No network or event loop is involved, and nothing is shared between
// tests but the time zone set at the start.
class BookingsRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Dates without a zone are read as local time, so the zone is fixed before the first one is
    // read. Muscat is four hours ahead of UTC all year, which makes the expected times the same on
    // every machine.
    void initTestCase() { qputenv("TZ", "Asia/Muscat"); }

    void orderFromJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // "" when the reading fails

        // An absent adult count becomes 1, while children and infants become 0. Ids stay empty,
        // but the customer and tour get words that can be shown.
        QTest::newRow("empty object: every default")
            << QByteArray("{}") << "||Guest|Tour|PENDING_PAYMENT|PENDING|0|1|0|0|-|-";
        QTest::newRow("nulls count as absent")
            << QByteArray(R"({"customerName":null,"tour":null,"slot":null,"totalAmount":null,
                              "paxAdult":null})")
            << "||Guest|Tour|PENDING_PAYMENT|PENDING|0|1|0|0|-|-";
        QTest::newRow("full")
            << QByteArray(R"({"id":"or-1","orderNumber":"PV-1","customerName":"Mary",
                              "tour":{"name":"Wadi Shab"},"orderStatus":"CONFIRMED",
                              "paymentStatus":"PAID","totalAmount":12.5,"paxAdult":2,
                              "paxChild":1,"paxInfant":1,
                              "slot":{"date":"2025-03-04T04:30:00Z","startTime":"08:30"}})")
            << "or-1|PV-1|Mary|Wadi Shab|CONFIRMED|PAID|12.5|2|1|1|2025-03-04T04:30:00Z|08:30";
        // Fractions are cut toward zero: 2.9 gives 2, and -1.5 gives -1 where rounding down would
        // give -2. Negative counts are kept at this stage.
        QTest::newRow("numbers as ids, counts truncated")
            << QByteArray(R"({"id":42,"orderNumber":1042,"paxAdult":2.9,"paxChild":-1.5})")
            << "42|1042|Guest|Tour|PENDING_PAYMENT|PENDING|0|2|-1|0|-|-";
        // Defaults replace absent or null values, not empty strings, so neither Guest nor Tour
        // appears here.
        QTest::newRow("empty texts stay empty")
            << QByteArray(R"({"customerName":"","tour":{"name":""}})")
            << "||||PENDING_PAYMENT|PENDING|0|1|0|0|-|-";
        // Midnight on 4 March in Muscat is 20:00 UTC on 3 March, which is why the expected day
        // looks one too early.
        QTest::newRow("a date alone is local midnight")
            << QByteArray(R"({"slot":{"date":"2025-03-04"}})")
            << "||Guest|Tour|PENDING_PAYMENT|PENDING|0|1|0|0|2025-03-03T20:00:00Z|-";
        // A date that cannot be parsed counts as no date and does not fail the whole order, unlike
        // the wrong JSON types further down.
        QTest::newRow("unreadable date gives none, start time kept")
            << QByteArray(R"({"slot":{"date":"soon","startTime":"09:00"}})")
            << "||Guest|Tour|PENDING_PAYMENT|PENDING|0|1|0|0|-|09:00";
        QTest::newRow("tour without a name")
            << QByteArray(R"({"tour":{}})") << "||Guest|Tour|PENDING_PAYMENT|PENDING|0|1|0|0|-|-";
        // Numbers are read strictly: text is refused even when it looks like a number. The reverse
        // is allowed, as the numeric ids above show.
        QTest::newRow("amount as text fails") << QByteArray(R"({"totalAmount":"12.5"})") << "";
        QTest::newRow("count as text fails") << QByteArray(R"({"paxAdult":"2"})") << "";
        QTest::newRow("count as boolean fails") << QByteArray(R"({"paxChild":true})") << "";
        QTest::newRow("tour as text fails") << QByteArray(R"({"tour":"Wadi Shab"})") << "";
        QTest::newRow("slot as list fails") << QByteArray(R"({"slot":[]})") << "";
    }
    void orderFromJson() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const QJsonObject input = object(json.constData());
        // Empty can safely mean failure, because a successful summary holds at least its eleven
        // bars.
        if (expected.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(TransportError, Order::fromJson(input));
            return;
        }
        QCOMPARE(summary(Order::fromJson(input)), expected);
    }

    // A payment takes the order number and customer name from the nested order object, and the
    // amount, method and proof from the top level.
    void pendingPaymentFromJson() {
        const PendingPayment bare = PendingPayment::fromJson({});
        QCOMPARE(bare.customerName, QString("Guest"));
        QCOMPARE(bare.method, QString("BANK_TRANSFER"));
        QCOMPARE(bare.amount, 0.0);
        QVERIFY(!bare.proofUrl);

        const PendingPayment full = PendingPayment::fromJson(
            object(R"({"id":"pay-1","amount":65,"method":"CASH","screenshotUrl":"/s.bmp",
                       "order":{"orderNumber":"PV-9","customerName":"Ali"}})"));
        QCOMPARE(full.orderNumber, QString("PV-9"));
        QCOMPARE(full.customerName, QString("Ali"));
        QCOMPARE(full.amount, 65.0);
        QCOMPARE(full.method, QString("CASH"));
        QCOMPARE(full.proofUrl, std::optional<QString>("/s.bmp")); // the fallback key
        // With both keys present proofUrl wins; screenshotUrl is used when the first is missing,
        // as in the fixture above.
        QCOMPARE(PendingPayment::fromJson(object(R"({"proofUrl":"/p.pdf","screenshotUrl":"/s"})"))
                     .proofUrl,
                 std::optional<QString>("/p.pdf"));

        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 PendingPayment::fromJson(object(R"({"amount":"65"})")));
        // An order given as text instead of an object fails the reading and is not treated as
        // absent.
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 PendingPayment::fromJson(object(R"({"order":"PV-9"})")));
    }

    // Adults are named even when there are none, while children and infants appear only above
    // zero. Each count picks its own singular or plural.
    void party_data() {
        QTest::addColumn<int>("adults");
        QTest::addColumn<int>("children");
        QTest::addColumn<int>("infants");
        QTest::addColumn<QString>("text");
        QTest::newRow("one adult") << 1 << 0 << 0 << "1 adult";
        QTest::newRow("no adults is still said") << 0 << 2 << 1 << "0 adults, 2 children, 1 infant";
        QTest::newRow("one child") << 2 << 1 << 0 << "2 adults, 1 child";
        QTest::newRow("infants only") << 1 << 0 << 3 << "1 adult, 3 infants";
        QTest::newRow("negative counts are left out") << 2 << -1 << -1 << "2 adults";
    }
    void party() {
        QFETCH(int, adults);
        QFETCH(int, children);
        QFETCH(int, infants);
        QFETCH(QString, text);
        QCOMPARE(bookings::party(adults, children, infants), text);
        // The same numbers go through the record's own method, so the two ways to the text cannot
        // drift apart.
        Order order;
        order.paxAdult = adults;
        order.paxChild = children;
        order.paxInfant = infants;
        QCOMPARE(order.party(), text);
    }

    // A label is the status in lower case with underscores turned into spaces and the first
    // character raised. The colour lookup works on the status itself, not on the label.
    void labelsAndColours() {
        QCOMPARE(bookings::label("PAYMENT_SUBMITTED"), QString("Payment submitted"));
        QCOMPARE(bookings::label("NO_SHOW"), QString("No show"));
        QCOMPARE(bookings::label(""), QString(""));
        // The underscore becomes a space and is then the first character, so there is no letter to
        // raise and x stays small.
        QCOMPARE(bookings::label("_x"), QString(" x"));
        QCOMPARE(bookings::label("3_DAYS"), QString("3 days"));
        // Lower-casing covers accented letters, but raising the first one does not, so the leading
        // letter stays small.
        QCOMPARE(bookings::label("ÉTÉ"), QString("été")); // only ASCII is capitalised

        // The leading FF is the alpha byte of a QRgb, so these colours are fully opaque.
        QCOMPARE(bookings::statusColor(u"PENDING_PAYMENT"), std::optional<QRgb>(0xFFD97706));
        QCOMPARE(bookings::statusColor(u"CANCELLATION_REQUESTED"), std::optional<QRgb>(0xFFC2410C));
        QCOMPARE(bookings::statusColor(u"NO_SHOW"), std::optional<QRgb>(0xFF57534E));
        // Looked up exactly: another case or an unknown status takes the theme's colour.
        QVERIFY(!bookings::statusColor(u"confirmed"));
        QVERIFY(!bookings::statusColor(u"ON_HOLD"));
    }

    // Both formats keep three decimals. The card puts the currency last and does not group
    // thousands; the booking puts it first and uses commas, so 1234.5 reads 1234.500 OMR in one
    // and OMR 1,234.500 in the other.
    void money_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("booking");
        QTest::newRow("half") << 12.5 << "12.500 OMR"
                              << "OMR 12.500";
        QTest::newRow("grouped only in the booking format") << 1234.5 << "1234.500 OMR"
                                                            << "OMR 1,234.500";
        QTest::newRow("zero") << 0.0 << "0.000 OMR"
                              << "OMR 0.000";
        // Ten significant digits must survive in both texts, so a format that shortens large
        // numbers or turns to an exponent would fail here.
        QTest::newRow("millions") << 1234567.891 << "1234567.891 OMR"
                                  << "OMR 1,234,567.891";
    }
    void money() {
        QFETCH(double, amount);
        QFETCH(QString, card);
        QFETCH(QString, booking);
        QCOMPARE(bookings::cardMoney(amount), card);
        QCOMPARE(bookings::bookingMoney(amount), booking);
    }

    void detailFromJson() {
        const OrderDetail bare = OrderDetail::fromJson({});
        QCOMPARE(bare.paymentMethod, QString("UNKNOWN"));
        QCOMPARE(bare.channel, QString("WEB"));
        QCOMPARE(bare.customerName, QString("Guest"));
        QVERIFY(bare.createdAt.isValid()); // the moment of reading
        QVERIFY(!bare.date);

        // The lists contain stray entries on purpose: a bare 5 among the payments and a bare text
        // among the vouchers. They must be skipped without failing the reading or leaving blank
        // records.
        const OrderDetail full = OrderDetail::fromJson(object(R"({
            "customer":{"name":"Nested","phone":"+968 1","email":"n@x"},
            "customerPhone":"+968 2",
            "tour":{"name":"Dhow","city":"Muscat"},
            "slot":{"date":"2025-03-04","startTime":"08:30","endTime":"12:00"},
            "payments":[{"amount":10,"status":"PAID","bankReference":"B1"},5,
                        {"amount":5,"status":"PENDING","gatewayReference":"G1","bankReference":"B2"},
                        {"amount":3,"status":"REJECTED"},{"amount":1,"status":"approved"}],
            "vouchers":[{"voucherCode":"V1","checkedInAt":"2025-03-04T05:00:00Z"},"x"],
            "auditLogs":[{"staff":{"name":"Omar"}},{"action":"ORDER_CONFIRMED"}],
            "totalAmount":20})"));
        // There is no customerName at the top level, so the name comes from the nested customer
        // object.
        QCOMPARE(full.customerName, QString("Nested"));
        QCOMPARE(full.customerPhone, QString("+968 2")); // the top-level key wins
        QCOMPARE(full.customerEmail, std::optional<QString>("n@x"));
        QCOMPARE(full.city, std::optional<QString>("Muscat"));
        QCOMPARE(full.endTime, std::optional<QString>("12:00"));
        // Five entries were given and the bare number is dropped. The later indexes count only the
        // entries that were kept.
        QCOMPARE(full.payments.size(), 4);
        QCOMPARE(full.payments[0].reference, std::optional<QString>("B1"));
        // This payment has both references, and the gateway's comes before the bank's. The first
        // payment has only a bank reference, so that one is used.
        QCOMPARE(full.payments[1].reference, std::optional<QString>("G1"));
        QCOMPARE(full.vouchers.size(), 1);
        // The fixture gives no status, so VALID is the default. The check-in time is read
        // separately and does not change it.
        QCOMPARE(full.vouchers[0].status, QString("VALID"));
        QVERIFY(full.vouchers[0].checkedInAt);
        QCOMPARE(full.auditLogs[0].action, QString("CHANGED"));
        QCOMPARE(full.auditLogs[0].staffName, std::optional<QString>("Omar"));
        QVERIFY(!full.auditLogs[1].staffName);
        // PAID and a lower-case "approved" count; pending and rejected add nothing.
        QCOMPARE(full.paid(), 11.0);
        // The total is 20, and 10 paid plus 1 approved makes 11, so 9 is left. The pending 5 and
        // the rejected 3 do not lower it.
        QCOMPARE(full.outstanding(), 9.0);

        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 OrderDetail::fromJson(object(R"({"subtotal":"5"})")));
        // An entry that is an object but holds an amount of the wrong type fails the whole
        // reading, whereas an entry that is no object at all is skipped.
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 OrderDetail::fromJson(object(R"({"payments":[{"amount":"5"}]})")));
    }

    void outstanding_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("outstanding");
        // 10 - 12 would be -2, but what is outstanding never goes below zero.
        QTest::newRow("overpaid is clamped") << 10.0 << 12.0 << 0.0;
        QTest::newRow("exactly paid") << 10.0 << 10.0 << 0.0;
        QTest::newRow("a little left") << 10.001 << 10.0 << 0.001;
    }
    void outstanding() {
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(double, outstanding);
        OrderDetail order;
        order.totalAmount = total;
        PaymentLine line;
        line.amount = paid;
        // VERIFIED counts as money received, next to the PAID and approved seen in the detail
        // test. With a status that does not count, paid() would be 0.
        line.status = QStringLiteral("VERIFIED");
        order.payments = {line};
        QCOMPARE(order.paid(), paid);
        // Compared with a tolerance because 10.001 - 10.0 is not exactly 0.001 in binary floating
        // point.
        QVERIFY(qAbs(order.outstanding() - outstanding) < 1e-9);
    }

    // OrderDetail has its own wording, different from bookings::label: PAYMENT_SUBMITTED reads
    // "checking payment" here and "Payment submitted" there. Changing one must not change the
    // other.
    void sheetWording() {
        // A lower-case status is understood as well, unlike bookings::statusColor, which wants the
        // exact case.
        QCOMPARE(OrderDetail::label("pending_payment"), QString("awaiting payment"));
        QCOMPARE(OrderDetail::label("PAYMENT_SUBMITTED"), QString("checking payment"));
        QCOMPARE(OrderDetail::label("CANCELLATION_REQUESTED"), QString("cancellation asked"));
        QCOMPARE(OrderDetail::label("NO_SHOW"), QString("no show"));
        // A requested cancellation has the same tone as a finished one, and so does a no-show,
        // while a submitted payment is still pending.
        QCOMPARE(OrderDetail::statusTone("CANCELLATION_REQUESTED"), QString("danger"));
        QCOMPARE(OrderDetail::statusTone("cancelled"), QString("danger"));
        QCOMPARE(OrderDetail::statusTone("CONFIRMED"), QString("success"));
        QCOMPARE(OrderDetail::statusTone("COMPLETED"), QString("brand"));
        QCOMPARE(OrderDetail::statusTone("NO_SHOW"), QString("danger"));
        QCOMPARE(OrderDetail::statusTone("PAYMENT_SUBMITTED"), QString("pending"));
        // A path without a host gets the service's base address in front of it. An address that is
        // already complete, as in the next check, must come back untouched.
        QCOMPARE(OrderDetail::absolute("/uploads/r.jpg", "http://svc:8"),
                 QString("http://svc:8/uploads/r.jpg"));
        QCOMPARE(OrderDetail::absolute("https://cdn/r.jpg", "http://svc:8"),
                 QString("https://cdn/r.jpg"));
    }
};

// Creates an application object without a GUI, so no display is needed. That is enough here, as a
// QRgb is a plain integer.
QTEST_GUILESS_MAIN(BookingsRecordsTest)
#include "test_bookings_records.moc"
