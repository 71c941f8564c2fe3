/*
 * Drives a single call through idle, ringing, connecting, active and ending, and back to idle by
 * way of reset(). An offer enters through incoming(); answer() has the media layer make an SDP
 * answer and posts it, while decline() and hangUp() end the call both locally and on the service.
 * These are coroutines that can be overtaken at each co_await, so they compare m_generation, and
 * answer() the state too, before touching the call again. The object itself may be gone by then,
 * which is why they hold a QPointer to it.
 */
#include "core/calls/call_service.h"
#include "core/calls/calls_api.h"

#include "core/api/api_client.h"
#include "core/calls/call_media.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCalls, "palvio.calls")

namespace palvio {

CallService::CallService(ApiClient &api, CallMedia *media, Timings timings, QObject *parent)
    : SessionCalls(parent)
    , m_api(api)
    , m_media(media)
    , m_timings(timings) {
    m_ringTimer.setSingleShot(true);
    m_ringTimer.setTimerType(Qt::PreciseTimer);
    // An unanswered call is dropped locally only; nothing is sent to the service.
    connect(&m_ringTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::ringing)
            reset(callerGaveUp);
    });
    if (m_media) {
        connect(m_media, &CallMedia::dropped, this, [this] {
            // In the other states there is no connection to lose, or the call is already on its
            // way out.
            if (m_state == State::active || m_state == State::connecting)
                QCoro::connect(hangUp(QStringLiteral("The connection dropped")), this, [] {});
        });
    }
}

CallService::~CallService() {
    m_ringTimer.stop();
}

QString CallService::stateName() const {
    switch (m_state) {
    case State::idle:
        return QStringLiteral("idle");
    case State::ringing:
        return QStringLiteral("ringing");
    case State::connecting:
        return QStringLiteral("connecting");
    case State::active:
        return QStringLiteral("active");
    case State::ending:
        break;
    }
    return QStringLiteral("ending");
}

// Counts from the moment answer() sees the call accepted, so it is zero while ringing or
// connecting and again after reset().
std::chrono::milliseconds CallService::elapsed() const {
    if (!m_startedAt)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(m_startedAt->msecsTo(QDateTime::currentDateTime()));
}

void CallService::setState(State state) {
    m_state = state;
    emit changed();
}

void CallService::incoming(const QString &callId, const QString &conversationId,
                           const QString &customerName, const std::optional<QString> &from,
                           const QString &offer) {
    // One call at a time: an offer that comes while another is in progress is ignored without a
    // reply, and so is one after dispose().
    if (m_state != State::idle || m_disposed)
        return;
    ++m_generation;
    m_callId = callId;
    m_customerName = customerName;
    m_from = from;
    m_offer = offer;
    m_lastReason.clear();
    // The fields are filled in before the state changes, so listeners to changed() read the new
    // call, and rang() comes when the state is already ringing.
    setState(State::ringing);
    m_ringTimer.start(m_timings.ringLimit);
    emit rang(conversationId);
}

QCoro::Task<> CallService::answer() {
    if (!m_callId || !m_offer || m_state != State::ringing)
        co_return;
    QPointer<CallService> self(this);
    const quint64 call = m_generation;
    m_ringTimer.stop();
    setState(State::connecting);
    // After each step the call must still be this one, still being connected: "End" while
    // connecting declines it and the answer in progress is dropped.
    const auto stillOurs = [self, call] {
        // The generation alone would not do: decline() and hangUp() keep it and only move the
        // state to ending.
        return self && self->m_generation == call && self->m_state == State::connecting;
    };

    QString failure;
    QElapsedTimer answering;
    answering.start();
    try {
        // Thrown inside the try, so missing media takes the same path as a failed negotiation and
        // the user gets the general message.
        if (!m_media)
            throw std::runtime_error("no call media on this system");
        const QString sdp = co_await m_media->answer(*m_offer);
        if (!stillOurs())
            co_return;
        const qint64 prepared = answering.elapsed();
        co_await CallsApi::answerCall(&m_api, *m_callId, sdp);
        if (!stillOurs())
            co_return;
        qCDebug(lcCalls) << "[Calls] answer ready after" << prepared << "ms, accepted after"
                         << answering.elapsed() << "ms";
        // Set without setState(), so that changed() is emitted here only after the speaker choice
        // has been applied.
        m_state = State::active;
        m_startedAt = QDateTime::currentDateTime();
        if (m_media)
            co_await m_media->setSpeaker(m_speaker);
        if (!self)
            co_return;
        emit changed();
        co_return;
    } catch (const ApiException &e) {
        // The service's own wording is shown to the user; other exceptions are logged and replaced
        // by a general sentence.
        failure = e.error();
    } catch (const std::exception &e) {
        qCInfo(lcCalls) << "[Calls] answering failed:" << e.what();
        failure = QStringLiteral("That call could not be connected");
    }
    // If the call was declined or hung up meanwhile, that coroutine does the teardown and the
    // reset.
    if (!stillOurs())
        co_return;
    // The service is not told: its own timeout ends the call there.
    co_await tearDownMedia();
    if (self && self->m_generation == call)
        reset(failure);
}

