#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>

namespace palvio {

// The sign-in screen's backdrop: a soft vertical gradient, a faint grid of brand-blue dots and a
// light wave along the top edge, in a light and a dark variant.
class AuthBackdropArt : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)

public:
    explicit AuthBackdropArt(QQuickItem *parent = nullptr);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    bool m_dark = false;
};

// The Apple mark for the provider button, drawn as a path so that no font or image is needed.
class AppleMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    explicit AppleMark(QQuickItem *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void paint(QPainter *painter) override;

    // The mark in a 100 by 100 box.
    static QPainterPath shape();

signals:
    void changed();

private:
    QColor m_color = Qt::black;
};

} // namespace palvio
