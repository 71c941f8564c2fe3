/*
 * Links a voice note's controls to its player. Commands go down to the player, while playing
 * state, position and duration change only when its signals report them, each followed by
 * changed() so that views read the properties again. An address that cannot be fetched, or a start
 * that fails, ends with the address going to a UrlOpener.
 */
#include "ui/media/audio_bubble_state.h"

#include "core/media/media_address.h"
#include "core/platform/url_opener.h"
#include "ui/media/qt_audio_player.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAudio, "palvio.media.audio")

namespace palvio {

AudioBubbleState::AudioBubbleState(QObject *parent)
    : AudioBubbleState(std::make_unique<QtAudioPlayer>(), nullptr, parent) {}

AudioBubbleState::AudioBubbleState(std::unique_ptr<AudioPlayer> player, UrlOpener *opener,
                                   QObject *parent)
    : QObject(parent)
    , m_player(std::move(player))
    , m_opener(opener) {
    attach();
}

AudioBubbleState::~AudioBubbleState() {
    // The bubble stops listening first, then releases its player, which stops the note.
    if (m_player) {
        disconnect(m_player.get(), nullptr, this, nullptr);
        m_player->stop();
    }
}

void AudioBubbleState::attach() {
    if (!m_player)
        return;
    connect(m_player.get(), &AudioPlayer::playingChanged, this, [this](bool playing) {
        m_playing = playing;
        // Once sound has started, a later failure is only logged and no longer sends the address
        // to the opener.
        if (playing)
            m_starting = false;
        emit changed();
    });
    connect(m_player.get(), &AudioPlayer::positionChanged, this, [this](qint64 ms) {
        m_position = ms;
        emit changed();
    });
    connect(m_player.get(), &AudioPlayer::durationChanged, this, [this](qint64 ms) {
        m_duration = ms;
        emit changed();
    });
    connect(m_player.get(), &AudioPlayer::failed, this, [this](const QString &reason) {
        qCInfo(lcAudio).noquote() << "[Audio] a voice note did not play:" << reason;
        if (m_starting)
            fallBack();
    });
}

void AudioBubbleState::setUrl(const QString &url) {
    if (url == m_url)
        return;
    m_url = url;
    emit changed();
}

QString AudioBubbleState::positionText() const {
    return media::clockText(m_position);
}

QString AudioBubbleState::durationText() const {
    return media::clockText(m_duration);
}

QString AudioBubbleState::rateText() const {
    return QString::number(m_rate) + QLatin1Char('x');
}

// Thresholds lie midway between the steps, so a slightly inexact rate still moves on: 1 is below
// 1.25 and gives 1.5, 1.5 is below 1.75 and gives 2, and 2 wraps to 1.
qreal AudioBubbleState::nextRate(qreal rate) {
    if (rate < 1.25)
        return 1.5;
    if (rate < 1.75)
        return 2;
    return 1;
}

void AudioBubbleState::toggle() {
    if (!m_player)
        return;
    if (m_playing) {
        m_player->pause();
        return;
    }
    if (!media::isFetchable(m_url)) {
        fallBack();
        return;
    }
    // Set before play(), so that a failure reported from within that call already counts as a
    // failed start.
    m_starting = true;
    m_player->play(QUrl(m_url));
    if (m_rate != 1)
        m_player->setRate(m_rate);
}

void AudioBubbleState::fallBack() {
    // When the app cannot play it, the system's browser or player may.
    m_starting = false;
    DesktopUrlOpener desktop;
    UrlOpener &opener = m_opener ? *m_opener : static_cast<UrlOpener &>(desktop);
    if (!opener.open(QUrl(m_url)))
        qCInfo(lcAudio) << "[Audio] the system could not open the voice note either";
    emit openedExternally(m_url);
}

void AudioBubbleState::cycleRate() {
    m_rate = nextRate(m_rate);
    if (m_player)
        m_player->setRate(m_rate);
    emit changed();
}

void AudioBubbleState::seek(qreal milliseconds) {
    // The cast cuts off the fraction: 1999.9 seeks to 1999. m_position waits for the player's
    // report.
    if (m_player)
        m_player->seek(qint64(milliseconds));
}

} // namespace palvio
