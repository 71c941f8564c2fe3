#include "core/calls/webrtc_call_media.h"

#include "core/api/api_errors.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFuture>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcCallMedia, "palvio.calls.media")

namespace palvio {

namespace {

const QString kNoMicrophone =
    QStringLiteral("No microphone was found, so the call could not be answered.");
const QString kNoOutput =
    QStringLiteral("No speaker or headset was found, so the call could not be answered.");

// The rate of the sending chain and of the echo probe: webrtcdsp takes 8, 16, 32 or 48 kHz and
// needs the same rate on both sides.
constexpr int kRate = 48000;

void ensureGstreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

struct StructureFree {
    void operator()(GstStructure *s) const { gst_structure_free(s); }
};
using Structure = std::unique_ptr<GstStructure, StructureFree>;

struct MessageRelease {
    void operator()(GstMessage *m) const { gst_message_unref(m); }
};
using HeldMessage = std::unique_ptr<GstMessage, MessageRelease>;

struct SdpFree {
    void operator()(GstSDPMessage *m) const { gst_sdp_message_free(m); }
};
using Sdp = std::unique_ptr<GstSDPMessage, SdpFree>;

struct DescriptionFree {
    void operator()(GstWebRTCSessionDescription *d) const {
        gst_webrtc_session_description_free(d);
    }
};
using Description = std::unique_ptr<GstWebRTCSessionDescription, DescriptionFree>;

QString sdpText(const GstSDPMessage *sdp) {
    gchar *text = gst_sdp_message_as_text(sdp);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// The offer parsed, with the payload type the caller gave Opus on its first audio line.
struct Offer {
    Sdp sdp;
    int opusPayloadType = -1;
};

Offer readOffer(const QString &text) {
    GstSDPMessage *raw = nullptr;
    gst_sdp_message_new(&raw);
    Offer offer{Sdp(raw)};
    const QByteArray utf8 = text.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(utf8.constData()),
                                     guint(utf8.size()), raw) != GST_SDP_OK ||
        gst_sdp_message_medias_len(raw) == 0)
        throw std::runtime_error("the offer is not a session description with media");
    bool audio = false;
    for (guint i = 0; i < gst_sdp_message_medias_len(raw) && offer.opusPayloadType < 0; ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(raw, i);
        if (qstrcmp(gst_sdp_media_get_media(media), "audio") != 0 ||
            gst_sdp_media_get_port(media) == 0)
            continue;
        audio = true;
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, a);
            if (qstrcmp(attribute->key, "rtpmap") != 0 || !attribute->value)
                continue;
            // "111 opus/48000/2"
            const QString value = QString::fromUtf8(attribute->value);
            const qsizetype space = value.indexOf(QLatin1Char(' '));
            if (space > 0 &&
                value.mid(space + 1).startsWith(QLatin1String("opus/"), Qt::CaseInsensitive)) {
                bool ok = false;
                const int type = value.left(space).toInt(&ok);
                if (ok && type >= 0 && type < 128) {
                    offer.opusPayloadType = type;
                    break;
                }
            }
        }
    }
    if (!audio)
        throw std::runtime_error("the offer has no audio");
    if (offer.opusPayloadType < 0)
        throw std::runtime_error("the offer's audio has no Opus");
    return offer;
}

// True when the answer's first audio line sends as well as receives.
bool answerSends(const GstSDPMessage *sdp) {
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(sdp, i);
        if (qstrcmp(gst_sdp_media_get_media(media), "audio") != 0)
            continue;
        return gst_sdp_media_get_port(media) != 0 &&
               gst_sdp_media_get_attribute_val(media, "sendrecv") != nullptr;
    }
    return false;
}

// Whether PulseAudio (or PipeWire's PulseAudio server) answers: pulsesrc connects when it opens.
bool soundServerAnswers() {
    GstElement *probe = gst_element_factory_make("pulsesrc", nullptr);
    if (!probe)
        return false;
    gst_object_ref_sink(probe);
    const bool answers = gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
    return answers;
}

// A bin from a description, with ghost pads; null (logged) when it does not parse.
GstElement *parseBin(const QString &description, const char *what) {
    GError *error = nullptr;
    GstElement *bin =
        gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (error || !bin) {
        qCWarning(lcCallMedia).noquote()
            << "[Calls] The" << what << description
            << "cannot be made:" << QString::fromUtf8(error ? error->message : "no element");
        g_clear_error(&error);
        if (bin)
            gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    return GST_ELEMENT(gst_object_ref_sink(bin));
}

GstElement *make(const char *factory, const char *name = nullptr) {
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element)
        throw std::runtime_error(std::string("the GStreamer element ") + factory +
                                 " is missing (gstreamer1.0-plugins-bad, -good and -nice)");
    return element;
}

