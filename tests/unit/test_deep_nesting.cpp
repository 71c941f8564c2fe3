// Replies nested far deeper than any the service sends. None of the readers follows nesting on
// its own: the depth they meet is what QJsonDocument builds, and it refuses documents nested
// deeper than its limit (1024 in Qt 6.4) with an error instead of recursing on. These tests hold
// both halves: a 10,000-deep reply is refused at every door untrusted text comes in by, and the
// deepest reply Qt does accept goes through every reader that walks or copies nested values
// (text forms, the thread merge, the cache's JSON writer) without harm.

#include "core/api/api_client.h"
#include "core/chat/chat_api.h"
#include "core/realtime/sse_parser.h"
#include "core/records/json_readers.h"
#include "core/records/message.h"
#include "core/records/message_template.h"
#include "core/store/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace palvio;

namespace {

// `depth` nested lists around a number: [[[...[1]...]]].
QByteArray nestedList(int depth) {
    return QByteArray(depth, '[') + '1' + QByteArray(depth, ']');
}

// A thread reply whose one message carries `depth` levels of lists in "extra" and in its
// content text.
QByteArray threadReply(int depth) {
    const QByteArray list = nestedList(depth);
    return R"({"conversation":{"messages":[{"id":"m1","createdAt":"2026-03-01T10:00:00Z","type":"TEMPLATE","extra":)" +
           list + R"(,"content":")" + list + R"("}]}})";
}

} // namespace

class DeepNestingTest : public QObject {
    Q_OBJECT

private slots:
    void qtBoundsTheDepth_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1,000 deep") << 1000 << true;
        QTest::newRow("10,000 deep") << 10000 << false;
        QTest::newRow("1,000,000 deep") << 1000000 << false;
    }
    void qtBoundsTheDepth() {
        QFETCH(int, depth);
        QFETCH(bool, accepted);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(nestedList(depth), &error);
        QCOMPARE(error.error == QJsonParseError::NoError, accepted);
        if (!accepted)
            QCOMPARE(error.error, QJsonParseError::DeepNesting);
    }

    void tooDeepIsRefusedAtEveryDoor() {
        const QByteArray deep = nestedList(10000);
        // A reply: read as no object at all, so every reader sees absent keys.
        QCOMPARE(ApiClient::decode(threadReply(10000)), QJsonObject());
        // An event's data: no event.
        QVERIFY(!SseParser::decode("message", QString::fromLatin1(deep)).has_value());
        // A message text that is itself JSON: no payload, the text shown as it is.
        Message message;
        message.type = "TEMPLATE";
        message.content = QString::fromLatin1(deep);
        QVERIFY(!message.parsedPayload().has_value());
        QCOMPARE(templates::body(message), message.content);
        QVERIFY(message.templateCardsList().isEmpty());
        // A list kept as text.
        QVERIFY(json::jsonList(QJsonValue(QString::fromLatin1(deep))).isEmpty());
    }

    void deepestAcceptedReplyGoesThroughTheReaders() {
        const int depth = 1000;
        const QJsonObject reply = ApiClient::decode(threadReply(depth));
        QVERIFY(!reply.isEmpty());
        const QJsonObject raw = reply["conversation"]["messages"][0].toObject();

        // The text form of a nested value is its compact JSON.
        QCOMPARE(json::string(raw["extra"]).toLatin1(), nestedList(depth));

        // The thread merge copies the message whole, and the thread reads it.
        const QJsonObject merged = ChatApi::mergeThread(reply, reply);
        QCOMPARE(merged, reply);
        const ConversationDetail detail = ChatApi::detailFrom(merged);
        QCOMPARE(detail.messages.size(), 1);
        const Message &message = detail.messages.first();
        QCOMPARE(message.content.toLatin1(), nestedList(depth));
        QCOMPARE(message.raw, raw);
        QVERIFY(message.templateButtonsList().isEmpty());

        // The cache's JSON writer recurses once per level: the text reads back as the same reply.
        QByteArray text;
        appendJson(text, merged);
        QCOMPARE(QJsonDocument::fromJson(text).object(), merged);
    }
};

QTEST_GUILESS_MAIN(DeepNestingTest)
#include "test_deep_nesting.moc"
