// The call log's records and the calling status read from the service's JSON: defaults for
// absent values, the direction rule, the time fallback, and the one way the status fails.

#include "core/api/api_errors.h"
#include "core/calls/call_record.h"

#include <QJsonDocument>
#include <QTest>

using namespace palvio;

namespace {

// Each case hands raw JSON to a reader and compares the outcome with the expected columns of its
// row. A record goes through object(), CallRecord::fromJson and summary(), so one string
// comparison covers five fields at once; a status goes through CallingStatus::fromJson and is
// compared field by field, unless the read throws. The _data slots only forward to the table
// functions below the class. A fixture that is not valid JSON stops the run through qFatal, so a
// slip in a table cannot pass for an absent value.
QJsonObject object(const QByteArray &json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json.constData());
    // Valid JSON whose top level is a list gives an empty object here and would read like {}.
    return document.object();
}

// The fields that tell one reading from another, as one line; "now" stands for a time within a
// minute of the test's clock.
QString summary(const CallRecord &r) {
    // The sign is dropped, so a time slightly ahead of the clock counts as "now" just like one
    // slightly behind.
    const qint64 away = std::abs(r.at.secsTo(QDateTime::currentDateTime()));
    // Printing in UTC keeps the expected lines independent of the machine's zone.
    const QString at = away < 60 ? QStringLiteral("now") : r.at.toUTC().toString(Qt::ISODate);
    return QStringList{r.customerName, r.customerPhone, r.summary, at,
                       r.inbound ? QStringLiteral("in") : QStringLiteral("out")}
        .join(QLatin1Char('|'));
}

// The tables, defined after the class: moc cannot read raw strings.
void recordCases();
void statusCases();

} // namespace

class CallRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void callRecord_data() { recordCases(); }
    void callRecord() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(summary(CallRecord::fromJson(object(json))), expected);
    }

    void callingStatus_data() { statusCases(); }
    void callingStatus() {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        QFETCH(bool, enabled);
        QFETCH(QString, reason);
        std::optional<CallingStatus> status;
        // Only TransportError counts as a failed read and leaves the optional empty; another
        // exception type would leave this function.
        try {
            status = CallingStatus::fromJson(object(json));
        } catch (const TransportError &) {
        }
        QCOMPARE(!status.has_value(), fails);
        // A failed read has no status to compare, so the enabled and reason columns of such rows
        // are fillers.
        if (!status)
            return;
        QCOMPARE(status->enabled, enabled);
        // The dash keeps an absent reason apart from one that is present but empty.
        QCOMPARE(status->reason.value_or(QStringLiteral("-")), reason);
    }
};

namespace {

// Raw JSON of each record case and the line it reads as.
void recordCases() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray("{}") << "Unknown|||now|in";
    QTest::newRow("full") << QByteArray(R"({"id": "c1", "conversationId": "v1",
        "customerName": "Mary", "customerPhone": "+96890001111", "summary": "Missed",
        "at": "2025-03-05T15:07:00Z", "direction": "INBOUND"})")
                          << "Mary|+96890001111|Missed|2025-03-05T15:07:00Z|in";
    QTest::newRow("outbound lower-case")
        << QByteArray(R"({"direction": "outbound"})") << "Unknown|||now|out";
    QTest::newRow("inbound mixed case")
        << QByteArray(R"({"direction": "Inbound"})") << "Unknown|||now|in";
    // A null direction counts as absent and reads as inbound. A value that is present must spell
    // "inbound", in capitals or not; the empty text, "MISSED" and the number 1 in the next rows
    // all read as outbound.
    QTest::newRow("direction null") << QByteArray(R"({"direction": null})") << "Unknown|||now|in";
    QTest::newRow("direction empty") << QByteArray(R"({"direction": ""})") << "Unknown|||now|out";
    QTest::newRow("direction other")
        << QByteArray(R"({"direction": "MISSED"})") << "Unknown|||now|out";
    QTest::newRow("direction number") << QByteArray(R"({"direction": 1})") << "Unknown|||now|out";
    QTest::newRow("name null") << QByteArray(R"({"customerName": null})") << "Unknown|||now|in";
    // The phone number is larger than 32 bits hold, and its text must come out with all its digits
    // and no exponent.
    QTest::newRow("numbers as text")
        << QByteArray(R"({"customerName": 42, "customerPhone": 96890001111, "summary": 2.5})")
        << "42|96890001111|2.5|now|in";
    QTest::newRow("unreadable time") << QByteArray(R"({"at": "yesterday"})") << "Unknown|||now|in";
    // A number is not taken as a time, so the current time stands in, as for unreadable text.
    QTest::newRow("time not text") << QByteArray(R"({"at": 1700000000})") << "Unknown|||now|in";
    // 19:07 at four hours ahead of UTC is 15:07 UTC.
    QTest::newRow("time with offset") << QByteArray(R"({"at": "2025-03-05T19:07:00+04:00"})")
                                      << "Unknown|||2025-03-05T15:07:00Z|in";
}

// Raw JSON of each status case: whether it fails, then enabled and reason.
void statusCases() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("reason"); // "-" for none
    QTest::newRow("empty") << QByteArray("{}") << false << false << "-";
    QTest::newRow("on") << QByteArray(R"({"enabled": true, "known": true})") << false << true
                        << "-";
    QTest::newRow("off with reason")
        << QByteArray(R"({"enabled": false, "reason": "Verify the number first."})") << false
        << false << "Verify the number first.";
    // Only the JSON value true switches calling on. Text or a number leaves it off without failing
    // the read.
    QTest::newRow("true as text") << QByteArray(R"({"enabled": "true"})") << false << false << "-";
    QTest::newRow("one") << QByteArray(R"({"enabled": 1})") << false << false << "-";
    QTest::newRow("reason null") << QByteArray(R"({"reason": null})") << false << false << "-";
    QTest::newRow("reason empty") << QByteArray(R"({"reason": ""})") << false << false << "";
    // A reason that is neither text nor null fails the whole read, even beside a valid "enabled":
    // true as in the last row.
    QTest::newRow("reason number") << QByteArray(R"({"reason": 3})") << true << false << "";
    QTest::newRow("reason boolean") << QByteArray(R"({"reason": false})") << true << false << "";
    QTest::newRow("reason object")
        << QByteArray(R"({"enabled": true, "reason": {}})") << true << false << "";
}

} // namespace

QTEST_GUILESS_MAIN(CallRecordsTest)
#include "test_call_records.moc"
