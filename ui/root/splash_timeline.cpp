#include "ui/root/splash_timeline.h"

#include <QPointF>
#include <algorithm>

namespace palvio {

namespace {

QEasingCurve cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

SplashTimeline::SplashTimeline(QObject *parent)
    : QObject(parent) {
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(value.toReal()); });
    connect(&m_animation, &QAbstractAnimation::stateChanged, this, &SplashTimeline::runningChanged);
}

QEasingCurve SplashTimeline::easeOut() {
    return cubicBezier(0.0, 0.0, 0.58, 1.0);
}

QEasingCurve SplashTimeline::easeOutCubic() {
    return cubicBezier(0.215, 0.61, 0.355, 1.0);
}

qreal SplashTimeline::slice(qreal t, qreal begin, qreal end, const QEasingCurve &curve) {
    if (t <= begin)
        return 0;
    if (t >= end)
        return 1;
    return curve.valueForProgress((t - begin) / (end - begin));
}

void SplashTimeline::setProgress(qreal progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    if (qFuzzyCompare(progress + 1, m_progress + 1))
        return;
    m_progress = progress;
    emit changed();
}

void SplashTimeline::setDuration(int ms) {
    if (ms == m_duration)
        return;
    m_duration = ms;
    emit durationChanged();
}

bool SplashTimeline::running() const {
    return m_animation.state() == QAbstractAnimation::Running;
}

qreal SplashTimeline::markFade() const {
    static const QEasingCurve curve = easeOut();
    return slice(m_progress, 0.0, 0.45, curve);
}
qreal SplashTimeline::markRise() const {
    static const QEasingCurve curve = easeOutCubic();
    return slice(m_progress, 0.0, 0.6, curve);
}
qreal SplashTimeline::wordFade() const {
    static const QEasingCurve curve = easeOut();
    return slice(m_progress, 0.32, 0.8, curve);
}
qreal SplashTimeline::wordSlide() const {
    static const QEasingCurve curve = easeOutCubic();
    return slice(m_progress, 0.32, 0.85, curve);
}
qreal SplashTimeline::glow() const {
    static const QEasingCurve curve = easeOut();
    return slice(m_progress, 0.0, 0.7, curve);
}

void SplashTimeline::play() {
    m_animation.stop();
    m_animation.setStartValue(m_progress);
    m_animation.setDuration(int(m_duration * (1 - m_progress)));
    m_animation.start();
}

void SplashTimeline::finish() {
    m_animation.stop();
    setProgress(1);
}

} // namespace palvio
