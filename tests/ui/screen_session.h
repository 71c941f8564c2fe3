#pragma once

// What a screen under test binds, as the app builds it after a sign-in: a stand-in service of
// its own, the API client signed in to it, a local database, the chat engine, the session and a
// screen host whose pictures go through the app's media cache. Tests derive from it beside
// QObject and reach the members by their names.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/session/session.h"
#include "core/store/local_store.h"
#include "screen_host.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/media/media_network.h"

#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace palvio::test {

class ScreenSession {
protected:
    std::unique_ptr<DevService> m_service;
    QTemporaryDir m_dir;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<ApiClient> m_api;
    std::shared_ptr<LocalStore> m_store;
    std::unique_ptr<ChatStore> m_chat;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<MediaNetworkFactory> m_media;
    std::unique_ptr<ScreenHost> m_host;
    int m_runs = 0;

    // A fresh service with fresh data, started.
    void startService() {
        m_service.reset();
        m_service = std::make_unique<DevService>();
        QVERIFY2(m_service->start(), qPrintable(m_service->error()));
    }

    // Signs `email` in and builds the engines over a database of their own for each sign-in
    // (named after `databasePrefix`), so that an outbox one test leaves cannot flush into the
    // next. The engine is not started.
    void signInAs(const QString &email, const QString &databasePrefix, ChatOptions options = {}) {
        m_api = std::make_unique<ApiClient>(m_service->baseUrl(), m_prefs, m_secrets);
        QCOMPARE(settleVoid(m_api->signIn(email, DevService::password)).kind, Ending::ok);
        m_store = *settle(LocalStore::openAt(
                              m_dir.filePath(databasePrefix + QString::number(++m_runs) + ".db")))
                       .value;
        QVERIFY(m_store);
        m_api->setStore(m_store);
        m_chat = std::make_unique<ChatStore>(*m_api, nullptr, nullptr, options);
        m_session =
            std::make_unique<Session>(Session::Engines{.api = m_api.get(), .chat = m_chat.get()});
    }

    // A new screen host with the media cache, showing `qml` with `properties` and the session;
    // null (and the QML error printed) when it does not load.
    QQuickWindow *loadHost(const QByteArray &qml, QVariantMap properties) {
        m_host = std::make_unique<ScreenHost>();
        m_media = installMediaCache(m_host->engine(), m_api.get(), m_dir.filePath("media"));
        properties.insert(QStringLiteral("session"), QVariant::fromValue(m_session.get()));
        QQuickWindow *window = m_host->load(qml, properties);
        if (!window)
            qWarning() << m_host->error();
        return window;
    }

    // The screen, the engines and the database let go, the newest first. The service stays.
    void release() {
        m_host.reset();
        m_media.reset();
        m_session.reset();
        if (m_chat)
            m_chat->dispose();
        m_chat.reset();
        if (m_store)
            settleVoid(m_store->close());
        m_store.reset();
        m_api.reset();
    }
};

} // namespace palvio::test