GstCaps *rawAudioCaps(int channels) {
    GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                        G_TYPE_INT, kRate, nullptr);
    if (channels > 0)
        gst_caps_set_simple(caps, "channels", G_TYPE_INT, channels, nullptr);
    return caps;
}

GstElement *capsFilter(GstCaps *caps) {
    GstElement *filter = make("capsfilter");
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return filter;
}

// Adds `elements` to `bin` and links them in order.
void addChain(GstElement *bin, std::initializer_list<GstElement *> elements) {
    GstElement *previous = nullptr;
    for (GstElement *element : elements) {
        gst_bin_add(GST_BIN(bin), element);
        if (previous && !gst_element_link(previous, element))
            throw std::runtime_error(std::string("cannot link ") + GST_ELEMENT_NAME(previous) +
                                     " to " + GST_ELEMENT_NAME(element));
        previous = element;
    }
}

// The first element inside `element` (or itself) with a "device" property: the output device.
GstElement *deviceElement(GstElement *element) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device"))
        return element;
    if (!GST_IS_BIN(element))
        return nullptr;
    GstElement *found = nullptr;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(element));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto *child = GST_ELEMENT(g_value_get_object(&item));
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(child), "device"))
            found = child;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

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

// What a pool thread stops and releases once the call is over.
struct Leftovers {
    GstElement *pipeline = nullptr;
    GstElement *output = nullptr;
    GstElement *echoProbe = nullptr;
};

void release(Leftovers left) {
    for (GstElement *element : {left.pipeline, left.output, left.echoProbe}) {
        if (element)
            gst_element_set_state(element, GST_STATE_NULL);
    }
    if (left.pipeline) {
        GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(left.pipeline));
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
    }
    for (GstElement *element : {left.echoProbe, left.output, left.pipeline}) {
        if (element)
            gst_object_unref(element);
    }
}

} // namespace

