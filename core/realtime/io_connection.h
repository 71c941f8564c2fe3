#pragma once

#include "core/realtime/network_watch.h"
#include "core/realtime/realtime_event.h"
#include "core/realtime/retry_schedule.h"
#include "core/realtime/sse_line_reader.h"
#include "core/realtime/sse_parser.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

class QNetworkReply;

namespace palvio {

// The service's live event stream, kept open for as long as a session runs. It connects with
// the session's bearer token, publishes every event it reads and whether the stream is open,
// and after every failure or end of the stream opens it again on the retry schedule, until
// close(). Every failure takes that same path; none is reported in any other way. A stream
// that stays silent past the schedule's silence limit (not even a keep-alive comment) is
// taken as dropped, and so is an open that gets no answer for that long. When the network
// comes back or the machine wakes, the stream opens again at once instead of waiting out its
// back-off. Redirects are followed only within the service's origin: the request carries the
// token.
//
// The first open starts in the constructor. Everything it leads to is reported from the event
// loop, so a listener connected right after construction misses nothing.
class IoConnection : public QObject {
    Q_OBJECT

public:
    IoConnection(QString baseUrl, QString token, RetrySchedule schedule = {},
                 QObject *parent = nullptr);
    ~IoConnection() override;

    // Stops for good: cancels a pending reopen and abandons the current response. No request
    // and no signal follows.
    void close();
    bool isClosed() const { return m_closed; }

    // Failures since the last successful open.
    int attempt() const { return m_attempt; }

    // Opens the stream again now: a pending reopen is not waited for, and a stream that is
    // open is ended (reported as false) and opened anew, since after a network change or a
    // sleep it may be dead without knowing it. The failure count is kept, so a failing open
    // still backs off as before. Nothing happens after close().
    void reconnectNow();

    // Follows `watch` (instead of the system's own sources, which the constructor follows):
    // each time it reports the network back or the machine awake, reconnectNow().
    void follow(NetworkWatch *watch);

signals:
    void event(palvio::RealtimeEvent event);
    // True after each successful open, false at each failure or end, even when the last value
    // was already false.
    void connectedChanged(bool connected);

private:
    void open();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void onSilence();
    void scheduleRetry();
    // Forgets the current response without letting it report anything more.
    void abandonReply();

    const QString m_baseUrl;
    const QString m_token;
    const RetrySchedule m_schedule;
    struct DeleteLater {
        void operator()(QObject *object) const {
            if (object)
                object->deleteLater();
        }
    };
    // A client of its own: the API client's requests never queue behind a stream that holds
    // a connection for hours. It goes from the event loop, not with this object: a listener
    // may delete the connection from inside a signal of the client's reply, and deleting the
    // client then would delete that reply while it is still emitting.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> m_network;
    QPointer<QNetworkReply> m_reply;
    // Made new for every response, so nothing of a broken one carries over.
    std::optional<SseLineReader> m_lines;
    std::optional<SseParser> m_parser;
    bool m_open = false; // the current response answered 200
    QTimer m_retryTimer;
    // Restarted by every byte (and by the answer's headers); runs from each open until the
    // response is abandoned.
    QTimer m_silenceTimer;
    QPointer<NetworkWatch> m_watch;
    QPointer<NetworkWatch> m_ownWatch; // the system watch made by the constructor

    QMetaObject::Connection m_watchConnection;
    int m_attempt = 0;
    bool m_closed = false;
};

} // namespace palvio
