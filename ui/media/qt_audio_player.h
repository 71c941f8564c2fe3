#pragma once

#include "core/media/audio_player.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace palvio {

// Plays through Qt Multimedia (the GStreamer backend here). Works without a sound card: the
// backend then plays into a null sink, which keeps the clock, seeking and the rate.
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject *parent = nullptr);
    ~QtAudioPlayer() override;

    void play(const QUrl &url) override;
    void pause() override;
    void stop() override;
    void setRate(qreal rate) override;
    void seek(qint64 milliseconds) override;

private:
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};

} // namespace palvio
