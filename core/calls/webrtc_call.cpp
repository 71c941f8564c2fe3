/*
 * Runs the GStreamer side of one answered call: microphone to Opus to webrtcbin, and the caller's
 * stream back to the output. build() sets up the sending half, then setRemote(), createAnswer(),
 * setLocal() and gathered() each open a step whose future finishes when webrtcbin replies or a
 * limit passes, with check() turning a failed step into an exception. The receiving half is added
 * by linkIncoming() once the caller's pad appears. GStreamer calls back on its own threads, so
 * those callbacks post their work to the Call through the shared Bridge. After answered(), trouble
 * is reported through onDropped instead.
 */
#include "core/calls/webrtc_call.h"

#include "core/api/api_errors.h"
#include "core/calls/call_devices.h"
#include "core/calls/call_sdp.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <stdexcept>

namespace palvio {

using namespace calls;

namespace {

// libnice: loopback candidates only when asked, and no UPnP (its multicast search costs ~200 ms
// of gathering for nothing on a desktop).
void tuneIce(GstElement *webrtc, bool loopback) {
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    if (loopback) {
        gboolean added = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    }
    // Whether these properties exist depends on the installed GStreamer and libnice, and setting
    // an unknown one makes GLib complain, so each is looked up first.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        GObject *agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
                g_object_set(agent, "upnp", FALSE, nullptr);
            g_object_unref(agent);
        }
    }
    g_object_unref(ice);
}

} // namespace

// Gives back the three references it is handed. The output and the echo probe are handled apart
// from the pipeline because they join it only in linkIncoming(). Stopping can block on devices and
// threads.
void calls::release(Leftovers left) {
    for (GstElement *element : {left.pipeline, left.output, left.echoProbe}) {
        if (element)
            gst_element_set_state(element, GST_STATE_NULL);
    }
    if (left.pipeline) {
        GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(left.pipeline));
        // Removing the handler also runs its destroy function, which frees the bridge reference it
        // holds.
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
    }
    // All three are in NULL by now, as GStreamer requires before an element's last reference goes.
    for (GstElement *element : {left.echoProbe, left.output, left.pipeline}) {
        if (element)
            gst_object_unref(element);
    }
}

WebRtcCallMedia::Call::Call(quint64 callNumber)
    : number(callNumber)
    , m_bridge(std::make_shared<Bridge>()) {
    // Callbacks hold the bridge and not the Call, so one that arrives late still has something
    // valid to talk to.
    m_bridge->call = this;
    m_gatherCap.setSingleShot(true);
    m_gatherCap.setTimerType(Qt::PreciseTimer);
    connect(&m_gatherCap, &QTimer::timeout, this, [this] {
        qCDebug(lcCallMedia) << "[Calls] ICE gathering still running at its limit; answering "
                                "with the candidates so far";
        // Reaching the limit ends the step normally, not as a failure.
        endStep();
    });
    m_watchdog.setTimerType(Qt::PreciseTimer);
    connect(&m_watchdog, &QTimer::timeout, this, &Call::checkAudio);
}

WebRtcCallMedia::Call::~Call() {
    m_gatherCap.stop();
    m_watchdog.stop();
    m_bridge->close();
    // release() can block, so it runs on a pool thread; leftovers() has emptied the members before
    // this object goes.
    if (m_pipeline) // not taken by leftovers(): stopped without waiting
        (void)QtConcurrent::run(release, leftovers());
}

// Hands over the owned references and leaves nulls behind, so a second call gives nothing and the
// destructor has nothing to stop. The bridge is closed first, to cut off the callbacks.
Leftovers WebRtcCallMedia::Call::leftovers() {
    m_bridge->close();
    m_gatherCap.stop();
    m_watchdog.stop();
    Leftovers left{std::exchange(m_pipeline, nullptr), std::exchange(m_output, nullptr),
                   std::exchange(m_echoProbe, nullptr)};
    // Both belong to the pipeline and are only borrowed here; null makes setMuted() do nothing
    // from now on.
    m_webrtc = m_volume = nullptr;
    return left;
}

