/*
 * Draws two decorative Qt Quick items with QPainter: a full-size backdrop and a one-colour mark.
 * Their setters ignore an unchanged value; otherwise they store it, emit changed() for the
 * bindings and call update(), which schedules a repaint. The paint methods then work everything
 * out again from the stored colour or theme and the current size, so no geometry is kept between
 * calls.
 */
#include "ui/auth/auth_art.h"

#include <QLinearGradient>
#include <QPainter>

namespace palvio {

AuthBackdropArt::AuthBackdropArt(QQuickItem *parent)
    : QQuickPaintedItem(parent) {}

void AuthBackdropArt::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit changed();
    update();
}

void AuthBackdropArt::paint(QPainter *painter) {
    const qreal w = width();
    const qreal h = height();
    if (w <= 0 || h <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h);
    if (m_dark) {
        sky.setColorAt(0, QColor(0xFF0C1422));
        sky.setColorAt(0.55, QColor(0xFF090D14));
        sky.setColorAt(1, QColor(0xFF080B11));
    } else {
        sky.setColorAt(0, QColor(0xFFEEF4FF));
        sky.setColorAt(0.55, QColor(0xFFF8FAFC));
        sky.setColorAt(1, QColor(0xFFF8FAFC));
    }
    painter->fillRect(QRectF(0, 0, w, h), sky);

    // The dot grid fades out towards the bottom so the form stays calm.
    const qreal step = 22;
    // Starting at half a step, 11, centres the dots in cells of 22. The fade runs from 1 at the
    // top to 0.25 at the bottom; halfway down it is 0.625, which gives a dark-theme alpha of
    // 0.0625.
    for (qreal y = step / 2; y < h; y += step) {
        const qreal fade = 1.0 - 0.75 * (y / h);
        QColor dot = m_dark ? QColor(0x60, 0xA5, 0xFA) : QColor(0x25, 0x63, 0xEB);
        dot.setAlphaF(float((m_dark ? 0.10 : 0.08) * fade));
        painter->setPen(Qt::NoPen);
        painter->setBrush(dot);
        for (qreal x = step / 2; x < w; x += step)
            painter->drawEllipse(QPointF(x, y), 1.1, 1.1);
    }

    // Two soft waves along the top edge.
    const auto wave = [&](qreal depth, qreal phase, QColor colour) {
        QPainterPath path;
        path.moveTo(0, 0);
        path.lineTo(0, depth);
        const int segments = 4;
        for (int i = 0; i < segments; ++i) {
            const qreal x0 = w * i / segments;
            const qreal x1 = w * (i + 1) / segments;
            // A negative lift bends the segment upwards. Neighbouring segments alternate, and a
            // phase of 1 swaps them, so the two waves do not run in parallel.
            const qreal lift = ((i + int(phase)) % 2 == 0) ? -depth * 0.35 : depth * 0.35;
            // Both control points share one height, so the curve covers three quarters of the
            // lift: at depth 100 it reaches 73.75 or 126.25 and returns to 100 at each joint.
            path.cubicTo(x0 + (x1 - x0) / 3, depth + lift, x0 + 2 * (x1 - x0) / 3, depth + lift, x1,
                         depth);
        }
        path.lineTo(w, 0);
        path.closeSubpath();
        painter->fillPath(path, colour);
    };
    const QColor brand = m_dark ? QColor(0x60, 0xA5, 0xFA) : QColor(0x25, 0x63, 0xEB);
    QColor first = brand;
    first.setAlphaF(m_dark ? 0.07f : 0.06f);
    QColor second = brand;
    second.setAlphaF(m_dark ? 0.05f : 0.045f);
    // The depth follows the height up to a limit: 800 gives 144, while 1000 would give 180 and
    // stays at 150.
    wave(std::min(150.0, h * 0.18), 0, first);
    wave(std::min(96.0, h * 0.12), 1, second);
}

AppleMark::AppleMark(QQuickItem *parent)
    : QQuickPaintedItem(parent) {}

void AppleMark::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    emit changed();
    update();
}

// The outline is drawn in a box of 100 by 100 units, which paint() relies on when it scales.
QPainterPath AppleMark::shape() {
    QPainterPath body;
    body.moveTo(50, 30);
    body.cubicTo(44, 25, 30, 22, 21, 31);
    body.cubicTo(11, 42, 13, 63, 22, 77);
    body.cubicTo(28, 87, 35, 93, 42, 91);
    body.cubicTo(46, 90, 48, 88, 50, 88);
    body.cubicTo(52, 88, 54, 90, 58, 91);
    body.cubicTo(66, 93, 72, 86, 78, 77);
    body.cubicTo(81, 72, 83, 67, 84, 64);
    body.cubicTo(74, 59, 71, 43, 81, 36);
    body.cubicTo(76, 28, 66, 25, 60, 27);
    body.cubicTo(56, 28, 53, 30, 50, 30);
    body.closeSubpath();
    QPainterPath leaf;
    leaf.moveTo(50, 25);
    leaf.cubicTo(50, 15, 57, 8, 65, 6);
    leaf.cubicTo(66, 15, 59, 23, 50, 25);
    leaf.closeSubpath();
    return body.united(leaf);
}

void AppleMark::paint(QPainter *painter) {
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // The offset is applied before the scaling, so it is in item units: at 120 by 80 the mark is
    // 80 wide and starts 20 from the left.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 100, side / 100);
    painter->fillPath(shape(), m_color);
}

} // namespace palvio
