// The service-side search over customers and message text.

#include "core/chat/chat_api.h"

#include "core/api/api_client.h"

#include <QJsonArray>
#include <QUrl>

namespace palvio {

QCoro::Task<QList<SearchHit>> ChatApi::search(ApiClient *api, QString q) {
    // Trimmed before the length test, so " a " counts as one character and asks nothing.
    const QString text = q.trimmed();
    // One character matches nearly everything: not worth a request.
    if (text.size() < 2)
        co_return QList<SearchHit>();
    // Encoding keeps the text inside the one parameter: "a&b" goes out as "a%26b". The encoded
    // form is pure ASCII, so reading it as Latin-1 loses nothing.
    const QJsonObject reply = co_await api->get(QStringLiteral("/api/search?q=") +
                                                QString::fromLatin1(QUrl::toPercentEncoding(text)));
    const QJsonValue results = reply.value(QLatin1String("results"));
    // Missing or null results mean no hits, while any other value that is not a list is a failure.
    if (results.isUndefined() || results.isNull())
        co_return QList<SearchHit>();
    if (!results.isArray())
        throw TransportError("the search results are not a list");
    QList<SearchHit> hits;
    const QJsonArray array = results.toArray();
    hits.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (item.isObject())
            hits.append(SearchHit::fromJson(item.toObject()));
    }
    co_return hits;
}

} // namespace palvio
