#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace palvio::test {

// A real stand-in service process on 127.0.0.1 with its own scratch database, and its control
// interface. Control calls block (with an event loop) so tests can set the scene in one line.
class DevService {
public:
    static inline const QString controlToken = QStringLiteral("test-control-token");
    static inline const QString password = QStringLiteral("palvio-demo");

    DevService() = default;
    ~DevService();
    DevService(const DevService &) = delete;
    DevService &operator=(const DevService &) = delete;

    // Starts the process and waits for its port. False (with the reason in `error()`) when it
    // does not come up.
    bool start(const QStringList &extraArgs = {});
    void stop();
    // Talks to a service some other program started (the run script's) on `port`; stop() leaves
    // that one running.
    void attach(int port) {
        stop();
        m_port = port;
    }
    // Starts the service again on the same port with the same database: after stop() this ends
    // a simulated outage (connections are refused meanwhile).
    bool restart();
    // SIGSTOP/SIGCONT: the socket stays open but nothing answers.
    void pause();
    void resume();

    int port() const { return m_port; }
    // The process's id; 0 when this object did not start it (attached, or not running).
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString error() const { return m_error; }

    struct Result {
        int status = 0;
        QByteArray body;
        QJsonObject json() const;
    };
    // One request to the service (control calls carry the control token).
    Result call(const QByteArray &verb, const QString &path, const QJsonObject &body = {},
                const QList<std::pair<QByteArray, QByteArray>> &headers = {});
    Result control(const QByteArray &verb, const QString &path, const QJsonObject &body = {});

    void setAppVersion(int minimumBuild, const QString &storeUrl = {}, const QString &message = {});
    // The next `count` requests to `path` answer `status` with `body`.
    void fail(const QString &path, int status, int count = 1, const QByteArray &body = {},
              const QString &contentType = QStringLiteral("application/json"),
              const QString &method = {});
    // The next `count` requests to `path` answer `status` (a 3xx) with a Location header.
    void redirect(const QString &path, const QString &location, int status = 302, int count = 1);
    // The next `count` requests to `path` are held for `delayMs` first.
    void delay(const QString &path, int delayMs, int count = 1);
    QString otp(const QString &identifier);
    QJsonArray requests(const QString &path);
    void reset();
    // A fresh token for a demo staff member, signed in through the service.
    QString signInToken(const QString &email);

    // The live side: a simulated customer writes, types and calls, events are pushed onto the
    // open event streams, streams are ended or refused. The event pushers give how many open
    // streams the event was queued for (delivery to a client happens later).
    // The stored inbound message ({"message": {...}, "streams": n}).
    QJsonObject inbound(const QString &conversationId, const QString &text);
    int typing(const QString &conversationId);
    int ringCall(const QString &callId, const QString &conversationId, const QString &customerName,
                 const QString &from, const QString &offer);
    int endCall(const QString &callId);
    int conversationChanged(const QString &conversationId);
    int notification(const QString &title, const QString &message);
    // Any event name with any JSON value as its data.
    int pushEvent(const QString &type, const QJsonValue &data);
    // Bytes written to the streams as they are (broken UTF-8, partial events, bad JSON).
    int pushRaw(const QByteArray &bytes);
    // Ends every open stream; gives how many there were.
    int dropStreams();
    // The next `count` stream requests answer `status`.
    void refuseStreams(int status, int count = 1);
    int openStreams();
    // What was posted to /api/calls/<id>: {"callId", "action", "sdp", "staffId", ...}.
    QJsonArray postedCalls();

private:
    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_dir;
    QNetworkAccessManager m_network;
    int m_port = 0;
    QStringList m_extraArgs;
    QString m_error;
};

} // namespace palvio::test
