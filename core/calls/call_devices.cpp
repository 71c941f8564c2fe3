/*
 * Picks the GStreamer elements for a call's microphone and output, builds bins from descriptions
 * and lists the sound server's outputs. chooseDevices gives descriptions of the kind parseBin
 * takes, deviceElement finds the element in a bin whose "device" property selects the output, and
 * findOutputs gives the sink names which that property accepts. Only findOutputs initialises
 * GStreamer itself, so the other functions that touch it need that done beforehand.
 */
#include "core/calls/call_devices.h"

namespace palvio::calls {

const QString kNoMicrophone =
    QStringLiteral("No microphone was found, so the call could not be answered.");
const QString kNoOutput =
    QStringLiteral("No speaker or headset was found, so the call could not be answered.");

DeviceChoice chooseDevices(const QString &source, const QString &sink) {
    bool soundServer = false;
    bool asked = false;
    // The probe opens a real connection, so it runs at most once per choice and not at all when
    // both descriptions are given. With only the sink empty, it runs once and the sink becomes
    // "pulsesink" or "alsasink".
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
    // A new element comes with a floating reference; taking it over makes the unref below the one
    // that frees the probe.
    gst_object_ref_sink(probe);
    const bool answers = gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    // Needed even after a failed change, since an element has to be back in the NULL state before
    // it is disposed of.
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
    return answers;
}

GstElement *parseBin(const QString &description, const char *what) {
    GError *error = nullptr;
    GstElement *bin =
        gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    // The parser can return a bin together with an error; that counts as failure too, and the bin
    // is released below.
    if (error || !bin) {
        qCWarning(lcCallMedia).noquote()
            << "[Calls] The" << what << description
            << "cannot be made:" << QString::fromUtf8(error ? error->message : "no element");
        g_clear_error(&error);
        if (bin)
            gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    // The caller gets a full reference, not a floating one, and must release it even after adding
    // the bin to a pipeline, which takes its own.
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
        // Drops the iterator's reference before the next step reuses the value. The element
        // returned is therefore borrowed, and stays valid only while its bin holds it.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

CallOutputs findOutputs() {
    ensureGstreamer();
    CallOutputs outputs;
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    // Started, the sound server's provider also learns which output is the default one.
    const bool started = gst_device_monitor_start(monitor);
    GList *devices = gst_device_monitor_get_devices(monitor);
    if (started)
        gst_device_monitor_stop(monitor);
    for (GList *at = devices; at; at = at->next) {
        GstDevice *device = GST_DEVICE(at->data);
        // Sound-server outputs carry the sink name that the output's "device" property takes.
        if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name"))
            continue;
        gchar *name = nullptr;
        g_object_get(device, "internal-name", &name, nullptr);
        const QString sink = QString::fromUtf8(name ? name : "");
        g_free(name);
        if (sink.isEmpty())
            continue;
        GstStructure *properties = gst_device_get_properties(device);
        gboolean isDefault = FALSE;
        QString formFactor;
        QString roles;
        if (properties) {
            gst_structure_get_boolean(properties, "is-default", &isDefault);
            formFactor =
                QString::fromUtf8(gst_structure_get_string(properties, "device.form_factor") ?: "");
            roles = QString::fromUtf8(gst_structure_get_string(properties, "device.intended_roles")
                                          ?: "");
            gst_structure_free(properties);
        }
        static const QStringList kEar{QStringLiteral("headset"), QStringLiteral("headphone"),
                                      QStringLiteral("handset"), QStringLiteral("hands-free")};
        // The first match wins on each side, and the two tests are independent: a headset that is
        // also the default output fills both fields with the same sink name.
        if (isDefault && outputs.loudspeaker.isEmpty())
            outputs.loudspeaker = sink;
        // The roles are a space-separated list compared word by word, so "music phone" matches.
        if (outputs.earpiece.isEmpty() &&
            (kEar.contains(formFactor) || roles.split(u' ').contains(QStringLiteral("phone"))))
            outputs.earpiece = sink;
    }
    // The list owns a reference to each device, so both are freed together; the sink names were
    // copied out before.
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return outputs;
}

} // namespace palvio::calls
