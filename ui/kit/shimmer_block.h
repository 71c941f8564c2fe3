#pragma once

#include <QColor>
#include <QQuickPaintedItem>

namespace palvio {

// A rounded placeholder block with the shimmer sweep. With phase v (0 to 1) the block is painted
// with a horizontal gradient edge, centre, edge whose start lies at x = -1 - 2v and end at
// x = 1 - 2v, in coordinates running from -1 at the left edge to +1 at the right; so a band of the
// centre colour sweeps across once per period. Not shimmering, it is a flat fill.
class ShimmerBlock : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY changed)
    Q_PROPERTY(bool shimmering READ shimmering WRITE setShimmering NOTIFY changed)
    // Opacity of the colour at both ends and in the middle of the gradient.
    Q_PROPERTY(qreal edgeOpacity READ edgeOpacity WRITE setEdgeOpacity NOTIFY changed)
    Q_PROPERTY(qreal centreOpacity READ centreOpacity WRITE setCentreOpacity NOTIFY changed)

public:
    explicit ShimmerBlock(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);
    bool shimmering() const { return m_shimmering; }
    void setShimmering(bool on);
    qreal edgeOpacity() const { return m_edge; }
    void setEdgeOpacity(qreal opacity);
    qreal centreOpacity() const { return m_centre; }
    void setCentreOpacity(qreal opacity);

    // Where the gradient starts and ends, in item pixels, for a width and phase.
    static std::pair<qreal, qreal> gradientSpan(qreal width, qreal phase);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    void repaint();

    QColor m_color;
    qreal m_radius = 8;
    qreal m_phase = 0;
    bool m_shimmering = false;
    qreal m_edge = 1;
    qreal m_centre = 0.45;
};

} // namespace palvio
