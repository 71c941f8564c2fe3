#include "support/dev_service.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>
#include <csignal>

namespace palvio::test {

DevService::~DevService() {
    // Members are destroyed in reverse order, so m_dir would remove the database directory before
    // m_process goes. Stopping here ends the service while its files still exist.
    stop();
}

bool DevService::restart() {
    // start() overwrites m_port with what it reads, so the wanted port is saved for the arguments
    // and the final check. stop() leaves m_port alone, which is why a restart after it still knows
    // the port.
    const int port = m_port;
    // The data of before the outage stays: never reset the database on a restart.
    QStringList args = m_extraArgs;
    args.removeAll(QStringLiteral("--reset-db"));
    // start() stores whatever arguments it gets, so this list without the port pair is put back
    // afterwards. With "--a" on port 4100, start() receives "--a --port 4100" and m_extraArgs
    // returns to "--a"; otherwise a further restart would add another pair.
    const QStringList kept = args;
    // start() puts its own --port 0 ahead of these, so --port is passed twice and the restart
    // relies on the later one winning.
    args << QStringLiteral("--port") << QString::number(port);
    const bool ok = start(args);
    m_extraArgs = kept;
    // A service that came up on another port counts as a failure, because clients still hold the
    // old address.
    return ok && m_port == port;
}

bool DevService::start(const QStringList &extraArgs) {
    stop();
    m_extraArgs = extraArgs;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setReadChannel(QProcess::StandardOutput);
    // The service's log goes to the test's stderr, where ctest shows it on failure.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 asks for a free port, so parallel test runs do not collide. m_dir lives as long as
    // this object, so a second start() opens the same database file.
    QStringList args{QStringLiteral("--port"),
                     QStringLiteral("0"),
                     QStringLiteral("--db"),
                     m_dir.filePath(QStringLiteral("service.sqlite")),
                     QStringLiteral("--control-token"),
                     controlToken,
                     QStringLiteral("--demo-password"),
                     password};
    args += extraArgs;
    m_process->start(QStringLiteral(PALVIO_DEVSERVICE_PATH), args);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("the service did not start: ") + m_process->errorString();
        return false;
    }
    QByteArray line;
    // At most 600 rounds (60000 / 100) of up to 100 ms each. readLine() can return part of a line,
    // so pieces are joined until the newline: "431" and then "07\n" give port 43107.
    for (int waited = 0; waited < 60000 && !line.contains('\n'); waited += 100) {
        m_process->waitForReadyRead(100);
        line += m_process->readLine();
        // Checked after the read, so what an exiting process printed in this round still reaches
        // the error text.
        if (m_process->state() != QProcess::Running)
            break;
    }
    bool ok = false;
    m_port = line.trimmed().toInt(&ok);
    if (!ok || m_port <= 0) {
        m_error = QStringLiteral("no port from the service, got: ") + QString::fromUtf8(line);
        return false;
    }
    return true;
}

void DevService::stop() {
    if (!m_process)
        return;
    // processId() is 0 once the process has ended, and kill() with 0 would signal the test's own
    // process group. SIGCONT goes first because a process stopped by pause() does not act on the
    // terminate request until it continues.
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_process->processId()), SIGCONT);
        m_process->terminate();
        // Five seconds for an orderly exit, then a forced kill with two more seconds to collect
        // the process.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
}

void DevService::pause() {
    if (m_process)
        ::kill(static_cast<pid_t>(m_process->processId()), SIGSTOP);
}

void DevService::resume() {
    if (m_process)
        ::kill(static_cast<pid_t>(m_process->processId()), SIGCONT);
}

// Invalid JSON or a top-level array gives an empty object, so lookups by the helpers fall back to
// their defaults.
QJsonObject DevService::Result::json() const {
    return QJsonDocument::fromJson(body).object();
}

DevService::Result DevService::call(const QByteArray &verb, const QString &path,
                                    const QJsonObject &body,
                                    const QList<std::pair<QByteArray, QByteArray>> &headers) {
    QNetworkRequest request(QUrl(baseUrl() + path));
    request.setRawHeader("Content-Type", "application/json");
    // Applied after the content type, so a caller's header of the same name replaces it.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // GET and DELETE without fields go out without a body. Other verbs send at least an empty JSON
    // object, as reset() does.
    QNetworkReply *reply =
        body.isEmpty() && (verb == "GET" || verb == "DELETE")
            ? m_network.sendCustomRequest(request, verb)
            : m_network.sendCustomRequest(request, verb, QJsonDocument(body).toJson());
    // The reply needs a running event loop to make progress. Other pending events are handled here
    // too, so slots of the code under test can run in the middle of a helper call.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000))
        qWarning() << "request to the service did not finish:" << verb << path;
    Result result;
    // Without an HTTP response the attribute is invalid and converts to 0, which tells a refused
    // connection from an HTTP error.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

DevService::Result DevService::control(const QByteArray &verb, const QString &path,
                                       const QJsonObject &body) {
    return call(verb, path, body, {{"X-Control-Token", controlToken.toUtf8()}});
}

void DevService::setAppVersion(int minimumBuild, const QString &storeUrl, const QString &message) {
    control("POST", QStringLiteral("/control/app-version"),
            {{QStringLiteral("minimumBuild"), minimumBuild},
             {QStringLiteral("storeUrl"), storeUrl},
             {QStringLiteral("message"), message}});
}

// The body travels as a JSON string, so it has to be valid UTF-8 text to arrive unchanged.
void DevService::fail(const QString &path, int status, int count, const QByteArray &body,
                      const QString &contentType, const QString &method) {
    QJsonObject rule{{QStringLiteral("path"), path},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("count"), count},
                     {QStringLiteral("body"), QString::fromUtf8(body)},
                     {QStringLiteral("contentType"), contentType}};
    // Without a method the key is left out of the rule instead of being sent empty.
    if (!method.isEmpty())
        rule.insert(QStringLiteral("method"), method);
    control("POST", QStringLiteral("/control/faults"), rule);
}

