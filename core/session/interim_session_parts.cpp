/*
 * Supplies the least a session can run on: a chat that does nothing, and no store, calls or push.
 */
#include "core/session/interim_session_parts.h"

#include "core/store/local_store.h"

namespace palvio {

namespace {

class EmptyChat final : public SessionChat {
public:
    QCoro::Task<> flushOutbox() override { co_return; }
    void dispose() override {}
};

} // namespace

QCoro::Task<std::shared_ptr<LocalStore>> InterimSessionParts::openStore(QString) {
    co_return std::shared_ptr<LocalStore>();
}

std::unique_ptr<SessionCalls> InterimSessionParts::createCalls(ApiClient &) {
    return nullptr;
}

std::unique_ptr<SessionChat> InterimSessionParts::createChat(ApiClient &, SessionCalls *) {
    // Must not be null: without a chat, chooseScreen() keeps a signed-in user on the login screen.
    return std::make_unique<EmptyChat>();
}

std::unique_ptr<SessionPush> InterimSessionParts::createPush(ApiClient &, SessionCalls *) {
    return nullptr;
}

} // namespace palvio
