// The stand-in service itself, as a process on 127.0.0.1: its command line, its sign-in
// routes, auth and workspace rules, error shapes, fault injection and control interface.
// Talks to it with plain QNetworkAccessManager so the checks do not lean on the app's client.

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

// Given to the service as --control-token and sent back by control() in X-Control-Token. Both
// sides have to use this constant, or the reset in init() is refused with 403 and no test gets
// going.
const QByteArray kControlToken = "smoke-control";
const QByteArray kAppleToken = "apple-test-id-token";
// Set through --demo-password at start and used for sign-in here and in the extra processes of
// theSeedDecidesTheData(). The "wrong password" row needs a value that differs from it.
const QString kPassword = QStringLiteral("s3cret-demo");

// What send() hands back. A refused connection also reads as status 0, because the missing status
// attribute converts to 0.
struct Reply {
    int status = 0; // 0: no answer in time
    QByteArray body;
    // A body that is not a JSON object gives an empty object, so a lookup yields a default value
    // instead of failing. Tests that must tell a missing field from a zero or false one pass
    // another default, as in toInt(-1).
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QString error() const { return json().value("error").toString(); }
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// One service process with its own TMPDIR, so the scratch database can be seen to go away.
class ServiceProcess {
public:
    // True once the service has printed its port, which is the sign that it can be talked to.
    // Callers must not use url() before that, since m_port is still 0.
    bool start(const QStringList &args) {
        if (!m_tmp.isValid()) {
            return false;
        }
        // Starts from the whole system environment so that the child keeps the rest of its
        // settings; TMPDIR alone is replaced.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", m_tmp.path());
        m_process.setProcessEnvironment(env);
        // Standard error goes straight to the test's own output, which leaves standard output to
        // carry the port line read below.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(PALVIO_DEVSERVICE_PATH), args);
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        QByteArray line;
        QElapsedTimer waited;
        waited.start();
        // readLine() can return part of a line, so pieces are joined until the newline: "41" and
        // then "873\n" give port 41873. The loop also ends after 30 seconds or when the process
        // exits, so a service that fails at start does not hang the test.
        while (!line.contains('\n') && waited.elapsed() < 30000 &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
            line += m_process.readLine();
        }
        bool ok = false;
        m_port = line.trimmed().toInt(&ok);
        // toInt() gives 0 for text that is no number, and a printed 0 is refused too, as nothing
        // can connect to it.
        return ok && m_port > 0;
    }

    // SIGTERM, then the exit code (-1 when it did not end in time or crashed).
    int terminate() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            // The second wait lets QProcess collect the killed child. The result stays -1 even if
            // that wait succeeds, so a forced end cannot pass for a clean one.
            m_process.kill();
            m_process.waitForFinished(2000);
            return -1;
        }
        // The exit code means nothing after a crash, so the exit status is looked at first.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // The directory lasts as long as this object, not the process, so it can still be inspected
    // after terminate().
    QString tmpDir() const { return m_tmp.path(); }
    QString url(const QString &path) const {
        // The path goes in last because it may hold percent escapes. With a phone number encoded
        // as "%2B968...", the "%2" would be taken for a placeholder if the port were filled in
        // after it.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

private:
    // Declared before m_process, so it is destroyed after it: the QProcess destructor ends a child
    // that still runs, and then the directory is removed.
    QTemporaryDir m_tmp;
    QProcess m_process;
    int m_port = 0;
};

} // namespace

// All tests share one service process, started in initTestCase() and ended in cleanupTestCase().
// What keeps them independent is the reset in init(), so a test may leave faults, codes or version
// settings behind.
class DevServiceTest : public QObject {
    Q_OBJECT

    ServiceProcess m_service;
    QNetworkAccessManager m_network;

