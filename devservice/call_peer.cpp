// The simulated caller's media. The service has no event loop of its own: requests wait on
// webrtcbin's promises in their worker thread, and the caller's incoming stream is linked on the
// streaming thread that announces it.
#include "call_peer.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

namespace palvio::devservice {

namespace {

// Used for the tone sent and for the audio measured; onDecoded() derives its window length from
// it.
constexpr int kRate = 48000;
// The payloader and the caps in front of webrtcbin must name the same number, or the two do not
// link up.
constexpr int kOpusPayloadType = 111;
// Running out of this time is no error: start() goes on with the candidates found so far.
constexpr auto kGatheringLimit = std::chrono::milliseconds(3000);

// Requests run in several worker threads, so call_once lets one of them initialise GStreamer while
// the others wait. An earlier initialisation by the process is left as it is.
void ensureGstreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

// Runs a webrtcbin action and waits for its reply (a copy, or null).
GstStructure *await(GstElement *webrtc, const char *action, gconstpointer argument) {
    // The reply belongs to the promise and goes away with it, hence the copy, which the receiver
    // must free. Null can also mean that webrtcbin replied without a structure, so only callers
    // that expect a value may read it as failure.
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, action, argument, promise);
    GstStructure *reply = nullptr;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED && gst_promise_get_reply(promise))
        reply = gst_structure_copy(gst_promise_get_reply(promise));
    gst_promise_unref(promise);
    return reply;
}

// The error a reply carries, "" when none.
std::string replyError(GstStructure *reply) {
    // Takes over the reply and frees it, so the result of await() can be passed straight in. A
    // null reply counts as no error.
    std::string text;
    if (reply && gst_structure_has_field(reply, "error")) {
        GError *error = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        // An error field that yields no GError still gives a non-empty text, because callers test
        // for failure by emptiness.
        text = error ? error->message : "refused";
        g_clear_error(&error);
    }
    if (reply)
        gst_structure_free(reply);
    return text;
}

const char *stateName(GstWebRTCPeerConnectionState state) {
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return "new";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return "connecting";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return "connected";
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return "disconnected";
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return "failed";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return "closed";
    }
    return "unknown";
}

} // namespace

// State shared between request threads and GStreamer's streaming threads. The pad callbacks hold a
// plain pointer to this object, so the pipeline has to be stopped before the object goes; the
// destructor sees to that.
struct CallPeer::Impl {
    std::mutex mutex; // guards the pipeline's lifetime against stats() and stop()
    GstElement *pipeline = nullptr;
    GstElement *webrtc = nullptr;
    GstElement *valve = nullptr;
    std::atomic<bool> answered = false;
    std::atomic<bool> sending = true;
    std::atomic<bool> ended = false;
    // Set by the first incoming stream; later ones are not linked.
    std::atomic<bool> linked = false;
    // Written by streaming threads and read by stats() without the mutex, hence atomic. shutDown()
    // does not reset them, so the figures outlive the pipeline.
    std::atomic<uint64_t> packets = 0;
    std::atomic<double> level = 0;
    std::atomic<double> peakLevel = 0;
    // Only the receiving streaming thread touches these.
    double sumOfSquares = 0;
    int64_t samples = 0;

    ~Impl() { shutDown(); }

    void shutDown() {
        GstElement *old = nullptr;
        {
            std::lock_guard guard(mutex);
            // Taking the pointer out under the lock gives the teardown to exactly one caller; a
            // second stop() or the destructor finds null and skips it.
            old = std::exchange(pipeline, nullptr);
            webrtc = valve = nullptr;
        }
        if (old) {
            // Done outside the lock, since going to NULL waits for the streaming threads, and
            // stats() should not have to wait with it. It must come before the unref, as an
            // element may not be disposed of while running.
            gst_element_set_state(old, GST_STATE_NULL);
            gst_object_unref(old);
        }
        ended = true;
    }

