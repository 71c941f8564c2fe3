#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <QtQml/qqml.h>

namespace palvio {

// The picture viewer's pan and zoom: a picture fitted into a viewport, shown at `scale` times
// its fitted size (1 to 4) and moved by `offset` from the centre, never further than its edges
// allow.
class PanZoom : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF viewport READ viewport WRITE setViewport NOTIFY changed)
    // The picture's size once fitted into the viewport (scale 1).
    Q_PROPERTY(QSizeF fitted READ fitted WRITE setFitted NOTIFY changed)
    Q_PROPERTY(qreal scale READ scale NOTIFY changed)
    Q_PROPERTY(qreal offsetX READ offsetX NOTIFY changed)
    Q_PROPERTY(qreal offsetY READ offsetY NOTIFY changed)

public:
    static constexpr qreal minScale = 1;
    static constexpr qreal maxScale = 4;

    explicit PanZoom(QObject *parent = nullptr);

    QSizeF viewport() const { return m_viewport; }
    void setViewport(QSizeF size);
    QSizeF fitted() const { return m_fitted; }
    void setFitted(QSizeF size);
    qreal scale() const { return m_scale; }
    qreal offsetX() const { return m_offset.x(); }
    qreal offsetY() const { return m_offset.y(); }

    // Multiplies the scale by `factor` (kept within 1 to 4), keeping the picture point under
    // `at` (viewport coordinates) where it is.
    Q_INVOKABLE void zoomBy(qreal factor, QPointF at);
    // One notch of a mouse wheel (120 units) zooms by 1.2.
    Q_INVOKABLE void wheel(qreal angleDeltaY, QPointF at);
    Q_INVOKABLE void pan(qreal dx, qreal dy);
    Q_INVOKABLE void reset();

signals:
    void changed();

private:
    void clampOffset();

    QSizeF m_viewport;
    QSizeF m_fitted;
    qreal m_scale = 1;
    QPointF m_offset;
};

} // namespace palvio
