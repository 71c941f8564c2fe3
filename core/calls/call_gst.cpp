/*
 * Starts GStreamer and supplies the elements, caps and linked chains that call media is put
 * together from, with std::runtime_error thrown for a missing element or a failed link.
 */
#include "core/calls/call_gst.h"

#include <mutex>
#include <stdexcept>
#include <string>

Q_LOGGING_CATEGORY(lcCallMedia, "palvio.calls.media")

namespace palvio::calls {

void ensureGstreamer() {
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the start-up has finished.
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

GstElement *make(const char *factory, const char *name) {
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element)
        throw std::runtime_error(std::string("the GStreamer element ") + factory +
                                 " is missing (gstreamer1.0-plugins-bad, -good and -nice)");
    return element;
}

GstCaps *rawAudioCaps(int channels) {
    GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                        G_TYPE_INT, kRate, nullptr);
    // Left out at 0, the channel count stays open for the neighbouring elements to negotiate.
    if (channels > 0)
        gst_caps_set_simple(caps, "channels", G_TYPE_INT, channels, nullptr);
    return caps;
}

GstElement *capsFilter(GstCaps *caps) {
    GstElement *filter = make("capsfilter");
    g_object_set(filter, "caps", caps, nullptr);
    // The filter holds its own reference by now, so the caller's is given up and must not be used
    // afterwards.
    gst_caps_unref(caps);
    return filter;
}

void addChain(GstElement *bin, std::initializer_list<GstElement *> elements) {
    GstElement *previous = nullptr;
    for (GstElement *element : elements) {
        // Added before linking, because elements must share a parent to be linked; from here on
        // the bin owns the element.
        gst_bin_add(GST_BIN(bin), element);
        if (previous && !gst_element_link(previous, element))
            throw std::runtime_error(std::string("cannot link ") + GST_ELEMENT_NAME(previous) +
                                     " to " + GST_ELEMENT_NAME(element));
        previous = element;
    }
}

} // namespace palvio::calls
