#pragma once

#include "core/session/session_parts.h"

namespace palvio {

// The session as it stands before the local database, chat engine, calls and push exist: a
// session without cache whose chat holds nothing, so that signing in reaches the shell.
class InterimSessionParts final : public SessionParts {
public:
    QCoro::Task<std::shared_ptr<LocalStore>> openStore(QString staffId) override;
    std::unique_ptr<SessionCalls> createCalls(ApiClient &api) override;
    std::unique_ptr<SessionChat> createChat(ApiClient &api, SessionCalls *calls) override;
    std::unique_ptr<SessionPush> createPush(ApiClient &api, SessionCalls *calls) override;
    void requestNotificationPermission() override {}
    void pruneOldRecordings() override {}
};

} // namespace palvio
