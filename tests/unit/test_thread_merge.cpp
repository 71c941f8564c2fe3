// Merging a thread's tail into its cached copy, the "after" cursor and reading a thread reply.

#include "core/api/api_client.h"
#include "core/chat/chat_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace palvio;

namespace {

// A null createdAt leaves the key out altogether, which is how the tests build an undated message.
// An unreadable date such as "yesterday" is still inserted as given.
QJsonObject message(const QString &id, const QString &createdAt, const QString &status = "SENT") {
    QJsonObject m{{"id", id}, {"content", "text " + id}, {"status", status}};
    if (!createdAt.isNull())
        m.insert("createdAt", createdAt);
    return m;
}

// The extra keys go inside the conversation object and are inserted last, so one named "id" or
// "messages" would replace the default. Keys that belong beside the conversation, such as
// "session", have to be inserted into the result by the caller.
QJsonObject threadReply(const QJsonArray &messages, const QJsonObject &extra = {}) {
    QJsonObject conversation{{"id", "c1"}, {"messages", messages}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        conversation.insert(it.key(), it.value());
    return QJsonObject{{"conversation", conversation}};
}

// An entry that is not an object, or has no id, shows up here as an empty string instead of being
// skipped. Junk that survives a merge therefore makes the comparison with the expected ids fail.
QStringList idsOf(const QJsonObject &reply) {
    QStringList ids;
    const QJsonObject conversation = reply.value("conversation").toObject();
    for (const QJsonValue &m : conversation.value("messages").toArray())
        ids << m.toObject().value("id").toString();
    return ids;
}

} // namespace

// Works on hand-built JSON replies passed straight to ChatApi's static functions, so no server or
// client object is needed. The cases cover the cursor taken from a cached thread, the merge of a
// fresh tail into that thread, and the reading of a reply into a ConversationDetail.
class ThreadMergeTest : public QObject {
    Q_OBJECT

private slots:
    void newestMessageAt_data() {
        QTest::addColumn<QJsonObject>("cached");
        QTest::addColumn<QString>("after"); // null: none

        // The newest message sits in the middle, so taking the last array entry would give 11:00
        // and fail.
        QTest::newRow("latest wins, not the last")
            << threadReply({message("a", "2026-03-01T10:00:00.000Z"),
                            message("b", "2026-03-01T12:30:15.250Z"),
                            message("c", "2026-03-01T11:00:00.000Z")})
            << "2026-03-01T12:30:15.250Z";
        // 14:00 at +04:00 is 10:00 UTC. The cursor is written with milliseconds and a Z even when
        // the message had neither.
        QTest::newRow("offset converted to UTC")
            << threadReply({message("a", "2026-03-01T14:00:00+04:00")})
            << "2026-03-01T10:00:00.000Z";
        // A missing date and an unparsable one both count as no date, and with nothing else in the
        // list there is no cursor.
        QTest::newRow("no readable date")
            << threadReply({message("a", QString()), message("b", "yesterday")}) << QString();
        QTest::newRow("empty list") << threadReply({}) << QString();
        QTest::newRow("no conversation") << QJsonObject{{"session", QJsonObject()}} << QString();
        QTest::newRow("non-objects skipped")
            << threadReply({QJsonValue(3), message("a", "2026-03-01T10:00:00Z")})
            << "2026-03-01T10:00:00.000Z";
    }
    void newestMessageAt() {
        QFETCH(QJsonObject, cached);
        QFETCH(QString, after);
        const auto result = ChatApi::newestMessageAt(cached);
        if (after.isNull())
            QVERIFY(!result);
        else
            QCOMPARE(result.value_or("<none>"), after);
    }

    void merge_data() {
        QTest::addColumn<QJsonObject>("cached");
        QTest::addColumn<QJsonObject>("fresh");
        QTest::addColumn<QStringList>("ids");

        QTest::newRow("tail appended in time order")
            << threadReply(
                   {message("a", "2026-03-01T10:00:00Z"), message("b", "2026-03-01T11:00:00Z")})
            << threadReply({message("c", "2026-03-01T12:00:00Z")}) << QStringList{"a", "b", "c"};
        // The fresh copy of "a" takes the old one's place instead of being added after "b". The
        // READ status is not visible in the ids; mergeKeepsTheFreshStatusAndEverythingElse()
        // checks it.
        QTest::newRow("repeated id kept once, in its time")
            << threadReply(
                   {message("a", "2026-03-01T10:00:00Z"), message("b", "2026-03-01T11:00:00Z")})
            << threadReply({message("a", "2026-03-01T10:00:00Z", "READ"),
                            message("c", "2026-03-01T12:00:00Z")})
            << QStringList{"a", "b", "c"};
        // Appending the fresh messages to the cached ones would give b, a; the merged list has to
        // be sorted as a whole.
        QTest::newRow("fresh older than cached sorts first")
            << threadReply({message("b", "2026-03-01T11:00:00Z")})
            << threadReply({message("a", "2026-03-01T09:00:00Z")}) << QStringList{"a", "b"};
        // The filter applies to both sides: the cached entry without an id goes, and so do the
        // fresh string and the fresh message whose id is empty.
        QTest::newRow("id-less and non-object skipped")
            << threadReply({message("a", "2026-03-01T10:00:00Z"), QJsonObject{{"content", "x"}}})
            << threadReply({QJsonValue("junk"), message("", "2026-03-01T12:00:00Z"),
                            message("b", "2026-03-01T11:00:00Z")})
            << QStringList{"a", "b"};
    }
    void merge() {
        QFETCH(QJsonObject, cached);
        QFETCH(QJsonObject, fresh);
        QFETCH(QStringList, ids);
        QCOMPARE(idsOf(ChatApi::mergeThread(cached, fresh)), ids);
    }

