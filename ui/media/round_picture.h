#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>

#include <QtQml/qqml.h>

class QNetworkReply;

namespace palvio {

// A picture cropped to cover a circle: the avatar's picture. Fetched through the engine's
// network manager (so through the app's disk cache and its address rules) and decoded at the
// size it is drawn. Painted, so it looks the same with every scene graph backend.
class RoundPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    // "none", "loading", "ready" or "failed".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    explicit RoundPicture(QQuickItem *parent = nullptr);
    ~RoundPicture() override;

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString status() const { return m_status; }

    void paint(QPainter *painter) override;

    // The part of a picture of `source` size that covers a square: its centred square.
    static QRect coverSquare(QSize source);

signals:
    void urlChanged();
    void statusChanged();

protected:
    void componentComplete() override;

private:
    void fetch();
    void finish(QNetworkReply *reply);
    void setStatus(const QString &status);

    QString m_url;
    QString m_status = QStringLiteral("none");
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
};

} // namespace palvio
