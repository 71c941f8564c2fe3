#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

#include <QtQml/qqml.h>

namespace palvio {

// The start-up animation's one controller: a progress from 0 to 1 over 1100 ms, and five values
// each taken from its own slice of that timeline with its own easing:
// mark fade 0-0.45 (ease-out), mark rise 0-0.6 (ease-out cubic), word fade 0.32-0.8 (ease-out),
// word slide 0.32-0.85 (ease-out cubic), glow 0-0.7 (ease-out).
class SplashTimeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(qreal markFade READ markFade NOTIFY changed)
    Q_PROPERTY(qreal markRise READ markRise NOTIFY changed)
    Q_PROPERTY(qreal wordFade READ wordFade NOTIFY changed)
    Q_PROPERTY(qreal wordSlide READ wordSlide NOTIFY changed)
    Q_PROPERTY(qreal glow READ glow NOTIFY changed)

public:
    explicit SplashTimeline(QObject *parent = nullptr);

    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);
    int duration() const { return m_duration; }
    void setDuration(int ms);
    bool running() const;

    qreal markFade() const;
    qreal markRise() const;
    qreal wordFade() const;
    qreal wordSlide() const;
    qreal glow() const;

    // Runs forward once from where it is.
    Q_INVOKABLE void play();
    // Jumps to the end: everything shown at once, no movement.
    Q_INVOKABLE void finish();

    // The eased value of the slice [begin, end] of a timeline at t.
    static qreal slice(qreal t, qreal begin, qreal end, const QEasingCurve &curve);
    static QEasingCurve easeOut();
    static QEasingCurve easeOutCubic();

signals:
    void changed();
    void durationChanged();
    void runningChanged();

private:
    QVariantAnimation m_animation;
    qreal m_progress = 0;
    int m_duration = 1100;
};

} // namespace palvio
