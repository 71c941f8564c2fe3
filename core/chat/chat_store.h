#pragma once

#include "core/chat/conversation_list_model.h"
#include "core/chat/thread_model.h"
#include "core/records/conversation_detail.h"
#include "core/session/session_parts.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace palvio {

class ApiClient;
class LocalStore;
class CallService;
class IoConnection;
class Notifier;
struct PickedFile;
struct QueuedMessage;
struct RealtimeEvent;
struct MessageEvent;
struct CallEvent;

struct ChatOptions {
    using ConnectionFactory = std::function<std::unique_ptr<IoConnection>(QString token)>;
    // Builds the realtime connection; the default opens the service's stream.
    ConnectionFactory connect;
    // How long the customer shows as typing after their last typing signal.
    std::chrono::milliseconds typingTimeout{6000};
    // How long one message send may take; past it the message stays queued for the next flush.
    std::chrono::milliseconds sendLimit{30000};
    // How long the first load of a session waits for the local database to open before it goes
    // on without the cache.
    std::chrono::milliseconds storeWait{2000};
    // How long the UI thread applies synced rows before it lets the event loop run.
    std::chrono::nanoseconds applySlice{std::chrono::milliseconds(1)};
};

// The chat engine of a session: the conversation list synchronised through the local cache, the
// open thread, sending through the durable outbox, and the realtime events. Tells its listeners
// (`changed`) after every change; the list reaches views as a model with per-row updates.
class ChatStore : public SessionChat {
    Q_OBJECT
    Q_PROPERTY(palvio::ConversationListModel *conversationModel READ conversationModel CONSTANT)
    Q_PROPERTY(palvio::ThreadModel *threadModel READ threadModel CONSTANT)
    Q_PROPERTY(QString openId READ openIdText NOTIFY threadChanged)
    Q_PROPERTY(bool sessionOpen READ sessionOpen NOTIFY threadChanged)
    Q_PROPERTY(int hoursLeft READ hoursLeft NOTIFY threadChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadingThread READ loadingThread NOTIFY threadChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectionChanged)
    Q_PROPERTY(bool typing READ typing NOTIFY typingChanged)
    Q_PROPERTY(int totalUnread READ totalUnread NOTIFY totalsChanged)

public:
    using ConnectionFactory = ChatOptions::ConnectionFactory;
    // A template send for one conversation; the template composer builds it.
    using TemplateRequest = std::function<QCoro::Task<>(ApiClient &api, QString conversationId)>;
    using Options = ChatOptions;

    ChatStore(ApiClient &api, CallService *calls, Notifier *notifier, Options options = {},
              QObject *parent = nullptr);
    ~ChatStore() override;

    // State.
    ConversationListModel *conversationModel() { return &m_model; }
    const QList<Conversation> &conversations() const { return m_model.conversations(); }
    const std::optional<QString> &openId() const { return m_openId; }
    QString openIdText() const { return m_openId.value_or(QString()); }
    ThreadModel *threadModel() { return &m_thread; }
    const QList<Message> &messages() const { return m_thread.messages(); }
    const QList<Note> &notes() const { return m_notes; }
    bool sessionOpen() const { return m_sessionOpen; }
    int hoursLeft() const { return m_hoursLeft; }
    bool loading() const { return m_loading; }
    bool loadingThread() const { return m_loadingThread; }
    bool sending() const { return m_sending; }
    bool connected() const { return m_connected; }
    bool typing() const { return m_typing; }
    bool flushing() const { return m_flushing; }
    const QSet<QString> &translating() const { return m_translating; }
    int totalUnread() const;
    std::optional<Conversation> openConversation() const;
    IoConnection *connection() const { return m_connection.get(); }

    // Loading.
    QCoro::Task<> start();
    QCoro::Task<> loadConversations();
    QCoro::Task<> refreshAll();
    QCoro::Task<> open(QString id);
    QCoro::Task<> toggleTranslation(QString id);

    // Sending.
    QCoro::Task<> send(QString text);
    QCoro::Task<> flushOutbox() override;
    void showCached(const QList<Conversation> &cached) override;
    static QList<Message> withQueued(const QList<Message> &messages,
                                     const QList<QueuedMessage> &queued);
    void markFailed(const QString &id);
    // A message the service refused (shown "FAILED" with its reason): queue it again, or drop
    // it for good.
    QCoro::Task<> retryFailed(QString localId);
    QCoro::Task<> discardFailed(QString localId);
    QCoro::Task<> sendAttachment(PickedFile file, QString type);
    QCoro::Task<> sendLocation(double latitude, double longitude);
    QCoro::Task<std::optional<QString>> sendTemplate(TemplateRequest request);
    // Both give the sentence to show when the service did not take the change.
    QCoro::Task<std::optional<QString>> addNote(QString text);
    QCoro::Task<std::optional<QString>> setBotActive(bool value);

