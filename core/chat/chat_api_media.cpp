// Uploading files and sending media and location messages.

#include "core/chat/chat_api.h"

#include "core/api/api_client.h"

#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QUrl>

namespace palvio {

namespace {

// The map service whose links carry shared locations.
const QString kMapService = QStringLiteral("https://maps.google.com");

// The shortest decimal that reads back to the same value, with ".0" on whole numbers. Always
// written out in plain digits: map services do not read "1e-05" as a coordinate.
QString coordinate(double value) {
    // The 'f' format keeps plain digits, so 0.00001 stays "0.00001", and the shortest precision
    // gives 41.5 rather than a tail of rounding digits.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // A whole number comes out without a point, so 41 becomes "41.0". Infinity and not-a-number
    // have no point either and are left as they are, since "inf.0" would be no number at all.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1String("inf")) &&
        !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// Latitude goes first, then longitude, with no space between: 41.5 and 29 end the link in
// "41.5,29.0".
QString ChatApi::locationText(double latitude, double longitude) {
    return QStringLiteral("📍 Our location: ") + kMapService + QStringLiteral("/?q=") +
           coordinate(latitude) + QLatin1Char(',') + coordinate(longitude);
}

// Gives the address that sendMedia puts into its message. The reply arrives with its status and
// undecoded body, so refusals are turned into ApiException here, with the service's own error text
// when it has one.
QCoro::Task<QString> ChatApi::uploadImage(ApiClient *api, QString filename, QByteArray bytes,
                                          QString mimeType) {
    const ApiClient::Reply reply =
        co_await api->upload(QStringLiteral("/api/media/upload"), filename, bytes, mimeType);
    const QJsonObject decoded = ApiClient::decode(reply.body);
    if (reply.status >= 400) {
        throw ApiException(
            ApiClient::errorText(decoded).value_or(QStringLiteral("That image was not accepted")));
    }
    // A numeric "url" is taken as its decimal text. A missing one, or one of another type, becomes
    // an empty string and fails in the check below.
    const QJsonValue url = decoded.value(QLatin1String("url"));
    const QString address = url.isString()   ? url.toString()
                            : url.isDouble() ? QString::number(url.toDouble())
                                             : QString();
    // Without this check sendMedia would go on to post a message that points at no file.
    if (address.isEmpty())
        throw ApiException(QStringLiteral("The upload returned no address"));
    co_return address;
}

// The upload must finish first because the message carries its address. If it throws, no message
// is posted; if the post throws, nothing here withdraws the upload.
QCoro::Task<> ChatApi::sendMedia(ApiClient *api, QByteArray bytes, QString mimeType,
                                 QString conversationId, QString filename, QString type) {
    const QString url = co_await uploadImage(api, filename, bytes, mimeType);
    QJsonObject body;
    body.insert(QStringLiteral("content"), QString());
    body.insert(QStringLiteral("type"), type);
    body.insert(QStringLiteral("mediaUrl"), url);
    co_await api->post(QStringLiteral("/api/conversations/") + conversationId +
                           QStringLiteral("/messages"),
                       body, QStringLiteral("That attachment was not sent"));
}

// A location travels as an ordinary text message through send, with its default limit and
// business; the message copy that send may return is dropped.
QCoro::Task<> ChatApi::sendLocation(ApiClient *api, QString conversationId, double latitude,
                                    double longitude) {
    co_await send(api, conversationId, locationText(latitude, longitude));
}

} // namespace palvio
