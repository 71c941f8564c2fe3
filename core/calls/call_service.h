#pragma once

#include "core/session/session_parts.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <optional>

namespace palvio {

class ApiClient;
class CallMedia;

// How long an unanswered call rings before it is given up.
struct CallTimings {
    std::chrono::milliseconds ringLimit{55000};
};

// Answers WhatsApp voice calls relayed by the service: rings, answers over the media seam, mutes,
// switches the speaker and ends, declines or abandons the call. Tells its listeners after every
// change.
class CallService : public SessionCalls {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString stateName READ stateName NOTIFY changed)
    Q_PROPERTY(QString callId READ callIdText NOTIFY changed)
    Q_PROPERTY(QString customerName READ customerNameText NOTIFY changed)
    Q_PROPERTY(QString from READ fromText NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool speaker READ speaker NOTIFY changed)

public:
    enum class State { idle, ringing, connecting, active, ending };
    Q_ENUM(State)

    using Timings = CallTimings;

    // Why a ringing call went away unanswered after the ring limit.
    static inline const QString callerGaveUp = QStringLiteral("The caller gave up");

    // `media` may be null: answering then fails and the call is reset.
    CallService(ApiClient &api, CallMedia *media, Timings timings = {}, QObject *parent = nullptr);
    ~CallService() override;

    State state() const { return m_state; }
    QString stateName() const;
    const std::optional<QString> &callId() const { return m_callId; }
    const std::optional<QString> &customerName() const { return m_customerName; }
    const std::optional<QString> &from() const { return m_from; }
    const std::optional<QString> &offer() const { return m_offer; }
    QString callIdText() const { return m_callId.value_or(QString()); }
    QString customerNameText() const { return m_customerName.value_or(QString()); }
    QString fromText() const { return m_from.value_or(QString()); }
    bool muted() const { return m_muted; }
    bool speaker() const { return m_speaker; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    std::chrono::milliseconds elapsed() const;
    // Why the last call ended early, when it did ("The caller gave up", ...); for a notice.
    QString lastReason() const { return m_lastReason; }

    void incoming(const QString &callId, const QString &conversationId, const QString &customerName,
                  const std::optional<QString> &from, const QString &offer);
    QCoro::Task<> answer();
    QCoro::Task<> decline();
    QCoro::Task<> hangUp(QString reason = {});
    void endedElsewhere(const QString &callId);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleSpeaker();
    void dispose() override;

signals:
    void changed();
    // A new call started ringing. `conversationId` is the caller's conversation ("" when the
    // offer named none): handed on for whoever tells the user, never kept here.
    void rang(const QString &conversationId);

private:
    void reset(const QString &reason = {});
    QCoro::Task<> tearDownMedia();
    void setState(State state);

    ApiClient &m_api;
    QPointer<CallMedia> m_media;
    Timings m_timings;
    State m_state = State::idle;
    std::optional<QString> m_callId;
    std::optional<QString> m_customerName;
    std::optional<QString> m_from;
    std::optional<QString> m_offer;
    bool m_muted = false;
    bool m_speaker = true;
    std::optional<QDateTime> m_startedAt;
    QTimer m_ringTimer;
    QString m_lastReason;
    // Each call gets a number, so a step of an answer that finishes after the call was declined
    // or replaced can tell it is stale.
    quint64 m_generation = 0;
    bool m_disposed = false;
};

} // namespace palvio
