// The API client against a real stand-in service process.

#include "core/api/api_client.h"
#include "core/platform/settings_preferences.h"
#include "core/store/local_store.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

namespace {

const QString kOwner = QStringLiteral("owner@palvio.test");

// Takes the newest request, so a test can send to the same path again and look at the latest
// headers. No requests give an empty object, in which every header counts as absent.
QJsonObject headersOf(const QJsonArray &requests) {
    return requests.isEmpty() ? QJsonObject()
                              : requests.last().toObject().value("headers").toObject();
}

// Records what the client asks of the local store.
class RecordingStore final : public LocalStore {
public:
    // Only counted: a change of workspace must leave this count at zero, since clearing the whole
    // store would take more than the cache.
    QCoro::Task<> clear() override {
        ++clears;
        co_return;
    }
    QCoro::Task<> leaveWorkspace(QString workspace) override {
        left.append(workspace);
        co_return;
    }
    QCoro::Task<> close() override { co_return; }
    int clears = 0;
    // The business left at each switch ("" for none chosen).
    QStringList left;
};

// An HTTP server on loopback, for what the stand-in service does not send: a reply body of a
// given size, with its length declared or chunked without one. Every connection gets the same
// answer; it counts the body bytes the client actually took before it hung up or the body ended.
class BodyServer {
public:
    // No port is given to listen, so the system picks a free one and baseUrl reads it back
    // afterwards.
    BodyServer(qint64 bodySize, bool chunked)
        : m_bodySize(bodySize)
        , m_chunked(chunked) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // Takes connections until none is pending, because several may be waiting by the time
            // the signal is handled.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    QString baseUrl() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    qint64 taken() const { return m_taken; }
    bool hungUp() const { return m_hungUp; }

private:
    // The body is one JSON object of exactly m_bodySize bytes: {"a":"xxx...x"}.
    QByteArray piece(qint64 from, qint64 length) const {
        // Starts as all filler, then overwrites whatever part of the opening or closing falls
        // inside this piece, so any range can be built on its own. The opening is 6 bytes and the
        // closing 2: a 10-byte body has the opening at 0 to 5, "xx" at 6 and 7, and the closing at
        // 8 and 9. The body must be at least 8 bytes long.
        QByteArray bytes(length, 'x');
        const QByteArray head = "{\"a\":\"", tail = "\"}";
        for (qint64 i = from; i < from + length; ++i) {
            if (i < head.size())
                bytes[i - from] = head[i];
            else if (i >= m_bodySize - tail.size())
                bytes[i - from] = tail[i - (m_bodySize - tail.size())];
        }
        return bytes;
    }

    // Wires one socket to the counters below. They belong to the server and are not reset, so each
    // measurement needs a BodyServer of its own. The socket is the context of its handlers, so
    // they end with it.
    void serve(QTcpSocket *socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            m_hungUp = true;
            // Deletion is deferred because the socket is still emitting this signal.
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_request += socket->readAll();
            // The request can arrive in several reads, so it is collected until the blank line
            // that ends its headers. The started flag keeps later bytes from sending a second
            // head.
            if (m_started || !m_request.contains("\r\n\r\n"))
                return;
            m_started = true;
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
            // Without a declared length the client can learn that the body is too large only by
            // counting what arrives.
            head += m_chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                              : "Content-Length: " + QByteArray::number(m_bodySize) + "\r\n";
            socket->write(head + "\r\n");
            // The two extra bytes are the line break that closes the head. The whole head is
            // subtracted later, so that only body bytes count as taken.
            m_headBytes = head.size() + 2;
            pump(socket);
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 n) {
            m_written += n;
            // bytesWritten counts everything on the wire, so the head and chunk framing are taken
            // off. The lower bound covers the time when the head, or framing that is counted but
            // still queued, exceeds what was written. The upper bound drops the 5 bytes of the
            // final empty chunk, which m_framing leaves out.
            m_taken = std::max<qint64>(0, std::min(m_written - m_headBytes - m_framing, m_sent));
            pump(socket);
        });
    }

    // Keeps about a mebibyte queued on the socket, so what was sent is close to what was taken.
    void pump(QTcpSocket *socket) {
        constexpr qint64 kPiece = 256 * 1024;
        // Runs again after every write and carries on from m_sent. A piece is added while less
        // than 1 MiB is queued, so the queue stays under 1.25 MiB. Queueing the whole body at once
        // would leave nothing to show where the client stopped.
        while (socket->bytesToWrite() < 4 * kPiece && m_sent < m_bodySize) {
            const qint64 length = std::min(kPiece, m_bodySize - m_sent);
            const QByteArray bytes = piece(m_sent, length);
            if (m_chunked) {
                // A chunk is its length in hexadecimal, a line break, the data and another line
                // break. A full piece of 262144 bytes is announced as 40000, so its framing is 7 +
                // 2 = 9 bytes.
                const QByteArray size = QByteArray::number(length, 16) + "\r\n";
                socket->write(size + bytes + "\r\n");
                m_framing += size.size() + 2;
            } else {
                socket->write(bytes);
            }
            m_sent += length;
            // The empty chunk ends a chunked body. It is sent once, because m_sent reaches the
            // full size in one pass and the loop then stops.
            if (m_chunked && m_sent == m_bodySize)
                socket->write("0\r\n\r\n");
        }
    }

    QTcpServer m_server;
    qint64 m_bodySize;
    bool m_chunked;
    QByteArray m_request;
    bool m_started = false;
    qint64 m_headBytes = 0;
    qint64 m_framing = 0;
    qint64 m_sent = 0;
    qint64 m_written = 0;
    qint64 m_taken = 0;
    bool m_hungUp = false;
};

} // namespace

