#include "core/realtime/io_connection.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

Q_LOGGING_CATEGORY(lcRealtime, "palvio.realtime")

namespace palvio {

IoConnection::IoConnection(QString baseUrl, QString token, RetrySchedule schedule, QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_token(std::move(token))
    , m_schedule(schedule)
    , m_network(new QNetworkAccessManager) {
    // The request carries the token: a redirect to another host, or down to plain http, would
    // hand it to whoever answers there. Such a redirect fails the open like any refusal.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_retryTimer, &QTimer::timeout, this, &IoConnection::open);
    m_silenceTimer.setSingleShot(true);
    connect(&m_silenceTimer, &QTimer::timeout, this, &IoConnection::onSilence);
    follow(new NetworkWatch(this));
    m_ownWatch = m_watch;
    // Safe to start here: a reply reports nothing before control returns to the event loop.
    open();
}

IoConnection::~IoConnection() {
    close();
}

void IoConnection::close() {
    if (m_closed)
        return;
    m_closed = true;
    m_retryTimer.stop();
    disconnect(m_watchConnection);
    abandonReply();
    m_network->clearConnectionCache();
}

void IoConnection::open() {
    if (m_closed)
        return;
    abandonReply();
    m_lines.emplace();
    m_parser.emplace();

    QNetworkRequest request(QUrl(m_baseUrl + QStringLiteral("/api/realtime/stream")));
    // Exactly these; no content type and no workspace header. (Qt's transport still adds its
    // own Host, Connection, Accept-Encoding, Accept-Language and User-Agent; it offers no way
    // to leave those out.)
    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + m_token.toUtf8());
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream"));
    request.setRawHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    // A silent stream is a healthy one: no read timeout.
    request.setTransferTimeout(0);

    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    m_silenceTimer.start(m_schedule.silenceLimit);
    connect(reply, &QNetworkReply::metaDataChanged, this, &IoConnection::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &IoConnection::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &IoConnection::onFinished);
}

void IoConnection::onMetaData() {
    if (m_open || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_silenceTimer.start(m_schedule.silenceLimit);
    if (status.toInt() != 200) {
        qCDebug(lcRealtime).noquote()
            << "[Realtime] the stream was refused with status" << status.toInt();
        // The refusal's body is of no interest.
        abandonReply();
        scheduleRetry();
        return;
    }
    m_open = true;
    m_attempt = 0;
    emit connectedChanged(true);
}

void IoConnection::onReadyRead() {
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_silenceTimer.start(m_schedule.silenceLimit);
    // Listeners run inside the signals below; any of them may close or even delete this.
    const QPointer<IoConnection> self(this);
    if (!m_open) {
        onMetaData();
        if (!self || !m_open || m_reply != reply)
            return;
    }
    const std::optional<QStringList> lines = m_lines->feed(reply->readAll());
    if (!lines) {
        qCDebug(lcRealtime).noquote()
            << (m_lines->failure() == SseLineReader::Failure::lineTooLong
                    ? QStringLiteral("[Realtime] a stream line is longer than 1 MiB; reconnecting")
                    : QStringLiteral("[Realtime] the stream is not UTF-8; reconnecting"));
        abandonReply();
        scheduleRetry();
        return;
    }
    for (const QString &line : *lines) {
        std::optional<RealtimeEvent> parsed = m_parser->line(line);
        if (m_parser->overflowed()) {
            qCDebug(lcRealtime).noquote()
                << "[Realtime] a stream event is larger than 1 MiB; reconnecting";
            abandonReply();
            scheduleRetry();
            return;
        }
        if (parsed) {
            emit event(*parsed);
            if (!self || m_reply != reply)
                return;
        }
    }
}

void IoConnection::onFinished() {
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    const QPointer<IoConnection> self(this);
    // A short answer can finish before its headers were reported on their own.
    if (!m_open)
        onMetaData();
    if (!self || m_reply != reply)
        return;
    if (m_open && reply->bytesAvailable() > 0) {
        onReadyRead();
        if (!self || m_reply != reply)
            return;
    }
    qCDebug(lcRealtime).noquote() << "[Realtime] the stream ended:"
                                  << (reply->error() == QNetworkReply::NoError
                                          ? QStringLiteral("closed by the service")
                                          : reply->errorString());
    abandonReply();
    scheduleRetry();
}

void IoConnection::onSilence() {
    if (!m_reply)
        return;
    qCDebug(lcRealtime).noquote() << "[Realtime] nothing arrived for"
                                  << m_schedule.silenceLimit.count()
                                  << "ms; taking the stream as dropped";
    abandonReply();
    scheduleRetry();
}

void IoConnection::reconnectNow() {
    if (m_closed)
        return;
    const bool wasOpen = m_open;
    m_retryTimer.stop();
    abandonReply();
    if (wasOpen) {
        const QPointer<IoConnection> self(this);
        emit connectedChanged(false);
        if (!self || m_closed)
            return;
    }
    qCDebug(lcRealtime).noquote() << "[Realtime] reconnecting now";
    open();
}

void IoConnection::follow(NetworkWatch *watch) {
    disconnect(m_watchConnection);
    m_watchConnection = {};
    if (m_ownWatch && m_ownWatch != watch)
        delete m_ownWatch.data();
    m_watch = watch;
    if (watch && !m_closed)
        m_watchConnection =
            connect(watch, &NetworkWatch::resumed, this, &IoConnection::reconnectNow);
}

void IoConnection::scheduleRetry() {
    if (m_closed)
        return;
    const QPointer<IoConnection> self(this);
    emit connectedChanged(false);
    if (!self || m_closed)
        return;
    abandonReply();
    const std::chrono::milliseconds wait = m_schedule.delay(m_attempt);
    ++m_attempt;
    qCDebug(lcRealtime).noquote() << "[Realtime] next try in" << wait.count() << "ms";
    // start() replaces a pending reopen, so there is never more than one.
    m_retryTimer.start(wait);
}

void IoConnection::abandonReply() {
    m_open = false;
    m_silenceTimer.stop();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->disconnect(this);
    // Aborted from the event loop, not here: this runs inside the reply's own signals, and a
    // reply aborted while it is still reporting its status trips over its own error state.
    // If the reply goes first (with its client, on destruction), the call is simply dropped.
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            reply->abort();
            reply->deleteLater();
        },
        Qt::QueuedConnection);
}

} // namespace palvio
