/*
 * Answers one caller at a time: answer() builds a Call from the offer and walks it through the
 * negotiation, and teardown() takes it apart again. The open call lives in m_call and carries a
 * rising number, so code that resumes after a wait can tell whether its call is still the open
 * one. Mute and speaker choices are kept here as well as passed on, because the next call is built
 * from them.
 */
#include "core/calls/webrtc_call_media.h"

#include "core/calls/call_devices.h"
#include "core/calls/call_sdp.h"
#include "core/calls/webrtc_call.h"

#include <QCoroFuture>
#include <QHostAddress>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace palvio {

using namespace calls;

WebRtcCallMediaOptions WebRtcCallMediaOptions::fromEnvironment() {
    WebRtcCallMediaOptions options;
    options.source = qEnvironmentVariable("PALVIO_CALL_SOURCE").trimmed();
    options.sink = qEnvironmentVariable("PALVIO_CALL_SINK").trimmed();
    // Tested apart from the value, which reads as empty in both cases: unset keeps the default
    // servers, set but empty leaves none.
    if (qEnvironmentVariableIsSet("PALVIO_STUN_SERVERS")) {
        options.stunServers.clear();
        for (const QString &server : qEnvironmentVariable("PALVIO_STUN_SERVERS")
                                         .split(QLatin1Char(','), Qt::SkipEmptyParts))
            options.stunServers.append(server.trimmed());
    }
    return options;
}

WebRtcCallMediaOptions WebRtcCallMediaOptions::forService(const QString &serviceUrl) {
    WebRtcCallMediaOptions options = fromEnvironment();
    const QString host = QUrl(serviceUrl).host();
    options.loopback = host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
    if (options.loopback)
        options.stunServers.clear();
    return options;
}

WebRtcCallMedia::WebRtcCallMedia(WebRtcCallMediaOptions options, QObject *parent)
    : CallMedia(parent)
    , m_options(std::move(options)) {}

// An open call is stopped on a pool thread without waiting (see ~Call).
WebRtcCallMedia::~WebRtcCallMedia() = default;

QCoro::Task<QString> WebRtcCallMedia::answer(QString offerText) {
    QPointer<WebRtcCallMedia> self(this);
    if (m_call) {
        co_await teardown();
        if (!self)
            throw std::runtime_error("the call media went away");
    }
    ensureGstreamer();
    Offer offer = readOffer(offerText);
    const quint64 number = ++m_calls;
    m_call = std::make_unique<Call>(number);
    m_call->onDropped = [this, number] { callDropped(number); };
    Call *call = m_call.get();
    // After every wait: the call may have been torn down (declined while connecting) or the
    // media deleted.
    const auto stillOpen = [self, number] {
        // Runs before each use of `call` after a wait, since that raw pointer dangles once m_call
        // has been reset.
        if (!self || !self->m_call || self->m_call->number != number)
            throw std::runtime_error("the call was closed while it was being answered");
    };

    call->build(m_options, offer.opusPayloadType, m_muted,
                m_speaker ? m_options.speakerDevice : m_options.otherDevice);
    co_await call->setRemote(offer.sdp.release());
    stillOpen();
    // A step's future also finishes when the step failed; this turns the failure into an exception
    // before the next step starts.
    call->check();
    co_await call->createAnswer();
    stillOpen();
    call->check();
    const Description answer = call->takeAnswer();
    if (!answerSends(answer->sdp))
        throw std::runtime_error("the answer would not send audio (no matching Opus)");
    co_await call->setLocal(answer.get());
    stillOpen();
    call->check();
    co_await call->gathered(m_options.gatheringLimit);
    stillOpen();
    call->check();
    const QString sdp = call->localSdp().value_or(sdpText(answer->sdp));
    // Last, so that failures up to here fail the answer instead of dropping the call.
    call->answered(m_options.silenceLimit);
    co_return sdp;
}

QCoro::Task<> WebRtcCallMedia::teardown() {
    m_muted = false;
    if (!m_call)
        co_return;
    // Emptied before the wait: an answer in progress then fails its stillOpen() test, and a second
    // teardown returns at once. The leftovers are taken before the Call is deleted.
    std::unique_ptr<Call> call = std::move(m_call);
    Leftovers left = call->leftovers();
    // Deleting the call cancels any step an answer in progress waits for.
    call.reset();
    co_await QtConcurrent::run(release, left);
}

void WebRtcCallMedia::setMuted(bool muted) {
    m_muted = muted;
    if (m_call)
        m_call->setMuted(muted);
}

QCoro::Task<> WebRtcCallMedia::setSpeaker(bool speaker) {
    m_speaker = speaker;
    if (!m_call)
        co_return;
    QString device = speaker ? m_options.speakerDevice : m_options.otherDevice;
    // Without outputs named in the options, the sound server's: the default output for the
    // loudspeaker, a headset for the ear. The default plays already until the call is moved.
    const bool movedAway = !m_call->device().isEmpty();
    // With no devices named, switching off looks up the earpiece; switching on looks up the
    // loudspeaker only if the call was moved before.
    if (device.isEmpty() && m_call->routable() && (!speaker || movedAway)) {
        QPointer<WebRtcCallMedia> self(this);
        const quint64 number = m_call->number;
        const calls::CallOutputs outputs = co_await QtConcurrent::run(calls::findOutputs);
        // The lookup may outlast the call or the choice; a result for the opposite switch position
        // is discarded.
        if (!self || !self->m_call || self->m_call->number != number || self->m_speaker != speaker)
            co_return;
        device = speaker ? outputs.loudspeaker : outputs.earpiece;
        qCDebug(lcCallMedia).noquote() << "[Calls] speaker" << (speaker ? "on" : "off") << "->"
                                       << (device.isEmpty() ? QStringLiteral("unchanged") : device);
    }
    m_call->setDevice(device);
}

quint64 WebRtcCallMedia::packetsReceived() const {
    return m_call ? m_call->packets() : 0;
}

double WebRtcCallMedia::receivedLevel() const {
    return m_call ? m_call->level() : 0;
}

void WebRtcCallMedia::callDropped(quint64 number) {
    // A late report from an earlier call carries an older number and is ignored.
    if (m_call && m_call->number == number)
        emit dropped();
}

} // namespace palvio

#include "moc_webrtc_call_media.cpp"
