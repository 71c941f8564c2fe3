#pragma once

// One call's pipeline: the webrtcbin, the microphone's sending chain and the caller's receiving
// chain, the negotiation steps the media awaits, and the watch on the caller's audio. For the
// media's own files only.

#include "core/calls/call_gst.h"
#include "core/calls/webrtc_call_media.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace palvio {

namespace calls {

// What a pool thread stops and releases once the call is over.
struct Leftovers {
    GstElement *pipeline = nullptr;
    GstElement *output = nullptr;
    GstElement *echoProbe = nullptr;
};

// Stops the elements and drops them; blocks (the DTLS handshake in flight), so never on the UI
// thread.
void release(Leftovers left);

} // namespace calls

// The context object the call's GStreamer callbacks are delivered to.
class WebRtcCallMedia::Call : public QObject {
public:
    // Shared between the UI thread and GStreamer's threads. Callbacks reach the call through
    // post(), which does nothing once the call has closed the bridge; the counters are written by
    // the streaming threads and read by the UI thread.
    struct Bridge {
        std::mutex mutex;
        Call *call = nullptr;
        std::atomic<quint64> packets{0};
        std::atomic<double> level{0};
        // Only the output's streaming thread touches these.
        double sumOfSquares = 0;
        qint64 samples = 0;

        template <typename F> void post(F fn) {
            std::lock_guard guard(mutex);
            if (call) {
                QMetaObject::invokeMethod(
                    call, [call = call, fn = std::move(fn)]() mutable { fn(*call); },
                    Qt::QueuedConnection);
            }
        }
        void close() {
            std::lock_guard guard(mutex);
            call = nullptr;
        }
    };
    using BridgeRef = std::shared_ptr<Bridge>;

    const quint64 number;
    std::function<void()> onDropped;

    explicit Call(quint64 callNumber);
    ~Call() override;

    // Stops the callbacks and hands over what the pipeline holds.
    calls::Leftovers leftovers();

    // Makes the pipeline with the microphone and output opened and the sending chain linked to
    // webrtcbin with the offer's Opus payload type, and starts it. Throws (an ApiException
    // carrying the sentence when a device is missing) on failure.
    void build(const WebRtcCallMediaOptions &options, int payloadType, bool muted,
               const QString &device);

    // The negotiation steps. Each gives a future that finishes when webrtcbin has answered, the
    // call failed, or the call is gone (then it is cancelled).
    QFuture<void> setRemote(GstSDPMessage *sdp);
    QFuture<void> createAnswer();
    // The answer from createAnswer()'s reply; throws when there is none.
    calls::Description takeAnswer();
    QFuture<void> setLocal(const GstWebRTCSessionDescription *answer);
    // Finishes when ICE gathering is complete or after `limit`, whichever comes first.
    QFuture<void> gathered(std::chrono::milliseconds limit);

    // The local description as it stands: every candidate gathered so far.
    std::optional<QString> localSdp() const;

    // Throws when a step failed (a webrtcbin error reply or a pipeline error).
    void check();

    // From now on a connection that fails or a caller that stops sending ends the call.
    void answered(std::chrono::milliseconds silenceLimit);

    void setMuted(bool muted);
    // Sends the call's audio to the named output; empty changes nothing.
    void setDevice(const QString &device);
    // The output takes a device name (a sound server's sink), so the speaker switch can move it.
    bool routable() const;
    // The output named last by setDevice; empty while the output's own default plays.
    const QString &device() const { return m_device; }

    quint64 packets() const { return m_bridge->packets; }
    double level() const { return m_bridge->level; }

private:
    void connectSignal(GstElement *element, const char *signal, GCallback callback);
    static void freeBridge(gpointer data);
    static Bridge &bridgeOf(gpointer data) { return **static_cast<BridgeRef *>(data); }
    GstPromise *makePromise();

    QFuture<void> beginStep();
    void endStep();
    bool gatheringComplete() const;

    // A failure while answering fails the answer; afterwards it drops the call, once.
    void drop(const QString &why);
    void checkAudio();

    // The caller's stream: decoded, shown to the echo canceller and played. Built on the UI
    // thread while the new pad is held by a blocking probe, then released.
    void linkIncoming(GstPad *pad, gulong block);
    void onProblem(GstMessage *message);

    // GStreamer's threads: nothing but GStreamer objects and post().
    static void onPadAdded(GstElement *, GstPad *pad, gpointer data);
    static void onGathering(GstElement *, GParamSpec *, gpointer data);
    static void onConnection(GstElement *webrtc, GParamSpec *, gpointer data);
    static void onPromise(GstPromise *promise, gpointer data);
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data);
    static GstPadProbeReturn onPacket(GstPad *, GstPadProbeInfo *info, gpointer data);
    static GstPadProbeReturn onDecoded(GstPad *, GstPadProbeInfo *info, gpointer data);

    BridgeRef m_bridge;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_volume = nullptr;
    GstElement *m_output = nullptr;
    QString m_device;
    GstElement *m_echoProbe = nullptr;
    std::optional<QPromise<void>> m_step;
    calls::Structure m_reply;
    QString m_failure;
    QString m_dropReason;
    bool m_gathering = false;
    bool m_answering = true;
    bool m_dropped = false;
    bool m_incomingLinked = false;
    QTimer m_gatherCap;
    QTimer m_watchdog;
    std::chrono::milliseconds m_silenceLimit{10000};
    quint64 m_lastPackets = 0;
    QElapsedTimer m_sinceAudio;
};

} // namespace palvio
