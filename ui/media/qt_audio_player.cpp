/*
 * Wraps one media player and its audio output, passing each command straight to the player and
 * turning its state, position, duration and error signals into those of AudioPlayer.
 */
#include "ui/media/qt_audio_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace palvio {

QtAudioPlayer::QtAudioPlayer(QObject *parent)
    : AudioPlayer(parent)
    , m_output(std::make_unique<QAudioOutput>())
    , m_player(std::make_unique<QMediaPlayer>()) {
    // The player only borrows the output; m_output keeps ownership, so it has to outlive the
    // player.
    m_player->setAudioOutput(m_output.get());
    connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                // Paused and stopped both report false.
                emit playingChanged(state == QMediaPlayer::PlayingState);
            });
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, &AudioPlayer::positionChanged);
    connect(m_player.get(), &QMediaPlayer::durationChanged, this, &AudioPlayer::durationChanged);
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString &text) {
                if (error != QMediaPlayer::NoError)
                    emit failed(text);
            });
}

QtAudioPlayer::~QtAudioPlayer() {
    // Released in order: the player still refers to the output while it stops.
    m_player->stop();
    m_player.reset();
}

void QtAudioPlayer::play(const QUrl &url) {
    // Setting the source loads the media afresh, so an unchanged address is left alone: play()
    // after pause() then resumes where it was.
    if (m_player->source() != url)
        m_player->setSource(url);
    m_player->play();
}

void QtAudioPlayer::pause() {
    m_player->pause();
}

void QtAudioPlayer::stop() {
    m_player->stop();
}

void QtAudioPlayer::setRate(qreal rate) {
    m_player->setPlaybackRate(rate);
}

void QtAudioPlayer::seek(qint64 milliseconds) {
    m_player->setPosition(milliseconds);
}

} // namespace palvio