void DevService::redirect(const QString &path, const QString &location, int status, int count) {
    control("POST", QStringLiteral("/control/faults"),
            {{QStringLiteral("path"), path},
             {QStringLiteral("status"), status},
             {QStringLiteral("count"), count},
             {QStringLiteral("body"), QString()},
             {QStringLiteral("location"), location}});
}

// Uses the same fault route as fail() and redirect(), but sends no status, only the time to hold
// the request.
void DevService::delay(const QString &path, int delayMs, int count) {
    control("POST", QStringLiteral("/control/faults"),
            {{QStringLiteral("path"), path},
             {QStringLiteral("count"), count},
             {QStringLiteral("delayMs"), delayMs}});
}

QString DevService::otp(const QString &identifier) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("identifier"), identifier);
    return control("GET", QStringLiteral("/control/otp?") + query.toString(QUrl::FullyEncoded))
        .json()
        .value(QStringLiteral("code"))
        .toString();
}

// An empty path leaves out the query and so asks for the requests without a path filter.
QJsonArray DevService::requests(const QString &path) {
    const QString query = path.isEmpty() ? QString() : QStringLiteral("?path=") + path;
    return control("GET", QStringLiteral("/control/requests") + query)
        .json()
        .value(QStringLiteral("requests"))
        .toArray();
}

void DevService::reset() {
    control("POST", QStringLiteral("/control/reset"));
}

// Goes through the ordinary login route with call(), so no control token is sent. A refused login
// without a token in the answer gives an empty string.
QString DevService::signInToken(const QString &email) {
    return call("POST", QStringLiteral("/api/auth/admin-login"),
                {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
        .json()
        .value(QStringLiteral("token"))
        .toString();
}

QJsonObject DevService::inbound(const QString &conversationId, const QString &text) {
    return control(
               "POST", QStringLiteral("/control/inbound"),
               {{QStringLiteral("conversationId"), conversationId}, {QStringLiteral("text"), text}})
        .json();
}

namespace {
// -1 means the answer held no usable count, which keeps a failed control call apart from 0, an
// event queued for no stream.
int streamsOf(const DevService::Result &result) {
    return result.json().value(QStringLiteral("streams")).toInt(-1);
}
} // namespace

int DevService::typing(const QString &conversationId) {
    return streamsOf(control("POST", QStringLiteral("/control/typing"),
                             {{QStringLiteral("conversationId"), conversationId}}));
}

int DevService::ringCall(const QString &callId, const QString &conversationId,
                         const QString &customerName, const QString &from, const QString &offer) {
    return streamsOf(control("POST", QStringLiteral("/control/call"),
                             {{QStringLiteral("callId"), callId},
                              {QStringLiteral("conversationId"), conversationId},
                              {QStringLiteral("customerName"), customerName},
                              {QStringLiteral("from"), from},
                              {QStringLiteral("offer"), offer}}));
}

int DevService::endCall(const QString &callId) {
    return streamsOf(
        control("POST", QStringLiteral("/control/call-end"), {{QStringLiteral("callId"), callId}}));
}

int DevService::conversationChanged(const QString &conversationId) {
    return streamsOf(control("POST", QStringLiteral("/control/conversation-changed"),
                             {{QStringLiteral("conversationId"), conversationId}}));
}

int DevService::notification(const QString &title, const QString &message) {
    return streamsOf(
        control("POST", QStringLiteral("/control/notification"),
                {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}}));
}

int DevService::pushEvent(const QString &type, const QJsonValue &data) {
    return streamsOf(control("POST", QStringLiteral("/control/event"),
                             {{QStringLiteral("type"), type}, {QStringLiteral("data"), data}}));
}

// A JSON string cannot carry arbitrary bytes, so they travel as base64: the bytes FF 0A become
// "/wo=". The route is that of pushEvent(); the rawBase64 key marks the difference.
int DevService::pushRaw(const QByteArray &bytes) {
    return streamsOf(
        control("POST", QStringLiteral("/control/event"),
                {{QStringLiteral("rawBase64"), QString::fromLatin1(bytes.toBase64())}}));
}

// The count comes under "dropped" here, not "streams", so streamsOf() does not fit; -1 again means
// no usable answer.
int DevService::dropStreams() {
    return control("POST", QStringLiteral("/control/streams/drop"))
        .json()
        .value(QStringLiteral("dropped"))
        .toInt(-1);
}

void DevService::refuseStreams(int status, int count) {
    control("POST", QStringLiteral("/control/streams/refuse"),
            {{QStringLiteral("status"), status}, {QStringLiteral("count"), count}});
}

int DevService::openStreams() {
    return control("GET", QStringLiteral("/control/streams"))
        .json()
        .value(QStringLiteral("open"))
        .toInt(-1);
}

QJsonArray DevService::postedCalls() {
    return control("GET", QStringLiteral("/control/calls"))
        .json()
        .value(QStringLiteral("calls"))
        .toArray();
}

} // namespace palvio::test
