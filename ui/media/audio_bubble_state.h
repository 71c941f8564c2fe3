#pragma once

#include "core/media/audio_player.h"
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include <QtQml/qqml.h>

namespace palvio {

class UrlOpener;

// One voice note in a message bubble: its own player from creation until the bubble goes,
// play and pause, the 1 - 1.5 - 2 rate cycle, seeking, and the two clock texts.
class AudioBubbleState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(qreal rate READ rate NOTIFY changed)
    Q_PROPERTY(qint64 position READ position NOTIFY changed)
    Q_PROPERTY(qint64 duration READ duration NOTIFY changed)
    // The slider: from 0 to sliderMax (1 while the length is unknown), standing at sliderValue.
    Q_PROPERTY(qreal sliderMax READ sliderMax NOTIFY changed)
    Q_PROPERTY(qreal sliderValue READ sliderValue NOTIFY changed)
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    // "1x", "1.5x" or "2x".
    Q_PROPERTY(QString rateText READ rateText NOTIFY changed)
    Q_PROPERTY(bool faster READ faster NOTIFY changed)

public:
    using PlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

    explicit AudioBubbleState(QObject *parent = nullptr);
    // With a player of the caller's making (tests); `opener` receives the address when playing
    // cannot start (null: the desktop's).
    AudioBubbleState(std::unique_ptr<AudioPlayer> player, UrlOpener *opener,
                     QObject *parent = nullptr);
    ~AudioBubbleState() override;

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    bool playing() const { return m_playing; }
    qreal rate() const { return m_rate; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    qreal sliderMax() const { return m_duration > 0 ? qreal(m_duration) : 1.0; }
    qreal sliderValue() const { return qBound<qreal>(0, qreal(m_position), sliderMax()); }
    QString positionText() const;
    QString durationText() const;
    QString rateText() const;
    bool faster() const { return m_rate > 1; }

    // The next rate of the cycle 1, 1.5, 2, 1.
    static qreal nextRate(qreal rate);

    // Pauses while playing; otherwise starts playing at the chosen rate.
    Q_INVOKABLE void toggle();
    // Moves along the rate cycle and applies it at once, playing or not.
    Q_INVOKABLE void cycleRate();
    // Seeks to a slider value, in whole milliseconds.
    Q_INVOKABLE void seek(qreal milliseconds);

    AudioPlayer *player() const { return m_player.get(); }

signals:
    void changed();
    // Playing could not start and the address went to the system instead.
    void openedExternally(QString url);

private:
    void attach();
    void fallBack();

    std::unique_ptr<AudioPlayer> m_player;
    UrlOpener *m_opener = nullptr;
    QString m_url;
    bool m_playing = false;
    bool m_starting = false;
    qreal m_rate = 1;
    qint64 m_position = 0;
    qint64 m_duration = 0;
};

} // namespace palvio
