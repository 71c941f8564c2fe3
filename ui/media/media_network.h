#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QUrl>
#include <memory>
#include <utility>

class QQmlEngine;

namespace palvio {

class ApiClient;

// What the media requests need to know of the session, readable from the threads that load
// pictures: the service's address and the headers its requests carry.
class MediaCredentials {
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    void set(QUrl service, Headers headers);
    // The headers for a request to `url`: the session's when it goes to the service, none
    // otherwise (a customer's picture host never sees the token).
    Headers headersFor(const QUrl &url) const;

private:
    mutable QMutex m_mutex;
    QUrl m_service;
    Headers m_headers;
};

// Makes the network managers of a QML engine: every picture the app shows is fetched through
// a disk cache that outlives the run, requests to the service carry its headers, and nothing
// but http and https is fetched.
class MediaNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    // `cacheDirectory` empty: the platform's cache folder + "/media".
    explicit MediaNetworkFactory(QString cacheDirectory = {});

    QNetworkAccessManager *create(QObject *parent) override;

    QString cacheDirectory() const { return m_cacheDirectory; }
    // Follows the client's credentials from now on.
    void follow(ApiClient *api);
    std::shared_ptr<MediaCredentials> credentials() const { return m_credentials; }

    static constexpr qint64 maximumCacheBytes = 200 * 1024 * 1024;

private:
    QString m_cacheDirectory;
    std::shared_ptr<MediaCredentials> m_credentials;
    std::unique_ptr<QObject> m_watcher;
};

// Installs the factory on an engine (before it loads anything) and keeps it following `api`.
// The engine does not own its factory: the returned one must outlive the engine.
std::unique_ptr<MediaNetworkFactory> installMediaCache(QQmlEngine &engine, ApiClient *api,
                                                       QString cacheDirectory = {});

} // namespace palvio
