#pragma once

#include "core/calls/call_service.h"
#include "core/session/session.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QtQml/qqml.h>

#include <chrono>

namespace palvio {

// What the call screen shows of the session's call service, and its buttons. Follows every
// change of the service; while a call runs, a one-second timer moves the clock on.
class CallOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    // The call screen covers the window: the service is not idle.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // "idle", "ringing", "connecting", "active" or "ending".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString from READ from NOTIFY changed)
    // "WhatsApp call", "Connecting", the clock ("03:41") or "Ending".
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool speaker READ speaker NOTIFY changed)
    Q_PROPERTY(bool ticking READ ticking NOTIFY changed)

public:
    explicit CallOverlayModel(QObject *parent = nullptr);

    Session *session() const { return m_session; }
    void setSession(Session *session);
    bool shown() const;
    QString state() const;
    QString name() const;
    QString from() const;
    QString statusLine() const;
    bool muted() const { return m_calls && m_calls->muted(); }
    bool speaker() const { return m_calls && m_calls->speaker(); }
    bool ticking() const { return m_clock.isActive(); }

    // Whole minutes, at least two digits, ":" and the seconds in two: 00:07, 03:41, 75:02.
    static QString clock(std::chrono::milliseconds elapsed);

    Q_INVOKABLE void answer();
    Q_INVOKABLE void decline();
    // Declines while connecting, hangs up otherwise.
    Q_INVOKABLE void end();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleSpeaker();

signals:
    void sessionChanged();
    void changed();
    void statusLineChanged();
    // The call went away before anyone meant it to (it could not be answered, the connection
    // dropped, the caller gave up): `reason` is the sentence that tells the user.
    void endedEarly(const QString &reason);

private:
    void follow();

    QPointer<Session> m_session;
    QPointer<CallService> m_calls;
    QMetaObject::Connection m_watch;
    QTimer m_clock;
    // Whether the service had a call at the last change: its return to idle is the call's end.
    bool m_hadCall = false;
};

} // namespace palvio
