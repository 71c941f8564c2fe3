#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>

namespace palvio {

// A blurred shadow of a rounded box, painted on the CPU so that it looks the same with every
// scene graph backend (the software renderer has no shader effects). The item covers the box
// plus `margin` on every side, room for the blur to spread into.
//
// The picture depends only on the item's size and properties, and a list of cards has many
// shadows alike: they share one picture, made once, and in each window one texture of it.
class SoftShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal shapeRadius READ shapeRadius WRITE setShapeRadius NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY changed)
    Q_PROPERTY(qreal dx READ dx WRITE setDx NOTIFY changed)
    Q_PROPERTY(qreal dy READ dy WRITE setDy NOTIFY changed)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY changed)

public:
    explicit SoftShadow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    qreal shapeRadius() const { return m_shapeRadius; }
    void setShapeRadius(qreal r);
    qreal blur() const { return m_blur; }
    void setBlur(qreal b);
    qreal spread() const { return m_spread; }
    void setSpread(qreal s);
    qreal dx() const { return m_dx; }
    void setDx(qreal d);
    qreal dy() const { return m_dy; }
    void setDy(qreal d);
    qreal margin() const { return m_margin; }
    void setMargin(qreal m);

    // The shadow's picture for the current size and properties at the given pixel ratio, as the
    // item shows it (made once per distinct look and shared).
    QImage picture(qreal devicePixelRatio) const;

    // The shadow's coverage (0-255 per pixel) for a box in an image of the given size.
    static QImage mask(QSize size, QRectF box, qreal radius, qreal blur);

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void repaint();
    QString key(qreal devicePixelRatio) const;

    QColor m_color = QColor(0, 0, 0, 40);
    qreal m_shapeRadius = 10;
    qreal m_blur = 8;
    qreal m_spread = 0;
    qreal m_dx = 0;
    qreal m_dy = 2;
    qreal m_margin = 16;
};

} // namespace palvio
