#include "ui/kit/soft_shadow.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <cmath>
#include <memory>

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

// The pictures made so far, by look. A screen has a few looks (a card, a sheet, a button), so
// the cache stays small; it is emptied should it ever grow past that.
constexpr int kPicturesKept = 64;
QMutex picturesLock;
QHash<QString, QImage> &pictures() {
    static QHash<QString, QImage> made;
    return made;
}

// One texture per window and look, shared by the nodes that show it and released with the
// last of them. Nodes are made and destroyed on the window's render thread.
using SharedTexture = std::shared_ptr<QSGTexture>;
QMutex texturesLock;
QHash<std::pair<const QQuickWindow *, QString>, std::weak_ptr<QSGTexture>> &textures() {
    static QHash<std::pair<const QQuickWindow *, QString>, std::weak_ptr<QSGTexture>> made;
    return made;
}

SharedTexture textureFor(QQuickWindow *window, const QString &key, const QImage &picture) {
    const QMutexLocker lock(&texturesLock);
    auto &made = textures();
    if (SharedTexture found = made.value({window, key}).lock())
        return found;
    // Entries whose nodes are all gone (of windows since closed, too) are dropped on the way.
    for (auto it = made.begin(); it != made.end();)
        it = it.value().expired() ? made.erase(it) : std::next(it);
    SharedTexture texture(window->createTextureFromImage(picture));
    made.insert({window, key}, texture);
    return texture;
}

// The image node of a shadow, holding its share of the texture.
class ShadowNode : public QSGNode {
public:
    explicit ShadowNode(QSGImageNode *image)
        : m_image(image) {
        appendChildNode(image);
    }
    void show(SharedTexture texture, const QString &key, const QRectF &rect) {
        if (key != m_key) {
            m_image->setTexture(texture.get());
            m_texture = std::move(texture);
            m_key = key;
        }
        m_image->setRect(rect);
        m_image->setSourceRect(QRectF(QPointF(0, 0), m_texture->textureSize()));
    }
    ~ShadowNode() override {
        // The image node goes first: it must not outlive the texture it shows.
        removeChildNode(m_image);
        delete m_image;
    }

private:
    QSGImageNode *m_image;
    SharedTexture m_texture;
    QString m_key;
};

} // namespace

SoftShadow::SoftShadow(QQuickItem *parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void SoftShadow::repaint() {
    emit changed();
    update();
}

void SoftShadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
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

QString SoftShadow::key(qreal devicePixelRatio) const {
    const QSize size(int(std::ceil(width())), int(std::ceil(height())));
    const QRectF box = QRectF(m_margin, m_margin, width() - 2 * m_margin, height() - 2 * m_margin)
                           .translated(m_dx, m_dy)
                           .adjusted(-m_spread, -m_spread, m_spread, m_spread);
    return QStringLiteral("%1x%2 %3 %4 %5 %6 %7 %8 %9 ")
               .arg(size.width())
               .arg(size.height())
               .arg(box.x())
               .arg(box.y())
               .arg(box.width())
               .arg(box.height())
               .arg(m_shapeRadius + m_spread)
               .arg(m_blur)
               .arg(devicePixelRatio) +
           m_color.name(QColor::HexArgb) + (smooth() ? QLatin1Char('s') : QLatin1Char('-'));
}

QImage SoftShadow::picture(qreal devicePixelRatio) const {
    const QSize size(int(std::ceil(width())), int(std::ceil(height())));
    if (size.isEmpty())
        return {};
    const QString look = key(devicePixelRatio);
    {
        const QMutexLocker lock(&picturesLock);
        if (const auto found = pictures().constFind(look); found != pictures().constEnd())
            return *found;
    }
    const QRectF box = QRectF(m_margin, m_margin, width() - 2 * m_margin, height() - 2 * m_margin)
                           .translated(m_dx, m_dy)
                           .adjusted(-m_spread, -m_spread, m_spread, m_spread);
    const QImage coverage = mask(size, box, m_shapeRadius + m_spread, m_blur);
    QImage coloured(size, QImage::Format_ARGB32_Premultiplied);
    coloured.fill(Qt::transparent);
    {
        QPainter p(&coloured);
        p.fillRect(coloured.rect(), m_color);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, coverage);
    }
    // At a pixel ratio other than 1 the picture is drawn scaled into one of the screen's
    // pixels, as a painted item of this size would be.
    QImage shown = coloured;
    if (!qFuzzyCompare(devicePixelRatio, 1.0)) {
        shown = QImage(QSize(int(std::ceil(width() * devicePixelRatio)),
                             int(std::ceil(height() * devicePixelRatio))),
                       QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        QPainter p(&shown);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth());
        p.scale(devicePixelRatio, devicePixelRatio);
        p.drawImage(0, 0, coloured);
    }
    const QMutexLocker lock(&picturesLock);
    if (pictures().size() >= kPicturesKept)
        pictures().clear();
    pictures().insert(look, shown);
    return shown;
}

QSGNode *SoftShadow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<ShadowNode *>(old);
    QQuickWindow *shownIn = window();
    const qreal ratio = shownIn ? shownIn->effectiveDevicePixelRatio() : 1.0;
    const QImage image = shownIn ? picture(ratio) : QImage();
    if (image.isNull()) {
        delete node;
        return nullptr;
    }
    const QString look = key(ratio);
    SharedTexture texture = textureFor(shownIn, look, image);
    if (!texture) {
        delete node;
        return nullptr;
    }
    if (!node) {
        QSGImageNode *imageNode = shownIn->createImageNode();
        imageNode->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
        node = new ShadowNode(imageNode);
    }
    node->show(std::move(texture), look, QRectF(0, 0, std::ceil(width()), std::ceil(height())));
    return node;
}

} // namespace palvio
