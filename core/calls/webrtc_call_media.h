#pragma once

#include "core/calls/call_media.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

namespace palvio {

struct WebRtcCallMediaOptions {
    // GStreamer descriptions of the microphone and of the output. Empty: pulsesrc and pulsesink
    // when a sound server answers, else ALSA's default device; when the device cannot be opened
    // the call is not answered and the reason says so.
    QString source;
    QString sink;
    // Public STUN servers as "host:port". webrtcbin takes a single STUN server, so only the first
    // is used; an empty list gathers host candidates only.
    QStringList stunServers{QStringLiteral("stun.l.google.com:19302"),
                            QStringLiteral("stun1.l.google.com:19302")};
    // Gather candidates on 127.0.0.1 only: for a caller on this machine (the stand-in service on
    // loopback). libnice ignores the loopback address unless told.
    bool loopback = false;
    // The output devices (the sink's "device" property, e.g. a PulseAudio sink name) for the
    // loudspeaker and for the normal output. Empty: the sink's default device. A desktop usually
    // has one output, so with both empty the speaker switch changes nothing audible.
    QString speakerDevice;
    QString otherDevice;
    // How long the answer waits for ICE gathering before it goes out with the candidates so far.
    std::chrono::milliseconds gatheringLimit{3000};
    // A call whose caller has sent no audio for this long counts as dropped: a caller that
    // vanishes leaves the connection "connected" for 40 seconds and more.
    std::chrono::milliseconds silenceLimit{10000};

    // The defaults, with PALVIO_CALL_SOURCE, PALVIO_CALL_SINK and PALVIO_STUN_SERVERS (a comma
    // separated list; set but empty for none) applied when set.
    static WebRtcCallMediaOptions fromEnvironment();
    // The environment's options for calls relayed by the service at `serviceUrl`. A service on
    // this machine (the stand-in service) has its callers here too: candidates are gathered on
    // 127.0.0.1 alone, where a STUN server can add nothing, so none is asked (one that cannot be
    // reached would hold every answer for the whole gathering limit).
    static WebRtcCallMediaOptions forService(const QString &serviceUrl);
};

// The call's media over GStreamer's webrtcbin: the microphone through echo cancelling, noise
// suppression and gain control to Opus, and the caller's Opus to the output. The answer is
// sendrecv: the sending branch is linked before the offer is applied, with the offer's Opus
// payload type.
//
// Threads: every GStreamer callback (bus messages, webrtcbin signals and promises, new pads) is
// handed to the UI thread as a queued call on the call's own context object; nothing else is
// touched from GStreamer's threads. Stopping a pipeline can take hundreds of milliseconds (the
// DTLS handshake in flight), so it runs on a pool thread and is awaited.
class WebRtcCallMedia final : public CallMedia {
    Q_OBJECT
public:
    explicit WebRtcCallMedia(WebRtcCallMediaOptions options = {}, QObject *parent = nullptr);
    ~WebRtcCallMedia() override;

    QCoro::Task<QString> answer(QString offer) override;
    QCoro::Task<> teardown() override;
    void setMuted(bool muted) override;
    // Sends the call audio to `speakerDevice` or `otherDevice` (see the options). Takes effect
    // on the open call and on the next one.
    QCoro::Task<> setSpeaker(bool speaker) override;

    // One throwaway offer and answer between two local peers, once per process and entirely on
    // a pool thread: the first negotiation in a process makes the DTLS certificate and loads the
    // plugins, which would otherwise delay the first answer by up to half a second.
    static QCoro::Task<> warmUp();

    // What reached the output of the open call: RTP packets from the caller and the loudness
    // (RMS, 0 to 1) of the last tenth of a second of decoded audio. Zero without a call.
    quint64 packetsReceived() const;
    double receivedLevel() const;
    bool muted() const { return m_muted; }

private:
    class Call;
    void callDropped(quint64 number);

    WebRtcCallMediaOptions m_options;
    std::unique_ptr<Call> m_call;
    quint64 m_calls = 0;
    bool m_muted = false;
    bool m_speaker = true;
};

} // namespace palvio
