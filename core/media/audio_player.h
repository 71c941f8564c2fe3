#pragma once

#include <QObject>
#include <QUrl>

namespace palvio {

// The platform's audio player as a voice-note bubble uses it: plays one address from the
// network, seeks, changes the rate, and reports its state, position and length.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts (or resumes) playing `url`. Failing to start is reported through failed().
    virtual void play(const QUrl &url) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setRate(qreal rate) = 0;
    virtual void seek(qint64 milliseconds) = 0;

signals:
    void playingChanged(bool playing);
    void positionChanged(qint64 milliseconds);
    void durationChanged(qint64 milliseconds);
    // The address could not be played.
    void failed(QString reason);
};

} // namespace palvio
