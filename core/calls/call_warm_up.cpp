// The session's warm-up: one throwaway negotiation between two local peers, so that the first
// real answer does not pay for the DTLS certificate and the plugins' loading.

#include "core/calls/call_gst.h"
#include "core/calls/webrtc_call_media.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace palvio {

namespace {

using calls::Description;
using calls::ensureGstreamer;

// Emits one of webrtcbin's action signals and blocks until its promise is settled, so it must not
// run on the interface thread. The promise owns its reply, hence the copy, which the caller has to
// free. Null means the promise ended without a reply.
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

// Takes over the reply and frees it. A null reply or a missing field gives an empty Description,
// which negotiateOnce() tests before going on.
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
    // Loading a feature loads the whole plugin behind it. An element that is not installed is
    // skipped, since this run does not use it.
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
        // These were never put in a bin, so their references are still floating; sinking first
        // turns them into real ones that can be released.
        for (GstElement *e : {offerer, answerer})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        gst_object_unref(pipeline);
        return;
    }
    gst_bin_add_many(GST_BIN(pipeline), offerer, answerer, nullptr);
    // webrtcbin starts the thread that handles its signals on the way to READY, so the pipeline
    // has to leave NULL before the first promise is waited for.
    gst_element_set_state(pipeline, GST_STATE_READY);
    GstCaps *caps = gst_caps_from_string(
        "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111");
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    // Without a transceiver or a linked pad the offer would have no audio section to negotiate.
    g_signal_emit_by_name(offerer, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
                          caps, &transceiver);
    gst_caps_unref(caps);
    if (transceiver)
        gst_object_unref(transceiver);

    const Description offer = descriptionFrom(waitFor(offerer, "create-offer", nullptr), "offer");
    if (offer) {
        // The answerer needs the offer as its remote description before it can create an answer.
        // The replies carry nothing needed here and are only freed.
        freeReply(waitFor(offerer, "set-local-description", offer.get()));
        freeReply(waitFor(answerer, "set-remote-description", offer.get()));
        const Description answer =
            descriptionFrom(waitFor(answerer, "create-answer", nullptr), "answer");
        if (answer) {
            freeReply(waitFor(answerer, "set-local-description", answer.get()));
            freeReply(waitFor(offerer, "set-remote-description", answer.get()));
        }
    }
    // Elements must be back in NULL before their last reference goes; the pipeline takes both
    // peers with it.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

} // namespace

QCoro::Task<> WebRtcCallMedia::warmUp() {
    static std::atomic<bool> started = false;
    // exchange() returns the old value, so one caller in the whole process gets through. Later
    // ones return at once, even if the first run is not finished.
    if (started.exchange(true))
        co_return;
    // On a pool thread, because waitFor() blocks.
    co_await QtConcurrent::run(negotiateOnce);
}

} // namespace palvio