    static GstPadProbeReturn onPacket(GstPad *, GstPadProbeInfo *info, gpointer data) {
        auto *self = static_cast<Impl *>(data);
        uint64_t count = 1;
        // RTP may arrive as single buffers or as lists. A list of five buffers counts as five
        // packets.
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
            count = gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        self->packets += count;
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn onDecoded(GstPad *, GstPadProbeInfo *info, gpointer data) {
        auto *self = static_cast<Impl *>(data);
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return GST_PAD_PROBE_OK;
        // The capsfilter upstream guarantees 16-bit mono, so the bytes can be read as one run of
        // samples. Dividing by 32768 maps them to -1 up to just below 1.
        const auto *samples = reinterpret_cast<const int16_t *>(map.data);
        for (gsize i = 0; i < map.size / sizeof(int16_t); ++i) {
            const double v = samples[i] / 32768.0;
            self->sumOfSquares += v * v;
            // The window is 48000 / 10 = 4800 samples and runs across buffers, which is why the
            // sums live in the object. With 20 ms buffers of 960 samples, a level comes out after
            // every fifth. A steady sample value of 16384 would give an RMS of 0.5.
            if (++self->samples >= kRate / 10) {
                const double rms = std::sqrt(self->sumOfSquares / double(self->samples));
                self->level = rms;
                // Compare and store may be separate steps because this streaming thread is the
                // only writer.
                if (rms > self->peakLevel)
                    self->peakLevel = rms;
                self->sumOfSquares = 0;
                self->samples = 0;
            }
        }
        gst_buffer_unmap(buffer, &map);
        return GST_PAD_PROBE_OK;
    }

    // The app's audio: decoded to 48 kHz mono and measured, then dropped.
    static void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data) {
        auto *self = static_cast<Impl *>(data);
        // The direction is tested first so that a sink pad does not use up the flag. exchange()
        // tests and sets in one step, so two pads announced together cannot both get through.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC || self->linked.exchange(true))
            return;
        // Asking webrtcbin for its parent avoids the pipeline pointer, which the mutex guards. The
        // call returns a reference, released at the end.
        GstElement *bin = GST_ELEMENT(gst_object_get_parent(GST_OBJECT(webrtc)));
        if (!bin)
            return;
        GstElement *depay = gst_element_factory_make("rtpopusdepay", nullptr);
        GstElement *decoder = gst_element_factory_make("opusdec", nullptr);
        GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement *resample = gst_element_factory_make("audioresample", nullptr);
        GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                            G_TYPE_INT, kRate, "channels", G_TYPE_INT, 1, nullptr);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // Without sync the sink drops audio as it comes instead of waiting for the clock; without
        // async, adding it to a running pipeline does not make that pipeline wait for a preroll.
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(bin), depay, decoder, convert, resample, filter, sink, nullptr);
        gst_element_link_many(depay, decoder, convert, resample, filter, sink, nullptr);
        // Elements added to a running bin stay in their own state until told otherwise and would
        // refuse data.
        for (GstElement *element : {depay, decoder, convert, resample, filter, sink})
            gst_element_sync_state_with_parent(element);
        // Measured behind the capsfilter, where the format that onDecoded() assumes is settled.
        GstPad *measured = gst_element_get_static_pad(filter, "src");
        gst_pad_add_probe(measured, GST_PAD_PROBE_TYPE_BUFFER, &Impl::onDecoded, self, nullptr);
        gst_object_unref(measured);
        // Both probes are in place before the pad is linked, so the first packets are counted too.
        gst_pad_add_probe(
            pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            &Impl::onPacket, self, nullptr);
        GstPad *in = gst_element_get_static_pad(depay, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
        gst_object_unref(bin);
    }
};

CallPeer::CallPeer(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl)) {}

CallPeer::~CallPeer() = default;

// The order matters: webrtcbin takes actions only after it has left the NULL state, and gathering
// begins once the local description is set. Any early return after the pipeline is stored destroys
// impl, which stops and releases it.
std::unique_ptr<CallPeer> CallPeer::start(const Options &options, std::string &error) {
    ensureGstreamer();
    auto impl = std::make_unique<Impl>();
    char description[512];
    // The valve sits behind the payloader, so closing it cuts the RTP while the tone generator
    // runs on. A sine at volume 0.5 has an RMS of about 0.35, a useful yardstick for level when
    // the app echoes the tone.
    std::snprintf(description, sizeof description,
                  "webrtcbin name=caller bundle-policy=max-bundle "
                  "audiotestsrc is-live=true wave=sine freq=%.1f volume=0.5 ! audioconvert ! "
                  "audioresample ! audio/x-raw,rate=%d,channels=1 ! opusenc ! rtpopuspay pt=%d ! "
                  "valve name=mouth ! application/x-rtp,media=audio,encoding-name=OPUS,"
                  "clock-rate=%d,payload=%d ! caller.",
                  options.frequency, kRate, kOpusPayloadType, kRate, kOpusPayloadType);
    GError *parseError = nullptr;
    GstElement *pipeline = gst_parse_launch(description, &parseError);
    // gst_parse_launch can return a partly built pipeline together with an error, so both are
    // checked and both released.
    if (parseError || !pipeline) {
        error = std::string("the caller cannot be built: ") +
                (parseError ? parseError->message : "no pipeline");
        g_clear_error(&parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        return nullptr;
    }
    // The parsed pipeline arrives with a floating reference; sinking it makes impl the owner, and
    // shutDown() gives the reference back.
    impl->pipeline = GST_ELEMENT(gst_object_ref_sink(pipeline));
    impl->webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "caller");
    impl->valve = gst_bin_get_by_name(GST_BIN(pipeline), "mouth");
    // The pipeline holds both; the borrowed pointers live as long as it does.
    gst_object_unref(impl->webrtc);
    gst_object_unref(impl->valve);

    GObject *ice = nullptr;
    g_object_get(impl->webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        // Has to happen before the local description is set, because the agent gathers on the
        // addresses it knows by then.
        if (options.loopback) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
        }
        g_object_unref(ice);
    }
    // Connected before the pipeline plays, so no incoming pad is missed. The raw pointer stays
    // right when impl later moves into the CallPeer, as only the unique_ptr moves.
    g_signal_connect(impl->webrtc, "pad-added", G_CALLBACK(&Impl::onPadAdded), impl.get());

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        error = "the caller's pipeline does not start";
        return nullptr;
    }
    GstStructure *reply = await(impl->webrtc, "create-offer", nullptr);
    GstWebRTCSessionDescription *offer = nullptr;
    if (reply) {
        // This gives a copy, so the reply can be freed at once and the offer is released
        // separately.
        gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
        gst_structure_free(reply);
    }
    if (!offer) {
        error = "the caller made no offer";
        return nullptr;
    }
    const std::string refused = replyError(await(impl->webrtc, "set-local-description", offer));
    gst_webrtc_session_description_free(offer);
    if (!refused.empty()) {
        error = "the caller's offer was refused: " + refused;
        return nullptr;
    }
    // Gathering is polled every 5 ms, which needs no main loop. The steady clock keeps the limit
    // right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + kGatheringLimit;
    for (;;) {
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(impl->webrtc, "ice-gathering-state", &state, nullptr);
        if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE ||
            std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    GstWebRTCSessionDescription *local = nullptr;
    // Read back rather than reusing the offer from above: webrtcbin adds the gathered candidates
    // to this description, and the offer text is where the other side learns them.
    g_object_get(impl->webrtc, "local-description", &local, nullptr);
    if (!local) {
        error = "the caller has no local description";
        return nullptr;
    }
    gchar *text = gst_sdp_message_as_text(local->sdp);
    gst_webrtc_session_description_free(local);
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<CallPeer> peer(new CallPeer(std::move(impl)));
    peer->m_offer = text;
    g_free(text);
    return peer;
}

