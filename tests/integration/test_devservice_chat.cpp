// The stand-in service's chat side as a process on 127.0.0.1: the conversation list's change
// cursor, threads with "after" and the read mark, sending, notes, the bot switch, translation,
// call actions, the event stream's wire format and workspace, and the control interface that
// drives the stream. Streams are read here with a plain QNetworkAccessManager, so these checks
// do not lean on the app's own stream client.

#include "support/dev_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using palvio::test::DevService;

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// The path is used both to open streams and to look up the service's request log in
// refusedStreams(), so the two must stay the same string.
const QString kStreamPath = QStringLiteral("/api/realtime/stream");

// One event stream response, collected as it arrives.
class RawStream {
public:
    // The request goes out as soon as the object is built. The lambda captures this, so an
    // instance must stay at one address; stream() hands it out in a unique_ptr for that reason.
    RawStream(QNetworkAccessManager &network, const QString &url, const Headers &headers) {
        QNetworkRequest request{QUrl(url)};
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        // Connecting after get() loses nothing, because the reply delivers its signals through the
        // event loop, which does not run between these two statements.
        m_reply.reset(network.get(request));
        // Draining the reply here makes m_bytes the only place where the body can be read. Code
        // that needs the body must use bytes(), not reply().readAll(). With the reply as context
        // object, the connection ends when the reply is deleted.
        QObject::connect(m_reply.get(), &QNetworkReply::readyRead, m_reply.get(),
                         [this] { m_bytes += m_reply->readAll(); });
    }
    // Aborting closes the connection of a stream that is still running, which is how a test leaves
    // a stream. It happens in the body, while m_bytes and the lambda's target still exist, because
    // abort() can emit signals. A finished reply needs no abort.
    ~RawStream() {
        if (m_reply && !m_reply->isFinished())
            m_reply->abort();
    }

    QNetworkReply &reply() { return *m_reply; }
    // Gives 0 until the response headers have arrived, since the attribute is then an invalid
    // variant. Wait for some data or for the end of the reply before checking it.
    int status() const {
        return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    const QByteArray &bytes() const { return m_bytes; }

    // Complete events as "name|data text", comments left out. The service writes LF only.
    QStringList events() const {
        QStringList list;
        // Cuts after the last blank line, so a half-received event is not parsed yet. From "event:
        // ready\ndata: {}\n\nevent: cu" only the ready event is kept. With no blank line so far,
        // lastIndexOf() gives -1 and the cut keeps one byte, which matches neither prefix and
        // yields no event.
        const QByteArray complete = m_bytes.left(m_bytes.lastIndexOf("\n\n") + 2);
        QString name;
        QString data;
        for (const QByteArray &line : complete.split('\n')) {
            // A blank line ends an event. One that carried no data is dropped, but its name is
            // still cleared so that it cannot stick to the next event. An event without a name
            // counts as "message", the default of the event stream format.
            if (line.isEmpty()) {
                if (!data.isEmpty())
                    list << (name.isEmpty() ? QStringLiteral("message") : name) + u'|' + data;
                name.clear();
                data.clear();
            } else if (line.startsWith("event: ")) {
                // The number skips the prefix "event: ", seven characters; "data: " below has six.
                // Lines with neither prefix, such as ": keep-alive", change nothing.
                name = QString::fromUtf8(line.mid(7));
            } else if (line.startsWith("data: ")) {
                data += QString::fromUtf8(line.mid(6));
            }
        }
        return list;
    }

    // The data object of every event of that name, in order.
    QList<QJsonObject> data(const QString &name) const {
        // The whole buffer is parsed again on each call, so a QTRY_ macro that polls this method
        // sees events as they arrive.
        QList<QJsonObject> list;
        for (const QString &event : events()) {
            // Only the first bar separates name and payload, so bars inside the JSON text survive.
            // Data that is not a JSON object still adds an empty object, which keeps the count
            // equal to the number of events.
            const qsizetype bar = event.indexOf(u'|');
            if (event.left(bar) == name)
                list << QJsonDocument::fromJson(event.mid(bar + 1).toUtf8()).object();
        }
        return list;
    }

private:
    // The caller of get() has to delete the reply, and this pointer does so. Streams are locals of
    // the test methods, so they are gone before the network manager that made them.
    std::unique_ptr<QNetworkReply> m_reply;
    QByteArray m_bytes;
};

// Keeps the order of the array, which the tests rely on when they check sorting. An entry without
// an id shows up as an empty string instead of vanishing.
QStringList idsOf(const QJsonArray &list) {
    QStringList ids;
    for (const auto &entry : list)
        ids << entry.toObject().value("id").toString();
    return ids;
}

} // namespace

