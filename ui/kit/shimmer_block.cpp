/*
 * Paints a rounded block, either flat or with a gradient placed by the phase. The block runs no
 * animation of its own: whoever sets the phase moves the band, and each changed value schedules a
 * new paint.
 */
#include "ui/kit/shimmer_block.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace palvio {

ShimmerBlock::ShimmerBlock(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

namespace {

template <typename T> bool assign(T &member, const T &value) {
    // Compares exactly, so even a tiny step of the phase repaints, while setting the same value
    // again emits nothing.
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

void ShimmerBlock::repaint() {
    emit changed();
    update();
}

void ShimmerBlock::setColor(const QColor &color) {
    if (assign(m_color, color))
        repaint();
}
void ShimmerBlock::setRadius(qreal radius) {
    if (assign(m_radius, radius))
        repaint();
}
void ShimmerBlock::setPhase(qreal phase) {
    if (assign(m_phase, phase))
        repaint();
}
void ShimmerBlock::setShimmering(bool on) {
    if (assign(m_shimmering, on))
        repaint();
}
void ShimmerBlock::setEdgeOpacity(qreal opacity) {
    if (assign(m_edge, opacity))
        repaint();
}
void ShimmerBlock::setCentreOpacity(qreal opacity) {
    if (assign(m_centre, opacity))
        repaint();
}

std::pair<qreal, qreal> ShimmerBlock::gradientSpan(qreal width, qreal phase) {
    // x in [-1, 1] maps to pixels as (x + 1) / 2 * width.
    const auto toPixels = [width](qreal x) { return (x + 1) / 2 * width; };
    // The span is always one width long and slides left as the phase grows. At width 200 it is 0
    // to 200 for phase 0, and -100 to 100 for phase 0.5.
    return {toPixels(-1 - 2 * phase), toPixels(1 - 2 * phase)};
}

void ShimmerBlock::paint(QPainter *painter) {
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    // Keeps the corners within half the shorter side: radius 8 on a block 10 high becomes 5.
    const qreal r = std::min({m_radius, box.width() / 2, box.height() / 2});
    QPainterPath shape;
    shape.addRoundedRect(box, r, r);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (!m_shimmering) {
        painter->fillPath(shape, m_color);
        return;
    }
    const auto [start, end] = gradientSpan(box.width(), m_phase);
    QLinearGradient gradient(start, 0, end, 0);
    QColor edge = m_color;
    // Multiplied, so a translucent colour stays translucent: alpha 0.5 at opacity 0.45 gives about
    // 0.225.
    edge.setAlphaF(float(m_color.alphaF() * m_edge));
    QColor centre = m_color;
    centre.setAlphaF(float(m_color.alphaF() * m_centre));
    gradient.setColorAt(0, edge);
    gradient.setColorAt(0.5, centre);
    gradient.setColorAt(1, edge);
    // Pixels outside the span take the edge colour, such as those from 100 to 200 in the phase 0.5
    // example.
    gradient.setSpread(QGradient::PadSpread);
    painter->fillPath(shape, gradient);
}

} // namespace palvio
