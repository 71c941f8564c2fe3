#include "ui/media/pan_zoom.h"

#include <QtMath>

namespace palvio {

PanZoom::PanZoom(QObject *parent)
    : QObject(parent) {}

void PanZoom::setViewport(QSizeF size) {
    if (size == m_viewport)
        return;
    m_viewport = size;
    clampOffset();
    emit changed();
}

void PanZoom::setFitted(QSizeF size) {
    if (size == m_fitted)
        return;
    m_fitted = size;
    clampOffset();
    emit changed();
}

void PanZoom::zoomBy(qreal factor, QPointF at) {
    if (factor <= 0 || !qIsFinite(factor))
        return;
    const qreal next = qBound(minScale, m_scale * factor, maxScale);
    if (qFuzzyCompare(next, m_scale))
        return;
    // The point under `at`, relative to the viewport's centre, stays under it.
    const QPointF centre(m_viewport.width() / 2, m_viewport.height() / 2);
    const QPointF anchor = at - centre;
    const qreal ratio = next / m_scale;
    m_offset = anchor - (anchor - m_offset) * ratio;
    m_scale = next;
    clampOffset();
    emit changed();
}

void PanZoom::wheel(qreal angleDeltaY, QPointF at) {
    zoomBy(qPow(1.2, angleDeltaY / 120.0), at);
}

void PanZoom::pan(qreal dx, qreal dy) {
    const QPointF before = m_offset;
    m_offset += QPointF(dx, dy);
    clampOffset();
    if (m_offset != before)
        emit changed();
}

void PanZoom::reset() {
    m_scale = 1;
    m_offset = {};
    emit changed();
}

void PanZoom::clampOffset() {
    // A picture smaller than the viewport stays centred; a larger one may move until its edge
    // meets the viewport's.
    const qreal spareX = qMax<qreal>(0, (m_fitted.width() * m_scale - m_viewport.width()) / 2);
    const qreal spareY = qMax<qreal>(0, (m_fitted.height() * m_scale - m_viewport.height()) / 2);
    m_offset.setX(qBound(-spareX, m_offset.x(), spareX));
    m_offset.setY(qBound(-spareY, m_offset.y(), spareY));
}

} // namespace palvio