void WebRtcCallMedia::Call::build(const WebRtcCallMediaOptions &options, int payloadType,
                                  bool muted, const QString &device) {
    // What is built so far is kept in members from the start, so when a later line throws, the
    // destructor can still stop it.
    m_pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("call")));
    m_webrtc = make("webrtcbin");
    gst_util_set_object_arg(G_OBJECT(m_webrtc), "bundle-policy", "max-bundle");
    // webrtcbin has room for one STUN server, so the first entry is used. The scheme is added
    // here, so entries come without it.
    if (!options.stunServers.isEmpty()) {
        const QByteArray stun = "stun://" + options.stunServers.first().toUtf8();
        g_object_set(m_webrtc, "stun-server", stun.constData(), nullptr);
    }
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    tuneIce(m_webrtc, options.loopback);

    const DeviceChoice devices = chooseDevices(options.source, options.sink);
    const QString &sourceDescription = devices.source;
    const QString &sinkDescription = devices.sink;

    // The devices are opened now (NULL to READY connects to the sound server or opens the
    // ALSA device), so a missing one is told apart from any other failure.
    GstElement *source = parseBin(sourceDescription, "microphone");
    if (!source)
        throw ApiException(kNoMicrophone);
    gst_bin_add(GST_BIN(m_pipeline), source);
    // The pipeline holds its own reference now, which keeps source valid below.
    gst_object_unref(source);
    if (gst_element_set_state(source, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        qCWarning(lcCallMedia).noquote()
            << "[Calls] The microphone" << sourceDescription << "cannot be opened";
        throw ApiException(kNoMicrophone);
    }
    m_output = parseBin(sinkDescription, "output");
    if (!m_output)
        throw ApiException(kNoOutput);
    // Has to come before READY, which is when the device is opened.
    setDevice(device);
    if (gst_element_set_state(m_output, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        qCWarning(lcCallMedia).noquote()
            << "[Calls] The output" << sinkDescription << "cannot be opened";
        throw ApiException(kNoOutput);
    }

    // The echo canceller finds its probe by name when it starts; the probe joins the
    // pipeline with the receiving branch, so it is made (and named for this call) now.
    const QByteArray probeName = "palvio-call-echo-" + QByteArray::number(number);
    // Sinking the reference keeps the probe alive outside any bin until linkIncoming() adds it.
    // For call 3 the name is "palvio-call-echo-3", so two calls that overlap do not find each
    // other's probe.
    m_echoProbe = GST_ELEMENT(gst_object_ref_sink(make("webrtcechoprobe", probeName.constData())));

    GstElement *dsp = make("webrtcdsp");
    g_object_set(dsp, "probe", probeName.constData(), "echo-cancel", TRUE, "noise-suppression",
                 TRUE, "gain-control", TRUE, nullptr);
    m_volume = make("volume");
    // Set before anything flows, so a call muted while ringing sends no sound at its start.
    g_object_set(m_volume, "mute", gboolean(muted), nullptr);
    GstElement *payloader = make("rtpopuspay");
    // Must be the number the offer gave Opus, for example 111, because the caller picks the
    // decoder by it.
    g_object_set(payloader, "pt", guint(payloadType), nullptr);
    GstElement *rtpCaps = capsFilter(gst_caps_new_simple(
        "application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING,
        "OPUS", "clock-rate", G_TYPE_INT, kRate, "payload", G_TYPE_INT, payloadType, nullptr));
    GstElement *first = make("audioconvert");
    // The mute sits after the echo canceller, which therefore goes on hearing the real microphone,
    // and before the encoder, which goes on running on silence.
    addChain(m_pipeline, {first, make("audioresample"), capsFilter(rawAudioCaps(1)), dsp, m_volume,
                          make("opusenc"), payloader, rtpCaps});
    if (!gst_element_link(source, first))
        throw std::runtime_error("the microphone gives no audio the call can use");
    GstPad *rtpOut = gst_element_get_static_pad(rtpCaps, "src");
    // Requesting the pad gives webrtcbin something to send, so this has to happen before the
    // answer is created. Releasing the reference below does not remove the pad from the element.
    GstPad *webrtcIn = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    const GstPadLinkReturn linked = gst_pad_link(rtpOut, webrtcIn);
    gst_object_unref(rtpOut);
    gst_object_unref(webrtcIn);
    if (linked != GST_PAD_LINK_OK)
        throw std::runtime_error("cannot link the Opus sender to webrtcbin");

    // Connected before the pipeline starts, so no pad or state change is missed.
    connectSignal(m_webrtc, "pad-added", G_CALLBACK(&Call::onPadAdded));
    connectSignal(m_webrtc, "notify::ice-gathering-state", G_CALLBACK(&Call::onGathering));
    connectSignal(m_webrtc, "notify::connection-state", G_CALLBACK(&Call::onConnection));
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
    gst_bus_set_sync_handler(bus, &Call::onBusMessage, new BridgeRef(m_bridge), &Call::freeBridge);
    gst_object_unref(bus);

    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw std::runtime_error("the call's pipeline did not start");
}

// Takes over sdp: the description owns it and frees it below, so the caller must not use or free
// it afterwards.
QFuture<void> WebRtcCallMedia::Call::setRemote(GstSDPMessage *sdp) {
    GstWebRTCSessionDescription *offer =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
    // The step is opened before the signal is emitted, because the reply may come from another
    // thread at once.
    QFuture<void> done = beginStep();
    GstPromise *promise = makePromise();
    g_signal_emit_by_name(m_webrtc, "set-remote-description", offer, promise);
    // Gives up only this side's reference; webrtcbin keeps its own until it has replied.
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(offer);
    return done;
}

// The reply stays in m_reply, where check() and takeAnswer() look for it.
QFuture<void> WebRtcCallMedia::Call::createAnswer() {
    QFuture<void> done = beginStep();
    GstPromise *promise = makePromise();
    g_signal_emit_by_name(m_webrtc, "create-answer", nullptr, promise);
    gst_promise_unref(promise);
    return done;
}

// Has to be called before the next step starts, since beginStep() clears m_reply. The structure
// hands out a copy, which the returned Description owns.
Description WebRtcCallMedia::Call::takeAnswer() {
    GstWebRTCSessionDescription *answer = nullptr;
    if (m_reply)
        gst_structure_get(m_reply.get(), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer,
                          nullptr);
    if (!answer)
        throw std::runtime_error("webrtcbin made no answer");
    return Description(answer);
}

// Setting the local description is what starts ICE gathering. The answer is only borrowed.
QFuture<void> WebRtcCallMedia::Call::setLocal(const GstWebRTCSessionDescription *answer) {
    QFuture<void> done = beginStep();
    GstPromise *promise = makePromise();
    g_signal_emit_by_name(m_webrtc, "set-local-description", answer, promise);
    gst_promise_unref(promise);
    return done;
}

// Waits for all candidates, but no longer than limit. The flag is raised before the state is read,
// and gathering that finished earlier ends the step at once, as no further notification would
// come.
QFuture<void> WebRtcCallMedia::Call::gathered(std::chrono::milliseconds limit) {
    QFuture<void> done = beginStep();
    m_gathering = true;
    if (gatheringComplete())
        endStep();
    else
        m_gatherCap.start(limit);
    return done;
}

// Read back from webrtcbin and not taken from takeAnswer(), because the candidates found since
// then are in webrtcbin's copy. Gives nullopt if no local description is set.
std::optional<QString> WebRtcCallMedia::Call::localSdp() const {
    GstWebRTCSessionDescription *local = nullptr;
    g_object_get(m_webrtc, "local-description", &local, nullptr);
    if (!local)
        return std::nullopt;
    const QString text = sdpText(local->sdp);
    gst_webrtc_session_description_free(local);
    return text;
}

// Meant to be called after a step has finished. A failure recorded by drop() goes before an error
// in webrtcbin's reply, since the step may have been cut short by it and have no reply at all.
void WebRtcCallMedia::Call::check() {
    if (!m_failure.isEmpty())
        throw std::runtime_error(m_failure.toStdString());
    if (m_reply && gst_structure_has_field(m_reply.get(), "error")) {
        GError *error = nullptr;
        gst_structure_get(m_reply.get(), "error", G_TYPE_ERROR, &error, nullptr);
        const std::string text = error ? error->message : "webrtcbin refused a step";
        g_clear_error(&error);
        throw std::runtime_error(text);
    }
}

// Ends the negotiating phase: from here on drop() calls onDropped. The clock starts now, so a
// caller whose audio never arrives is noticed too.
void WebRtcCallMedia::Call::answered(std::chrono::milliseconds silenceLimit) {
    m_answering = false;
    m_silenceLimit = silenceLimit;
    m_lastPackets = m_bridge->packets;
    m_sinceAudio.start();
    // Five looks per limit, but at least 50 ms apart: a limit of 10000 ms is checked every 2000
    // ms, one of 100 ms every 50 ms and not every 20.
    m_watchdog.start(
        std::max<std::chrono::milliseconds>(silenceLimit / 5, std::chrono::milliseconds(50)));
    // Something went wrong while still answering; it is reported now so that it is not lost.
    if (!m_dropReason.isEmpty())
        drop(m_dropReason);
}

void WebRtcCallMedia::Call::setMuted(bool muted) {
    if (m_volume)
        g_object_set(m_volume, "mute", gboolean(muted), nullptr);
}

// An empty name keeps the output's default. The name is remembered only if the output has an
// element that takes one.
void WebRtcCallMedia::Call::setDevice(const QString &device) {
    if (device.isEmpty() || !m_output)
        return;
    if (GstElement *target = deviceElement(m_output)) {
        g_object_set(target, "device", device.toUtf8().constData(), nullptr);
        m_device = device;
    }
}

bool WebRtcCallMedia::Call::routable() const {
    return m_output && deviceElement(m_output);
}

void WebRtcCallMedia::Call::connectSignal(GstElement *element, const char *signal,
                                          GCallback callback) {
    // Every connection gets its own bridge reference, which GLib frees through the closure when
    // the signal is disconnected or the element goes.
    g_signal_connect_data(
        element, signal, callback, new BridgeRef(m_bridge),
        [](gpointer data, GClosure *) { freeBridge(data); }, GConnectFlags(0));
}
void WebRtcCallMedia::Call::freeBridge(gpointer data) {
    delete static_cast<BridgeRef *>(data);
}

GstPromise *WebRtcCallMedia::Call::makePromise() {
    return gst_promise_new_with_change_func(&Call::onPromise, new BridgeRef(m_bridge),
                                            &Call::freeBridge);
}

// One step is open at a time. The old reply is cleared so that check() cannot take a previous
// error for this step's.
QFuture<void> WebRtcCallMedia::Call::beginStep() {
    m_reply.reset();
    m_step.emplace();
    m_step->start();
    return m_step->future();
}
// Harmless when no step is open, so the gathering limit and a late notification may both end up
// here.
void WebRtcCallMedia::Call::endStep() {
    m_gathering = false;
    m_gatherCap.stop();
    if (m_step) {
        m_step->finish();
        m_step.reset();
    }
}

bool WebRtcCallMedia::Call::gatheringComplete() const {
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
    return state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE;
}

// While answering, the first reason is kept as the failure and the open step is ended, so that
// whoever waits on it wakes up and check() throws. Afterwards a call drops once only, however many
// errors follow.
void WebRtcCallMedia::Call::drop(const QString &why) {
    if (m_answering) {
        if (m_failure.isEmpty())
            m_failure = why;
        m_dropReason = why;
        endStep();
        return;
    }
    if (m_dropped)
        return;
    m_dropped = true;
    m_watchdog.stop();
    qCInfo(lcCallMedia).noquote() << "[Calls] The call dropped:" << why;
    if (onDropped)
        onDropped();
}

// Goes by packets, not loudness, so a silent caller whose packets keep coming is not cut off. With
// a limit of 10000 ms, checked every 2000 ms, the drop comes up to about 2 s after the limit.
void WebRtcCallMedia::Call::checkAudio() {
    const quint64 packets = m_bridge->packets;
    if (packets != m_lastPackets) {
        m_lastPackets = packets;
        m_sinceAudio.restart();
    } else if (m_sinceAudio.elapsed() >= m_silenceLimit.count()) {
        drop(QStringLiteral("no audio from the caller for %1 ms").arg(m_sinceAudio.elapsed()));
    }
}

// The pad arrives blocked by onPadAdded(), and each path has to lift that block. After leftovers()
// there is no pipeline and nothing else is done.
void WebRtcCallMedia::Call::linkIncoming(GstPad *pad, gulong block) {
    try {
        if (!m_pipeline || m_incomingLinked) {
            // A second stream (none is expected for an audio call) is played nowhere.
            if (m_pipeline) {
                GstElement *sink = make("fakesink");
                // async off keeps the sink from holding up the running pipeline's state, and sync
                // off discards data without waiting for the clock.
                g_object_set(sink, "async", FALSE, "sync", FALSE, nullptr);
                gst_bin_add(GST_BIN(m_pipeline), sink);
                gst_element_sync_state_with_parent(sink);
                GstPad *in = gst_element_get_static_pad(sink, "sink");
                gst_pad_link(pad, in);
                gst_object_unref(in);
            }
            gst_pad_remove_probe(pad, block);
            return;
        }
        m_incomingLinked = true;
        GstElement *depay = make("rtpopusdepay");
        GstElement *measured = capsFilter(rawAudioCaps(0));
        // The echo probe sits just before the output, so it hears what the speaker is about to
        // play. The converters after it fit the sound to the device.
        const std::initializer_list<GstElement *> chain = {
            depay,    make("opusdec"), make("audioconvert"), make("audioresample"),
            measured, m_echoProbe,     make("audioconvert"), make("audioresample"),
            m_output};
        addChain(m_pipeline, chain);
        // Elements added to a running pipeline do not follow its state by themselves; they would
        // refuse data until raised.
        for (GstElement *element : chain)
            gst_element_sync_state_with_parent(element);
        GstPad *measuredOut = gst_element_get_static_pad(measured, "src");
        gst_pad_add_probe(measuredOut, GST_PAD_PROBE_TYPE_BUFFER, &Call::onDecoded,
                          new BridgeRef(m_bridge), &Call::freeBridge);
        gst_object_unref(measuredOut);
        // Counts on webrtcbin's own pad, before decoding, for checkAudio(). Packets may come
        // singly or in lists, so both kinds are asked for.
        gst_pad_add_probe(
            pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            &Call::onPacket, new BridgeRef(m_bridge), &Call::freeBridge);
        GstPad *in = gst_element_get_static_pad(depay, "sink");
        const GstPadLinkReturn linked = gst_pad_link(pad, in);
        gst_object_unref(in);
        if (linked != GST_PAD_LINK_OK)
            throw std::runtime_error("the caller's audio cannot be decoded");
    } catch (const std::exception &e) {
        drop(QString::fromUtf8(e.what()));
    }
    // Data starts to flow only now, with the whole chain linked and running.
    gst_pad_remove_probe(pad, block);
}

// GStreamer's threads from here on: nothing but GStreamer objects and post().

void WebRtcCallMedia::Call::onPadAdded(GstElement *, GstPad *pad, gpointer data) {
    // The signal also fires for sink pads, such as the one build() requests for sending.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // Returning OK from a blocking probe keeps the pad blocked, so nothing reaches an unlinked pad
    // before linkIncoming() has run.
    const gulong block = gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
        [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_OK; }, nullptr, nullptr);
    // The reference goes with the last copy of the posted function, so it is released even if that
    // never runs.
    auto held = std::shared_ptr<GstPad>(GST_PAD(gst_object_ref(pad)),
                                        [](GstPad *p) { gst_object_unref(p); });
    bridgeOf(data).post([held, block](Call &call) { call.linkIncoming(held.get(), block); });
}