// Qt Test runs the private slots one by one against a single service process. initTestCase()
// starts it and signs the owner in; init() then resets the service before each test. A test acts
// through api(), as the app would, or through the control calls of m_service, and checks the
// outcome in later HTTP replies and in the events a RawStream collected. Streams have to be opened
// before the action whose events they should show.
class DevServiceChatTest : public QObject {
    Q_OBJECT

    DevService m_service;
    // Shared by all raw streams. By default Qt opens at most six HTTP/1.1 connections to one host
    // and each running stream occupies one, so a test that holds many streams at once would see
    // further requests queue.
    QNetworkAccessManager m_network;
    // Signed in once and reused by every test, so the token has to remain valid across the reset
    // in init().
    Headers m_owner;
    // Taken from the sign-in reply, so that the author shown on a note can be checked without
    // repeating the seeded name here.
    QString m_ownerName;

    // Empty headers mean the owner, so this helper cannot send a request without credentials. The
    // test for a refused call passes a wrong token instead.
    DevService::Result api(const QByteArray &verb, const QString &path,
                           const QJsonObject &body = {}, Headers headers = {}) {
        return m_service.call(verb, path, body, headers.isEmpty() ? m_owner : headers);
    }

    // A null since, the default, sends no query at all, while an empty but non-null string sends
    // "?since=". The "empty" row of unknownCursorsGiveTheFullList depends on that difference.
    QJsonObject list(const QString &since = {}) {
        QString path = QStringLiteral("/api/conversations");
        if (!since.isNull())
            path += "?since=" + QUrl::toPercentEncoding(since);
        const auto reply = api("GET", path);
        // The helper only warns, because the QCOMPARE macros return from a void function. A failed
        // request then shows up in the caller's own checks, with this line explaining why.
        if (reply.status != 200)
            qWarning() << "list answered" << reply.status << reply.body;
        return reply.json();
    }

    // Returns an empty object when the id is absent. Callers therefore read fields with a default
    // that cannot be the expected value, such as toInt(-1) where 0 is expected, so that a missing
    // row fails the check.
    QJsonObject conversationIn(const QJsonObject &reply, const QString &id) {
        for (const auto &entry : reply.value("conversations").toArray()) {
            if (entry.toObject().value("id").toString() == id)
                return entry.toObject();
        }
        return {};
    }

    // Sends exactly the headers given, so an empty list really is an unauthenticated request,
    // unlike in readyStream(). It returns before any response has arrived.
    std::unique_ptr<RawStream> stream(const Headers &headers) {
        auto opened =
            std::make_unique<RawStream>(m_network, m_service.baseUrl() + kStreamPath, headers);
        return opened;
    }

    // An owner stream that has delivered its "ready" event.
    std::unique_ptr<RawStream> readyStream(Headers headers = {}) {
        // Empty headers select the owner here, as in api().
        auto opened = stream(headers.isEmpty() ? m_owner : headers);
        // Waiting runs the event loop, which lets the bytes come in. startsWith() also demands
        // that "ready" is the very first thing on the wire. Tests trigger events right after this
        // and count on the stream being among the receivers. After five seconds it warns and
        // returns the stream anyway, leaving the failure to the test's checks.
        if (!QTest::qWaitFor(
                [&] { return opened->bytes().startsWith("event: ready\ndata: {}\n\n"); }, 5000))
            qWarning() << "no ready event, got" << opened->bytes();
        return opened;
    }

private slots:
    void initTestCase() {
        // The short keep-alive interval lets streamWireFormat() see a comment within its
        // three-second wait, which spans ten intervals.
        QVERIFY2(m_service.start({"--stream-keepalive-ms", "300"}), qPrintable(m_service.error()));
        const auto signIn =
            m_service.call("POST", "/api/auth/admin-login",
                           {{"email", "owner@palvio.test"}, {"password", DevService::password}});
        // Checked before the token is stored: if this fails, Qt Test skips the tests, which could
        // not authenticate anyway.
        QCOMPARE(signIn.status, 200);
        m_owner = {{"Authorization", "Bearer " + signIn.json().value("token").toString().toUtf8()}};
        m_ownerName = signIn.json().value("staff").toObject().value("name").toString();
    }

    // Runs before every test and also before every row of a data-driven one.
    void init() {
        m_service.reset();
        // The previous test's streams were closed on the client side, which the service notices a
        // little later. Starting before its count is back to 0 would upset exact checks such as
        // pushEvent() reaching one stream.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.openStreams(), 0, 5000);
    }

