/*
 * Fetches a picture by its address, decodes the central square and paints it inside a circle. A
 * new address or the end of component creation leads to fetch(), whose reply comes back to
 * finish(), which stores the image and asks for a repaint. m_reply marks the one request whose
 * answer still counts, and the status follows the steps for QML to bind to.
 */
#include "ui/media/round_picture.h"

#include "core/media/media_address.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickWindow>

namespace palvio {

RoundPicture::RoundPicture(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

RoundPicture::~RoundPicture() {
    if (m_reply)
        m_reply->abort();
}

void RoundPicture::setUrl(const QString &url) {
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    // While QML is still setting the initial properties nothing is fetched; componentComplete()
    // does it afterwards.
    if (isComponentComplete())
        fetch();
}

void RoundPicture::componentComplete() {
    QQuickPaintedItem::componentComplete();
    fetch();
}

void RoundPicture::setStatus(const QString &status) {
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void RoundPicture::fetch() {
    if (m_reply) {
        // abort() emits finished at once, so without the disconnect finish() would run for the old
        // reply and set "failed".
        m_reply->disconnect(this);
        m_reply->abort();
    }
    m_image = QImage();
    update();
    if (m_url.isEmpty()) {
        setStatus(QStringLiteral("none"));
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    if (!media::isFetchable(m_url) || !engine || !engine->networkAccessManager()) {
        setStatus(QStringLiteral("failed"));
        return;
    }
    setStatus(QStringLiteral("loading"));
    QNetworkReply *reply = engine->networkAccessManager()->get(QNetworkRequest(QUrl(m_url)));
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

// A 400 by 300 source gives a square of side 300 at x 50, y 0.
QRect RoundPicture::coverSquare(QSize source) {
    const int side = qMin(source.width(), source.height());
    return QRect((source.width() - side) / 2, (source.height() - side) / 2, side, side);
}

void RoundPicture::finish(QNetworkReply *reply) {
    reply->deleteLater();
    if (reply != m_reply)
        return;
    const QByteArray bytes =
        reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A failed request leaves no bytes, so the size is invalid, the image stays null and the
    // status becomes "failed".
    const QSize full = reader.size();
    QImage image;
    if (full.isValid()) {
        // Only the covering square is decoded, and only at the size it is drawn.
        const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        // An item 48 wide at ratio 2 needs 96 pixels; the minimum of 1 covers an item that has no
        // size yet.
        const int side = qMax(1, qRound(qMax(width(), height()) * ratio));
        const QRect square = coverSquare(full);
        reader.setClipRect(square);
        // A smaller square keeps its own size here and is stretched in paint().
        if (square.width() > side)
            reader.setScaledSize(QSize(side, side));
        image = reader.read();
    }
    if (image.isNull()) {
        setStatus(QStringLiteral("failed"));
        return;
    }
    m_image = image;
    setStatus(QStringLiteral("ready"));
    update();
}

void RoundPicture::paint(QPainter *painter) {
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(boundingRect());
    painter->setClipPath(circle);
    painter->drawImage(boundingRect(), m_image);
}

} // namespace palvio
