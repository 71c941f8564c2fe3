#pragma once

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
// close(). Every failure takes that same path; none is reported in any other way, and a
// stream that stays open but silent counts as connected.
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
    int m_attempt = 0;
    bool m_closed = false;
};

} // namespace palvio
