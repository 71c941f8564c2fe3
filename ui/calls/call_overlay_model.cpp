/*
 * Presents the session's call service to the call overlay as texts and flags, and passes the
 * buttons on to it. Each change of the service or the session runs follow(), which keeps the
 * one-second clock going only during an active call and notices when a call has ended.
 */
#include "ui/calls/call_overlay_model.h"

#include <algorithm>

namespace palvio {

CallOverlayModel::CallOverlayModel(QObject *parent)
    : QObject(parent) {
    m_clock.setInterval(std::chrono::seconds(1));
    // A tick only asks for the text to be read again; the time comes from the service's elapsed(),
    // so late ticks do not add up.
    connect(&m_clock, &QTimer::timeout, this, &CallOverlayModel::statusLineChanged);
}

void CallOverlayModel::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    disconnect(m_watch);
    m_calls = session ? session->calls() : nullptr;
    // Taken from the new service before follow() runs, so that leaving a session with a call is
    // not reported as that call ending.
    m_hadCall = shown();
    if (m_calls)
        m_watch = connect(m_calls, &CallService::changed, this, &CallOverlayModel::follow);
    emit sessionChanged();
    follow();
}

void CallOverlayModel::follow() {
    const bool active = m_calls && m_calls->state() == CallService::State::active;
    // Starting a running timer would begin its second anew, and frequent changes could hold back
    // the tick.
    if (active && !m_clock.isActive())
        m_clock.start();
    else if (!active)
        m_clock.stop();
    emit changed();
    emit statusLineChanged();
    const bool hasCall = shown();
    const bool ended = m_hadCall && !hasCall;
    // Updated before endedEarly is emitted, so a follow() set off by a listener does not report
    // the same end twice.
    m_hadCall = hasCall;
    if (ended && m_calls && !m_calls->lastReason().isEmpty())
        emit endedEarly(m_calls->lastReason());
}

bool CallOverlayModel::shown() const {
    return m_calls && m_calls->state() != CallService::State::idle;
}

QString CallOverlayModel::state() const {
    return m_calls ? m_calls->stateName() : QStringLiteral("idle");
}

QString CallOverlayModel::name() const {
    const QString name = m_calls ? m_calls->customerNameText() : QString();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

QString CallOverlayModel::from() const {
    return m_calls ? m_calls->fromText() : QString();
}

// 75400 ms is 75 whole seconds and gives "01:15". Negative times give "00:00", and minutes run on
// past the hour: 3600000 ms gives "60:00".
QString CallOverlayModel::clock(std::chrono::milliseconds elapsed) {
    const qint64 seconds = std::max<qint64>(0, elapsed.count() / 1000);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString CallOverlayModel::statusLine() const {
    if (!m_calls)
        return {};
    switch (m_calls->state()) {
    case CallService::State::ringing:
        return QStringLiteral("WhatsApp call");
    case CallService::State::connecting:
        return QStringLiteral("Connecting");
    case CallService::State::active:
        return clock(m_calls->elapsed());
    case CallService::State::idle:
    case CallService::State::ending:
        break;
    }
    return QStringLiteral("Ending");
}

void CallOverlayModel::answer() {
    if (m_calls)
        QCoro::connect(m_calls->answer(), this, [] {});
}

void CallOverlayModel::decline() {
    if (m_calls)
        QCoro::connect(m_calls->decline(), this, [] {});
}

void CallOverlayModel::end() {
    if (!m_calls)
        return;
    // A call still connecting is declined instead of hung up.
    if (m_calls->state() == CallService::State::connecting)
        decline();
    else
        QCoro::connect(m_calls->hangUp(), this, [] {});
}

void CallOverlayModel::toggleMute() {
    if (m_calls)
        m_calls->toggleMute();
}

void CallOverlayModel::toggleSpeaker() {
    if (m_calls)
        m_calls->toggleSpeaker();
}

} // namespace palvio
