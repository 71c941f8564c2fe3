// Uploading files and sending media and location messages.

#include "core/api/api_client.h"

#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QUrl>

namespace palvio {

namespace {

// The map service whose links carry shared locations.
const QString kMapService = QStringLiteral("https://maps.google.com");

// The shortest decimal that reads back to the same value, with ".0" on whole numbers.
QString coordinate(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Whole numbers come out of the 'g' format without a point, so 12 becomes "12" and then
    // "12.0". Text with an exponent, such as "1e-07", or a non-finite value is left alone, since a
    // suffix would spoil it.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// Latitude comes first: 12 and 77.5 end the text with "/?q=12.0,77.5". QString::number ignores the
// user's locale, so a decimal comma can't be mistaken for the separator.
QString ApiClient::locationText(double latitude, double longitude)
{
    return QStringLiteral("📍 Our location: ") + kMapService + QStringLiteral("/?q=") +
           coordinate(latitude) + QLatin1Char(',') + coordinate(longitude);
}

QCoro::Task<QString> ApiClient::uploadImage(QString filename, QByteArray bytes, QString mimeType)
{
    if (!m_baseUrl)
        throw TransportError("no usable service address is configured");
    QNetworkRequest request(QUrl(*m_baseUrl + QStringLiteral("/api/media/upload")));
    // Only the session token: the multipart body sets its own content type.
    if (m_token)
        request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());

    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    // The name sits inside a quoted header value: a bare quote would end it early and a line break
    // would split the header. For example, a"b.png is sent as a%22b.png.
    QString quoted = filename;
    quoted.replace(QLatin1Char('"'), QStringLiteral("%22"));
    quoted.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QString());
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(quoted));
    part.setHeader(QNetworkRequest::ContentTypeHeader, mimeType);
    part.setBody(bytes);
    multipart->append(part);

    QNetworkReply *reply = m_network.post(request, multipart);
    // The multipart must outlive the transfer that reads from it, so the reply owns it and both
    // are deleted together.
    multipart->setParent(reply);
    co_await reply;
    // Deletion waits for the event loop, so the reply can still be read below; nothing after this
    // point suspends.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status means no HTTP answer arrived. Error statuses pass this check and are
    // handled from the decoded body.
    if (!status.isValid())
        throw TransportError("upload: " + reply->errorString().toStdString());
    // A body that isn't a JSON object decodes to an empty one, so an error status then gets the
    // fallback sentence and a success ends at the missing address check.
    const QJsonObject decoded = decode(reply->readAll());
    if (status.toInt() >= 400) {
        const QJsonValue error = decoded.value(QLatin1String("error"));
        throw ApiException(error.isString() && !error.toString().trimmed().isEmpty()
                               ? error.toString()
                               : QStringLiteral("That image was not accepted"));
    }
    const QJsonValue url = decoded.value(QLatin1String("url"));
    const QString address = url.isString() ? url.toString()
                            : url.isDouble() ? QString::number(url.toDouble())
                                             : QString();
    if (address.isEmpty())
        throw ApiException(QStringLiteral("The upload returned no address"));
    co_return address;
}

QCoro::Task<> ApiClient::sendMedia(QByteArray bytes, QString mimeType, QString conversationId,
                                   QString filename, QString type)
{
    // The upload has to finish first because the message carries its address; if it throws, no
    // message is posted.
    const QString url = co_await uploadImage(filename, bytes, mimeType);
    QJsonObject body;
    body.insert(QStringLiteral("content"), QString());
    body.insert(QStringLiteral("type"), type);
    body.insert(QStringLiteral("mediaUrl"), url);
    co_await post(QStringLiteral("/api/conversations/") + conversationId + QStringLiteral("/messages"),
                  body, QStringLiteral("That attachment was not sent"));
}

QCoro::Task<> ApiClient::sendLocation(QString conversationId, double latitude, double longitude)
{
    // The location travels as message text containing a map link, not as an attachment.
    co_await send(conversationId, locationText(latitude, longitude));
}

} // namespace palvio
