#include "ui/media/media_network.h"

#include "core/api/api_client.h"
#include "core/media/media_address.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTimer>

namespace palvio {

namespace {

// The answer to a request for an address the app never fetches.
class RefusedReply final : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                 QObject *parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("Only http and https addresses are fetched"));
        setFinished(true);
        // Views connect after the reply is handed out.
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class MediaNetworkManager final : public QNetworkAccessManager {
public:
    MediaNetworkManager(std::shared_ptr<MediaCredentials> credentials, QObject *parent)
        : QNetworkAccessManager(parent)
        , m_credentials(std::move(credentials)) {}

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original,
                                 QIODevice *outgoing) override {
        if (!media::isFetchable(original.url()))
            return new RefusedReply(op, original, this);
        QNetworkRequest request(original);
        for (const auto &[name, value] : m_credentials->headersFor(request.url()))
            request.setRawHeader(name, value);
        // One connection per picture. The views cancel picture requests whenever a row is
        // rebuilt, and a connection kept for the next request after a cancelled one was seen
        // to hand that request another picture's answer (a picture failing with the status of
        // a different address), which the disk cache would then keep.
        request.setRawHeader("Connection", "close");
        // A picture once loaded is shown from the disk from then on, also without a network.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::PreferCache);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
        return QNetworkAccessManager::createRequest(op, request, outgoing);
    }

private:
    std::shared_ptr<MediaCredentials> m_credentials;
};

bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

void MediaCredentials::set(QUrl service, Headers headers) {
    QMutexLocker lock(&m_mutex);
    m_service = std::move(service);
    m_headers = std::move(headers);
}

MediaCredentials::Headers MediaCredentials::headersFor(const QUrl &url) const {
    QMutexLocker lock(&m_mutex);
    if (m_service.isEmpty() || !sameOrigin(url, m_service))
        return {};
    Headers headers;
    // The JSON content type of the API calls means nothing on a picture request.
    for (const auto &header : m_headers) {
        if (header.first.compare("Content-Type", Qt::CaseInsensitive) != 0)
            headers.append(header);
    }
    return headers;
}

MediaNetworkFactory::MediaNetworkFactory(QString cacheDirectory)
    : m_cacheDirectory(std::move(cacheDirectory))
    , m_credentials(std::make_shared<MediaCredentials>()) {
    if (m_cacheDirectory.isEmpty())
        m_cacheDirectory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                           QStringLiteral("/media");
}

QNetworkAccessManager *MediaNetworkFactory::create(QObject *parent) {
    // Called on the engine's loader threads: everything used here is thread-safe.
    auto *manager = new MediaNetworkManager(m_credentials, parent);
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(m_cacheDirectory);
    cache->setMaximumCacheSize(maximumCacheBytes);
    manager->setCache(cache);
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return manager;
}

void MediaNetworkFactory::follow(ApiClient *api) {
    m_watcher = std::make_unique<QObject>();
    if (!api)
        return;
    const auto update = [api, credentials = m_credentials] {
        credentials->set(QUrl(api->baseUrl()), api->headers());
    };
    update();
    QObject::connect(api, &ApiClient::credentialsChanged, m_watcher.get(), update);
}

std::unique_ptr<MediaNetworkFactory> installMediaCache(QQmlEngine &engine, ApiClient *api,
                                                       QString cacheDirectory) {
    auto factory = std::make_unique<MediaNetworkFactory>(std::move(cacheDirectory));
    factory->follow(api);
    engine.setNetworkAccessManagerFactory(factory.get());
    return factory;
}

} // namespace palvio