QCoro::Task<> CallService::decline() {
    if (!m_callId)
        co_return;
    QPointer<CallService> self(this);
    // Copied, because reset() may clear m_callId while the request is under way.
    const QString callId = *m_callId;
    const quint64 call = m_generation;
    m_ringTimer.stop();
    // Leaving connecting is also what makes a running answer() give up at its next check.
    setState(State::ending);
    try {
        co_await CallsApi::rejectCall(&m_api, callId);
    } catch (const std::exception &e) {
        // A failed reject does not keep the call open; the local side is cleared all the same.
        qCDebug(lcCalls) << "[Calls] reject failed:" << e.what();
    }
    if (!self || m_generation != call)
        co_return;
    // An answer that was being prepared leaves media behind.
    co_await tearDownMedia();
    if (self && m_generation == call)
        reset();
}

QCoro::Task<> CallService::hangUp(QString reason) {
    QPointer<CallService> self(this);
    const std::optional<QString> callId = m_callId;
    const quint64 call = m_generation;
    m_ringTimer.stop();
    setState(State::ending);
    // Media goes first, the reverse of decline(), so the audio stops without waiting for the
    // network.
    co_await tearDownMedia();
    if (!self)
        co_return;
    if (callId) {
        try {
            co_await CallsApi::terminateCall(&m_api, *callId);
        } catch (const std::exception &e) {
            qCDebug(lcCalls) << "[Calls] terminate failed:" << e.what();
        }
    }
    if (self && m_generation == call)
        reset(reason);
}

void CallService::endedElsewhere(const QString &callId) {
    if (!m_callId || *m_callId != callId)
        return;
    // A ringing call has no media yet and the service already knows it is over, so clearing it is
    // enough. Later states go through hangUp() to stop the media.
    if (m_state == State::ringing) {
        m_ringTimer.stop();
        reset();
        return;
    }
    QCoro::connect(hangUp(), this, [] {});
}

void CallService::toggleMute() {
    m_muted = !m_muted;
    if (m_media)
        m_media->setMuted(m_muted);
    emit changed();
}

void CallService::toggleSpeaker() {
    m_speaker = !m_speaker;
    QPointer<CallService> self(this);
    // Before the call is active the choice is only remembered, and answer() applies it. During a
    // call changed() waits until the switch has finished.
    if (m_media && m_state == State::active) {
        QCoro::connect(m_media->setSpeaker(m_speaker), this, [self] {
            if (self)
                emit self->changed();
        });
        return;
    }
    emit changed();
}

void CallService::dispose() {
    m_disposed = true;
    m_ringTimer.stop();
    // Makes every coroutine still waiting see its call as stale, so none of them resets or reports
    // after sign-out.
    ++m_generation;
    if (m_media)
        QCoro::connect(m_media->teardown(), this, [] {}); // nothing to report at sign-out
    disconnect(this, &CallService::changed, nullptr, nullptr);
}

QCoro::Task<> CallService::tearDownMedia() {
    if (m_media)
        co_await m_media->teardown();
}

void CallService::reset(const QString &reason) {
    m_ringTimer.stop();
    m_callId.reset();
    m_customerName.reset();
    m_from.reset();
    m_offer.reset();
    m_startedAt.reset();
    // m_speaker is left alone, so the speaker choice carries over to the next call while mute does
    // not.
    m_muted = false;
    m_lastReason = reason;
    setState(State::idle);
}

} // namespace palvio