// Each test gets a fresh client and empty stores from init, while the two service processes are
// started once and reset between tests. The tests look at three sides: how a call ended, what the
// service was sent, and what is left in the preferences and the secret store.
class ApiClientTest : public QObject {
    Q_OBJECT

    DevService m_service;
    // Another origin on this machine; a redirect must never bring the token to it.
    DevService m_elsewhere;
    // The client works on these two objects directly, and the tests read them back to see what it
    // stored. They are declared before m_api so that they outlive it.
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;

    // A client holding a real session of the owner, made through the sign-in operation.
    void signInOwner() {
        // A failed comparison here leaves only this helper: the calling test is marked as failed
        // but runs on without a session.
        const Ending e = settleVoid(m_api->signIn(kOwner, DevService::password));
        QCOMPARE(e.kind, Ending::ok);
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY2(m_elsewhere.start(), qPrintable(m_elsewhere.error()));
    }

    void init() {
        // The reset also makes request counts start from zero, which the tests that expect exactly
        // one request, or none, depend on.
        m_service.reset();
        m_elsewhere.reset();
        m_prefs = MemoryPreferences();
        m_secrets = MemorySecretStore();
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        // Short limits keep the slow cases quick. The delays used below have to stay well above
        // them: the late app-version reply takes 1500 ms against 400.
        m_api->setTimings({.appVersion = 400ms, .ping = 400ms});
    }

    // The value column counts only for rows that end ok; the text is compared in every row and is
    // empty for success and for an expired session.
    void getFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QJsonObject>("value");