void WebRtcCallMedia::Call::onGathering(GstElement *, GParamSpec *, gpointer data) {
    bridgeOf(data).post([](Call &call) {
        // Changes outside the wait in gathered() are ignored, as they could otherwise end a
        // different step. The state is read afresh because it may have moved on since the
        // notification.
        if (call.m_gathering && call.gatheringComplete())
            call.endStep();
    });
}

void WebRtcCallMedia::Call::onConnection(GstElement *webrtc, GParamSpec *, gpointer data) {
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    // A disconnected state is let pass, since ICE can recover from it; if it does not, the silence
    // check ends the call.
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED ||
        state == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED) {
        const bool failed = state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED;
        bridgeOf(data).post([failed](Call &call) {
            call.drop(failed ? QStringLiteral("the connection failed")
                             : QStringLiteral("the connection closed"));
        });
    }
}

void WebRtcCallMedia::Call::onPromise(GstPromise *promise, gpointer data) {
    const GstStructure *reply = nullptr;
    // This runs when the promise has settled, so the wait returns at once and only tells how it
    // ended.
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
        reply = gst_promise_get_reply(promise);
    // The reply belongs to the promise and may be gone by the time the posted function runs.
    auto copy = std::shared_ptr<GstStructure>(reply ? gst_structure_copy(reply) : nullptr,
                                              [](GstStructure *s) {
                                                  if (s)
                                                      gst_structure_free(s);
                                              });
    bridgeOf(data).post([copy](Call &call) {
        if (copy)
            call.m_reply.reset(gst_structure_copy(copy.get()));
        // Also done without a reply, or the step's future would never finish.
        call.endStep();
    });
}

