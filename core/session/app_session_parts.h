#pragma once

#include "core/session/session_parts.h"

#include <QString>

namespace palvio {

class Notifier;

// The session objects of the running app: the staff member's local database, the call service,
// the chat engine and the notifier. Push registration plugs in here once it exists.
class AppSessionParts final : public SessionParts {
public:
    // `databaseDirectory` empty: the platform's folder for app data.
    AppSessionParts(Notifier &notifier, QString databaseDirectory = {});

    QCoro::Task<std::shared_ptr<LocalStore>> openStore(QString staffId) override;
    std::unique_ptr<SessionCalls> createCalls(ApiClient &api) override;
    std::unique_ptr<SessionChat> createChat(ApiClient &api, SessionCalls *calls) override;
    std::unique_ptr<SessionPush> createPush(ApiClient &api, SessionCalls *calls) override;
    void requestNotificationPermission() override;
    void pruneOldRecordings() override {}

private:
    Notifier &m_notifier;
    QString m_databaseDirectory;
};

} // namespace palvio
