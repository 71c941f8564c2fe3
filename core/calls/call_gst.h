#pragma once

// What the call media's parts share about GStreamer: start-up, owners for its C objects and
// small builders for the pipeline's chains. For the media's own files only.

#include <QLoggingCategory>
#include <QString>

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API
#endif
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <initializer_list>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcCallMedia)

namespace palvio::calls {

// The rate of the sending chain and of the echo probe: webrtcdsp takes 8, 16, 32 or 48 kHz and
// needs the same rate on both sides.
constexpr int kRate = 48000;

// gst_init once per process, unless the program did it.
void ensureGstreamer();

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

// A new element; throws when its plugin is not installed.
GstElement *make(const char *factory, const char *name = nullptr);
// S16LE at kRate, with `channels` fixed when above zero.
GstCaps *rawAudioCaps(int channels);
// A capsfilter holding `caps` (taken).
GstElement *capsFilter(GstCaps *caps);
// Adds `elements` to `bin` and links them in order; throws when a link fails.
void addChain(GstElement *bin, std::initializer_list<GstElement *> elements);

} // namespace palvio::calls