// The message is ours once DROP is returned: it is adopted here, exactly once, and released
// when the last holder (possibly a queued call that never runs) goes.
GstBusSyncReply WebRtcCallMedia::Call::onBusMessage(GstBus *, GstMessage *message, gpointer data) {
    auto held = std::make_shared<HeldMessage>(message);
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
        bridgeOf(data).post([held](Call &call) { call.onProblem(held->get()); });
    }
    return GST_BUS_DROP;
}

void WebRtcCallMedia::Call::onProblem(GstMessage *message) {
    GError *error = nullptr;
    gchar *debug = nullptr;
    // Warnings are only logged; an error ends the call or fails the answer through drop().
    const bool fatal = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
    if (fatal)
        gst_message_parse_error(message, &error, &debug);
    else
        gst_message_parse_warning(message, &error, &debug);
    const QString text =
        QStringLiteral("%1: %2").arg(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
                                     QString::fromUtf8(error ? error->message : "unknown"));
    qCWarning(lcCallMedia).noquote() << "[Calls]" << (fatal ? "Error" : "Warning") << text
                                     << (debug ? QString::fromUtf8(debug) : QString());
    g_clear_error(&error);
    g_free(debug);
    if (fatal)
        drop(text);
}

GstPadProbeReturn WebRtcCallMedia::Call::onPacket(GstPad *, GstPadProbeInfo *info, gpointer data) {
    quint64 count = 1;
    // A list of five packets adds five, a single buffer one.
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        count = gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    bridgeOf(data).packets += count;
    return GST_PAD_PROBE_OK;
}

// RMS of the decoded audio (S16LE) over windows of a tenth of a second.
GstPadProbeReturn WebRtcCallMedia::Call::onDecoded(GstPad *, GstPadProbeInfo *info, gpointer data) {
    Bridge &bridge = bridgeOf(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    // A buffer that cannot be read is left out of the level but still played.
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    const auto *samples = reinterpret_cast<const qint16 *>(map.data);
    const gsize count = map.size / sizeof(qint16);
    for (gsize i = 0; i < count; ++i) {
        const double v = samples[i] / 32768.0;
        bridge.sumOfSquares += v * v;
        // The sums live in the bridge, so a window may span several buffers. A window of samples
        // all at 16384 gives v = 0.5 for each and a level of 0.5.
        if (++bridge.samples >= kRate / 10) {
            bridge.level = std::sqrt(bridge.sumOfSquares / double(bridge.samples));
            bridge.sumOfSquares = 0;
            bridge.samples = 0;
        }
    }
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

} // namespace palvio
