#include "core/media/voice_recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent>

#include <gst/gst.h>

#include <mutex>

Q_LOGGING_CATEGORY(lcVoice, "palvio.media.voice")

namespace palvio {

namespace {

void ensureGstreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

QDateTime clockNow(const VoiceRecorderOptions &options) {
    return options.now ? options.now() : QDateTime::currentDateTime();
}

struct MessageUnref {
    void operator()(GstMessage *message) const { gst_message_unref(message); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

QString describeError(GstMessage *message) {
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    QString text = QString::fromUtf8(error ? error->message : "unknown error");
    if (debug)
        text += QStringLiteral(" (%1)").arg(QString::fromUtf8(debug));
    g_clear_error(&error);
    g_free(debug);
    return text;
}

// The default microphone. autoaudiosrc is never used: without a sound server it picks openalsrc,
// which fails. pulsesrc connects to its server when it opens (NULL to READY), so a quick open
// tells whether PulseAudio or PipeWire answers; otherwise ALSA is asked directly.
QString defaultMicrophone() {
    GstElement *probe = gst_element_factory_make("pulsesrc", nullptr);
    if (probe) {
        gst_object_ref_sink(probe);
        const bool answers =
            gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        gst_element_set_state(probe, GST_STATE_NULL);
        gst_object_unref(probe);
        if (answers)
            return QStringLiteral("pulsesrc");
    }
    return QStringLiteral("alsasrc");
}

} // namespace

// One recording: the pipeline and its bus. No bus watch: the recorder only needs the bus at the
// two moments it waits (start and stop), and popping there discards what piled up in between.
struct VoiceRecorder::Pipeline {
    GstElement *pipeline = nullptr;
    GstBus *bus = nullptr;

    Pipeline() {
        pipeline = gst_pipeline_new("voice-note");
        gst_object_ref_sink(pipeline);
        bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    }
    ~Pipeline() {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
    }
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    GstElement *add(const char *factory) {
        GstElement *element = gst_element_factory_make(factory, nullptr);
        if (element)
            gst_bin_add(GST_BIN(pipeline), element);
        return element;
    }

    MessagePtr pop(int timeoutMs, GstMessageType types) {
        return MessagePtr(
            gst_bus_timed_pop_filtered(bus, GstClockTime(timeoutMs) * GST_MSECOND, types));
    }

    // Goes to PLAYING and waits until sound reaches the file sink, or an error says the
    // microphone cannot be used. Opening a missing device fails within the state change itself;
    // the wait covers devices that open but never deliver.
    bool play(int timeoutMs) {
        const GstStateChangeReturn change = gst_element_set_state(pipeline, GST_STATE_PLAYING);
        if (change == GST_STATE_CHANGE_FAILURE) {
            const MessagePtr error = pop(0, GST_MESSAGE_ERROR);
            qCWarning(lcVoice).noquote()
                << "[VoiceRecorder] The microphone could not be opened:"
                << (error ? describeError(error.get()) : QStringLiteral("state change failed"));
            return false;
        }
        const auto types = change == GST_STATE_CHANGE_ASYNC
                               ? GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)
                               : GST_MESSAGE_ERROR;
        const MessagePtr message = pop(change == GST_STATE_CHANGE_ASYNC ? timeoutMs : 0, types);
        if (message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
            qCWarning(lcVoice).noquote() << "[VoiceRecorder] The microphone failed to start:"
                                         << describeError(message.get());
            return false;
        }
        if (!message && change == GST_STATE_CHANGE_ASYNC) {
            qCWarning(lcVoice) << "[VoiceRecorder] The microphone gave no sound within" << timeoutMs
                               << "ms";
            return false;
        }
        return true;
    }

    // Ends the stream so that the muxer writes the index (moov) that makes the file playable;
    // cut off without it the file cannot be played. True when the file was finished cleanly.
    bool finish(int timeoutMs) {
        gst_element_send_event(pipeline, gst_event_new_eos());
        const MessagePtr message =
            pop(timeoutMs, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!message) {
            qCWarning(lcVoice) << "[VoiceRecorder] The recording did not finish within" << timeoutMs
                               << "ms";
            return false;
        }
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
            qCWarning(lcVoice).noquote()
                << "[VoiceRecorder] The recording failed:" << describeError(message.get());
            return false;
        }
        return true;
    }
};

namespace {

// source → convert/resample → 44.1 kHz stereo → AAC-LC 128 kbit/s → MP4 → the file. The capture
// is taken as the device gives it: no gain control, echo cancelling or noise suppression.
// Only the source comes from a description (a setting, never outside input); the file's path is
// set as a property, never written into a description.
bool assemble(GstElement *source, GstElement *const (&chain)[8], const QString &path) {
    GstElement *capsFilter = chain[2];
    GstElement *encoder = chain[4];
    GstElement *fileSink = chain[7];

    GstCaps *caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, 44100, "channels",
                                        G_TYPE_INT, 2, nullptr);
    g_object_set(capsFilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // Set from text: GStreamer converts to whatever integer type the chosen encoder declares.
    gst_util_set_object_arg(G_OBJECT(encoder), "bitrate", "128000");
    g_object_set(fileSink, "location", QFile::encodeName(path).constData(), nullptr);

    if (!gst_element_link(source, chain[0]))
        return false;
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        if (!gst_element_link(chain[i], chain[i + 1]))
            return false;
    }
    return true;
}

} // namespace