    void mergeKeepsTheFreshStatusAndEverythingElse() {
        // The cached notes are the bare number 1 and the fresh ones hold an object, so the
        // comparison below shows which side they came from. Only the messages are combined; notes
        // are taken whole from the fresh reply.
        const QJsonObject cached =
            threadReply({message("a", "2026-03-01T10:00:00Z", "SENT")}, {{"notes", QJsonArray{1}}});
        QJsonObject fresh = threadReply({message("a", "2026-03-01T10:00:00Z", "READ")},
                                        {{"notes", QJsonArray{QJsonObject{{"content", "n"}}}}});
        fresh.insert("session", QJsonObject{{"open", false}});
        fresh.insert("tail", true);
        const QJsonObject merged = ChatApi::mergeThread(cached, fresh);
        const QJsonObject conversation = merged.value("conversation").toObject();
        QCOMPARE(conversation.value("messages").toArray().at(0).toObject().value("status"),
                 QJsonValue("READ"));
        QCOMPARE(conversation.value("notes"),
                 fresh.value("conversation").toObject().value("notes"));
        QCOMPARE(merged.value("session"), fresh.value("session"));
        QCOMPARE(merged.value("tail"), QJsonValue(true));

        // Either side without a conversation object: the fresh reply as it is.
        const QJsonObject odd{{"conversation", "nope"}};
        // A cached copy that cannot be used costs nothing, as the fresh reply is returned
        // unchanged. In the next line the fresh side is the odd one, and it still wins over a good
        // cached thread.
        QCOMPARE(ChatApi::mergeThread(odd, fresh), fresh);
        QCOMPARE(ChatApi::mergeThread(cached, odd), odd);
    }

    void undatedMessagesDoNotBreakTheSort() {
        const QJsonObject merged = ChatApi::mergeThread(
            threadReply({message("a", "2026-03-01T12:00:00Z"), message("u", QString())}),
            threadReply({message("b", "2026-03-01T10:00:00Z")}));
        // Where "u" lands is left open; it only has to be kept. A comparison that calls an undated
        // message equal to every dated one is not a valid ordering for std::sort, and could leave
        // "a" and "b" in the wrong order.
        const QStringList ids = idsOf(merged);
        QCOMPARE(ids.size(), 3);
        QVERIFY(ids.indexOf("b") < ids.indexOf("a")); // dated ones in time order
    }

    void detailFrom() {
        QJsonObject reply =
            threadReply({message("b", "2026-03-01T11:00:00Z"), QJsonValue(1),
                         message("a", "2026-03-01T10:00:00Z")},
                        {{"notes", QJsonArray{QJsonObject{{"content", "Call back"},
                                                          {"staff", QJsonObject{{"name", "Sara"}}}},
                                              QJsonValue("x")}}});
        reply.insert("session", QJsonObject{{"open", false}, {"hoursLeft", 5.9}});
        const ConversationDetail detail = ChatApi::detailFrom(reply);
        // The number between the two messages is dropped, and the rest come out by time: "a" is
        // first although the reply lists it last.
        QCOMPARE(detail.messages.size(), 2);
        QCOMPARE(detail.messages[0].id, QString("a"));
        QCOMPARE(detail.notes.size(), 1);
        QCOMPARE(detail.notes[0].staffName, QString("Sara"));
        QVERIFY(!detail.sessionOpen);
        // 5.9 hours are cut down to 5, not rounded to 6.
        QCOMPARE(detail.hoursLeft, 5);

        const ConversationDetail empty = ChatApi::detailFrom(QJsonObject{});
        QVERIFY(empty.messages.isEmpty());
        // Without a session object the conversation counts as open, so a reply that says nothing
        // about the session does not close it.
        QVERIFY(empty.sessionOpen);
        QCOMPARE(empty.hoursLeft, 0);
    }

    void locationText() {
        // A whole number still gets one decimal, 58 to 58.0, while 23.5 gains no trailing zeros.
        QCOMPARE(ChatApi::locationText(58, 23.5),
                 QString("📍 Our location: https://maps.google.com/?q=58.0,23.5"));
        QCOMPARE(ChatApi::locationText(23.588, -58.3829),
                 QString("📍 Our location: https://maps.google.com/?q=23.588,-58.3829"));
        // Near the equator and the prime meridian the numbers stay plain decimals.
        QCOMPARE(ChatApi::locationText(0.00001, -0.0000123),
                 QString("📍 Our location: https://maps.google.com/?q=0.00001,-0.0000123"));
        QCOMPARE(ChatApi::locationText(0, -180),
                 QString("📍 Our location: https://maps.google.com/?q=0.0,-180.0"));
    }
};

QTEST_GUILESS_MAIN(ThreadMergeTest)
#include "test_thread_merge.moc"