    void listCursorReportsOnlyChanges() {
        const QJsonObject full = list();
        // The default passed to toBool() is the opposite of the expected value, so a reply that
        // lacks the field fails instead of passing by accident. The other checks for false do the
        // same.
        QCOMPARE(full.value("incremental").toBool(true), false);
        QCOMPARE(full.value("conversations").toArray().size(), 60);
        const QString cursor = full.value("syncedAt").toString();
        QVERIFY(!cursor.isEmpty());

        QJsonObject changed = list(cursor);
        QCOMPARE(changed.value("incremental").toBool(), true);
        QCOMPARE(changed.value("conversations").toArray().size(), 0);
        // Without changes the cursor stays as it was, so a client may keep polling with the same
        // value.
        QCOMPARE(changed.value("syncedAt").toString(), cursor);

        // Each kind of change: an inbound and an outbound message, the bot switch, a note, a
        // read, and a change the service announces. Another workspace's change stays out.
        QString unread;
        QString read;
        // Picks the first conversation with unread messages and the first without. cv-1-1 is left
        // out because the inbound message below raises its unread count.
        for (const auto &entry : full.value("conversations").toArray()) {
            const QJsonObject c = entry.toObject();
            const int count = c.value("unreadCount").toInt();
            if (count > 0 && unread.isEmpty() && c.value("id") != "cv-1-1")
                unread = c.value("id").toString();
            if (count == 0 && read.isEmpty() && c.value("id") != "cv-1-1")
                read = c.value("id").toString();
        }
        QVERIFY(!unread.isEmpty() && !read.isEmpty());
        QCOMPARE(
            m_service.inbound("cv-1-1", "Hello?").value("message").toObject().value("direction"),
            QJsonValue("INBOUND"));
        QCOMPARE(api("POST", "/api/conversations/cv-1-4/messages", {{"content", "Sure"}}).status,
                 201);
        QCOMPARE(api("PATCH", "/api/conversations/cv-1-5", {{"botActive", false}}).status, 200);
        QCOMPARE(api("POST", "/api/conversations/cv-1-6/notes", {{"content", "VIP"}}).status, 201);
        // Fetching a thread marks it read. That changes the unread conversation but not the one
        // already read, so the second fetch must leave no trace in the changed list.
        QCOMPARE(api("GET", "/api/conversations/" + unread + "/messages").status, 200);
        QCOMPARE(api("GET", "/api/conversations/" + read + "/messages").status, 200);
        m_service.conversationChanged("cv-1-9");
        m_service.inbound("cv-2-1", "Other business");

        changed = list(cursor);
        QCOMPARE(changed.value("incremental").toBool(), true);
        QStringList ids = idsOf(changed.value("conversations").toArray());
        // This comparison is about which conversations changed, so both sides are sorted; the
        // order is checked separately below.
        ids.sort();
        QStringList expected{"cv-1-1", "cv-1-4", "cv-1-5", "cv-1-6", "cv-1-9", unread};
        expected.sort();
        QCOMPARE(ids, expected);
        // Cursors are compared as numbers, since as text "10" would sort before "9".
        QVERIFY(changed.value("syncedAt").toString().toLongLong() > cursor.toLongLong());
        // Newest activity first: the two new messages lead.
        QCOMPARE(idsOf(changed.value("conversations").toArray()).mid(0, 2),
                 QStringList({"cv-1-4", "cv-1-1"}));

        const QJsonObject inbound = conversationIn(changed, "cv-1-1");
        QCOMPARE(inbound.value("lastMessageText").toString(), QStringLiteral("Hello?"));
        QCOMPARE(inbound.value("unreadCount").toInt(),
                 conversationIn(full, "cv-1-1").value("unreadCount").toInt() + 1);
        QCOMPARE(conversationIn(changed, "cv-1-4").value("lastMessageText").toString(),
                 QStringLiteral("Sure"));
        QCOMPARE(conversationIn(changed, "cv-1-5").value("botActive").toBool(true), false);
        QCOMPARE(conversationIn(changed, unread).value("unreadCount").toInt(-1), 0);

        // The newest cursor sees nothing new.
        const QString next = changed.value("syncedAt").toString();
        QCOMPARE(list(next).value("conversations").toArray().size(), 0);
    }

    // Each row is a cursor the service cannot have issued. "12abc" fails a parser that stops at
    // the first non-digit, and the huge number is well formed but lies ahead of the current
    // cursor.
    void unknownCursorsGiveTheFullList_data() {
        QTest::addColumn<QString>("since");
        QTest::newRow("empty") << "";
        QTest::newRow("not a number") << "yesterday";
        QTest::newRow("a date") << "2025-03-14T09:30:05.123Z";
        QTest::newRow("negative") << "-1";
        QTest::newRow("from the future") << "999999999999";
        QTest::newRow("number and text") << "12abc";
    }

