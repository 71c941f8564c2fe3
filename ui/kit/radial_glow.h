#pragma once

#include <QColor>
#include <QQuickPaintedItem>

namespace palvio {

// A radial gradient from `innerColor` at the centre to `outerColor` at `radius`. Filling, it
// covers the whole item (beyond the radius with the outer colour); otherwise only the circle.
class RadialGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal centerX READ centerX WRITE setCenterX NOTIFY changed)
    Q_PROPERTY(qreal centerY READ centerY WRITE setCenterY NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor innerColor READ innerColor WRITE setInnerColor NOTIFY changed)
    Q_PROPERTY(QColor outerColor READ outerColor WRITE setOuterColor NOTIFY changed)
    Q_PROPERTY(bool filling READ filling WRITE setFilling NOTIFY changed)

public:
    explicit RadialGlow(QQuickItem *parent = nullptr);

    qreal centerX() const { return m_cx; }
    void setCenterX(qreal v);
    qreal centerY() const { return m_cy; }
    void setCenterY(qreal v);
    qreal radius() const { return m_radius; }
    void setRadius(qreal v);
    QColor innerColor() const { return m_inner; }
    void setInnerColor(const QColor &c);
    QColor outerColor() const { return m_outer; }
    void setOuterColor(const QColor &c);
    bool filling() const { return m_filling; }
    void setFilling(bool f);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    void repaint();

    qreal m_cx = 0;
    qreal m_cy = 0;
    qreal m_radius = 100;
    QColor m_inner = Qt::white;
    QColor m_outer = Qt::transparent;
    bool m_filling = false;
};

} // namespace palvio
