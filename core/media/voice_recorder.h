#pragma once

#include "core/media/picked_file.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace palvio {

struct VoiceRecorderOptions {
    // The folder recordings are written to (the private recordings folder).
    QString folder;
    // The GStreamer source element description: "" for the default microphone (pulsesrc when a
    // sound server runs, else alsasrc); tests give "audiotestsrc is-live=true". Read from
    // PALVIO_AUDIO_SOURCE when empty.
    QString source;
    // Recordings shorter than this are discarded.
    qint64 minimumMs = 700;
    // How long start() waits for the microphone to deliver sound before it gives up.
    int startTimeoutMs = 1500;
    // How long stop() waits for the file to be finished (end-of-stream through the muxer).
    int stopTimeoutMs = 2000;
    // The clock for file names and durations; the system clock when empty.
    std::function<QDateTime()> now;
};

// Records one voice note at a time to "voice_<ms since epoch>.m4a": AAC-LC 128 kbit/s,
// 44.1 kHz, 2 channels in MP4, stopped with end-of-stream so the file is playable.
class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    explicit VoiceRecorder(VoiceRecorderOptions options = {}, QObject *parent = nullptr);
    ~VoiceRecorder() override;

    // False when no microphone can be opened (nothing is left recording).
    bool start();
    // The note, or none: not recording, no file, or shorter than the minimum (file deleted).
    std::optional<PickedFile> stop();
    // Stops and deletes the file.
    void cancel();
    // Milliseconds since start; 0 while not recording.
    qint64 elapsed() const;
    bool recording() const { return m_startedAt.has_value(); }
    const std::optional<QString> &path() const { return m_path; }
    void dispose();

    // Initialises GStreamer and loads the elements a recording uses. Loading the AAC encoder's
    // plugin takes ~150 ms the first time, a pause the record button should not cause: the first
    // recorder constructed runs this on a pool thread. Safe on any thread, cheap after the first.
    static void prepare();

private:
    struct Pipeline;
    VoiceRecorderOptions m_options;
    std::unique_ptr<Pipeline> m_pipeline;
    std::optional<QString> m_path;
    std::optional<QDateTime> m_startedAt;
};

} // namespace palvio
