#include "ui/kit/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace palvio {

namespace {

// One pass of a running-sum box blur along rows (horizontal) or columns.
void boxPass(QImage &image, int radius, bool horizontal) {
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    std::vector<int> line(length);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar & {
            return horizontal ? image.scanLine(l)[i] : image.scanLine(i)[l];
        };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum -= (out >= 0) ? line[out] : 0;
            sum += (in < length) ? line[in] : 0;
        }
    }
}

} // namespace

SoftShadow::SoftShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent) {}

void SoftShadow::repaint() {
    emit changed();
    update();
}

void SoftShadow::setColor(const QColor &c) {
    if (c == m_color)
        return;
    m_color = c;
    repaint();
}
void SoftShadow::setShapeRadius(qreal r) {
    if (qFuzzyCompare(r, m_shapeRadius))
        return;
    m_shapeRadius = r;
    repaint();
}
void SoftShadow::setBlur(qreal b) {
    if (qFuzzyCompare(b, m_blur))
        return;
    m_blur = b;
    repaint();
}
void SoftShadow::setSpread(qreal s) {
    if (qFuzzyCompare(s, m_spread))
        return;
    m_spread = s;
    repaint();
}
void SoftShadow::setDx(qreal d) {
    if (qFuzzyCompare(d, m_dx))
        return;
    m_dx = d;
    repaint();
}
void SoftShadow::setDy(qreal d) {
    if (qFuzzyCompare(d, m_dy))
        return;
    m_dy = d;
    repaint();
}
void SoftShadow::setMargin(qreal m) {
    if (qFuzzyCompare(m, m_margin))
        return;
    m_margin = m;
    repaint();
}

QImage SoftShadow::mask(QSize size, QRectF box, qreal radius, qreal blur) {
    QImage image(size, QImage::Format_Alpha8);
    image.fill(0);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const qreal r = std::min({radius, box.width() / 2, box.height() / 2});
        path.addRoundedRect(box, r, r);
        p.fillPath(path, QColor(0, 0, 0, 255));
    }
    // A blur radius b spreads like a Gaussian of sigma b / sqrt(3) + 0.5; three box passes of
    // the matching width come close to it.
    const qreal sigma = blur * 0.57735 + 0.5;
    const int boxRadius = std::max(0, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    if (blur > 0 && boxRadius > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(image, boxRadius, true);
            boxPass(image, boxRadius, false);
        }
    }
    return image;
}

void SoftShadow::paint(QPainter *painter) {
    const QSize size(int(std::ceil(width())), int(std::ceil(height())));
    if (size.isEmpty())
        return;
    const QRectF box = QRectF(m_margin, m_margin, width() - 2 * m_margin, height() - 2 * m_margin)
                           .translated(m_dx, m_dy)
                           .adjusted(-m_spread, -m_spread, m_spread, m_spread);
    const QString key = QStringLiteral("%1x%2 %3 %4 %5 %6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(box.x())
                            .arg(box.y())
                            .arg(m_shapeRadius)
                            .arg(m_blur) +
                        m_color.name(QColor::HexArgb);
    if (key != m_cacheKey) {
        const QImage coverage = mask(size, box, m_shapeRadius + m_spread, m_blur);
        QImage coloured(size, QImage::Format_ARGB32_Premultiplied);
        coloured.fill(Qt::transparent);
        QPainter p(&coloured);
        p.fillRect(coloured.rect(), m_color);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, coverage);
        p.end();
        m_cache = coloured;
        m_cacheKey = key;
    }
    painter->drawImage(0, 0, m_cache);
}

} // namespace palvio
