#include "core/session/app_session_parts.h"

#include "core/api/api_client.h"
#include "core/calls/call_alert.h"
#include "core/calls/call_service.h"
#include "core/calls/webrtc_call_media.h"
#include "core/chat/chat_store.h"
#include "core/media/attachments.h"
#include "core/notify/notifier.h"
#include "core/notify/push.h"
#include "core/store/local_store.h"

#include <QDateTime>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace palvio {

AppSessionParts::AppSessionParts(Notifier &notifier, MethodChannel &channel,
                                 QString databaseDirectory)
    : m_notifier(notifier)
    , m_channel(channel)
    , m_databaseDirectory(std::move(databaseDirectory)) {}

QCoro::Task<std::shared_ptr<LocalStore>> AppSessionParts::openStore(QString staffId) {
    std::shared_ptr<LocalStore> store = co_await LocalStore::open(staffId, m_databaseDirectory);
    co_return store;
}

namespace {

// How long after the session starts the call media warms up: start-up has the processor first.
constexpr auto kWarmUpDelay = std::chrono::seconds(3);

} // namespace

std::unique_ptr<SessionCalls> AppSessionParts::createCalls(ApiClient &api) {
    auto *media = new WebRtcCallMedia(WebRtcCallMediaOptions::forService(api.baseUrl()));
    auto calls = std::make_unique<CallService>(api, media);
    media->setParent(calls.get());
    new CallAlert(*calls, m_notifier, m_windowInFront); // owned by the call service
    // The first negotiation of the process makes the DTLS certificate; paying for it now keeps
    // it off the first answer. It runs on a pool thread and has nothing to report.
    QTimer::singleShot(kWarmUpDelay, calls.get(), [context = calls.get()] {
        QCoro::connect(WebRtcCallMedia::warmUp(), context, [] {});
    });
    return calls;
}

std::unique_ptr<SessionChat> AppSessionParts::createChat(ApiClient &api, SessionCalls *calls) {
    return std::make_unique<ChatStore>(api, qobject_cast<CallService *>(calls), &m_notifier);
}

std::unique_ptr<SessionPush> AppSessionParts::createPush(ApiClient &api, SessionCalls *calls) {
    auto push = std::make_unique<Push>(api, qobject_cast<CallService *>(calls), m_channel);
    if (m_openConversation) {
        QObject::connect(push.get(), &Push::conversationRequested, push.get(), m_openConversation);
    }
    return push;
}

void AppSessionParts::requestNotificationPermission() {
    // Its answer only changes `enabled`; nothing waits for it.
    QCoro::connect(m_notifier.requestPermission(), &m_notifier, [] {});
}

void AppSessionParts::pruneOldRecordings() {
    // Started and forgotten on purpose: pruning is housekeeping, so a failure (no cache folder,
    // a file that will not go) is dropped and the next start tries again. It runs on a pool
    // thread because listing and deleting touch the disk, which start-up must not wait for.
    const QDateTime now = QDateTime::currentDateTime();
    (void)QtConcurrent::run([folder = m_recordingsFolder, now] {
        const QString path = Attachments::makeRecordingsFolder(folder);
        if (!path.isEmpty())
            Attachments::pruneOldRecordings(path, now);
    });
}

} // namespace palvio
