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
class SessionPush;

// One signed-in session as the screens see it: the engines the root made for it, typed. The
// root makes one when a session starts and drops it when the session ends, so a screen that
// holds it never reaches an engine of another session. The engines are owned by the root;
// this only points at them.
class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(palvio::ApiClient *api READ api CONSTANT)
    Q_PROPERTY(palvio::ChatStore *chat READ chat CONSTANT)
    Q_PROPERTY(palvio::CallService *calls READ calls CONSTANT)
    // What the window's notice has to tell about the local cache once the session has it: that
    // it was damaged and has been rebuilt, or that it could not be opened. Empty when there is
    // nothing to tell, and once the notice has been shown (dismissCacheNotice): it is told once.
    Q_PROPERTY(QString cacheNotice READ cacheNotice NOTIFY cacheNoticeChanged)
    // The notice's tone ("neutral", "danger").
    Q_PROPERTY(QString cacheNoticeTone READ cacheNoticeTone NOTIFY cacheNoticeChanged)

public:
    // What a session is made of. An area that gains an engine of its own adds it here and as a
    // property above; nothing else changes for the screens that do not use it.
    struct Engines {
        ApiClient *api = nullptr;
        ChatStore *chat = nullptr;
        CallService *calls = nullptr;
    };

    // What became of the local cache when the session opened it.
    enum class Cache { usable, rebuilt, unavailable };

    explicit Session(Engines engines, QObject *parent = nullptr);
    ~Session() override;

    // Out of line: the engines' types are only named here.
    ApiClient *api() const;
    ChatStore *chat() const;
    CallService *calls() const;

    // The device's push registrations of this session, once push has started.
    void setPush(SessionPush *push);
    // The tokens this device registered with the service in this session; the profile marks
    // the rows of the device list that carry one of them as this computer.
    QStringList deviceTokens() const;

    // Moves the session to the business `slug`: the client points every later request at it
    // (the cache of the business left is emptied; queued messages stay and still go to the
    // business they were written in), reads the staff member's record again for their role
    // there, then the conversation list is loaded again from nothing.
    // A list load of the business left that answers late is dropped. Load failures of the new
    // list are the chat engine's (it keeps showing what it has); SessionExpired is passed on.
    QCoro::Task<> switchWorkspace(QString slug);

    // Called by the root once the session's store has opened (or failed to). The first call
    // decides the notice; later ones change nothing.
    void setCache(Cache cache);
    QString cacheNotice() const { return m_cacheNotice; }
    QString cacheNoticeTone() const { return m_cacheNoticeTone; }
    // The view has shown the notice.
    Q_INVOKABLE void dismissCacheNotice();
    // The same for views; `workspaceSwitched` follows once the new list has loaded (or failed
    // to).
    Q_INVOKABLE void switchTo(const QString &slug);

signals:
    void workspaceSwitched(const QString &slug);
    void cacheNoticeChanged();

private:
    QPointer<ApiClient> m_api;
    QPointer<ChatStore> m_chat;
    QPointer<CallService> m_calls;
    QPointer<SessionPush> m_push;
    bool m_cacheKnown = false;
    QString m_cacheNotice;
    QString m_cacheNoticeTone;
};

} // namespace palvio