bool CallPeer::acceptAnswer(const std::string &sdp, std::string &error) {
    GstElement *webrtc = nullptr;
    {
        std::lock_guard guard(m_impl->mutex);
        if (!m_impl->webrtc) {
            error = "the caller has left";
            return false;
        }
        // Holding its own reference lets this request wait for webrtcbin without the lock, while
        // stop() or stats() runs in another thread.
        webrtc = GST_ELEMENT(gst_object_ref(m_impl->webrtc));
    }
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(sdp.data()),
                                     guint(sdp.size()), message) != GST_SDP_OK) {
        // Only the failure path frees the message; once wrapped, it belongs to the answer and is
        // freed with it.
        gst_sdp_message_free(message);
        gst_object_unref(webrtc);
        error = "the answer is not a session description";
        return false;
    }
    GstWebRTCSessionDescription *answer =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
    // Overwrites whatever text the caller passed in, so error is empty on success.
    error = replyError(await(webrtc, "set-remote-description", answer));
    gst_webrtc_session_description_free(answer);
    gst_object_unref(webrtc);
    if (!error.empty())
        return false;
    m_impl->answered = true;
    return true;
}

void CallPeer::vanish() {
    std::lock_guard guard(m_impl->mutex);
    // After stop() there is no valve left, and only the flag changes.
    if (m_impl->valve)
        g_object_set(m_impl->valve, "drop", TRUE, nullptr);
    m_impl->sending = false;
}

void CallPeer::stop() {
    m_impl->shutDown();
}

QJsonObject CallPeer::stats() {
    // Stays "closed" once the pipeline is gone. The other figures come from the atomics and need
    // no lock.
    std::string state = "closed";
    {
        std::lock_guard guard(m_impl->mutex);
        if (m_impl->webrtc) {
            GstWebRTCPeerConnectionState value = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
            g_object_get(m_impl->webrtc, "connection-state", &value, nullptr);
            state = stateName(value);
        }
    }
    return QJsonObject{
        {"state", QString::fromStdString(state)},    {"answered", m_impl->answered.load()},
        {"sending", m_impl->sending.load()},         {"ended", m_impl->ended.load()},
        {"packets", double(m_impl->packets.load())}, {"level", m_impl->level.load()},
        {"peakLevel", m_impl->peakLevel.load()}};
}

void CallPeers::add(const std::string &callId, std::unique_ptr<CallPeer> peer) {
    std::shared_ptr<CallPeer> old;
    {
        std::lock_guard guard(m_mutex);
        auto &slot = m_peers[callId];
        // For a new id the slot was just created empty, so old stays null. A replaced caller is
        // moved out and stopped after the lock is released, since stopping waits for its threads
        // and would hold up every other lookup.
        old = std::move(slot);
        slot = std::move(peer);
    }
    if (old)
        old->stop();
}

std::shared_ptr<CallPeer> CallPeers::find(const std::string &callId) {
    std::lock_guard guard(m_mutex);
    const auto it = m_peers.find(callId);
    return it == m_peers.end() ? nullptr : it->second;
}

void CallPeers::clear() {
    std::map<std::string, std::shared_ptr<CallPeer>> old;
    {
        std::lock_guard guard(m_mutex);
        old.swap(m_peers);
    }
    // Stopped explicitly, because a request may still share a peer and dropping the map's
    // reference would then not end it.
    for (auto &[id, peer] : old)
        peer->stop();
}

} // namespace palvio::devservice