// One call's pipeline and the context object its GStreamer callbacks are delivered to.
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

    explicit Call(quint64 callNumber)
        : number(callNumber)
        , m_bridge(std::make_shared<Bridge>()) {
        m_bridge->call = this;
        m_gatherCap.setSingleShot(true);
        m_gatherCap.setTimerType(Qt::PreciseTimer);
        connect(&m_gatherCap, &QTimer::timeout, this, [this] {
            qCDebug(lcCallMedia) << "[Calls] ICE gathering still running at its limit; answering "
                                    "with the candidates so far";
            endStep();
        });
        m_watchdog.setTimerType(Qt::PreciseTimer);
        connect(&m_watchdog, &QTimer::timeout, this, &Call::checkAudio);
    }

    ~Call() override {
        m_gatherCap.stop();
        m_watchdog.stop();
        m_bridge->close();
        if (m_pipeline) // not taken by leftovers(): stopped without waiting
            (void)QtConcurrent::run(release, leftovers());
    }

    // Stops the callbacks and hands over what the pipeline holds.
    Leftovers leftovers() {
        m_bridge->close();
        m_gatherCap.stop();
        m_watchdog.stop();
        Leftovers left{std::exchange(m_pipeline, nullptr), std::exchange(m_output, nullptr),
                       std::exchange(m_echoProbe, nullptr)};
        m_webrtc = m_volume = nullptr;
        return left;
    }

    void build(const WebRtcCallMediaOptions &options, int payloadType, bool muted,
               const QString &device) {
        m_pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("call")));
        m_webrtc = make("webrtcbin");
        gst_util_set_object_arg(G_OBJECT(m_webrtc), "bundle-policy", "max-bundle");
        if (!options.stunServers.isEmpty()) {
            const QByteArray stun = "stun://" + options.stunServers.first().toUtf8();
            g_object_set(m_webrtc, "stun-server", stun.constData(), nullptr);
        }
        gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
        tuneIce(m_webrtc, options.loopback);

        bool soundServer = false;
        bool asked = false;
        const auto defaultDevice = [&](const char *pulse, const char *alsa) {
            if (!asked) {
                soundServer = soundServerAnswers();
                asked = true;
            }
            return QString::fromLatin1(soundServer ? pulse : alsa);
        };
        const QString sourceDescription =
            options.source.isEmpty() ? defaultDevice("pulsesrc", "alsasrc") : options.source;
        const QString sinkDescription =
            options.sink.isEmpty() ? defaultDevice("pulsesink", "alsasink") : options.sink;

        // The devices are opened now (NULL to READY connects to the sound server or opens the
        // ALSA device), so a missing one is told apart from any other failure.
        GstElement *source = parseBin(sourceDescription, "microphone");
        if (!source)
            throw ApiException(kNoMicrophone);
        gst_bin_add(GST_BIN(m_pipeline), source);
        gst_object_unref(source);
        if (gst_element_set_state(source, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
            qCWarning(lcCallMedia).noquote()
                << "[Calls] The microphone" << sourceDescription << "cannot be opened";
            throw ApiException(kNoMicrophone);
        }
        m_output = parseBin(sinkDescription, "output");
        if (!m_output)
            throw ApiException(kNoOutput);
        setDevice(device);
        if (gst_element_set_state(m_output, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
            qCWarning(lcCallMedia).noquote()
                << "[Calls] The output" << sinkDescription << "cannot be opened";
            throw ApiException(kNoOutput);
        }

        // The echo canceller finds its probe by name when it starts; the probe joins the
        // pipeline with the receiving branch, so it is made (and named for this call) now.
        const QByteArray probeName = "palvio-call-echo-" + QByteArray::number(number);
        m_echoProbe =
            GST_ELEMENT(gst_object_ref_sink(make("webrtcechoprobe", probeName.constData())));

        GstElement *dsp = make("webrtcdsp");
        g_object_set(dsp, "probe", probeName.constData(), "echo-cancel", TRUE, "noise-suppression",
                     TRUE, "gain-control", TRUE, nullptr);
        m_volume = make("volume");
        g_object_set(m_volume, "mute", gboolean(muted), nullptr);
        GstElement *payloader = make("rtpopuspay");
        g_object_set(payloader, "pt", guint(payloadType), nullptr);
        GstElement *rtpCaps = capsFilter(gst_caps_new_simple(
            "application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING,
            "OPUS", "clock-rate", G_TYPE_INT, kRate, "payload", G_TYPE_INT, payloadType, nullptr));
        GstElement *first = make("audioconvert");
        addChain(m_pipeline, {first, make("audioresample"), capsFilter(rawAudioCaps(1)), dsp,
                              m_volume, make("opusenc"), payloader, rtpCaps});
        if (!gst_element_link(source, first))
            throw std::runtime_error("the microphone gives no audio the call can use");
        GstPad *rtpOut = gst_element_get_static_pad(rtpCaps, "src");
        GstPad *webrtcIn = gst_element_request_pad_simple(m_webrtc, "sink_%u");
        const GstPadLinkReturn linked = gst_pad_link(rtpOut, webrtcIn);
        gst_object_unref(rtpOut);
        gst_object_unref(webrtcIn);
        if (linked != GST_PAD_LINK_OK)
            throw std::runtime_error("cannot link the Opus sender to webrtcbin");

        connectSignal(m_webrtc, "pad-added", G_CALLBACK(&Call::onPadAdded));
        connectSignal(m_webrtc, "notify::ice-gathering-state", G_CALLBACK(&Call::onGathering));
        connectSignal(m_webrtc, "notify::connection-state", G_CALLBACK(&Call::onConnection));
        GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
        gst_bus_set_sync_handler(bus, &Call::onBusMessage, new BridgeRef(m_bridge),
                                 &Call::freeBridge);
        gst_object_unref(bus);

        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            throw std::runtime_error("the call's pipeline did not start");
    }

    // The negotiation steps. Each gives a future that finishes when webrtcbin has answered, the
    // call failed, or the call is gone (then it is cancelled).
    QFuture<void> setRemote(GstSDPMessage *sdp) {
        GstWebRTCSessionDescription *offer =
            gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
        QFuture<void> done = beginStep();
        GstPromise *promise = makePromise();
        g_signal_emit_by_name(m_webrtc, "set-remote-description", offer, promise);
        gst_promise_unref(promise);
        gst_webrtc_session_description_free(offer);
        return done;
    }

    QFuture<void> createAnswer() {
        QFuture<void> done = beginStep();
        GstPromise *promise = makePromise();
        g_signal_emit_by_name(m_webrtc, "create-answer", nullptr, promise);
        gst_promise_unref(promise);
        return done;
    }

    // The answer from createAnswer()'s reply; throws when there is none.
    Description takeAnswer() {
        GstWebRTCSessionDescription *answer = nullptr;
        if (m_reply)
            gst_structure_get(m_reply.get(), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer,
                              nullptr);
        if (!answer)
            throw std::runtime_error("webrtcbin made no answer");
        return Description(answer);
    }

    QFuture<void> setLocal(const GstWebRTCSessionDescription *answer) {
        QFuture<void> done = beginStep();
        GstPromise *promise = makePromise();
        g_signal_emit_by_name(m_webrtc, "set-local-description", answer, promise);
        gst_promise_unref(promise);
        return done;
    }

    QFuture<void> gathered(std::chrono::milliseconds limit) {
        QFuture<void> done = beginStep();
        m_gathering = true;
        if (gatheringComplete())
            endStep();
        else
            m_gatherCap.start(limit);
        return done;
    }

    // The local description as it stands: every candidate gathered so far.
    std::optional<QString> localSdp() const {
        GstWebRTCSessionDescription *local = nullptr;
        g_object_get(m_webrtc, "local-description", &local, nullptr);
        if (!local)
            return std::nullopt;
        const QString text = sdpText(local->sdp);
        gst_webrtc_session_description_free(local);
        return text;
    }

    // Throws when a step failed (a webrtcbin error reply or a pipeline error).
    void check() {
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

    // From now on a connection that fails or a caller that stops sending ends the call.
    void answered(std::chrono::milliseconds silenceLimit) {
        m_answering = false;
        m_silenceLimit = silenceLimit;
        m_lastPackets = m_bridge->packets;
        m_sinceAudio.start();
        m_watchdog.start(
            std::max<std::chrono::milliseconds>(silenceLimit / 5, std::chrono::milliseconds(50)));
        if (!m_dropReason.isEmpty())
            drop(m_dropReason);
    }

    void setMuted(bool muted) {
        if (m_volume)
            g_object_set(m_volume, "mute", gboolean(muted), nullptr);
    }

    void setDevice(const QString &device) {
        if (device.isEmpty() || !m_output)
            return;
        if (GstElement *target = deviceElement(m_output))
            g_object_set(target, "device", device.toUtf8().constData(), nullptr);
    }

    quint64 packets() const { return m_bridge->packets; }
    double level() const { return m_bridge->level; }

private:
    void connectSignal(GstElement *element, const char *signal, GCallback callback) {
        g_signal_connect_data(
            element, signal, callback, new BridgeRef(m_bridge),
            [](gpointer data, GClosure *) { freeBridge(data); }, GConnectFlags(0));
    }
    static void freeBridge(gpointer data) { delete static_cast<BridgeRef *>(data); }
    static Bridge &bridgeOf(gpointer data) { return **static_cast<BridgeRef *>(data); }

    GstPromise *makePromise() {
        return gst_promise_new_with_change_func(&Call::onPromise, new BridgeRef(m_bridge),
                                                &Call::freeBridge);
    }

    QFuture<void> beginStep() {
        m_reply.reset();
        m_step.emplace();
        m_step->start();
        return m_step->future();
    }
    void endStep() {
        m_gathering = false;
        m_gatherCap.stop();
        if (m_step) {
            m_step->finish();
            m_step.reset();
        }
    }

    bool gatheringComplete() const {
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
        return state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE;
    }

    // A failure while answering fails the answer; afterwards it drops the call, once.
    void drop(const QString &why) {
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

    void checkAudio() {
        const quint64 packets = m_bridge->packets;
        if (packets != m_lastPackets) {
            m_lastPackets = packets;
            m_sinceAudio.restart();
        } else if (m_sinceAudio.elapsed() >= m_silenceLimit.count()) {
            drop(QStringLiteral("no audio from the caller for %1 ms").arg(m_sinceAudio.elapsed()));
        }
    }

    // The caller's stream: decoded, shown to the echo canceller and played. Built on the UI
    // thread while the new pad is held by a blocking probe, then released.
    void linkIncoming(GstPad *pad, gulong block) {
        try {
            if (!m_pipeline || m_incomingLinked) {
                // A second stream (none is expected for an audio call) is played nowhere.
                if (m_pipeline) {
                    GstElement *sink = make("fakesink");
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
            const std::initializer_list<GstElement *> chain = {
                depay,    make("opusdec"), make("audioconvert"), make("audioresample"),
                measured, m_echoProbe,     make("audioconvert"), make("audioresample"),
                m_output};
            addChain(m_pipeline, chain);
            for (GstElement *element : chain)
                gst_element_sync_state_with_parent(element);
            GstPad *measuredOut = gst_element_get_static_pad(measured, "src");
            gst_pad_add_probe(measuredOut, GST_PAD_PROBE_TYPE_BUFFER, &Call::onDecoded,
                              new BridgeRef(m_bridge), &Call::freeBridge);
            gst_object_unref(measuredOut);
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
        gst_pad_remove_probe(pad, block);
    }

    // GStreamer's threads from here on: nothing but GStreamer objects and post().

    static void onPadAdded(GstElement *, GstPad *pad, gpointer data) {
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        const gulong block = gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
            [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_OK; }, nullptr,
            nullptr);
        auto held = std::shared_ptr<GstPad>(GST_PAD(gst_object_ref(pad)),
                                            [](GstPad *p) { gst_object_unref(p); });
        bridgeOf(data).post([held, block](Call &call) { call.linkIncoming(held.get(), block); });
    }

    static void onGathering(GstElement *, GParamSpec *, gpointer data) {
        bridgeOf(data).post([](Call &call) {
            if (call.m_gathering && call.gatheringComplete())
                call.endStep();
        });
    }

    static void onConnection(GstElement *webrtc, GParamSpec *, gpointer data) {
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "connection-state", &state, nullptr);
        if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED ||
            state == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED) {
            const bool failed = state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED;
            bridgeOf(data).post([failed](Call &call) {
                call.drop(failed ? QStringLiteral("the connection failed")
                                 : QStringLiteral("the connection closed"));
            });
        }
    }

    static void onPromise(GstPromise *promise, gpointer data) {
        const GstStructure *reply = nullptr;
        if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
            reply = gst_promise_get_reply(promise);
        auto copy = std::shared_ptr<GstStructure>(reply ? gst_structure_copy(reply) : nullptr,
                                                  [](GstStructure *s) {
                                                      if (s)
                                                          gst_structure_free(s);
                                                  });
        bridgeOf(data).post([copy](Call &call) {
            if (copy)
                call.m_reply.reset(gst_structure_copy(copy.get()));
            call.endStep();
        });
    }

    // The message is ours once DROP is returned: it is adopted here, exactly once, and released
    // when the last holder (possibly a queued call that never runs) goes.
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data) {
        auto held = std::make_shared<HeldMessage>(message);
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
            bridgeOf(data).post([held](Call &call) { call.onProblem(held->get()); });
        }
        return GST_BUS_DROP;
    }

    void onProblem(GstMessage *message) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        const bool fatal = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        if (fatal)
            gst_message_parse_error(message, &error, &debug);
        else
            gst_message_parse_warning(message, &error, &debug);
        const QString text = QStringLiteral("%1: %2").arg(
            QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
            QString::fromUtf8(error ? error->message : "unknown"));
        qCWarning(lcCallMedia).noquote() << "[Calls]" << (fatal ? "Error" : "Warning") << text
                                         << (debug ? QString::fromUtf8(debug) : QString());
        g_clear_error(&error);
        g_free(debug);
        if (fatal)
            drop(text);
    }

    static GstPadProbeReturn onPacket(GstPad *, GstPadProbeInfo *info, gpointer data) {
        quint64 count = 1;
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
            count = gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        bridgeOf(data).packets += count;
        return GST_PAD_PROBE_OK;
    }

    // RMS of the decoded audio (S16LE) over windows of a tenth of a second.
    static GstPadProbeReturn onDecoded(GstPad *, GstPadProbeInfo *info, gpointer data) {
        Bridge &bridge = bridgeOf(data);
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return GST_PAD_PROBE_OK;
        const auto *samples = reinterpret_cast<const qint16 *>(map.data);
        const gsize count = map.size / sizeof(qint16);
        for (gsize i = 0; i < count; ++i) {
            const double v = samples[i] / 32768.0;
            bridge.sumOfSquares += v * v;
            if (++bridge.samples >= kRate / 10) {
                bridge.level = std::sqrt(bridge.sumOfSquares / double(bridge.samples));
                bridge.sumOfSquares = 0;
                bridge.samples = 0;
            }
        }
        gst_buffer_unmap(buffer, &map);
        return GST_PAD_PROBE_OK;
    }

    BridgeRef m_bridge;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_volume = nullptr;
    GstElement *m_output = nullptr;
    GstElement *m_echoProbe = nullptr;
    std::optional<QPromise<void>> m_step;
    Structure m_reply;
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

