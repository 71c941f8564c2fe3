// Push registration against a real stand-in service: what the launcher's answers lead to, the
// registrations and their removal at sign-out, the launcher's calls, and the whole of it driven
// by the app's root over a session.

#include "core/api/api_client.h"
#include "core/calls/call_service.h"
#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "core/notify/push.h"
#include "core/platform/url_opener.h"
#include "core/session/app_session_parts.h"
#include "core/session/appearance.h"
#include "core/session/inbox_app_state.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

namespace {

// Drives the app's push code from both ends: a scripted launcher sits on the far side of a method
// channel, and an HTTP service records the requests that result. A test scripts the launcher's
// answers, lets begin() ask its questions, sends tokens or calls back over the channel, and then
// compares the recorded requests, the log lines and the call state. init() joins the channel and
// signs in before each test, since registrations are expected to carry the session's bearer token.
// One test swaps the service for a small TCP peer that cuts connections, and the last hands the
// whole sequence to the app's root object.
const QString kDevices = QStringLiteral("/api/notifications/devices");
const QString kAgent = QStringLiteral("agent@palvio.test");

// The "[Push] " lines written to the debug log.
struct PushLog {
    // Static because a Qt message handler is a plain function pointer and can carry no object. The
    // list is shared by all tests, so init() clears it before each one.
    static inline QStringList lines;
    static inline QtMessageHandler previous = nullptr;

    // Messages of every category are passed on to the earlier handler, so capturing the push lines
    // takes nothing away from the test output.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text) {
        // The category is wrapped in a QByteArray so that the text is compared rather than two
        // pointers; a null category becomes an empty array and does not match.
        if (QByteArray(context.category) == "palvio.push")
            lines << text;
        if (previous)
            previous(type, context, text);
    }
};

// The service records the body as text, so it is parsed again here. A body that is not a JSON
// object gives an empty object, which then fails the comparison instead of crashing.
QJsonObject bodyOf(const QJsonValue &request) {
    return QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8()).object();
}

// Gives an empty string both for "token=" and for a query with no token at all. A test that must
// tell the two apart has to compare the raw query.
QString tokenOf(const QJsonValue &request) {
    return QUrlQuery(request.toObject().value("query").toString()).queryItemValue("token");
}

// Keeps the order in which the requests were recorded; the sign-out tests index into the result to
// check which token went first.
QJsonArray withMethod(const QJsonArray &requests, const QString &method) {
    QJsonArray out;
    for (const QJsonValue &r : requests) {
        if (r.toObject().value("method").toString() == method)
            out.append(r);
    }
    return out;
}

// The launcher as the app meets it: scripted answers, and every call it receives recorded.
struct Launcher {
    // The far end of the channel. It does nothing until init() has joined it to the app's end and
    // listen() has set its handler.
    MethodChannel end{Notifier::channelName};
    QMap<QString, ChannelReply> answers;
    QStringList received;

    void listen() {
        // The parameters are taken by value so that the coroutine frame owns them. A method with
        // no scripted answer gets notImplemented, so a test that forgets to script "register"
        // follows the no-bridge path.
        end.setHandler([this](QString method, QVariant) -> QCoro::Task<ChannelReply> {
            received << method;
            co_return answers.value(method, ChannelReply::notImplemented());
        });
    }
    // Calls the app as the launcher would and runs until the app's end has answered, so the caller
    // can check the effects on the next line.
    ChannelReply send(const QString &method, const QVariant &argument) {
        Settled<ChannelReply> settled = settle(end.invoke(method, argument));
        // This function returns a value, so the plain return inside QVERIFY does not fit here;
        // qFatal stops the run before an empty result could be dereferenced below.
        if (settled.ending.kind != Ending::ok)
            qFatal("the app's end did not answer: %s", qPrintable(settled.ending.text));
        return *settled.value;
    }
};

// A service that cannot be reached for one token: connections carrying a DELETE for it are cut
// before any answer; everything else is answered 200. Records each request line it read.
class CuttingPeer : public QObject {
public:
    QTcpServer server;
    // Must be set before the first DELETE arrives. The request line is searched for "token="
    // followed by this text, so an empty value would cut every DELETE that carries a token.
    QString cutToken;
    QStringList seen;