    // A bad cursor is not an error: the client gets everything plus a fresh cursor, and can
    // continue incrementally from there.
    void unknownCursorsGiveTheFullList() {
        QFETCH(QString, since);
        const QJsonObject reply = list(since);
        QCOMPARE(reply.value("incremental").toBool(true), false);
        QCOMPARE(reply.value("conversations").toArray().size(), 60);
        QVERIFY(!reply.value("syncedAt").toString().isEmpty());
    }

    void threadsTailAndReadMark() {
        QString id;
        // The thread must have unread messages at first, or the checks for a count of 0 further
        // down would prove nothing.
        for (const auto &entry : list().value("conversations").toArray()) {
            if (entry.toObject().value("unreadCount").toInt() > 0) {
                id = entry.toObject().value("id").toString();
                break;
            }
        }
        QVERIFY(!id.isEmpty());
        const QString path = "/api/conversations/" + id + "/messages";

        const auto whole = api("GET", path);
        QCOMPARE(whole.status, 200);
        const QJsonObject conversation = whole.json().value("conversation").toObject();
        QCOMPARE(conversation.value("id").toString(), id);
        // The reply to the fetch already carries the count after marking, not the one before.
        QCOMPARE(conversation.value("unreadCount").toInt(-1), 0);
        QVERIFY(conversation.value("notes").isArray());
        QCOMPARE(whole.json().value("tail").toBool(true), false);
        const QJsonArray messages = conversation.value("messages").toArray();
        QVERIFY(messages.size() >= 12);
        QString previous;
        QString lastInbound;
        for (const auto &entry : messages) {
            const QJsonObject m = entry.toObject();
            QCOMPARE(m.value("conversationId").toString(), id);
            // The timestamps share one ISO 8601 UTC form, so comparing them as text compares them
            // in time. Equal times are allowed, and the empty start value lets the first message
            // pass.
            QVERIFY2(m.value("createdAt").toString() >= previous, "oldest first");
            previous = m.value("createdAt").toString();
            if (m.value("direction") == "INBOUND")
                lastInbound = previous;
        }
        // The reply window follows the customer's last message.
        const QJsonObject session = whole.json().value("session").toObject();
        // The expected window is worked out from the thread itself, so the test does not depend on
        // how old the seeded messages are.
        const qint64 sinceInbound = QDateTime::fromString(lastInbound, Qt::ISODateWithMs)
                                        .msecsTo(QDateTime::currentDateTimeUtc());
        const bool open = sinceInbound < 24 * 3600 * 1000;
        QCOMPARE(session.value("open").toBool(!open), open);
        if (open) {
            // Measured a moment after the service did, so possibly one hour lower.
            const int hours = int((24 * 3600 * 1000 - sinceInbound) / (3600 * 1000));
            const int given = session.value("hoursLeft").toInt(-1);
            QVERIFY2(given == hours || given == hours + 1, qPrintable(QString::number(given)));
        }
        // Fetching it marked it read.
        QCOMPARE(conversationIn(list(), id).value("unreadCount").toInt(-1), 0);

        // Nothing newer than the newest message.
        const QString newest = messages.last().toObject().value("createdAt").toString();
        // "after" is exclusive, so the message with exactly this timestamp is not sent again.
        auto tail = api("GET", path + "?after=" + QUrl::toPercentEncoding(newest));
        QCOMPARE(tail.json().value("tail").toBool(), true);
        QCOMPARE(tail.json().value("conversation").toObject().value("messages").toArray().size(),
                 0);

        // A new customer message is the whole tail; "after" may carry microseconds.
        const QJsonObject arrived =
            m_service.inbound(id, "Still there?").value("message").toObject();
        QVERIFY(arrived.value("createdAt").toString() > newest);
        // Turns a time ending in 05.123Z into 05.123999Z, still later than the newest known
        // message and earlier than the next millisecond. Rounding it up to 05.124 would lose a
        // message stamped with that millisecond.
        const QString micro = newest.chopped(1) + "999Z";
        tail = api("GET", path + "?after=" + QUrl::toPercentEncoding(micro));
        QCOMPARE(tail.status, 200);
        QCOMPARE(tail.json().value("tail").toBool(), true);
        const QJsonArray tailMessages =
            tail.json().value("conversation").toObject().value("messages").toArray();
        QCOMPARE(idsOf(tailMessages), QStringList{arrived.value("id").toString()});
        QCOMPARE(tailMessages.first().toObject().value("content").toString(),
                 QStringLiteral("Still there?"));
        QCOMPARE(tail.json().value("session").toObject().value("open").toBool(), true);
        // The message has only just arrived, so slightly less than 24 hours remain and rounding
        // down gives 23.
        QCOMPARE(tail.json().value("session").toObject().value("hoursLeft").toInt(), 23);

        // An unreadable "after" asks for the whole thread.
        const auto garbled = api("GET", path + "?after=soon");
        QCOMPARE(garbled.json().value("tail").toBool(true), false);
        // The earlier thread plus the one message that arrived since.
        QCOMPARE(garbled.json().value("conversation").toObject().value("messages").toArray().size(),
                 messages.size() + 1);
    }

