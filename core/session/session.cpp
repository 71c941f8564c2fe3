#include "core/session/session.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/calls/call_service.h"
#include "core/chat/chat_store.h"
#include "core/profile/profile_api.h"
#include "core/session/session_parts.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcSession, "palvio.session")

namespace palvio {

Session::Session(Engines engines, QObject *parent)
    : QObject(parent)
    , m_api(engines.api)
    , m_chat(engines.chat)
    , m_calls(engines.calls) {}

Session::~Session() = default;

ApiClient *Session::api() const {
    return m_api;
}

ChatStore *Session::chat() const {
    return m_chat;
}

CallService *Session::calls() const {
    return m_calls;
}

void Session::setPush(SessionPush *push) {
    m_push = push;
}

QStringList Session::deviceTokens() const {
    return m_push ? m_push->tokens() : QStringList();
}

QCoro::Task<> Session::switchWorkspace(QString slug) {
    QPointer<Session> self(this);
    const QPointer<ApiClient> api = m_api;
    if (!api)
        co_return;
    co_await api->useWorkspace(slug);
    if (!self || !api)
        co_return;
    // The staff member's role is the business's: the record is read again from the business
    // chosen, so that what the role allows, and what the screens show of it, follows the switch.
    // Without an answer the record of the business left stays.
    try {
        co_await ProfileApi::profile(api);
    } catch (const SessionExpired &) {
        throw;
    } catch (const std::exception &e) {
        qCInfo(lcSession) << "the staff record was not read again after a switch:" << e.what();
    }
    if (!self)
        co_return;
    if (const QPointer<ChatStore> chat = m_chat)
        co_await chat->refreshAll();
}

void Session::setCache(Cache cache) {
    if (std::exchange(m_cacheKnown, true))
        return;
    switch (cache) {
    case Cache::usable:
        return;
    case Cache::rebuilt:
        m_cacheNotice = QStringLiteral("The local cache was damaged and has been rebuilt.");
        m_cacheNoticeTone = QStringLiteral("neutral");
        break;
    case Cache::unavailable:
        m_cacheNotice = QStringLiteral(
            "The local cache could not be opened, so messages typed offline cannot be kept.");
        m_cacheNoticeTone = QStringLiteral("danger");
        break;
    }
    emit cacheNoticeChanged();
}

void Session::dismissCacheNotice() {
    if (m_cacheNotice.isEmpty())
        return;
    m_cacheNotice.clear();
    emit cacheNoticeChanged();
}

void Session::switchTo(const QString &slug) {
    auto run = [](QPointer<Session> self, QString slug) -> QCoro::Task<> {
        try {
            co_await self->switchWorkspace(slug);
        } catch (const std::exception &e) {
            // The switch itself has happened; only the new list did not load.
            qCDebug(lcSession) << "the conversation list did not load after a switch:" << e.what();
        }
        if (self)
            emit self->workspaceSwitched(slug);
    };
    QCoro::connect(run(QPointer<Session>(this), slug), this, [] {});
}

} // namespace palvio