    CuttingPeer() {
        // No port is given, so the system picks a free one and baseUrl() reads it back; test runs
        // side by side do not collide.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString baseUrl() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    }

private:
    // TCP may deliver a request in pieces, so the bytes are gathered per socket and nothing is
    // answered until the head and the announced body are both complete.
    void read(QTcpSocket *socket) {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = buffer.left(headEnd);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            // The prefix is 15 characters long, hence mid(15). Splitting on the line feed leaves a
            // carriage return at the end of each line, which trimmed() removes before the number
            // is read.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line that ends the head. With a head of 200 bytes and a body of 50,
        // the request is complete at 254 bytes; a request without a content-length counts as
        // having no body.
        if (buffer.size() < headEnd + 4 + length)
            return;
        const QByteArray requestLine = head.left(head.indexOf('\r'));
        // Ends the life of the buffer reference taken above, so it must not be used from here on.
        // The head and the request line are copies of their own and stay valid.
        m_buffers.remove(socket);
        seen << QString::fromLatin1(requestLine);
        if (requestLine.startsWith("DELETE") &&
            requestLine.contains("token=" + cutToken.toLatin1())) {
            // abort() drops the connection without writing a response, so the client meets a
            // network error and not an HTTP status.
            socket->abort();
            return;
        }
        // The length of 2 is the "{}" body. Closing after each answer means one request per
        // connection, which is why the buffer could be dropped whole; disconnectFromHost() still
        // sends what is waiting to be written.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n\r\n{}");
        socket->disconnectFromHost();
    }

    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The root needs a UrlOpener to be built; this one reports that nothing was opened.
class NoUrls final : public UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

} // namespace

// Qt Test runs init() and cleanup() around every test and every data row, so each gets a new
// launcher, client, call service and Push. The service, the preferences, the secret store and the
// app's end of the channel live as long as the class.
class PushTest : public QObject {
    Q_OBJECT

    DevService m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<CallService> m_calls;
    std::unique_ptr<Launcher> m_launcher;
    MethodChannel m_app{Notifier::channelName};
    std::unique_ptr<Push> m_push;

    // Built in order of dependence: Push works on the client, the call service and the channel
    // end, and the call service works on the client. The address is a parameter so that one test
    // can point the same setup at the cutting peer.
    void makePush(const QString &baseUrl) {
        m_api = std::make_unique<ApiClient>(baseUrl, m_prefs, m_secrets);
        m_calls = std::make_unique<CallService>(*m_api, nullptr);
        m_push = std::make_unique<Push>(*m_api, m_calls.get(), m_app);
    }
    void signIn() {
        QCOMPARE(settleVoid(m_api->signIn(kAgent, DevService::password)).kind, Ending::ok);
    }
    // Asks the service anew on each call, so a result taken before an action does not show what
    // the action added.
    QJsonArray registrations() { return withMethod(m_service.requests(kDevices), "POST"); }
    QJsonArray removals() { return withMethod(m_service.requests(kDevices), "DELETE"); }

private slots:
    void initTestCase() {
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        // Installing returns the handler that was active. Until that result is stored the pointer
        // is still null, which is why the handler checks it before forwarding.
        PushLog::previous = qInstallMessageHandler(PushLog::handler);
    }
    void cleanupTestCase() { qInstallMessageHandler(PushLog::previous); }

    void init() {
        m_service.reset();
        PushLog::lines.clear();
        m_launcher = std::make_unique<Launcher>();
        MethodChannel::join(m_app, m_launcher->end);
        m_launcher->listen();
        // Given a default so that tests need script only "register"; absent lets begin() go on
        // without delivering a VoIP token.
        m_launcher->answers["registerVoip"] = ChannelReply::absent();
        makePush(m_service.baseUrl());
        signIn();
    }
    // Push goes first because it refers to the other two. The app's end of the channel outlives
    // the test, so its handler is cleared to keep later calls from reaching an object that is
    // gone.
    void cleanup() {
        m_push.reset();
        m_calls.reset();
        m_api.reset();
        m_launcher.reset();
        m_app.setHandler({});
    }