        // For a failed GET the text is built from the status alone: the service's own "busy" is
        // not shown.
        QTest::newRow("503") << 503 << QByteArray("{\"error\":\"busy\"}") << "application/json"
                             << int(Ending::api) << "Request failed (503)" << QJsonObject();
        QTest::newRow("500 with HTML")
            << 500 << QByteArray("<html><body>Oops</body></html>") << "text/html"
            << int(Ending::api) << "Request failed (500)" << QJsonObject();
        // A 401 ends as expired rather than as an API error, and the body's text is dropped.
        QTest::newRow("401") << 401 << QByteArray("{\"error\":\"Unauthorized\"}")
                             << "application/json" << int(Ending::expired) << "" << QJsonObject();
        // A successful reply that is not a JSON object counts as an empty object, not as a
        // failure. This row and the next two cover no body, an array and plain text.
        QTest::newRow("204 empty")
            << 204 << QByteArray() << "application/json" << int(Ending::ok) << "" << QJsonObject();
        QTest::newRow("200 array") << 200 << QByteArray("[1,2]") << "application/json"
                                   << int(Ending::ok) << "" << QJsonObject();
        QTest::newRow("200 not JSON")
            << 200 << QByteArray("hello") << "text/plain" << int(Ending::ok) << "" << QJsonObject();
        QTest::newRow("200 object") << 200 << QByteArray("{\"a\":1}") << "application/json"
                                    << int(Ending::ok) << "" << QJsonObject{{"a", 1}};
    }
    void getFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QJsonObject, value);

        m_service.fail("/api/probe", status, 1, body, contentType);
        const auto result = settle(m_api->get("/api/probe"));
        QCOMPARE(int(result.ending.kind), kind);
        QCOMPARE(result.ending.text, text);
        // The value is dereferenced only after an ok ending, as a failed call has none to compare.
        if (kind == Ending::ok)
            QCOMPARE(*result.value, value);
    }

    void patchFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");

        // Unlike a GET, a refused change shows the service's own error text. The next two rows
        // fall back to a fixed sentence, when the body is not JSON and when "error" is not a
        // string.
        QTest::newRow("422 with error") << 422 << QByteArray("{\"error\":\"Name is required\"}")
                                        << int(Ending::api) << "Name is required";
        QTest::newRow("422 not JSON") << 422 << QByteArray("Unprocessable") << int(Ending::api)
                                      << "That change was not saved";
        QTest::newRow("422 error not text") << 422 << QByteArray("{\"error\":{\"x\":1}}")
                                            << int(Ending::api) << "That change was not saved";
        QTest::newRow("401") << 401 << QByteArray() << int(Ending::expired) << "";
        QTest::newRow("200") << 200 << QByteArray("ignored") << int(Ending::ok) << "";
    }
    void patchFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, text);

        m_service.fail("/api/profile", status, 1, body, "application/json", "PATCH");
        const Ending e = settleVoid(m_api->patch("/api/profile", {{"name", "x"}}));
        QCOMPARE(int(e.kind), kind);
        QCOMPARE(e.text, text);
        const QJsonArray seen = m_service.requests("/api/profile");
        // Exactly one request, also after a failure: the client must not repeat a change by
        // itself.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().toObject().value("method").toString(), QString("PATCH"));
        QCOMPARE(QJsonDocument::fromJson(seen.first().toObject().value("body").toString().toUtf8())
                     .object(),
                 QJsonObject({{"name", "x"}}));
    }

    void headersFollowTheCredentials() {
        // No token, no workspace: only the content type.
        settle(m_api->get("/api/conversations"));
        QJsonObject headers = headersOf(m_service.requests("/api/conversations"));
        QCOMPARE(headers.value("content-type").toString(), QString("application/json"));
        QVERIFY(!headers.contains("authorization"));
        QVERIFY(!headers.contains("x-palvio-workspace"));

        // The order matters: the requests above had to go out before there was a session, and
        // those below need both the token and the workspace in place.
        signInOwner();
        settleVoid(m_api->useWorkspace("oman-tours"));
        const auto list = settle(m_api->get("/api/conversations"));
        QCOMPARE(list.ending.kind, Ending::ok);
        QVERIFY(!list.value->value("conversations").toArray().isEmpty());
        headers = headersOf(m_service.requests("/api/conversations"));
        QCOMPARE(headers.value("authorization").toString(), "Bearer " + *m_api->token());
        QCOMPARE(headers.value("x-palvio-workspace").toString(), QString("oman-tours"));

        // Sign-in requests carry only the content type, even while a session is held.
        QVERIFY(!headersOf(m_service.requests("/api/auth/admin-login")).contains("authorization"));
        // The version check goes out bare although a session and a workspace are held at this
        // moment, without even the content type.
        settle(m_api->appVersion());
        headers = headersOf(m_service.requests("/api/app-version"));
        QVERIFY(!headers.contains("authorization"));
        QVERIFY(!headers.contains("x-palvio-workspace"));
        QVERIFY(!headers.contains("content-type"));
    }

    // A redirect to another origin is not followed: the call fails as a transport failure
    // (nothing the service said is taken as its answer, and the session is kept) and the other
    // origin never sees a request, let alone the token. The redirect within the service's own
    // origin is still followed.
    void redirects_data() {
        // The rows vary the verb and the status because the redirect codes differ in whether the
        // method and body are repeated: 307 and 308 keep both.
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("target"); // "elsewhere", "elsewhere-by-name" or "self"
        QTest::addColumn<bool>("followed");

        QTest::newRow("GET 302 to another port")
            << QByteArray("GET") << 302 << "elsewhere" << false;
        QTest::newRow("POST 307 to another port")
            << QByteArray("POST") << 307 << "elsewhere" << false;
        QTest::newRow("DELETE 308 to another port")
            << QByteArray("DELETE") << 308 << "elsewhere" << false;
        QTest::newRow("GET 301 to another host name")
            << QByteArray("GET") << 301 << "elsewhere-by-name" << false;
        QTest::newRow("GET 302 within the service") << QByteArray("GET") << 302 << "self" << true;
    }
    void redirects() {
        QFETCH(QByteArray, verb);
        QFETCH(int, status);
        QFETCH(QString, target);
        QFETCH(bool, followed);

        signInOwner();
        const QString path = QStringLiteral("/api/probe");
        const QString landing = QStringLiteral("/api/app-version");
        // Both "elsewhere" forms lead to the second service. The by-name form spells the host as
        // localhost, so a followed redirect would really arrive there and be seen.
        const QString origin = target == "self" ? m_service.baseUrl()
                               : target == "elsewhere"
                                   ? m_elsewhere.baseUrl()
                                   : QStringLiteral("http://localhost:%1").arg(m_elsewhere.port());
        m_service.redirect(path, origin + landing, status);

        Ending ending;
        if (verb == "GET")
            ending = settle(m_api->get(path)).ending;
        else if (verb == "POST")
            ending = settle(m_api->post(path, QJsonObject{{"a", 1}}, "refused")).ending;
        else
            ending = settle(m_api->remove(path, "refused")).ending;

        QCOMPARE(m_service.requests(path).size(), 1);
        // The first hop does carry the token, which shows there was something to leak when the
        // redirect was refused.
        QCOMPARE(headersOf(m_service.requests(path)).value("authorization").toString(),
                 "Bearer " + *m_api->token());
        QCOMPARE(m_elsewhere.requests(landing).size(), 0);
        if (followed) {
            QCOMPARE(m_service.requests(landing).size(), 1);
            QCOMPARE(ending.kind, Ending::ok);
        } else {
            // The landing path is checked on the first service as well, so a refused redirect is
            // not quietly retried against the service's own origin.
            QCOMPARE(m_service.requests(landing).size(), 0);
            QCOMPARE(ending.kind, Ending::transport);
            QVERIFY2(ending.text.contains("redirect"), qPrintable(ending.text));
            QVERIFY(m_api->token());
        }
    }

    // Every row ends ok. A reply that cannot be used gives zeros and empty texts instead of an
    // error, so a failed version check does not hold up the caller.
    void appVersion_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("latest");
        QTest::addColumn<QString>("storeUrl");
        QTest::addColumn<QString>("message");

        // Build numbers are cut, not rounded: 42.7 is read as 42.
        QTest::newRow("fractional minimum")
            << 200
            << QByteArray("{\"minimumBuild\":42.7,\"latestBuild\":50,\"storeUrl\":\"https://s/"
                          "x\",\"message\":\"Please\"}")
            << 0 << 42 << 50 << "https://s/x"
            << "Please";
        QTest::newRow("keys absent") << 200 << QByteArray("{}") << 0 << 0 << 0 << ""
                                     << "";
        QTest::newRow("not JSON") << 200 << QByteArray("nope") << 0 << 0 << 0 << ""
                                  << "";
        QTest::newRow("500") << 500 << QByteArray("{\"minimumBuild\":9}") << 0 << 0 << 0 << ""
                             << "";
        // The status and body are unused here, because a row with a delay lets the service send
        // its own answer late.
        QTest::newRow("too slow") << 0 << QByteArray() << 1500 << 0 << 0 << ""
                                  << "";
    }
    void appVersion() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(int, minimum);
        QFETCH(int, latest);
        QFETCH(QString, storeUrl);
        QFETCH(QString, message);

        // Gives the service's own answer a recognisable number. If the client waited out the
        // delay, the row would read 77 instead of the expected 0.
        m_service.setAppVersion(77);
        if (delayMs > 0)
            m_service.delay("/api/app-version", delayMs);
        else
            m_service.fail("/api/app-version", status, 1, body);
        const auto result = settle(m_api->appVersion());
        QCOMPARE(result.ending.kind, Ending::ok);
        QCOMPARE(result.value->minimumBuild, minimum);
        QCOMPARE(result.value->latestBuild, latest);
        QCOMPARE(result.value->storeUrl, storeUrl);
        QCOMPARE(result.value->message, message);
    }

    void appVersionFromTheService() {
        m_service.setAppVersion(42, "https://store.example/palvio", "Update please");
        const auto result = settle(m_api->appVersion());
        QCOMPARE(result.value->minimumBuild, 42);
        QCOMPARE(result.value->storeUrl, QString("https://store.example/palvio"));
    }

    // The last three columns separate the outcome from what stays stored, because a failed restore
    // does not remove everything in every case.
    void restoreCases_data() {
        QTest::addColumn<bool>("storeToken");
        QTest::addColumn<QString>("staff");
        QTest::addColumn<bool>("validToken");
        QTest::addColumn<QString>("service"); // "up", "paused", "down"
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("tokenKept");
        QTest::addColumn<bool>("staffKept");

        const QString staff = "{\"id\":\"x\",\"name\":\"Owner\",\"role\":\"OWNER\"}";
        QTest::newRow("nothing stored")
            << false << QString() << false << "up" << false << false << false;
        // A token alone restores nothing, yet it is kept, and so is a staff record alone in the
        // next row.
        QTest::newRow("token without staff")
            << true << QString() << true << "up" << false << true << false;
        QTest::newRow("staff without token")
            << false << staff << true << "up" << false << false << true;
        // A staff record that cannot be read as an object takes the token with it, so both are
        // gone afterwards.
        QTest::newRow("staff is an array")
            << true << "[1,2]" << true << "up" << false << false << false;
        QTest::newRow("staff is not JSON")
            << true << "{oops" << true << "up" << false << false << false;
        QTest::newRow("usable") << true << staff << true << "up" << true << true << true;
        // Only a clear refusal by the service ends a stored session. The two rows after this show
        // that silence or an unreachable service still restores it.
        QTest::newRow("token refused (401)")
            << true << staff << false << "up" << false << false << false;
        QTest::newRow("service silent past the limit")
            << true << staff << true << "paused" << true << true << true;
        QTest::newRow("service down") << true << staff << true << "down" << true << true << true;
    }
    void restoreCases() {
        QFETCH(bool, storeToken);
        QFETCH(QString, staff);
        QFETCH(bool, validToken);
        QFETCH(QString, service);
        QFETCH(bool, restored);
        QFETCH(bool, tokenKept);
        QFETCH(bool, staffKept);

        if (storeToken)
            m_secrets.put(keys::token, validToken ? m_service.signInToken(kOwner) : "bogus");
        // A null string means that nothing is stored; the unreadable records are non-null and do
        // get written.
        if (!staff.isNull())
            m_prefs.setValue(keys::staff, staff);
        m_prefs.setValue(keys::workspace, "desert-trails");

        DevService down; // a port nobody listens on once stopped
        // Starting and stopping a real service gives an address whose port was just in use and now
        // refuses connections.
        QVERIFY(down.start());
        const QString downUrl = down.baseUrl();
        down.stop();
        ApiClient client(service == "down" ? downUrl : m_service.baseUrl(), m_prefs, m_secrets);
        client.setTimings({.appVersion = 400ms, .ping = 400ms});

        // A paused service accepts nothing until resumed, so the restore has to run into its own
        // 400 ms limit.
        if (service == "paused")
            m_service.pause();
        const auto result = settle(client.restore());
        // Resumed before the first comparison, because a failed one leaves the function and would
        // keep the shared service paused for later tests.
        if (service == "paused")
            m_service.resume();

        // Restoring ends ok in every row; whether there is a session is told by the value.
        QCOMPARE(result.ending.kind, Ending::ok);
        QCOMPARE(*result.value, restored);
        QCOMPARE(m_secrets.contains(keys::token), tokenKept);
        QCOMPARE(m_prefs.contains(keys::staff), staffKept);
        QVERIFY(m_prefs.contains(keys::workspace)); // never removed by restore
        QCOMPARE(client.hasSession(), restored);
        if (restored) {
            QCOMPARE(client.staff()->name, QString("Owner"));
            QCOMPARE(*client.workspace(), QString("desert-trails"));
        }
    }

    // Without a secret store the token cannot be read, so nothing is restored, but the staff
    // record is left alone.
    void restoreWithoutASecretStore() {
        m_secrets.put(keys::token, m_service.signInToken(kOwner));
        m_prefs.setValue(keys::staff, "{\"id\":\"x\"}");
        m_secrets.available = false;
        QCOMPARE(*settle(m_api->restore()).value, false);
        QVERIFY(m_prefs.contains(keys::staff));
    }

    void passwordSignInStoresTheTokenOnlyAsASecret() {
        QTemporaryDir dir;
        const QString file = dir.filePath("prefs.ini");
        // Uses preferences backed by a real file, so that the bytes on disk can be searched and
        // not just the keys.
        SettingsPreferences prefs(file);
        ApiClient client(m_service.baseUrl(), prefs, m_secrets);
        QCOMPARE(settleVoid(client.signIn(kOwner, DevService::password)).kind, Ending::ok);

        const QString token = *client.token();
        QVERIFY(!token.isEmpty());
        QCOMPARE(m_secrets.value(keys::token), token);
        QCOMPARE(client.staff()->role, QString("OWNER"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray stored = f.readAll();
        // Finding the staff key first shows that the file was written and is the right one;
        // without it the two absence checks below would also pass on an empty file.
        QVERIFY(stored.contains("trelmo_staff"));
        QVERIFY(!stored.contains(token.toUtf8()));
        QVERIFY(!stored.contains("trelmo_token"));
        QCOMPARE(QJsonDocument::fromJson(prefs.value(keys::staff)->toUtf8())
                     .object()
                     .value("email")
                     .toString(),
                 kOwner);
    }

    // A refused sign-in has to give a text for the screen and leave no session. The three
    // operations share the test but have different paths and fallback texts.
    void signInRefusals_data() {
        QTest::addColumn<QString>("operation"); // password, code, apple
        QTest::addColumn<int>("status");        // 0: the service's own answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");

        QTest::newRow("wrong password")
            << "password" << 0 << QByteArray() << int(Ending::api) << "Wrong email or password";
        QTest::newRow("password: refusal without error")
            << "password" << 403 << QByteArray("{}") << int(Ending::api) << "Could not sign in";
        QTest::newRow("password: 200 without token")
            << "password" << 200 << QByteArray("{\"staff\":{}}") << int(Ending::api)
            << "The server did not return a session";
        // A password reply that is not JSON counts as a transport failure, whereas a refused code
        // that is not JSON, further down, is an API error with a fixed text.
        QTest::newRow("password: HTML reply")
            << "password" << 502 << QByteArray("<html>") << int(Ending::transport) << "";
        // There is no session to expire while signing in, so a 401 shows the service's own text
        // here, unlike the same status on a GET.
        QTest::newRow("password: 401 is not a session expiry")
            << "password" << 401 << QByteArray("{\"error\":\"No\"}") << int(Ending::api) << "No";
        QTest::newRow("wrong code") << "code" << 0 << QByteArray() << int(Ending::api)
                                    << "That code is not valid or has expired";
        QTest::newRow("code: refusal, not JSON")
            << "code" << 400 << QByteArray("bad") << int(Ending::api) << "That code is not valid";
        QTest::newRow("code: 200 without token")
            << "code" << 200 << QByteArray("{}") << int(Ending::api)
            << "The server did not return a session";
        QTest::newRow("apple: unknown token")
            << "apple" << 0 << QByteArray() << int(Ending::api) << "Apple sign-in was refused";
        QTest::newRow("apple: not JSON")
            << "apple" << 200 << QByteArray("ok") << int(Ending::transport) << "";
    }
    void signInRefusals() {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, text);

        const QString path = operation == "password" ? "/api/auth/admin-login"
                             : operation == "code"   ? "/api/auth/staff-verify-otp"
                                                     : "/api/auth/provider-login";
        // With status 0 no failure is planted, and the service itself turns down the wrong
        // credentials used below.
        if (status)
            m_service.fail(path, status, 1, body);
        Ending e;
        if (operation == "password")
            e = settleVoid(m_api->signIn(kOwner, "wrong"));
        else if (operation == "code")
            e = settleVoid(m_api->signInWithOtp(kOwner, "000000"));
        else
            e = settleVoid(m_api->signInWithProvider("not-the-test-token"));
        QCOMPARE(int(e.kind), kind);
        // Only API errors have a text worth fixing; the rows ending in a transport failure leave
        // theirs unchecked.
        if (kind == Ending::api)
            QCOMPARE(e.text, text);
        // Checked in every row, including the 200 replies without a token: a reply that looks
        // successful must not leave half a session behind.
        QVERIFY(!m_api->hasSession());
        QVERIFY(!m_secrets.contains(keys::token));
    }

    void oneTimeCode() {
        // A phone number goes over WhatsApp; the service answers the same for unknown accounts.
        QCOMPARE(settleVoid(m_api->requestOtp("+96890000003", true)).kind, Ending::ok);
        QCOMPARE(settleVoid(m_api->requestOtp("nobody@palvio.test", false)).kind, Ending::ok);
        // Requests are listed oldest first, so the first is the phone request and the last the one
        // by email.
        const QJsonArray asked = m_service.requests("/api/auth/staff-otp");
        QCOMPARE(QJsonDocument::fromJson(asked.first().toObject().value("body").toString().toUtf8())
                     .object(),
                 QJsonObject({{"identifier", "+96890000003"}, {"channel", "whatsapp"}}));
        // The quotes matter: they match the channel's value and not a part of some longer text.
        QVERIFY(asked.last().toObject().value("body").toString().contains("\"email\""));

        // The code is asked from the service, which stands in for reading it on the phone.
        const QString code = m_service.otp("+96890000003");
        QCOMPARE(code.size(), 6);
        QCOMPARE(settleVoid(m_api->signInWithOtp("+96890000003", code)).kind, Ending::ok);
        QCOMPARE(m_api->staff()->role, QString("AGENT"));
        QCOMPARE(m_secrets.value(keys::token), *m_api->token());

        // An HTML error page must not reach the user, so a failed request for a code ends with a
        // fixed sentence.
        m_service.fail("/api/auth/staff-otp", 500, 1, "<html>", "text/html");
        const Ending e = settleVoid(m_api->requestOtp(kOwner, false));
        QCOMPARE(e.kind, Ending::api);
        QCOMPARE(e.text, QString("The code could not be sent"));
    }

    void appleSignIn() {
        DevService apple;
        // A service of its own, because the token it accepts and the account behind it are set by
        // start options that the shared one is not given.
        QVERIFY(apple.start(
            {"--apple-test-token", "apple-ok", "--apple-test-email", "finance@palvio.test"}));
        ApiClient client(apple.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(client.signInWithProvider("apple-ok")).kind, Ending::ok);
        QCOMPARE(client.staff()->role, QString("FINANCE"));
        const QJsonObject sent = QJsonDocument::fromJson(apple.requests("/api/auth/provider-login")
                                                             .first()
                                                             .toObject()
                                                             .value("body")
                                                             .toString()
                                                             .toUtf8())
                                     .object();
        // Compares the whole object, so an extra or renamed field in the request would fail as
        // well.
        QCOMPARE(sent, QJsonObject({{"provider", "apple"}, {"idToken", "apple-ok"}}));
    }

    void signInWithoutASecretStoreIsNotRemembered() {
        m_secrets.available = false;
        // A workspace from an earlier session is planted first, to show that this sign-in removes
        // it and does not merely skip writing one.
        m_prefs.setValue(keys::workspace, "oman-tours");
        QCOMPARE(settleVoid(m_api->signIn(kOwner, DevService::password)).kind, Ending::ok);
        QVERIFY(m_api->hasSession()); // this run works
        QCOMPARE(settle(m_api->get("/api/conversations")).ending.kind, Ending::ok);
        QVERIFY(!m_prefs.contains(keys::staff)); // ... but nothing is left for the next start
        QVERIFY(!m_prefs.contains(keys::workspace));
        // A second client on the same stores plays the next start of the app: it shares what was
        // stored but nothing held in memory.
        ApiClient next(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(*settle(next.restore()).value, false);
    }

    void signOutAndForget() {
        signInOwner();
        settleVoid(m_api->useWorkspace("desert-trails"));
        settleVoid(m_api->signOut());
        QVERIFY(!m_api->hasSession());
        QVERIFY(!m_api->staff());
        // Signing out clears the workspace in the running client but keeps the stored choice,
        // which the next sign-in and restart below pick up again.
        QVERIFY(!m_api->workspace());
        QVERIFY(!m_secrets.contains(keys::token));
        QVERIFY(!m_prefs.contains(keys::staff));
        QCOMPARE(*m_prefs.value(keys::workspace), QString("desert-trails"));

        // A new sign-in with "Remember me" on: the next start reads the workspace again.
        signInOwner();
        ApiClient next(m_service.baseUrl(), m_prefs, m_secrets);
        QCOMPARE(*settle(next.restore()).value, true);
        QCOMPARE(*next.workspace(), QString("desert-trails"));

        // "Remember me" off: the running session goes on, the next start finds nothing.
        settleVoid(m_api->forgetOnClose());
        QVERIFY(m_api->hasSession());
        QVERIFY(!m_secrets.contains(keys::token));
        QVERIFY(!m_prefs.contains(keys::staff));
        QVERIFY(!m_prefs.contains(keys::workspace));
    }

    // A switch empties the cache of the business left (never the whole store: the outbox
    // stays) and only when the business changes.
    void useWorkspaceClearsTheCacheOnlyOnAChange() {
        // Shared so that the test can still read the recorded calls after handing the store to the
        // client.
        auto store = std::make_shared<RecordingStore>();
        m_api->setStore(store);
        const quint64 epoch = m_api->workspaceEpoch();
        settleVoid(m_api->useWorkspace("oman-tours"));
        // The first choice also counts as a change: the business left is then none, recorded as an
        // empty string.
        QCOMPARE(store->left, QStringList({""}));
        QVERIFY(m_api->workspaceEpoch() > epoch);
        const quint64 chosen = m_api->workspaceEpoch();
        // Choosing the same business again still writes the preference once, but it neither
        // empties a cache nor moves the epoch. Code that compares epochs would otherwise treat its
        // running work as outdated.
        const int writes = m_prefs.writes;
        settleVoid(m_api->useWorkspace("oman-tours"));
        QCOMPARE(store->left, QStringList({""}));
        QCOMPARE(m_api->workspaceEpoch(), chosen);
        QCOMPARE(m_prefs.writes, writes + 1);
        settleVoid(m_api->useWorkspace("desert-trails"));
        QCOMPARE(store->left, QStringList({"", "oman-tours"}));
        QCOMPARE(store->clears, 0);
        QCOMPARE(*m_prefs.value(keys::workspace), QString("desert-trails"));
    }

    // A reply body past the limit ends the request as a transport failure, whether its length
    // is declared (refused as soon as the headers are in) or it streams without one (refused
    // once that many bytes have come); either way the client stops reading long before the
    // body ends. A body of exactly the limit is still read.
    void oversizeReplies_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("refused");
        constexpr qint64 limit = ApiClient::maxReplyBytes;
        // The rows sit exactly at the limit or at eight times it. The large size leaves a wide gap
        // between a client that stops early and one that reads to the end, which buffered bytes
        // cannot blur.
        QTest::newRow("declared, at the limit") << limit << false << false;
        QTest::newRow("declared, past the limit") << 8 * limit << false << true;
        QTest::newRow("chunked, at the limit") << limit << true << false;
        QTest::newRow("chunked, past the limit") << 8 * limit << true << true;
    }
    void oversizeReplies() {
        QFETCH(qint64, size);
        QFETCH(bool, chunked);
        QFETCH(bool, refused);
        BodyServer server(size, chunked);
        ApiClient client(server.baseUrl(), m_prefs, m_secrets);
        const Settled<QJsonObject> got = settle(client.get("/api/conversations"));
        if (!refused) {
            QCOMPARE(got.ending.kind, Ending::ok);
            // The text is the body less its 8 bytes of JSON around it, so a matching length shows
            // that nothing was cut off at the limit.
            QCOMPARE(got.value->value("a").toString().size(), size - 8);
            return;
        }
        QCOMPARE(got.ending.kind, Ending::transport);
        QCOMPARE(got.ending.text, "GET /api/conversations: the reply is larger than 32 MiB and was "
                                  "not read");
        // The call can end before the server has noticed the closed connection, so the byte count
        // is read only after the hang-up, when it no longer grows.
        QVERIFY(QTest::qWaitFor([&] { return server.hungUp(); }, 10000));
        // The socket buffers on both sides hold a few mebibytes past what the client read.
        QVERIFY2(server.taken() < ApiClient::maxReplyBytes + (16 << 20),
                 qPrintable(QString::number(server.taken())));
        // With a declared length the refusal comes from the headers, so the bound leaves out the
        // limit itself: less than 16 MiB may have gone out, which is about what the buffers can
        // hold.
        if (!chunked)
            QVERIFY2(server.taken() < 16 << 20, qPrintable(QString::number(server.taken())));
    }

    void refusedAddressSendsNothing() {
        // No address at all, as when the configured one was refused. The three calls then differ:
        // the GET is a transport failure, the version check gives its zeros, and the ping answers
        // true although no service was reached.
        ApiClient client(std::nullopt, m_prefs, m_secrets);
        QCOMPARE(settle(client.get("/api/conversations")).ending.kind, Ending::transport);
        QCOMPARE(settle(client.appVersion()).value->minimumBuild, 0);
        QCOMPARE(*settle(client.ping()).value, true);
    }
};

// Runs with a core application and no display: the tests need an event loop for their sockets and
// timers but no windows. The include after it brings in the meta-object code for a class declared
// in a source file.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "test_api_client.moc"
