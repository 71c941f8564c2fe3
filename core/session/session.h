#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

// The properties' types are only named here; the meta-object needs them whole.
Q_MOC_INCLUDE("core/api/api_client.h")
Q_MOC_INCLUDE("core/calls/call_service.h")
Q_MOC_INCLUDE("core/chat/chat_store.h")

namespace palvio {

class ApiClient;
class CallService;
class ChatStore;

// One signed-in session as the screens see it: the engines the root made for it, typed. The
// root makes one when a session starts and drops it when the session ends, so a screen that
// holds it never reaches an engine of another session. The engines are owned by the root;
// this only points at them.
class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(palvio::ApiClient *api READ api CONSTANT)
    Q_PROPERTY(palvio::ChatStore *chat READ chat CONSTANT)
    Q_PROPERTY(palvio::CallService *calls READ calls CONSTANT)

public:
    // What a session is made of. An area that gains an engine of its own adds it here and as a
    // property above; nothing else changes for the screens that do not use it.
    struct Engines {
        ApiClient *api = nullptr;
        ChatStore *chat = nullptr;
        CallService *calls = nullptr;
    };

    explicit Session(Engines engines, QObject *parent = nullptr);
    ~Session() override;

    // Out of line: the engines' types are only named here.
    ApiClient *api() const;
    ChatStore *chat() const;
    CallService *calls() const;

    // Moves the session to the business `slug`: the client points every later request at it
    // (the cache of the business left is emptied; queued messages stay and still go to the
    // business they were written in), reads the staff member's record again for their role
    // there, then the conversation list is loaded again from nothing.
    // A list load of the business left that answers late is dropped. Load failures of the new
    // list are the chat engine's (it keeps showing what it has); SessionExpired is passed on.
    QCoro::Task<> switchWorkspace(QString slug);
    // The same for views; `workspaceSwitched` follows once the new list has loaded (or failed
    // to).
    Q_INVOKABLE void switchTo(const QString &slug);

signals:
    void workspaceSwitched(const QString &slug);

private:
    QPointer<ApiClient> m_api;
    QPointer<ChatStore> m_chat;
    QPointer<CallService> m_calls;
};

} // namespace palvio