    // Makes an asynchronous request look synchronous: it runs a local event loop until the reply
    // finishes or 15 seconds pass. The service is a parameter so that theSeedDecidesTheData() can
    // address its own processes.
    Reply send(const ServiceProcess &service, const QByteArray &verb, const QString &path,
               const QByteArray &body = {}, const Headers &headers = {}) {
        QNetworkRequest request(QUrl(service.url(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        for (const auto &[name, value] : headers) {
            // Setting a raw header replaces an earlier one of the same name, so a repeated name in
            // the list ends up with its last value.
            request.setRawHeader(name, value);
        }
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, verb, body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timeout still pending when this function
        // returns is dropped with it.
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        // If the reply had finished already, its signal would be gone and exec() would sit out the
        // full 15 seconds.
        if (!reply->isFinished()) {
            loop.exec();
        }
        // Reached on a timeout. The empty Reply has status 0, and deleting the unfinished reply
        // drops its connection.
        if (!reply->isFinished()) {
            return {};
        }
        // Refusals such as 401 or 422 count as errors for QNetworkReply, yet they still carry a
        // status and a body, so both are read without looking at error().
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll()};
    }

    Reply send(const QByteArray &verb, const QString &path, const QByteArray &body = {},
               const Headers &headers = {}) {
        return send(m_service, verb, path, body, headers);
    }

    // Sends a body with every verb: a GET without a given body carries "{}".
    Reply control(const QByteArray &verb, const QString &path, const QJsonObject &body = {}) {
        return send(verb, path, QJsonDocument(body).toJson(QJsonDocument::Compact),
                    {{"X-Control-Token", kControlToken}});
    }

    static QByteArray json(const QJsonObject &object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    // The identifier travels in the "email" field even when it is a phone number; passwordSignIn()
    // relies on the service accepting both there.
    Reply signIn(const QString &identifier, const QString &password) {
        return send("POST", "/api/auth/admin-login",
                    json({{"email", identifier}, {"password", password}}));
    }

    // Signs in anew on each call and does not check the answer. If the sign-in fails, the header
    // holds an empty token and the failure shows up in the request that uses it.
    Headers bearer(const QString &identifier) {
        const Reply reply = signIn(identifier, kPassword);
        return {{"Authorization", "Bearer " + reply.json().value("token").toString().toUtf8()}};
    }

private slots:
    void initTestCase() {
        // Port 0 lets the system pick a free port, which start() then reads from the output, so
        // parallel runs do not collide. If this check fails, Qt Test runs none of the test
        // functions.
        QVERIFY(m_service.start({"--port", "0", "--control-token", kControlToken, "--demo-password",
                                 kPassword, "--apple-test-token", kAppleToken}));
    }

    // Qt Test calls this before each test function and again before each data row, so a row cannot
    // see what an earlier one left in the service.
    void init() { QCOMPARE(control("POST", "/control/reset").status, 200); }

    // Last: SIGTERM ends the process with status 0 and removes its scratch database. An open
    // event stream does not hold up the exit; its response is ended properly.
    void cleanupTestCase() {
        // Without this check, the one for an empty directory after the exit would also pass if the
        // service had never written there.
        QVERIFY(!QDir(m_service.tmpDir()).isEmpty());
        QNetworkRequest request(QUrl(m_service.url("/api/realtime/stream")));
        for (const auto &[name, value] : bearer("agent@palvio.test")) {
            request.setRawHeader(name, value);
        }
        // Not sent through send(), which waits for the reply to finish; this response has to stay
        // open until the service stops.
        std::unique_ptr<QNetworkReply> stream(m_network.get(request));
        QByteArray received;
        connect(stream.get(), &QNetworkReply::readyRead, this,
                [&] { received += stream->readAll(); });
        // Waiting for the first event proves that the stream is open before the signal is sent.
        QTRY_VERIFY(received.startsWith("event: ready\n"));

        QElapsedTimer stopping;
        stopping.start();
        // terminate() blocks without running the event loop, so the end of the stream is noticed
        // only in the QTRY_VERIFY further down.
        QCOMPARE(m_service.terminate(), 0);
        QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));
        QVERIFY(QDir(m_service.tmpDir()).isEmpty());
        QTRY_VERIFY(stream->isFinished());
        // A finished reply may also have failed; the error code tells a properly ended response
        // from a broken one.
        QCOMPARE(stream->error(), QNetworkReply::NoError);
    }

    void appVersionIsOpenAndSetThroughControl() {
        Reply reply = send("GET", "/api/app-version");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json(),
                 QJsonObject(
                     {{"minimumBuild", 0}, {"latestBuild", 0}, {"storeUrl", ""}, {"message", ""}}));

        QCOMPARE(control("POST", "/control/app-version", {{"minimumBuild", 42}, {"message", "Hi"}})
                     .status,
                 200);
        // This call names latestBuild alone, and the next answer still has build 42 and "Hi":
        // settings are merged, not replaced as a whole.
        QCOMPARE(control("POST", "/control/app-version", {{"latestBuild", 50}}).status, 200);
        reply = send("GET", "/api/app-version");
        QCOMPARE(
            reply.json(),
            QJsonObject(
                {{"minimumBuild", 42}, {"latestBuild", 50}, {"storeUrl", ""}, {"message", "Hi"}}));

        QCOMPARE(control("POST", "/control/reset").status, 200);
        // With -1 as the default, a missing field cannot pass for the 0 that the reset restores.
        QCOMPARE(send("GET", "/api/app-version").json().value("minimumBuild").toInt(-1), 0);
    }