    // Realtime.
    void connectStream();
    void onEvent(const RealtimeEvent &event);

    // For views: the same operations, run to their end.
    Q_INVOKABLE void openConversation(const QString &id);
    Q_INVOKABLE void sendText(const QString &text);
    Q_INVOKABLE void switchTranslation(const QString &id);
    Q_INVOKABLE void retry(const QString &localId);
    Q_INVOKABLE void discard(const QString &localId);

    void dispose() override;

    // What a change touched; each kind has its own signal so a screen listens only to what it
    // shows (a typing pulse must not rebuild the conversation list).
    enum Change : unsigned {
        LoadingChange = 1u << 0,
        ThreadChange = 1u << 1,
        TypingChange = 1u << 2,
        ConnectionChange = 1u << 3,
        TotalsChange = 1u << 4,
        SendingChange = 1u << 5,
    };

signals:
    // The list's rows change through `conversationModel`; these are the engine's other states.
    void loadingChanged();
    void threadChanged();
    void typingChanged();
    void connectionChanged();
    // The total unread count changed.
    void totalsChanged();
    void sendingChanged();
    // Any of the above (for listeners that show everything at once).
    void changed();

private:
    QCoro::Task<> sendDirect(QString id, QString text);
    QCoro::Task<> sendWithoutOutbox(std::function<QCoro::Task<>(QString)> operation);
    // One pass over the outbox; true when every row was handled and the service answered.
    QCoro::Task<bool> flushPass(std::shared_ptr<LocalStore> store);
    // The open conversation's messages that only this machine holds: queued, then refused.
    static QCoro::Task<QList<LocalMessage>> localMessages(std::shared_ptr<LocalStore> store,
                                                          QString conversationId);
    // Waits, within the limit, for the local database the session is opening.
    QCoro::Task<> awaitStore();
    void onMessage(const MessageEvent &event);
    void onTyping(const RealtimeEvent &event);
    void onCall(const CallEvent &event);
    void onConnected(bool connected);
    // Replaces the open thread by the service's, keeping this machine's messages after it.
    void applyDetail(const ConversationDetail &detail);
    void applyDetail(const ConversationDetail &detail, const QList<LocalMessage> &local);
    void setConversations(QList<Conversation> list);
    // Applies the conversations an incremental sync brought to the list in memory.
    // Applies the rows an incremental sync brought, in slices of `applySlice`.
    QCoro::Task<> applyChanged(QList<Conversation> changed);
    void updateBadge();
    void notify(unsigned what);
    void startDetached(QCoro::Task<> task);

    ApiClient &m_api;
    QPointer<CallService> m_calls;
    QPointer<Notifier> m_notifier;
    Options m_options;

    ConversationListModel m_model;
    // Counts the times the list was set whole, so a batch applied in slices sees it.
    quint64 m_listGeneration = 0;
    // List loads running now.
    int m_listLoads = 0;
    std::optional<QString> m_openId;
    ThreadModel m_thread;
    QList<Note> m_notes;
    bool m_sessionOpen = true;
    int m_hoursLeft = 0;
    bool m_loading = false;
    bool m_loadingThread = false;
    bool m_sending = false;
    bool m_connected = false;
    bool m_typing = false;
    bool m_flushing = false;
    // A flush was asked for while one ran: the running one goes round again.
    bool m_flushAgain = false;
    // The rows the running flush has delivered or given up, by id.
    QSet<QString> m_flushed;
    QSet<QString> m_translating;
    // Orders what the open thread shows. Every fetch of the thread takes a ticket when it
    // starts, and so does every message the service takes from this machine; a fetch that
    // lands after a later ticket was shown is older than the thread and is dropped.
    quint64 m_lastTicket = 0;
    quint64 m_shownTicket = 0;
    quint64 takeTicket() { return ++m_lastTicket; }
    bool outdated(quint64 ticket) const { return ticket < m_shownTicket; }
    void shownUpTo(quint64 ticket) { m_shownTicket = std::max(m_shownTicket, ticket); }
    // Translations fetched this session, by message id.
    QHash<QString, QString> m_translations;
    QTimer m_typingTimer;
    std::unique_ptr<IoConnection> m_connection;
    bool m_disposed = false;
    int m_lastTotal = 0;
    int m_lastBadge = -1;
};

} // namespace palvio
