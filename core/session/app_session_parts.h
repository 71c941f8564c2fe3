#pragma once

#include "core/session/session_parts.h"

#include <QString>
#include <functional>

namespace palvio {

class MethodChannel;
class Notifier;

// The session objects of the running app: the staff member's local database, the call service,
// the chat engine, push registration over the launcher channel, and the notifier.
class AppSessionParts final : public SessionParts {
public:
    // `databaseDirectory` empty: the platform's folder for app data.
    AppSessionParts(Notifier &notifier, MethodChannel &channel, QString databaseDirectory = {});

    // What the app does when the user opens a notification of a conversation; each session's
    // push registration hands the id over.
    void setConversationOpener(std::function<void(const QString &)> open) {
        m_openConversation = std::move(open);
    }
    // Whether the app's window is the active one: a call that starts ringing meanwhile is
    // announced with a desktop notification only when it is not. Unset: always announced.
    void setWindowInFront(std::function<bool()> inFront) { m_windowInFront = std::move(inFront); }

    QCoro::Task<std::shared_ptr<LocalStore>> openStore(QString staffId) override;
    std::unique_ptr<SessionCalls> createCalls(ApiClient &api) override;
    std::unique_ptr<SessionChat> createChat(ApiClient &api, SessionCalls *calls) override;
    std::unique_ptr<SessionPush> createPush(ApiClient &api, SessionCalls *calls) override;
    void requestNotificationPermission() override;
    // Deletes old voice recordings on a worker thread; start-up never waits for it.
    void pruneOldRecordings() override;
    // The recordings folder to prune; "" for the platform's (as Attachments uses it).
    void setRecordingsFolder(QString folder) { m_recordingsFolder = std::move(folder); }

private:
    Notifier &m_notifier;
    MethodChannel &m_channel;
    std::function<void(const QString &)> m_openConversation;
    std::function<bool()> m_windowInFront;
    QString m_databaseDirectory;
    QString m_recordingsFolder;
};

} // namespace palvio
