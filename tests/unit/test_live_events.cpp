// Reading the service's live events: who wrote a message, its preview text, calls and notices.

#include "core/records/live_events.h"

#include <QJsonDocument>
#include <QTest>

using namespace palvio;

namespace {

// Turns small JSON objects into MessageEvent, CallEvent and NotificationEvent and checks the
// fields worked out from several keys at once. The rows pin down which key wins when more than one
// is present, what stands in when none is, and that flags count only as JSON booleans. The message
// and call readers also take an optional conversation id beside the JSON, which the tests pass
// either as "c1" or as nothing.
QJsonObject object(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class LiveEventsTest : public QObject {
    Q_OBJECT

private slots:
    void messageDirection_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("inbound");
        // Without any hint about the writer a message counts as the customer's.
        QTest::newRow("nothing said") << QByteArray("{}") << true;
        QTest::newRow("outbound") << QByteArray(R"({"direction":"outbound"})") << false;
        QTest::newRow("OUTBOUND in capitals") << QByteArray(R"({"direction":"OUTBOUND"})") << false;
        QTest::newRow("sender outbound") << QByteArray(R"({"sender":"outbound"})") << false;
        // The sender is consulted only when there is no direction, as in the row before.
        QTest::newRow("direction wins over sender")
            << QByteArray(R"({"direction":"inbound","sender":"outbound"})") << true;
        // The two flags outrank the direction, but only one way here: from_customer true or
        // from_me false turns an outbound message into an inbound one.
        QTest::newRow("outbound but from the customer")
            << QByteArray(R"({"direction":"outbound","from_customer":true})") << true;
        QTest::newRow("outbound and not from me")
            << QByteArray(R"({"direction":"outbound","from_me":false})") << true;
        QTest::newRow("outbound and from me")
            << QByteArray(R"({"direction":"outbound","from_me":true})") << false;
        // The text "true" is not a boolean, so the flag is ignored and the direction stands.
        QTest::newRow("a text flag is no flag")
            << QByteArray(R"({"direction":"outbound","from_customer":"true"})") << false;
        // A direction other than "outbound" reads as inbound, even one that names neither side.
        QTest::newRow("bot") << QByteArray(R"({"direction":"bot"})") << true;
    }
    void messageDirection() {
        QFETCH(QByteArray, json);
        QFETCH(bool, inbound);
        QCOMPARE(MessageEvent::fromJson(object(json), QString("c1")).inbound, inbound);
    }

    void messagePreview_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<bool>("hasPreview");
        QTest::newRow("none") << QByteArray("{}") << "New message" << false;
        QTest::newRow("preview first")
            << QByteArray(R"({"text":"b","preview":"a"})") << "a" << true;
        // The keys are tried in the order preview, text, message, content, body. Here the first
        // two are absent, so "c" from message wins although it comes last in the JSON.
        QTest::newRow("then text, message, content, body")
            << QByteArray(R"({"body":"e","content":"d","message":"c"})") << "c" << true;
        // A null does not end the search; it goes on down to body.
        QTest::newRow("a null is absent")
            << QByteArray(R"({"preview":null,"body":"e"})") << "e" << true;
        QTest::newRow("a number reads as text") << QByteArray(R"({"text":42})") << "42" << true;
    }
    void messagePreview() {
        QFETCH(QByteArray, json);
        QFETCH(QString, preview);
        QFETCH(bool, hasPreview);
        const MessageEvent event = MessageEvent::fromJson(object(json), std::nullopt);
        QCOMPARE(event.preview, preview);
        QCOMPARE(event.hasPreview(), hasPreview);
    }

    void messageIdIsKept() {
        const MessageEvent event =
            MessageEvent::fromJson(object(R"({"messageId":"m-9"})"), QString("c1"));
        QCOMPARE(event.messageId, std::optional<QString>("m-9"));
        // The JSON carries no conversation id, so "c1" can only come from the second argument.
        QCOMPARE(event.conversationId, std::optional<QString>("c1"));
        QVERIFY(!MessageEvent::fromJson(object("{}"), std::nullopt).messageId);
    }

    void calls_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<QString>("name");
        // An offer needs both ringing as the boolean true and an offer text. The rows below take
        // away one of the two at a time.
        QTest::newRow("ringing with an offer")
            << QByteArray(R"({"callId":"k","ringing":true,"offer":"v=0","customerName":"Aisha"})")
            << true << "Aisha";
        QTest::newRow("ringing without an offer ends it")
            << QByteArray(R"({"callId":"k","ringing":true})") << false << "Unknown";
        QTest::newRow("not ringing")
            << QByteArray(R"({"callId":"k","offer":"v=0"})") << false << "Unknown";
        // The offer is there, but "true" as text does not count as ringing.
        QTest::newRow("ringing as text is not ringing")
            << QByteArray(R"({"callId":"k","ringing":"true","offer":"v=0"})") << false << "Unknown";
    }
    void calls() {
        QFETCH(QByteArray, json);
        QFETCH(bool, offer);
        QFETCH(QString, name);
        const CallEvent event = CallEvent::fromJson(object(json), std::nullopt);
        // The call id must come through in every row, also when the event is no offer.
        QCOMPARE(event.callId, std::optional<QString>("k"));
        QCOMPARE(event.isOffer(), offer);
        QCOMPARE(event.customerName, name);
    }

    void notifications() {
        NotificationEvent plain = NotificationEvent::fromJson(object("{}"));
        QCOMPARE(plain.title, QString("PalVio"));
        QCOMPARE(plain.body, QString());
        NotificationEvent full =
            NotificationEvent::fromJson(object(R"({"title":"T","message":"M","body":"B"})"));
        // With both keys present the body is taken from message, not from body.
        QCOMPARE(full.title, QString("T"));
        QCOMPARE(full.body, QString("M"));
        // The body key is used once message is absent.
        QCOMPARE(NotificationEvent::fromJson(object(R"({"body":"B"})")).body, QString("B"));
    }
};

QTEST_GUILESS_MAIN(LiveEventsTest)
#include "test_live_events.moc"