    void conversationsOfOtherWorkspacesAreNotFound_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        // One id belongs to the second workspace, the other only follows the id pattern of the
        // first. Both must get the same answer, so a client cannot tell a foreign conversation
        // from one that does not exist.
        for (const char *id : {"cv-2-1", "cv-1-999"}) {
            const QString base = QStringLiteral("/api/conversations/") + id;
            QTest::addRow("thread %s", id)
                << QByteArray("GET") << base + "/messages" << QJsonObject();
            // The bodies in these rows are valid, so the 404 comes from the lookup of the
            // conversation and not from a check of the body.
            QTest::addRow("send %s", id)
                << QByteArray("POST") << base + "/messages" << QJsonObject{{"content", "hi"}};
            QTest::addRow("note %s", id)
                << QByteArray("POST") << base + "/notes" << QJsonObject{{"content", "hi"}};
            QTest::addRow("bot %s", id)
                << QByteArray("PATCH") << base << QJsonObject{{"botActive", true}};
        }
    }

    void conversationsOfOtherWorkspacesAreNotFound() {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        const auto reply = api(verb, path, body);
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.json().value("error").toString(), QStringLiteral("Conversation not found"));
    }

    void sendingStoresAndStreams() {
        auto events = readyStream();
        const auto sent = api("POST", "/api/conversations/cv-1-2/messages",
                              {{"content", "On my way"}, {"type", "TEXT"}});
        QCOMPARE(sent.status, 201);
        const QJsonObject message = sent.json().value("message").toObject();
        QCOMPARE(message.value("direction").toString(), QStringLiteral("OUTBOUND"));
        QCOMPARE(message.value("status").toString(), QStringLiteral("SENT"));
        QCOMPARE(message.value("content").toString(), QStringLiteral("On my way"));
        QCOMPARE(message.value("conversationId").toString(), QStringLiteral("cv-1-2"));

        QTRY_COMPARE(events->data("message").size(), 1);
        // Compares the whole object, so an extra field fails too. The event writes the direction
        // in lower case, while the stored message has "OUTBOUND".
        QCOMPARE(events->data("message").first(),
                 QJsonObject({{"conversationId", "cv-1-2"},
                              {"direction", "outbound"},
                              {"preview", "On my way"},
                              {"messageId", message.value("id")}}));

        const QJsonArray thread = api("GET", "/api/conversations/cv-1-2/messages")
                                      .json()
                                      .value("conversation")
                                      .toObject()
                                      .value("messages")
                                      .toArray();
        // The thread must hold the same object that the send request returned, field for field, so
        // a client can show that reply without fetching the thread again.
        QCOMPARE(thread.last().toObject(), message);
        const QJsonObject row = conversationIn(list(), "cv-1-2");
        QCOMPARE(row.value("lastMessageText").toString(), QStringLiteral("On my way"));
        QCOMPARE(row.value("lastMessageAt"), message.value("createdAt"));

        // A picture without a caption is fine; the list shows a word for it.
        const auto picture =
            api("POST", "/api/conversations/cv-1-2/messages",
                {{"content", ""}, {"type", "IMAGE"}, {"mediaUrl", "/media/x.jpg"}});
        QCOMPARE(picture.status, 201);
        QCOMPARE(picture.json().value("message").toObject().value("mediaUrl").toString(),
                 QStringLiteral("/media/x.jpg"));
        QCOMPARE(conversationIn(list(), "cv-1-2").value("lastMessageText").toString(),
                 QStringLiteral("Photo"));
    }

    // Text needs at least one visible character, and values of the wrong JSON type are refused
    // rather than converted. The empty content accepted above came with a picture.
    void sendingRefusals_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("no content") << QJsonObject{{"type", "TEXT"}};
        QTest::newRow("empty text") << QJsonObject{{"content", ""}};
        QTest::newRow("only spaces") << QJsonObject{{"content", "  \n "}, {"type", "TEXT"}};
        QTest::newRow("content not a text") << QJsonObject{{"content", 5}};
        QTest::newRow("type not a text") << QJsonObject{{"content", "hi"}, {"type", true}};
    }

    void sendingRefusals() {
        QFETCH(QJsonObject, body);
        const auto reply = api("POST", "/api/conversations/cv-1-2/messages", body);
        QCOMPARE(reply.status, 400);
        // Only the presence of an error text is required, so its wording can change without
        // breaking this test.
        QVERIFY(!reply.json().value("error").toString().isEmpty());
    }

    void notesBotSwitchTranslationAndCalls() {
        auto events = readyStream();

        QCOMPARE(
            api("POST", "/api/conversations/cv-1-3/notes", {{"content", "Wants a pickup"}}).status,
            201);
        // The refused blank note must not be stored either: the last note read below still has to
        // be "Wants a pickup".
        QCOMPARE(api("POST", "/api/conversations/cv-1-3/notes", {{"content", " "}}).status, 400);
        const QJsonArray notes = api("GET", "/api/conversations/cv-1-3/messages")
                                     .json()
                                     .value("conversation")
                                     .toObject()
                                     .value("notes")
                                     .toArray();
        const QJsonObject note = notes.last().toObject();
        QCOMPARE(note.value("content").toString(), QStringLiteral("Wants a pickup"));
        QCOMPARE(note.value("staff").toObject().value("name").toString(), m_ownerName);
        QVERIFY(note.value("createdAt").toString().endsWith(u'Z'));

        const auto switched = api("PATCH", "/api/conversations/cv-1-3", {{"botActive", false}});
        QCOMPARE(switched.status, 200);
        QCOMPARE(switched.json().value("conversation").toObject().value("botActive").toBool(true),
                 false);
        // The switch takes a JSON boolean only; a string is refused even if it reads like an
        // answer.
        QCOMPARE(api("PATCH", "/api/conversations/cv-1-3", {{"botActive", "no"}}).status, 400);
        QTRY_COMPARE(events->data("conversation").size(), 1);
        QCOMPARE(events->data("conversation").first().value("conversationId").toString(),
                 QStringLiteral("cv-1-3"));

        const auto translated = api("POST", "/api/translate", {{"text", "Hola"}, {"to", "en"}});
        QCOMPARE(translated.status, 200);
        QCOMPARE(translated.json(), QJsonObject({{"translation", "[en] Hola"}}));
        QCOMPARE(api("POST", "/api/translate", {{"to", "en"}}).status, 400);

        QCOMPARE(
            api("POST", "/api/calls/wa-1", {{"action", "answer"}, {"sdp", "v=0 answer"}}).status,
            200);
        // Answering needs an sdp, whereas rejecting and terminating do not.
        QCOMPARE(api("POST", "/api/calls/wa-1", {{"action", "answer"}}).status, 400);
        QCOMPARE(api("POST", "/api/calls/wa-2", {{"action", "reject"}}).status, 200);
        QCOMPARE(api("POST", "/api/calls/wa-1", {{"action", "terminate"}}).status, 200);
        QCOMPARE(api("POST", "/api/calls/wa-1", {{"action", "hold"}}).status, 400);
        QCOMPARE(api("POST", "/api/calls/wa-1", {{"action", "answer"}, {"sdp", "x"}},
                     {{"Authorization", "Bearer nope"}})
                     .status,
                 401);
        // The three refused requests must be missing from this record, and the accepted ones must
        // be in order of arrival. A call without an sdp shows as "-".
        QStringList posted;
        for (const auto &entry : m_service.postedCalls()) {
            const QJsonObject call = entry.toObject();
            posted << call.value("callId").toString() + " " + call.value("action").toString() +
                          " " + call.value("sdp").toString("-");
        }
        QCOMPARE(posted,
                 QStringList({"wa-1 answer v=0 answer", "wa-2 reject -", "wa-1 terminate -"}));
    }

    void streamWireFormat() {
        // No headers at all, so the service must refuse with an ordinary JSON reply instead of
        // opening a stream.
        const auto refused = stream({});
        QTRY_VERIFY(refused->reply().isFinished());
        QCOMPARE(refused->status(), 401);
        QCOMPARE(QJsonDocument::fromJson(refused->bytes()).object(),
                 QJsonObject({{"error", "Unauthorized"}}));

        auto events = readyStream();
        QCOMPARE(events->status(), 200);
        QCOMPARE(events->reply().header(QNetworkRequest::ContentTypeHeader).toString(),
                 QStringLiteral("text/event-stream"));
        QCOMPARE(events->reply().rawHeader("Transfer-Encoding"), QByteArray("chunked"));
        // Not compressed, though the client offered it: compression would hold events back.
        QCOMPARE(events->reply().rawHeader("Content-Encoding"), QByteArray());
        // The refused request above is not counted as an open stream.
        QCOMPARE(m_service.openStreams(), 1);

        // Keep-alive comments in a silent stream (the service runs with 300 ms here).
        QTRY_VERIFY_WITH_TIMEOUT(events->bytes().contains("\n: keep-alive\n"), 3000);
        QCOMPARE(events->events(), QStringList{"ready|{}"});

        // The push calls return the number of streams reached.
        QCOMPARE(m_service.pushEvent("custom", QJsonObject{{"n", 1}}), 1);
        QCOMPARE(m_service.pushRaw("raw bytes\n"), 1);
        // Checked on the raw bytes, because the last part is not a complete event and events()
        // would leave it out. It also fixes the compact JSON form and the order of the two writes.
        QTRY_VERIFY(events->bytes().endsWith("event: custom\ndata: {\"n\":1}\n\nraw bytes\n"));

        // A drop ends the response cleanly.
        QCOMPARE(m_service.dropStreams(), 1);
        QCOMPARE(m_service.openStreams(), 0);
        QTRY_VERIFY(events->reply().isFinished());
        // In chunked encoding a response is complete only after its closing chunk. A connection
        // that was merely cut would be reported as an error here.
        QCOMPARE(events->reply().error(), QNetworkReply::NoError);
    }

    void aClientThatLeavesFreesItsStream() {
        auto events = readyStream();
        QCOMPARE(m_service.openStreams(), 1);
        // Destroying the stream aborts its unfinished reply, which closes the connection from the
        // client's side.
        events.reset();
        // Noticed while the stream is silent, well before the next keep-alive write would.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.openStreams(), 0, 2000);
    }

    void refusedStreams() {
        // The next two stream requests get 503 and the third is served normally, as a client that
        // retries would experience.
        m_service.refuseStreams(503, 2);
        for (int i = 0; i < 2; ++i) {
            const auto refused = stream(m_owner);
            QTRY_VERIFY(refused->reply().isFinished());
            QCOMPARE(refused->status(), 503);
        }
        auto events = readyStream();
        QCOMPARE(events->status(), 200);
        // Refused attempts are logged as well: two refusals and one success make three.
        QCOMPARE(m_service.requests(kStreamPath).size(), 3);
    }

    // Without a workspace header the stream follows the owner's latest workspace choice (the
    // first workspace before any); events go only to streams of the conversation's workspace.
    void streamsFollowTheChosenWorkspace() {
        auto first = readyStream();
        // The first stream was opened before any choice and belongs to the first workspace, so a
        // message in the second reaches no stream, yet the call itself succeeds.
        QCOMPARE(m_service.inbound("cv-2-1", "Second business").value("streams").toInt(-1), 0);
        QCOMPARE(m_service.inbound("cv-1-1", "First business").value("streams").toInt(-1), 1);

        // A copy, so that the workspace header does not leak into the owner headers the other
        // tests use.
        Headers chosen = m_owner;
        chosen.append(std::pair<QByteArray, QByteArray>("x-palvio-workspace", "desert-trails"));
        // An ordinary list request with the header is what records the choice. The second stream
        // sends no such header and still follows it, while the first one stays where it was.
        QCOMPARE(api("GET", "/api/conversations", {}, chosen).status, 200);
        auto second = readyStream();
        QCOMPARE(m_service.typing("cv-2-4"), 1);
        QCOMPARE(m_service.typing("cv-1-4"), 1);
        QTRY_COMPARE(second->data("typing").size(), 1);
        QTRY_COMPARE(first->data("typing").size(), 1);
        QCOMPARE(second->data("typing").first().value("conversationId").toString(),
                 QStringLiteral("cv-2-4"));
        QCOMPARE(first->data("typing").first().value("conversationId").toString(),
                 QStringLiteral("cv-1-4"));
        // No waiting is needed: the typing event was sent after the message on the same stream and
        // has already arrived.
        QCOMPARE(first->data("message").size(), 1);
        QCOMPARE(second->data("message").size(), 0);
        // Events for every workspace reach both.
        QCOMPARE(m_service.notification("Heads up", "Maintenance at noon"), 2);
    }

    void callEventsFollowTheCall() {
        auto events = readyStream();
        QCOMPARE(m_service.ringCall("wa-9", "cv-1-2", "Mary Ann Smith", "+96890000001", "v=0"), 1);
        QCOMPARE(m_service.endCall("wa-9"), 1);
        // A call that never rang here ends on every stream.
        QCOMPARE(m_service.endCall("elsewhere"), 1);
        QTRY_COMPARE(events->data("call").size(), 3);
        QCOMPARE(events->data("call")[0], QJsonObject({{"callId", "wa-9"},
                                                       {"conversationId", "cv-1-2"},
                                                       {"ringing", true},
                                                       {"customerName", "Mary Ann Smith"},
                                                       {"from", "+96890000001"},
                                                       {"offer", "v=0"}}));
        // The end event carries no "ringing" field. It names the conversation because the service
        // remembers it from when the call rang; for an unknown call only the id is left.
        QCOMPARE(events->data("call")[1],
                 QJsonObject({{"callId", "wa-9"}, {"conversationId", "cv-1-2"}}));
        QCOMPARE(events->data("call")[2], QJsonObject({{"callId", "elsewhere"}}));

        // The service knows who calls: without a name and number the conversation's customer's
        // go with the call, and in the call log; null leaves one out.
        QJsonObject customer;
        for (const QJsonValue &c : list()["conversations"].toArray()) {
            if (c["id"].toString() == "cv-1-3")
                customer = c["customer"].toObject();
        }
        // Without this check, empty customer details would make the comparisons below pass or fail
        // for the wrong reason.
        QVERIFY(!customer["name"].toString().isEmpty() && !customer["phone"].toString().isEmpty());
        // Uses control() directly, because ringCall() is given a name and a number, and here both
        // keys have to be absent from the body.
        QCOMPARE(m_service
                     .control("POST", "/control/call",
                              {{"callId", "wa-10"}, {"conversationId", "cv-1-3"}})
                     .status,
                 200);
        QCOMPARE(m_service
                     .control("POST", "/control/call",
                              {{"callId", "wa-11"},
                               {"conversationId", "cv-1-3"},
                               {"customerName", QJsonValue::Null},
                               {"from", "+96899999999"}})
                     .status,
                 200);
        QTRY_COMPARE(events->data("call").size(), 5);
        // No "offer" appears, since none was given. The name and number are those the conversation
        // list shows for this customer.
        QCOMPARE(events->data("call")[3], QJsonObject({{"callId", "wa-10"},
                                                       {"conversationId", "cv-1-3"},
                                                       {"ringing", true},
                                                       {"customerName", customer["name"]},
                                                       {"from", customer["phone"]}}));
        // An explicit null keeps the name out of the event instead of having it filled in, and a
        // given number wins over the customer's own.
        QCOMPARE(events->data("call")[4], QJsonObject({{"callId", "wa-11"},
                                                       {"conversationId", "cv-1-3"},
                                                       {"ringing", true},
                                                       {"from", "+96899999999"}}));
        const QJsonArray log = api("GET", "/api/calls").json()["calls"].toArray();
        QVERIFY(!log.isEmpty());
        // wa-10 is the call announced without a name or number, so its log entry must show the
        // same details that were filled into the event. The log calls the number "customerPhone",
        // the event "from".
        QCOMPARE(log[1]["id"].toString(), QString("wa-10"));
        QCOMPARE(log[1]["customerName"], customer["name"]);
        QCOMPARE(log[1]["customerPhone"], customer["phone"]);
    }

    // A malformed or incomplete body gives 400, while a well-formed one that names an unknown
    // conversation or workspace gives 404.
    void controlRefusals_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("inbound without conversation")
            << "/control/inbound" << QJsonObject{{"text", "hi"}} << 400;
        QTest::newRow("inbound without text")
            << "/control/inbound" << QJsonObject{{"conversationId", "cv-1-1"}} << 400;
        QTest::newRow("inbound to an unknown conversation")
            << "/control/inbound" << QJsonObject{{"conversationId", "cv-9-9"}, {"text", "hi"}}
            << 404;
        QTest::newRow("conversation of another workspace")
            << "/control/inbound"
            << QJsonObject{{"conversationId", "cv-2-1"},
                           {"text", "hi"},
                           {"workspace", "oman-tours"}}
            << 404;
        QTest::newRow("unknown workspace")
            << "/control/notification" << QJsonObject{{"title", "x"}, {"workspace", "nowhere"}}
            << 404;
        QTest::newRow("call without id")
            << "/control/call" << QJsonObject{{"conversationId", "cv-1-1"}} << 400;
        QTest::newRow("event without type") << "/control/event" << QJsonObject{{"data", 1}} << 400;
        // The stream format is line based, so a line break in the type would add a second "event:"
        // line to what is written.
        QTest::newRow("event type over two lines")
            << "/control/event" << QJsonObject{{"type", "a\nevent: b"}} << 400;
        QTest::newRow("raw bytes not base64")
            << "/control/event" << QJsonObject{{"rawBase64", "***"}} << 400;
        // 42 is not a three-digit HTTP status and could not be sent as one.
        QTest::newRow("refusal with a bad status")
            << "/control/streams/refuse" << QJsonObject{{"status", 42}} << 400;
    }

    void controlRefusals() {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        const auto reply = m_service.control("POST", path, body);
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.json().value("error").toString().isEmpty());
    }
};

// Runs on a core application, so no display is needed while the event loop for the network is
// still there. The moc file is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(DevServiceChatTest)
#include "test_devservice_chat.moc"
