#include "core/session/session.h"

#include "core/api/api_client.h"
#include "core/calls/call_service.h"
#include "core/chat/chat_store.h"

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

} // namespace palvio