    void protectedRoutesRefuseWithoutAValidToken_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("no header") << "/api/conversations" << QByteArray();
        QTest::newRow("unknown token") << "/api/conversations" << QByteArray("Bearer 00ff");
        QTest::newRow("not a bearer") << "/api/conversations" << QByteArray("Basic b3duZXI6eA==");
        // The answer is 401 and not 404, so the token is checked before the route is looked up.
        QTest::newRow("route not served yet") << "/api/orders" << QByteArray();
    }

    void protectedRoutesRefuseWithoutAValidToken() {
        QFETCH(QString, path);
        QFETCH(QByteArray, authorization);
        Headers headers;
        // An empty value stands for no header at all, which is a different case from a header
        // without content.
        if (!authorization.isEmpty()) {
            headers.append(std::pair<QByteArray, QByteArray>("Authorization", authorization));
        }
        const Reply reply = send("GET", path, {}, headers);
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.json(), QJsonObject({{"error", "Unauthorized"}}));
    }

    void bodiesThatAreNotObjectsAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("email=owner@palvio.test");
        QTest::newRow("cut short") << QByteArray("{\"email\":");
        // This row and the next are valid JSON, so parsing alone is not enough: the top level has
        // to be an object.
        QTest::newRow("array") << QByteArray("[{\"email\":\"owner@palvio.test\"}]");
        QTest::newRow("string") << QByteArray("\"owner@palvio.test\"");
    }

    void bodiesThatAreNotObjectsAreRefused() {
        QFETCH(QByteArray, body);
        for (const char *path : {"/api/auth/admin-login", "/api/auth/staff-otp"}) {
            const Reply reply = send("POST", path, body);
            QCOMPARE(reply.status, 400);
            QCOMPARE(reply.error(), QStringLiteral("Malformed request body"));
        }
    }

    void passwordSignIn_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("role"); // empty: refused
        QTest::newRow("e-mail") << "owner@palvio.test" << kPassword << "OWNER";
        // The leading space and the capitals must both be ignored for this row to find the finance
        // account.
        QTest::newRow("e-mail, other case") << " Finance@Palvio.TEST" << kPassword << "FINANCE";
        QTest::newRow("phone") << "+96890000003" << kPassword << "AGENT";
        QTest::newRow("wrong password") << "owner@palvio.test"
                                        << "palvio-demo"
                                        << "";
        QTest::newRow("unknown e-mail") << "nobody@palvio.test" << kPassword << "";
        QTest::newRow("local phone without +968") << "90000003" << kPassword << "";
    }

    void passwordSignIn() {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(QString, role);
        const Reply reply = signIn(identifier, password);
        // A wrong password and an unknown account get the same status and text, so the answer does
        // not tell which of the two was wrong.
        if (role.isEmpty()) {
            QCOMPARE(reply.status, 401);
            QCOMPARE(reply.error(), QStringLiteral("Wrong email or password"));
            return;
        }
        QCOMPARE(reply.status, 200);
        const QString token = reply.json().value("token").toString();
        QVERIFY2(QRegularExpression("^[0-9a-f]{64}$").match(token).hasMatch(), qPrintable(token));
        const QJsonObject staff = reply.json().value("staff").toObject();
        QCOMPARE(staff.value("role").toString(), role);
        for (const char *key : {"id", "name", "email", "phone"}) {
            QVERIFY2(!staff.value(key).toString().isEmpty(), key);
        }
        // Only the key has to be there; unlike the four fields above, its value may be empty or
        // null.
        QVERIFY(staff.contains("avatar"));
        // The token opens the protected routes.
        QCOMPARE(
            send("GET", "/api/conversations", {}, {{"Authorization", "Bearer " + token.toUtf8()}})
                .status,
            200);
    }

    void conversationsBelongToTheChosenWorkspace() {
        const Headers owner = bearer("owner@palvio.test");
        const Reply first = send("GET", "/api/conversations", {}, owner);
        QCOMPARE(first.status, 200);
        const QJsonArray list = first.json().value("conversations").toArray();
        QCOMPARE(list.size(), 60);
        // The default of true makes a missing field fail here, so the service must really send
        // false.
        QCOMPARE(first.json().value("incremental").toBool(true), false);
        QVERIFY(!first.json().value("syncedAt").toString().isEmpty());

        const QRegularExpression iso("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$");
        // Sorts after the four-digit years of the timestamps, so the first entry passes the order
        // check below.
        QString previous = QStringLiteral("9999");
        for (const auto &entry : list) {
            const QJsonObject c = entry.toObject();
            const QString at = c.value("lastMessageAt").toString();
            QVERIFY2(iso.match(at).hasMatch(), qPrintable(at));
            // The pattern above fixes width and UTC, so comparing text compares time:
            // "09:59:59.000Z" sorts before "10:00:00.000Z". Equal times are allowed.
            QVERIFY2(at <= previous, "newest first");
            previous = at;
            QCOMPARE(c.value("customerId"), c.value("customer").toObject().value("id"));
            QCOMPARE(c.value("customerPhone"), c.value("customer").toObject().value("phone"));
            QVERIFY(c.value("customerPhone").toString().startsWith("+968"));
            QVERIFY(c.value("unreadCount").isDouble());
            QVERIFY(c.value("botActive").isBool());
            QVERIFY(!c.value("lastMessageText").toString().isEmpty());
        }

        Headers chosen = owner;
        chosen.append(std::pair<QByteArray, QByteArray>("x-palvio-workspace", "desert-trails"));
        const QJsonArray other =
            send("GET", "/api/conversations", {}, chosen).json().value("conversations").toArray();
        QCOMPARE(other.size(), 60);
        QVERIFY(other.first().toObject().value("id") != list.first().toObject().value("id"));

        // Naming this workspace gives the same bytes as sending no header, so it is the owner's
        // default. The whole body is compared, syncedAt included. The header appended above is
        // changed in place, so the list holds one workspace at a time.
        chosen.last().second = "oman-tours";
        QCOMPARE(send("GET", "/api/conversations", {}, chosen).body, first.body);

        // A workspace that is not the user's is refused outright instead of falling back to the
        // default.
        chosen.last().second = "someone-elses-business";
        const Reply refused = send("GET", "/api/conversations", {}, chosen);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.error(), QStringLiteral("You are not a member of that workspace"));
    }

    void faultsPlayBeforeRoutingAndAuth() {
        // A route that does not exist answers as told, then goes back to the usual refusal.
        QCOMPARE(control("POST", "/control/faults",
                         {{"path", "/api/orders/or-1-1"},
                          {"method", "PATCH"},
                          {"count", 2},
                          {"status", 422},
                          {"body", "{\"error\":\"Too late to change\"}"}})
                     .status,
                 200);
        // A GET of the same path is not the PATCH the rule waits for.
        QCOMPARE(send("GET", "/api/orders/or-1-1").status, 401);
        // The rule has a count of 2: both of these PATCH requests get 422, and the third, after
        // the loop, gets 401. None of them carries a token, so the 422 shows that faults come
        // before the token check. The "?x=1" shows that the query plays no part in matching.
        for (int i = 0; i < 2; ++i) {
            const Reply reply = send("PATCH", "/api/orders/or-1-1?x=1", json({{"action", "X"}}));
            QCOMPARE(reply.status, 422);
            QCOMPARE(reply.error(), QStringLiteral("Too late to change"));
        }
        QCOMPARE(send("PATCH", "/api/orders/or-1-1", json({})).status, 401);

        // Rules for one path queue in order; status 0 only delays and then lets it through.
        QCOMPARE(control("POST", "/control/faults", {{"path", "/api/app-version"}, {"status", 503}})
                     .status,
                 200);
        // No status is given, so it counts as 0. Neither rule has a count, and each plays once:
        // the first GET gets the 503, the second is held for 300 ms and then answered normally.
        QCOMPARE(
            control("POST", "/control/faults", {{"path", "/api/app-version"}, {"delayMs", 300}})
                .status,
            200);
        const Reply failed = send("GET", "/api/app-version");
        QCOMPARE(failed.status, 503);
        QCOMPARE(failed.body, QByteArray());
        QElapsedTimer timer;
        timer.start();
        const Reply delayed = send("GET", "/api/app-version");
        // Allows 10 ms less than the delay, as timers may fire slightly early.
        QVERIFY2(timer.elapsed() >= 290, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(delayed.status, 200);
        QCOMPARE(delayed.json().value("minimumBuild").toInt(-1), 0);

        // A rule without a path could not be matched to a request, and it is refused rather than
        // stored.
        QCOMPARE(control("POST", "/control/faults", {{"count", 1}}).status, 400);
    }

    void oneTimeCodeSignIn() {
        const QString phone = QStringLiteral("+96890000003");
        Reply reply = send("POST", "/api/auth/staff-otp",
                           json({{"identifier", phone}, {"channel", "whatsapp"}}));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json(), QJsonObject({{"ok", true}}));

        // Encoded because a bare "+" in a query is commonly read as a space, which would look up
        // another identifier.
        const QString query = "/control/otp?identifier=" + QUrl::toPercentEncoding(phone);
        const QString code = control("GET", query).json().value("code").toString();
        QVERIFY2(QRegularExpression("^\\d{6}$").match(code).hasMatch(), qPrintable(code));

        // Picks a code that is sure to differ, even if the real one happens to be 000000. The
        // right code is accepted afterwards, so one wrong try does not use it up.
        const QString wrong = code == "000000" ? "111111" : "000000";
        reply = send("POST", "/api/auth/staff-verify-otp",
                     json({{"identifier", phone}, {"otp", wrong}}));
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.error(), QStringLiteral("That code is not valid or has expired"));

        reply = send("POST", "/api/auth/staff-verify-otp",
                     json({{"identifier", phone}, {"otp", code}}));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().value("staff").toObject().value("email").toString(),
                 QStringLiteral("agent@palvio.test"));
        QVERIFY(!reply.json().value("token").toString().isEmpty());

        // Used once, gone.
        QCOMPARE(
            send("POST", "/api/auth/staff-verify-otp", json({{"identifier", phone}, {"otp", code}}))
                .status,
            401);
        QCOMPARE(control("GET", query).status, 404);
    }

    void oneTimeCodeRequests_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("codeStored");
        QTest::newRow("staff e-mail") << "viewer@palvio.test"
                                      << "email" << 200 << true;
        // No hint whether an account exists: same answer, but no code.
        QTest::newRow("unknown e-mail") << "ghost@palvio.test"
                                        << "email" << 200 << false;
        QTest::newRow("unknown channel") << "viewer@palvio.test"
                                         << "sms" << 400 << false;
    }

    void oneTimeCodeRequests() {
        QFETCH(QString, identifier);
        QFETCH(QString, channel);
        QFETCH(int, status);
        QFETCH(bool, codeStored);
        const Reply reply = send("POST", "/api/auth/staff-otp",
                                 json({{"identifier", identifier}, {"channel", channel}}));
        QCOMPARE(reply.status, status);
        if (status >= 400) {
            QVERIFY(!reply.error().isEmpty());
        }
        const Reply code = control("GET", "/control/otp?identifier=" + identifier);
        // The control route shows what the public answer hides: an unknown e-mail gets 200 like a
        // known one, but no code is found for it.
        QCOMPARE(code.status, codeStored ? 200 : 404);
    }

    void appleSignInUsesTheConfiguredTestToken() {
        Reply reply = send("POST", "/api/auth/provider-login",
                           json({{"provider", "apple"}, {"idToken", QString(kAppleToken)}}));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().value("staff").toObject().value("email").toString(),
                 QStringLiteral("owner@palvio.test"));

        // Any string other than the configured token will do here; the refusal has the provider's
        // own text, not the one for passwords.
        reply = send("POST", "/api/auth/provider-login",
                     json({{"provider", "apple"}, {"idToken", "forged"}}));
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.error(), QStringLiteral("Apple sign-in was refused"));
    }

    void controlNeedsItsToken() {
        // The empty entry sends no header and the other a wrong one; both must be refused, for
        // reading and for changing.
        for (const QByteArray &token : {QByteArray(), QByteArray("guess")}) {
            Headers headers;
            if (!token.isEmpty()) {
                headers.append(std::pair<QByteArray, QByteArray>("X-Control-Token", token));
            }
            QCOMPARE(send("GET", "/control/staff", {}, headers).status, 403);
            QCOMPARE(send("POST", "/control/faults",
                          json({{"path", "/api/app-version"}, {"status", 500}}), headers)
                         .status,
                     403);
        }
        // A fault rule accepted in spite of its 403 would make this request answer 500.
        QCOMPARE(send("GET", "/api/app-version").status, 200);

        const QJsonObject staff = control("GET", "/control/staff").json();
        QStringList roles;
        for (const auto &entry : staff.value("staff").toArray()) {
            roles << entry.toObject().value("role").toString();
        }
        // The list is compared in order, so the service must return the staff in this sequence,
        // not merely the same five roles.
        QCOMPARE(roles, QStringList({"OWNER", "ADMIN", "AGENT", "FINANCE", "VIEWER"}));
        QCOMPARE(staff.value("workspaces").toArray().size(), 2);
    }

    void requestsAreRecordedAsSent() {
        send("POST", "/api/auth/staff-otp?via=test",
             json({{"identifier", "admin@palvio.test"}, {"channel", "email"}}),
             {{"X-Palvio-Workspace", "oman-tours"}});
        send("GET", "/api/app-version");

        // The filter names the bare path, while the request was sent with "?via=test"; path and
        // query are recorded apart.
        const QJsonArray requests = control("GET", "/control/requests?path=/api/auth/staff-otp")
                                        .json()
                                        .value("requests")
                                        .toArray();
        QCOMPARE(requests.size(), 1);
        const QJsonObject recorded = requests.first().toObject();
        QCOMPARE(recorded.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(recorded.value("query").toString(), QStringLiteral("via=test"));
        // Sent with capitals and looked up in lower case, so the service records header names
        // lowercased.
        QCOMPARE(recorded.value("headers").toObject().value("x-palvio-workspace").toString(),
                 QStringLiteral("oman-tours"));
        // The body is kept as text and parsed again here, so the comparison does not depend on key
        // order or spacing.
        QCOMPARE(QJsonDocument::fromJson(recorded.value("body").toString().toUtf8()).object(),
                 QJsonObject({{"identifier", "admin@palvio.test"}, {"channel", "email"}}));

        const QJsonArray all =
            control("GET", "/control/requests").json().value("requests").toArray();
        // Exactly the two requests made above: the reset in init() and the control query just
        // before are not recorded.
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.last().toObject().value("path").toString(),
                 QStringLiteral("/api/app-version"));
    }

    // Same seed and sizes, same data; another seed, other data. Times are left out: they
    // count back from the moment of seeding.
    void theSeedDecidesTheData() {
        // Runs a separate service for each seed and returns one line per conversation. It signs in
        // by hand because signIn() and bearer() talk to the shared service.
        const auto snapshot = [this](const QString &seed) -> QStringList {
            ServiceProcess service;
            if (!service.start({"--seed", seed, "--workspaces", "1", "--customers", "7",
                                "--conversations", "9", "--messages", "3", "--demo-password",
                                kPassword})) {
                return {};
            }
            const Reply login =
                send(service, "POST", "/api/auth/admin-login",
                     json({{"email", "owner@palvio.test"}, {"password", kPassword}}));
            const QByteArray token = login.json().value("token").toString().toUtf8();
            const Reply list = send(service, "GET", "/api/conversations", {},
                                    {{"Authorization", "Bearer " + token}});
            QStringList lines;
            for (const auto &entry : list.json().value("conversations").toArray()) {
                const QJsonObject c = entry.toObject();
                // Joins the compared fields into one string, so a difference in any of them, or in
                // the order of the conversations, makes the lists unequal.
                lines << c.value("id").toString() + "|" +
                             c.value("customer").toObject().value("name").toString() + "|" +
                             c.value("customerPhone").toString() + "|" +
                             c.value("lastMessageText").toString() + "|" +
                             QString::number(c.value("unreadCount").toInt());
            }
            service.terminate();
            return lines;
        };
        const QStringList first = snapshot("7");
        // Matches the --conversations argument, and also rules out that the next comparison
        // succeeds on two empty lists from failed starts.
        QCOMPARE(first.size(), 9);
        QCOMPARE(snapshot("7"), first);
        QVERIFY(snapshot("8") != first);
    }
};

// Gives the test an event loop for the network and process classes without needing a display.
QTEST_GUILESS_MAIN(DevServiceTest)
#include "test_devservice.moc"
