// The customer record's reader: defaults, the name falling back to the phone, bookings read
// through the booking reader (non-objects skipped), the opt-out rule, and the values of the wrong
// kind that make the whole read fail.

#include "core/api/api_errors.h"
#include "core/people/customer_profile.h"

#include <QJsonDocument>
#include <QTest>

using namespace palvio;

namespace {

// Reads small JSON objects through CustomerProfile::fromJson and checks the fields that come out.
// Accepted input is covered by a table of whole readings and by one fuller record whose nested
// booking and copy are looked at closely; input of the wrong kind must raise TransportError. Text
// that does not parse becomes an empty object here without a word, so a row with a slip in its
// JSON would read as the defaults.
QJsonObject parse(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class TestCustomerProfile : public QObject {
    Q_OBJECT

private slots:
    void defaults() {
        const CustomerProfile profile = CustomerProfile::fromJson({});
        QCOMPARE(profile.name, QString());
        QVERIFY(profile.orders.isEmpty());
        QCOMPARE(profile.totalSpent, 0.0);
        QCOMPARE(profile.loyaltyTier, QStringLiteral("BRONZE"));
        QCOMPARE(profile.loyaltyPoints, 0);
        QVERIFY(!profile.email);
        QCOMPARE(profile.preferredLang, QStringLiteral("en"));
        QVERIFY(!profile.optedOut);
        QVERIFY(!profile.createdAt);
    }

    void reads_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("orders");
        QTest::addColumn<int>("points");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<bool>("optedOut");

        QTest::newRow("name falls back to the phone")
            << QByteArray(R"({"phone":"+968 9100","name":null})") << "+968 9100" << 0 << 0
            << QStringList() << false;
        // The 3 and the null between the two bookings are dropped, which leaves 2. The points lose
        // their fraction, so 44.9 gives 44 and not 45.
        QTest::newRow("orders: objects only, in order; points truncated")
            << QByteArray(R"({"name":"Mary","orders":[{"id":"a"},3,null,{"id":"b"}],
                             "loyaltyPoints":44.9})")
            << "Mary" << 2 << 44 << QStringList() << false;
        // Tags are lenient about their elements: the number and the boolean turn into text instead
        // of failing the read.
        QTest::newRow("tags as text, in order")
            << QByteArray(R"({"tags":["VIP",5,true]})") << "" << 0 << 0
            << QStringList{"VIP", "5", "true"} << false;
        // An explicit false is enough to opt the customer out, while an absent key, as in
        // defaults(), is not.
        QTest::newRow("opt-in false")
            << QByteArray(R"({"whatsappOptIn":false})") << "" << 0 << 0 << QStringList() << true;
        // The opt-out date wins over an opt-in that is still true.
        QTest::newRow("opt-in true, opt-out date")
            << QByteArray(R"({"whatsappOptIn":true,"optOutAt":"2024-01-01"})") << "" << 0 << 0
            << QStringList() << true;
        // A null date counts as absent, and the text "no" is not the boolean false, so neither
        // opts the customer out.
        QTest::newRow("opt-out null") << QByteArray(R"({"optOutAt":null,"whatsappOptIn":"no"})")
                                      << "" << 0 << 0 << QStringList() << false;
    }
    void reads() {
        QFETCH(QByteArray, json);
        const CustomerProfile profile = CustomerProfile::fromJson(parse(json.constData()));
        // QTEST fetches the expected value from the named column of the current row, so only the
        // JSON needs a QFETCH.
        QTEST(profile.name, "name");
        // The cast matches the column's type, int; a Qt 6 list counts its size in a wider type.
        QTEST(int(profile.orders.size()), "orders");
        QTEST(profile.loyaltyPoints, "points");
        QTEST(profile.tags, "tags");
        QTEST(profile.optedOut, "optedOut");
    }

    void ordersReadAsBookings() {
        const CustomerProfile profile = CustomerProfile::fromJson(parse(
            R"({"orders":[{"id":"or-1","orderNumber":"PV-1","totalAmount":44,"tour":{"name":"Wadi"}}],
                "totalSpent":44.5,"email":"a@b.c","createdAt":"2024-05-01T10:20:30Z"})"));
        QCOMPARE(profile.orders.first().orderNumber, QStringLiteral("PV-1"));
        // The tour's name sits one level down in the booking's JSON and comes out as a plain
        // field.
        QCOMPARE(profile.orders.first().tourName, QStringLiteral("Wadi"));
        QCOMPARE(profile.totalSpent, 44.5);
        QCOMPARE(profile.email, std::optional<QString>(QStringLiteral("a@b.c")));
        QVERIFY(profile.createdAt);
        // The copy takes the tags it is given and keeps the bookings of the profile it came from.
        QCOMPARE(profile.copyWith({"Hot Deal"}).tags, QStringList{"Hot Deal"});
        QCOMPARE(profile.copyWith({"Hot Deal"}).orders, profile.orders);
    }

    void wrongKindsFail_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("orders an object") << QByteArray(R"({"orders":{}})");
        QTest::newRow("tags a text") << QByteArray(R"({"tags":"VIP"})");
        QTest::newRow("totalSpent a text") << QByteArray(R"({"totalSpent":"12"})");
        // Numbers are stricter than tags: a boolean here is refused, not converted.
        QTest::newRow("loyaltyPoints a boolean") << QByteArray(R"({"loyaltyPoints":true})");
        QTest::newRow("email a number") << QByteArray(R"({"email":5})");
        // A wrong value inside a booking fails the whole profile, whereas a list entry that is no
        // object at all is merely skipped.
        QTest::newRow("a booking of the wrong kind")
            << QByteArray(R"({"orders":[{"totalAmount":"12"}]})");
    }
    void wrongKindsFail() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 CustomerProfile::fromJson(parse(json.constData())));
    }
};

QTEST_GUILESS_MAIN(TestCustomerProfile)
#include "test_customer_profile.moc"
