/*
 * Paints a two-colour radial gradient from settings held in item pixels. A setter that gets a
 * different value stores it and calls repaint, which notifies bindings and schedules a paint.
 */
#include "ui/kit/radial_glow.h"

#include <QPainter>
#include <QRadialGradient>

namespace palvio {

RadialGlow::RadialGlow(QQuickItem *parent)
    : QQuickPaintedItem(parent) {}

void RadialGlow::repaint() {
    emit changed();
    update();
}

void RadialGlow::setCenterX(qreal v) {
    if (qFuzzyCompare(v, m_cx))
        return;
    m_cx = v;
    repaint();
}
void RadialGlow::setCenterY(qreal v) {
    if (qFuzzyCompare(v, m_cy))
        return;
    m_cy = v;
    repaint();
}
void RadialGlow::setRadius(qreal v) {
    if (qFuzzyCompare(v, m_radius))
        return;
    m_radius = v;
    repaint();
}
void RadialGlow::setInnerColor(const QColor &c) {
    if (c == m_inner)
        return;
    m_inner = c;
    repaint();
}
void RadialGlow::setOuterColor(const QColor &c) {
    if (c == m_outer)
        return;
    m_outer = c;
    repaint();
}
void RadialGlow::setFilling(bool f) {
    if (f == m_filling)
        return;
    m_filling = f;
    repaint();
}

void RadialGlow::paint(QPainter *painter) {
    // Without a positive radius there is no circle, and nothing is drawn even when filling.
    if (m_radius <= 0)
        return;
    QRadialGradient gradient(QPointF(m_cx, m_cy), m_radius);
    gradient.setColorAt(0, m_inner);
    gradient.setColorAt(1, m_outer);
    // Past the radius the outer colour carries on, which colours the rest of the rectangle when
    // filling.
    gradient.setSpread(QGradient::PadSpread);
    painter->setRenderHint(QPainter::Antialiasing);
    // The painter's default pen would otherwise outline the shape.
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    if (m_filling)
        painter->drawRect(QRectF(0, 0, width(), height()));
    else
        painter->drawEllipse(QPointF(m_cx, m_cy), m_radius, m_radius);
}

} // namespace palvio