VoiceRecorder::VoiceRecorder(VoiceRecorderOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options)) {
    // Not awaited: loading has nothing to report (a missing element makes start() fail), and a
    // start() that comes first simply waits inside GStreamer for the loading to end.
    static std::once_flag warmUp;
    std::call_once(warmUp, [] { (void)QtConcurrent::run(&VoiceRecorder::prepare); });
}

void VoiceRecorder::prepare() {
    ensureGstreamer();
    for (const char *name :
         {"avenc_aac", "voaacenc", "aacparse", "mp4mux", "audioconvert", "audioresample"}) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory)
            continue;
        if (GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
            gst_object_unref(loaded);
        gst_object_unref(factory);
    }
}

VoiceRecorder::~VoiceRecorder() {
    dispose();
}

bool VoiceRecorder::start() {
    if (recording())
        return true;
    m_pipeline.reset();
    ensureGstreamer();

    // The folder is the composer's private one; creating it here would give it the wrong owner
    // or permissions.
    if (m_options.folder.isEmpty() || !QFileInfo(m_options.folder).isDir()) {
        qCWarning(lcVoice) << "[VoiceRecorder] No folder to record into:" << m_options.folder;
        return false;
    }
    QString description = m_options.source.trimmed();
    if (description.isEmpty())
        description = qEnvironmentVariable("PALVIO_AUDIO_SOURCE").trimmed();
    if (description.isEmpty())
        description = defaultMicrophone();

    GError *parseError = nullptr;
    GstElement *source =
        gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &parseError);
    if (parseError || !source) {
        qCWarning(lcVoice).noquote()
            << "[VoiceRecorder] No microphone from" << description << ":"
            << QString::fromUtf8(parseError ? parseError->message : "no element");
        g_clear_error(&parseError);
        if (source)
            gst_object_unref(gst_object_ref_sink(source));
        return false;
    }

    auto pipeline = std::make_unique<Pipeline>();
    gst_bin_add(GST_BIN(pipeline->pipeline), source);
    GstElement *encoder = pipeline->add("avenc_aac");
    if (!encoder)
        encoder = pipeline->add("voaacenc");
    GstElement *const chain[8] = {
        pipeline->add("audioconvert"),
        pipeline->add("audioresample"),
        pipeline->add("capsfilter"),
        pipeline->add("audioconvert"),
        encoder,
        pipeline->add("aacparse"),
        pipeline->add("mp4mux"),
        pipeline->add("filesink"),
    };
    for (GstElement *element : chain) {
        if (!element) {
            qCWarning(lcVoice) << "[VoiceRecorder] A GStreamer element for voice notes is "
                                  "missing (AAC encoder, aacparse, mp4mux or a base element)";
            return false;
        }
    }

    const QString path =
        QDir(m_options.folder)
            .filePath(QStringLiteral("voice_%1.m4a").arg(clockNow(m_options).toMSecsSinceEpoch()));
    if (!assemble(source, chain, path)) {
        qCWarning(lcVoice).noquote()
            << "[VoiceRecorder] The source" << description << "cannot feed the encoder";
        return false;
    }
    if (!pipeline->play(m_options.startTimeoutMs)) {
        // The file sink opens (creates) the file before the source is asked to start.
        pipeline.reset();
        QFile::remove(path);
        return false;
    }
    m_pipeline = std::move(pipeline);
    m_path = path;
    m_startedAt = clockNow(m_options);
    return true;
}

std::optional<PickedFile> VoiceRecorder::stop() {
    if (!m_startedAt)
        return std::nullopt;
    const bool tooShort = elapsed() < m_options.minimumMs;
    m_startedAt.reset();
    const bool finished = m_pipeline && m_pipeline->finish(m_options.stopTimeoutMs);
    m_pipeline.reset();

    if (!m_path || !QFileInfo(*m_path).isFile())
        return std::nullopt;
    // A file that did not finish has no index and would not play anywhere: nothing to send.
    if (tooShort || !finished) {
        QFile::remove(*m_path);
        return std::nullopt;
    }
    QFile file(*m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcVoice) << "[VoiceRecorder] The recording cannot be read:" << file.errorString();
        return std::nullopt;
    }
    const qsizetype slash = m_path->lastIndexOf(QLatin1Char('/'));
    return PickedFile{m_path->mid(slash + 1), file.readAll(), QStringLiteral("audio/mp4")};
}

void VoiceRecorder::cancel() {
    m_startedAt.reset();
    if (!m_pipeline)
        return;
    // No end-of-stream: the file is thrown away, so there is nothing to wait for.
    m_pipeline.reset();
    if (m_path)
        QFile::remove(*m_path);
}

qint64 VoiceRecorder::elapsed() const {
    return m_startedAt ? m_startedAt->msecsTo(clockNow(m_options)) : 0;
}

// A recording still running when the composer goes away would never be sent and its file has no
// index yet, so it goes the way of a cancelled one.
void VoiceRecorder::dispose() {
    cancel();
}

} // namespace palvio

// The meta-object in this object file: linking the recorder does not pull in the meta-objects
// (and so the code) of every other class of the library.
#include "moc_voice_recorder.cpp"