WebRtcCallMediaOptions WebRtcCallMediaOptions::fromEnvironment() {
    WebRtcCallMediaOptions options;
    options.source = qEnvironmentVariable("PALVIO_CALL_SOURCE").trimmed();
    options.sink = qEnvironmentVariable("PALVIO_CALL_SINK").trimmed();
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
        if (!self || !self->m_call || self->m_call->number != number)
            throw std::runtime_error("the call was closed while it was being answered");
    };

    call->build(m_options, offer.opusPayloadType, m_muted,
                m_speaker ? m_options.speakerDevice : m_options.otherDevice);
    co_await call->setRemote(offer.sdp.release());
    stillOpen();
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
    call->answered(m_options.silenceLimit);
    co_return sdp;
}

QCoro::Task<> WebRtcCallMedia::teardown() {
    m_muted = false;
    if (!m_call)
        co_return;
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
    if (m_call)
        m_call->setDevice(speaker ? m_options.speakerDevice : m_options.otherDevice);
    co_return;
}

quint64 WebRtcCallMedia::packetsReceived() const {
    return m_call ? m_call->packets() : 0;
}

double WebRtcCallMedia::receivedLevel() const {
    return m_call ? m_call->level() : 0;
}

void WebRtcCallMedia::callDropped(quint64 number) {
    if (m_call && m_call->number == number)
        emit dropped();
}

