#include "core/calls/call_devices.h"

namespace palvio::calls {

const QString kNoMicrophone =
    QStringLiteral("No microphone was found, so the call could not be answered.");
const QString kNoOutput =
    QStringLiteral("No speaker or headset was found, so the call could not be answered.");

DeviceChoice chooseDevices(const QString &source, const QString &sink) {
    bool soundServer = false;
    bool asked = false;
    const auto defaultDevice = [&](const char *pulse, const char *alsa) {
        if (!asked) {
            soundServer = soundServerAnswers();
            asked = true;
        }
        return QString::fromLatin1(soundServer ? pulse : alsa);
    };
    DeviceChoice choice;
    choice.source = source.isEmpty() ? defaultDevice("pulsesrc", "alsasrc") : source;
    choice.sink = sink.isEmpty() ? defaultDevice("pulsesink", "alsasink") : sink;
    return choice;
}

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

} // namespace palvio::calls