    // "granted" is a permission and not a token, so begin() alone posts nothing. The registration
    // follows only when the launcher sends the token in a call of its own.
    void grantedThenTokenRegistersOneAlert() {
        m_launcher->answers["register"] = ChannelReply::of(QStringLiteral("granted"));
        QCOMPARE(settleVoid(m_push->begin()).kind, Ending::ok);
        QCOMPARE(m_launcher->received, QStringList({"register", "registerVoip"}));
        QCOMPARE(registrations().size(), 0);

        // Makes 64 characters, 6 plus 58. The log may show just the first eight, here "0aff00" and
        // two of the e's, so the full token stays out of the log.
        const QString token = "0aff00" + QString(58, 'e');
        const ChannelReply reply = m_launcher->send("apnsToken", token);
        QCOMPARE(reply.kind, ChannelReply::Kind::value);
        QVERIFY(!reply.value.isValid());
        QCOMPARE(m_push->alertToken(), std::optional<QString>(token));

        const QJsonArray posted = registrations();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(bodyOf(posted[0]),
                 QJsonObject({{"token", token}, {"platform", "IOS"}, {"kind", "ALERT"}}));
        QVERIFY(posted[0].toObject()["headers"].toObject()["authorization"].toString().startsWith(
            "Bearer "));
        QCOMPARE(PushLog::lines, QStringList{"[Push] Registered ALERT token (0aff00ee…)"});
        // The service lists it as this staff member's device.
        const QJsonArray devices = settle(m_api->get(kDevices)).value->value("devices").toArray();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0]["token"].toString(), token);
        QCOMPARE(devices[0]["kind"].toString(), QString("ALERT"));
    }

    // "registerVoip" still follows when "register" gives absent, pending, an empty text or false,
    // but not after an error or notImplemented. A text other than the known words is taken as the
    // token itself and registered at once.
    void answersToRegister_data() {
        QTest::addColumn<ChannelReply>("answer");
        QTest::addColumn<QStringList>("sent");       // what the launcher received
        QTest::addColumn<QStringList>("registered"); // tokens posted
        QTest::addColumn<QStringList>("log");

        const QStringList both{"register", "registerVoip"};
        const QString missing =
            QStringLiteral("[Push] No native push bridge — nothing registered (%1)");
        QTest::newRow("refused (absent)")
            << ChannelReply::absent() << both << QStringList{} << QStringList{};
        QTest::newRow("pending") << ChannelReply::of("pending") << both << QStringList{}
                                 << QStringList{};
        QTest::newRow("empty") << ChannelReply::of("") << both << QStringList{} << QStringList{};
        QTest::newRow("false") << ChannelReply::of(false) << both << QStringList{} << QStringList{};
        QTest::newRow("a token at once")
            << ChannelReply::of("abc123def456") << both << QStringList{"abc123def456"}
            << QStringList{"[Push] Registered ALERT token (abc123de…)"};
        // Shorter than the eight characters the log shows, so the whole token appears, still
        // followed by the ellipsis.
        QTest::newRow("a short token") << ChannelReply::of("ab12") << both << QStringList{"ab12"}
                                       << QStringList{"[Push] Registered ALERT token (ab12…)"};
        QTest::newRow("the launcher's error: silent stop")
            << ChannelReply::failure("denied") << QStringList{"register"} << QStringList{}
            << QStringList{};
        QTest::newRow("not implemented: no bridge")
            << ChannelReply::notImplemented() << QStringList{"register"} << QStringList{}
            << QStringList{missing.arg("register is not implemented by the launcher")};
    }
    // begin() has to end normally for every row, the launcher's error included; the rows differ
    // only in what was asked, posted and logged.
    void answersToRegister() {
        QFETCH(ChannelReply, answer);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, registered);
        QFETCH(QStringList, log);

        m_launcher->answers["register"] = answer;
        QCOMPARE(settleVoid(m_push->begin()).kind, Ending::ok);
        QCOMPARE(m_launcher->received, sent);
        QStringList posted;
        for (const QJsonValue &r : registrations())
            posted << bodyOf(r)["token"].toString();
        QCOMPARE(posted, registered);
        QCOMPARE(PushLog::lines, log);
    }

    // Gives the same log line as a launcher that lacks the method, except that the reason in
    // brackets comes from the channel and names it. begin() still ends normally.
    void withoutALauncherSide() {
        m_launcher.reset(); // the app's end now has nobody to talk to
        QCOMPARE(settleVoid(m_push->begin()).kind, Ending::ok);
        QCOMPARE(PushLog::lines,
                 QStringList{"[Push] No native push bridge — nothing registered (no handler for "
                             "app.palvio.inbox/push)"});
        QCOMPARE(registrations().size(), 0);
    }

    void aRefusedRegistrationIsOnlyLogged_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("500") << 500
                             << "[Push] Failed to register ALERT token: This device could not be "
                                "registered for notifications";
        QTest::newRow("401") << 401 << "[Push] Failed to register ALERT token: session expired";
    }
    void aRefusedRegistrationIsOnlyLogged() {
        QFETCH(int, status);
        QFETCH(QString, line);
        m_launcher->answers["register"] = ChannelReply::of("granted");
        QCOMPARE(settleVoid(m_push->begin()).kind, Ending::ok);
        // The body holds a sentence that neither expected log line contains, which shows that the
        // service's own error text is not what gets logged.
        m_service.fail(kDevices, status, 1, "{\"error\":\"not this sentence\"}", "application/json",
                       "POST");
        // The launcher receives the same absent answer as after a successful registration; the
        // failure does not travel back to it.
        QVERIFY(!m_launcher->send("apnsToken", "feed01").value.isValid());
        QCOMPARE(PushLog::lines, QStringList{line});
        // Kept for the sign-out all the same.
        QCOMPARE(m_push->alertToken(), std::optional<QString>("feed01"));
    }

    void signOutRemovesAlertThenVoip() {
        m_launcher->answers["register"] = ChannelReply::of("granted");
        QCOMPARE(settleVoid(m_push->begin()).kind, Ending::ok);
        m_launcher->send("apnsToken", "a11e27");
        m_launcher->send("voipToken", "b0b0");
        QCOMPARE(registrations().size(), 2);
        QCOMPARE(bodyOf(registrations()[1])["kind"].toString(), QString("VOIP"));

        // Once stop() has ended, both removals are already recorded, so they can be counted
        // without waiting.
        QCOMPARE(settleVoid(m_push->stop()).kind, Ending::ok);
        const QJsonArray removed = removals();
        QCOMPARE(removed.size(), 2);
        QCOMPARE(tokenOf(removed[0]), QString("a11e27"));
        QCOMPARE(tokenOf(removed[1]), QString("b0b0"));
        QVERIFY(!m_push->alertToken() && !m_push->voipToken());
        // Other tests' registrations of this staff member may remain; these two are gone.
        for (const QJsonValue &device :
             settle(m_api->get(kDevices)).value->value("devices").toArray()) {
            QVERIFY(device["token"].toString() != "a11e27");
            QVERIFY(device["token"].toString() != "b0b0");
        }
    }

    // An empty token is held as a present but empty value, which differs from no token. It is not
    // posted, yet stop() sends a DELETE for it; the VoIP token never arrived, so there is only
    // that one removal.
    void anEmptyTokenRegistersNothingButIsRemoved() {
        m_launcher->answers["register"] = ChannelReply::of("granted");
        QCOMPARE(settleVoid(m_push->begin()).kind, Ending::ok);
        m_launcher->send("apnsToken", "");
        QCOMPARE(m_push->alertToken(), std::optional<QString>(""));
        QCOMPARE(registrations().size(), 0);
        QCOMPARE(settleVoid(m_push->stop()).kind, Ending::ok);
        const QJsonArray removed = removals();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0]["query"].toString(), QString("token="));
    }

    // stop() must end normally, send the second DELETE and forget both tokens although the first
    // request got no answer. Registrations need no special handling here, because the peer answers
    // 200 to everything else.
    void anUnreachableFirstRemovalDoesNotStopTheSecond() {
        CuttingPeer peer;
        peer.cutToken = "a11e27";
        makePush(peer.baseUrl());
        m_launcher->answers["register"] = ChannelReply::of("granted");
        QCOMPARE(settleVoid(m_push->begin()).kind, Ending::ok);
        m_launcher->send("apnsToken", "a11e27");
        m_launcher->send("voipToken", "b0b0");

        QCOMPARE(settleVoid(m_push->stop()).kind, Ending::ok);
        QStringList deletes = peer.seen.filter("DELETE");
        deletes.removeDuplicates(); // the network layer may retry a cut request
        QCOMPARE(deletes, QStringList({"DELETE /api/notifications/devices?token=a11e27 HTTP/1.1",
                                       "DELETE /api/notifications/devices?token=b0b0 HTTP/1.1"}));
        QVERIFY(!m_push->alertToken() && !m_push->voipToken());
    }

    void malformedTokensAreErrors_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("argument");
        QTest::newRow("apnsToken number") << "apnsToken" << QVariant(42);
        QTest::newRow("apnsToken absent") << "apnsToken" << QVariant();
        QTest::newRow("voipToken map") << "voipToken" << QVariant(QVariantMap{{"t", "x"}});
        QTest::newRow("incomingCall text") << "incomingCall" << QVariant("call-1");
    }
    // "register" is left unscripted, so begin() finds no bridge, and the app's end still answers
    // calls afterwards. A wrong argument type comes back as an error and changes neither the
    // tokens nor the service.
    void malformedTokensAreErrors() {
        QFETCH(QString, method);
        QFETCH(QVariant, argument);
        QCOMPARE(settleVoid(m_push->begin()).kind, Ending::ok);
        QCOMPARE(m_launcher->send(method, argument).kind, ChannelReply::Kind::error);
        QVERIFY(!m_push->alertToken() && !m_push->voipToken());
        QCOMPARE(registrations().size(), 0);
    }

    // Unlike malformed tokens, an unknown method, a conversation id that is not text and a missing
    // call action all get an absent answer. Of the four calls only the one with "c-9" raises the
    // signal.
    void otherCallsAreAnsweredAbsent() {
        QCOMPARE(settleVoid(m_push->begin()).kind, Ending::ok);
        QSignalSpy requested(m_push.get(), &Push::conversationRequested);
        for (const auto &[method, argument] :
             QList<std::pair<QString, QVariant>>{{"rainbow", QVariant(1)},
                                                 {"openConversation", QVariant("c-9")},
                                                 {"openConversation", QVariant(9)},
                                                 {"callAction", QVariant()}}) {
            const ChannelReply reply = m_launcher->send(method, argument);
            QCOMPARE(reply.kind, ChannelReply::Kind::value);
            QVERIFY(!reply.value.isValid());
        }
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested[0][0].toString(), QString("c-9"));
    }

    void incomingCalls_data() {
        QTest::addColumn<QVariantMap>("call");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("name");

        const QVariantMap full{{"callId", "k1"},
                               {"offer", "v=0"},
                               {"conversationId", "c1"},
                               {"customerName", "Mary"},
                               {"from", "+96890000000"}};
        QTest::newRow("full") << full << "ringing"
                              << "Mary";
        // Each variant starts from a copy of the full call and changes one key, so a differing
        // result can be put down to that key.
        QVariantMap noName = full;
        noName.remove("customerName");
        QTest::newRow("no name") << noName << "ringing"
                                 << "Unknown";
        QVariantMap noOffer = full;
        noOffer.remove("offer");
        QTest::newRow("no offer") << noOffer << "idle"
                                  << "";
        QVariantMap emptyOffer = full;
        emptyOffer["offer"] = "";
        QTest::newRow("empty offer") << emptyOffer << "idle"
                                     << "";
        QVariantMap noId = full;
        noId.remove("callId");
        QTest::newRow("no call id") << noId << "idle"
                                    << "";
    }
    // The reply is absent whether the call rings or is ignored, so only the call service's state
    // and name tell the rows apart.
    void incomingCalls() {
        QFETCH(QVariantMap, call);
        QFETCH(QString, state);
        QFETCH(QString, name);
        QCOMPARE(settleVoid(m_push->begin()).kind, Ending::ok);
        QVERIFY(!m_launcher->send("incomingCall", call).value.isValid());
        QCOMPARE(m_calls->stateName(), state);
        QCOMPARE(m_calls->customerNameText(), name);
    }

    void callActions() {
        m_launcher->answers["callAnswered"] = ChannelReply::notImplemented();
        QCOMPARE(settleVoid(m_push->begin()).kind, Ending::ok);
        // An id and an offer are enough to ring. The same map is used twice, which also checks
        // that a call can ring again after the first one was reset.
        const QVariantMap ring{{"callId", "k2"}, {"offer", "v=0"}};

        m_launcher->send("incomingCall", ring);
        m_launcher->send("callAction", "unmute"); // not muted: nothing changes
        QVERIFY(!m_calls->muted());
        m_launcher->send("callAction", "mute");
        QVERIFY(m_calls->muted());
        m_launcher->send("callAction", "mute"); // already muted: still muted
        QVERIFY(m_calls->muted());
        m_launcher->send("callAction", "unmute");
        QVERIFY(!m_calls->muted());

        // This build has no call media: answering fails and resets the call, and the launcher
        // is told all the same (its not-implemented answer is dropped).
        m_launcher->send("callAction", "answer");
        // Waits, since the launcher may be told only after the "answer" action itself has been
        // answered.
        QTRY_VERIFY(m_launcher->received.contains("callAnswered"));
        QCOMPARE(m_calls->stateName(), QString("idle"));

        m_launcher->send("incomingCall", ring);
        QCOMPARE(m_calls->stateName(), QString("ringing"));
        m_launcher->send("callAction", "end");
        QCOMPARE(m_calls->stateName(), QString("idle"));
        const QJsonArray posted = m_service.postedCalls();
        QVERIFY(!posted.isEmpty());
        QCOMPARE(posted.last()["action"].toString(), QString("terminate"));
    }

    // The root creates Push after the chat engine, and removes the registrations at sign-out
    // while the session's token is still sent.
    void theRootRunsItWithTheSession() {
        // The root makes its own Push on the same channel end, so the fixture's one is released
        // first. With that done, one token sent by the launcher leads to exactly one registration.
        m_push.reset();
        m_launcher->answers["register"] = ChannelReply::of("granted");
        // Declared before the parts that are given its path, so the directory is removed only
        // after they have been destroyed.
        QTemporaryDir databases;
        Notifier notifier(m_app);
        AppSessionParts parts(notifier, m_app, databases.path());
        QStringList opened;
        parts.setConversationOpener([&](const QString &id) { opened << id; });
        Appearance appearance(m_prefs);
        NoUrls urls;
        InboxAppState root(*m_api, appearance, parts, urls, PackageInfo{"0.1.0", "41"},
                           InboxAppState::Timings{0ms});
        // Called by hand because init() signed in before this root existed.
        root.onSignedIn();
        QVERIFY(root.push());
        // The push start and the notifier's permission request each ask once.
        QTRY_COMPARE(m_launcher->received.count("register"), 2);
        QTRY_VERIFY(notifier.enabled());
        m_launcher->send("apnsToken", "5e551011");
        QCOMPARE(registrations().size(), 1);
        m_launcher->send("openConversation", "c-3");
        QCOMPARE(opened, QStringList{"c-3"});

        // Read before signing out, because the client has no session afterwards. Finding this same
        // value on the DELETE proves that the removal was sent before the session was dropped.
        const QString bearer = "Bearer " + m_api->token().value_or("");
        QCOMPARE(settleVoid(root.signOut()).kind, Ending::ok);
        QVERIFY(!root.push());
        const QJsonArray removed = removals();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(tokenOf(removed[0]), QString("5e551011"));
        QCOMPARE(removed[0]["headers"].toObject()["authorization"].toString(), bearer);
        QVERIFY(!m_api->hasSession());
    }
};

// Runs the tests under a QCoreApplication, which gives them an event loop without needing a
// display.
QTEST_GUILESS_MAIN(PushTest)
#include "test_push.moc"