namespace {

GstStructure *waitFor(GstElement *webrtc, const char *signal, gconstpointer argument) {
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, signal, argument, promise);
    GstStructure *reply = nullptr;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED && gst_promise_get_reply(promise))
        reply = gst_structure_copy(gst_promise_get_reply(promise));
    gst_promise_unref(promise);
    return reply;
}

void freeReply(GstStructure *reply) {
    if (reply)
        gst_structure_free(reply);
}

Description descriptionFrom(GstStructure *reply, const char *field) {
    GstWebRTCSessionDescription *description = nullptr;
    if (reply) {
        gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        gst_structure_free(reply);
    }
    return Description(description);
}

// Two webrtcbins in one pipeline negotiate an audio stream; nothing is connected or sent.
void negotiateOnce() {
    ensureGstreamer();
    for (const char *name : {"opusenc", "opusdec", "rtpopuspay", "rtpopusdepay", "webrtcdsp",
                             "webrtcechoprobe", "volume", "audioconvert", "audioresample"}) {
        if (GstElementFactory *factory = gst_element_factory_find(name)) {
            if (GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
                gst_object_unref(loaded);
            gst_object_unref(factory);
        }
    }
    GstElement *pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("call-warm-up")));
    GstElement *offerer = gst_element_factory_make("webrtcbin", nullptr);
    GstElement *answerer = gst_element_factory_make("webrtcbin", nullptr);
    if (!offerer || !answerer) {
        qCWarning(lcCallMedia) << "[Calls] webrtcbin is missing: calls cannot be answered";
        for (GstElement *e : {offerer, answerer})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        gst_object_unref(pipeline);
        return;
    }
    gst_bin_add_many(GST_BIN(pipeline), offerer, answerer, nullptr);
    gst_element_set_state(pipeline, GST_STATE_READY);
    GstCaps *caps = gst_caps_from_string(
        "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111");
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(offerer, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
                          caps, &transceiver);
    gst_caps_unref(caps);
    if (transceiver)
        gst_object_unref(transceiver);

    const Description offer = descriptionFrom(waitFor(offerer, "create-offer", nullptr), "offer");
    if (offer) {
        freeReply(waitFor(offerer, "set-local-description", offer.get()));
        freeReply(waitFor(answerer, "set-remote-description", offer.get()));
        const Description answer =
            descriptionFrom(waitFor(answerer, "create-answer", nullptr), "answer");
        if (answer) {
            freeReply(waitFor(answerer, "set-local-description", answer.get()));
            freeReply(waitFor(offerer, "set-remote-description", answer.get()));
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

} // namespace

QCoro::Task<> WebRtcCallMedia::warmUp() {
    static std::atomic<bool> started = false;
    if (started.exchange(true))
        co_return;
    co_await QtConcurrent::run(negotiateOnce);
}

} // namespace palvio

#include "moc_webrtc_call_media.cpp"
