#pragma once

// Which microphone and output a call opens, and the sentences told when one is missing.

#include "core/calls/call_gst.h"

#include <QString>

namespace palvio::calls {

extern const QString kNoMicrophone;
extern const QString kNoOutput;

// The GStreamer descriptions of a call's microphone and output: the ones given, else pulsesrc
// and pulsesink when a sound server answers, else ALSA's default device. Chosen explicitly: the
// auto elements pick openalsrc (which errors) or a fake sink without a sound server.
struct DeviceChoice {
    QString source;
    QString sink;
};
DeviceChoice chooseDevices(const QString &source, const QString &sink);

// Whether PulseAudio (or PipeWire's PulseAudio server) answers: pulsesrc connects when it opens.
bool soundServerAnswers();

// A bin from a description, with ghost pads; null (logged) when it does not parse.
GstElement *parseBin(const QString &description, const char *what);

// The first element inside `element` (or itself) with a "device" property: the output device.
GstElement *deviceElement(GstElement *element);

// The sound server's outputs as the speaker switch sees them, by their sink names: the desktop's
// default output (the loudspeaker side) and a headset or headphones when one is plugged in (the
// side held to the ear). Either is empty when there is none. Asks GStreamer's device monitor,
// which can take a moment: call it off the UI thread.
struct CallOutputs {
    QString loudspeaker;
    QString earpiece;
};
CallOutputs findOutputs();

} // namespace palvio::calls
