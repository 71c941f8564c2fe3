// The chat engine's state, the list sync, opening threads and translations.

#include "core/chat/chat_store.h"
#include "core/chat/chat_api.h"

#include "core/api/api_client.h"
#include "core/api/latch.h"
#include "core/calls/call_service.h"
#include "core/notify/notifier.h"
#include "core/realtime/io_connection.h"
#include "core/store/local_store.h"
#include "core/store/queued_message.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcChat, "palvio.chat")

namespace palvio {

ChatStore::ChatStore(ApiClient &api, CallService *calls, Notifier *notifier, Options options,
                     QObject *parent)
    : SessionChat(parent)
    , m_api(api)
    , m_calls(calls)
    , m_notifier(notifier)
    , m_options(std::move(options)) {
    if (!m_options.connect) {
        m_options.connect = [this](QString token) {
            return std::make_unique<IoConnection>(m_api.baseUrl(), token);
        };
    }
    m_typingTimer.setSingleShot(true);
    connect(&m_typingTimer, &QTimer::timeout, this, [this] {
        m_typing = false;
        notify(TypingChange);
    });
}

ChatStore::~ChatStore() {
    m_typingTimer.stop();
    if (m_connection)
        m_connection->close();
}

void ChatStore::notify(unsigned what) {
    if (m_disposed)
        return;
    if (what & TotalsChange) {
        const int total = totalUnread();
        if (total == m_lastTotal)
            what &= ~unsigned(TotalsChange);
        m_lastTotal = total;
    }
    if (what == 0)
        return;
    if (what & LoadingChange)
        emit loadingChanged();
    if (what & ThreadChange)
        emit threadChanged();
    if (what & TypingChange)
        emit typingChanged();
    if (what & ConnectionChange)
        emit connectionChanged();
    if (what & TotalsChange)
        emit totalsChanged();
    if (what & SendingChange)
        emit sendingChanged();
    emit changed();
}

void ChatStore::startDetached(QCoro::Task<> task) {
    // Work started without waiting: its failure has no one to go to, so it is logged and dropped.
    auto run = [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            qCDebug(lcChat) << "background chat work failed:" << e.what();
        }
    };
    QCoro::connect(run(std::move(task)), this, [] {});
}

int ChatStore::totalUnread() const {
    // Kept by the list as its rows change.
    return m_model.totalUnread();
}

std::optional<Conversation> ChatStore::openConversation() const {
    if (!m_openId)
        return std::nullopt;
    const int row = m_model.indexOf(*m_openId);
    if (row < 0)
        return std::nullopt;
    return conversations().at(row);
}

void ChatStore::updateBadge() {
    // The launcher is told only when the count changes.
    const int total = totalUnread();
    if (m_notifier && !m_disposed && total != m_lastBadge) {
        m_lastBadge = total;
        m_notifier->badge(total);
    }
}

void ChatStore::setConversations(QList<Conversation> list) {
    m_model.replaceSorted(std::move(list));
    ++m_listGeneration;
}

QCoro::Task<> ChatStore::applyChanged(QList<Conversation> changed) {
    // A row at a time, in slices: between slices the event loop runs (input, painting, live
    // events), so a sync of hundreds of changed rows never holds the window still for long.
    QPointer<ChatStore> self(this);
    const quint64 generation = m_listGeneration;
    QElapsedTimer slice;
    slice.start();
    for (Conversation &c : changed) {
        if (slice.nsecsElapsed() >= m_options.applySlice.count()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            // A list set whole meanwhile (or a closed engine) makes the rest of the batch stale.
            if (!self || m_disposed || m_listGeneration != generation)
                co_return;
            slice.restart();
        }
        m_model.applyChanged(std::move(c));
    }
}

void ChatStore::applyDetail(const ConversationDetail &detail) {
    applyDetail(detail, m_thread.local());
}

void ChatStore::applyDetail(const ConversationDetail &detail, const QList<LocalMessage> &local) {
    m_thread.apply(detail.messages, local);
    m_notes = detail.notes;
    m_sessionOpen = detail.sessionOpen;
    m_hoursLeft = detail.hoursLeft;
}

QCoro::Task<QList<LocalMessage>> ChatStore::localMessages(std::shared_ptr<LocalStore> store,
                                                          QString conversationId) {
    QList<LocalMessage> local;
    if (!store)
        co_return local;
    const QList<QueuedMessage> queued = co_await store->outbox(conversationId);
    const QList<QueuedMessage> refused = co_await store->refused(conversationId);
    for (const QueuedMessage &row : queued)
        local.append(LocalMessage{row.id, row.text, row.createdAt});
    for (const QueuedMessage &row : refused) {
        local.append(LocalMessage{row.id, row.text, row.createdAt, QStringLiteral("FAILED"),
                                  row.lastError.value_or(QString())});
    }
    co_return local;
}

QCoro::Task<> ChatStore::awaitStore() {
    if (m_api.storeHandle() || !m_api.storeExpected())
        co_return;
    QPointer<ChatStore> self(this);
    QTimer limit;
    limit.setSingleShot(true);
    Latch done;
    connect(&m_api, &ApiClient::storeChanged, &done, &Latch::release);
    connect(&limit, &QTimer::timeout, &done, &Latch::release);
    limit.start(m_options.storeWait);
    co_await qCoro(&done, &Latch::released);
    if (self && !m_api.storeHandle())
        qCInfo(lcChat) << "the local database is not ready; the list loads without the cache";
}

void ChatStore::showCached(const QList<Conversation> &cached) {
    if (!conversations().isEmpty() || cached.isEmpty() || m_disposed)
        return;
    setConversations(cached);
    updateBadge();
    notify(LoadingChange | TotalsChange);
}

QCoro::Task<> ChatStore::start() {
    QPointer<ChatStore> self(this);
    // The first load of a session shows the cache first and asks only for what changed since:
    // both need the database the session is still opening.
    co_await awaitStore();
    if (!self || m_disposed)
        co_return;
    bool expired = false;
    try {
        co_await loadConversations();
    } catch (const SessionExpired &) {
        expired = true;
    }
    // The stream opens whatever the list's answer; it has its own retries.
    if (self && !m_disposed)
        connectStream();
    if (expired)
        throw SessionExpired();
}

QCoro::Task<> ChatStore::loadConversations() {
    QPointer<ChatStore> self(this);
    // A load started before a switch to another business is of the business left: whatever it
    // brings is dropped, so the late answer never fills the new business's list.
    const quint64 epoch = m_api.workspaceEpoch();
    const auto stale = [this, epoch] { return m_api.workspaceEpoch() != epoch; };
    ++m_listLoads;
    if (conversations().isEmpty()) {
        const QList<Conversation> cached = co_await ChatApi::cachedConversations(&m_api);
        if (!self)
            co_return;
        if (!cached.isEmpty() && conversations().isEmpty() && !stale()) {
            setConversations(cached);
            updateBadge();
            notify(LoadingChange | TotalsChange);
        }
    }
    m_loading = conversations().isEmpty();
    notify(LoadingChange);

    bool expired = false;
    try {
        ConversationSync synced = co_await ChatApi::sync(&m_api);
        if (!self)
            co_return;
        if (stale()) {
            // Dropped (the sync already refuses a reply of another business; this covers one
            // that finished just before the switch began).
        } else if (!synced.incremental) {
            setConversations(std::move(synced.rows));
        } else if (!conversations().isEmpty()) {
            // Only what changed is applied, row by row: the rest of the list stays as it is.
            co_await applyChanged(std::move(synced.rows));
            if (!self)
                co_return;
        } else {
            QList<Conversation> all = co_await ChatApi::cachedConversations(&m_api);
            if (!self)
                co_return;
            if (!stale())
                setConversations(std::move(all));
        }
    } catch (const SessionExpired &) {
        expired = true;
    } catch (const std::exception &e) {
        // What is shown (cached or previous) stays.
        qCDebug(lcChat) << "conversation list not refreshed:" << e.what();
    }
    if (!self)
        co_return;
    --m_listLoads;
    // A dropped load leaves the flag to a load of the new business that is still running.
    if (stale() && m_listLoads > 0) {
        if (expired)
            throw SessionExpired();
        co_return;
    }
    m_loading = false;
    updateBadge();
    notify(LoadingChange | TotalsChange);
    if (expired)
        throw SessionExpired();
}

QCoro::Task<> ChatStore::refreshAll() {
    setConversations({});
    m_thread.clear();
    notify(ThreadChange | LoadingChange | TotalsChange);
    co_await loadConversations();
}

QCoro::Task<> ChatStore::open(QString id) {
    QPointer<ChatStore> self(this);
    m_openId = id;
    m_thread.clear();
    m_notes.clear();
    m_typing = false;
    m_typingTimer.stop();
    m_loadingThread = true;
    notify(ThreadChange | TypingChange);
    // What the cache held before a switch to another business is not shown after it.
    const quint64 epoch = m_api.workspaceEpoch();

    const QList<LocalMessage> local = co_await localMessages(m_api.storeHandle(), id);
    if (!self)
        co_return;
    if (m_openId == id && !local.isEmpty() && m_api.workspaceEpoch() == epoch) {
        m_thread.setLocal(local);
        notify(ThreadChange);
    }

    const std::optional<ConversationDetail> cached =
        co_await ChatApi::cachedConversationDetail(&m_api, id);
    if (!self)
        co_return;
    if (cached && m_openId == id && m_api.workspaceEpoch() == epoch) {
        applyDetail(*cached);
        m_loadingThread = false;
        notify(ThreadChange);
    }

    bool expired = false;
    const quint64 ticket = takeTicket();
    try {
        const ConversationDetail fresh = co_await ChatApi::conversationDetail(&m_api, id);
        if (!self)
            co_return;
        if (m_openId == id) {
            if (!outdated(ticket)) {
                applyDetail(fresh);
                shownUpTo(ticket);
            }
            // Read only once the service has delivered the thread.
            const int row = m_model.indexOf(id);
            if (row >= 0 && conversations().at(row).unreadCount > 0) {
                Conversation c = conversations().at(row);
                c.unreadCount = 0;
                m_model.update(row, c);
                updateBadge();
            }
        }
    } catch (const SessionExpired &) {
        expired = true;
    } catch (const std::exception &e) {
        qCDebug(lcChat) << "thread not refreshed:" << e.what();
    }
    if (!self)
        co_return;
    // A late answer for a conversation that is no longer open leaves the open one's flag alone.
    if (m_openId == id)
        m_loadingThread = false;
    notify(ThreadChange | TotalsChange);
    if (expired)
        throw SessionExpired();
}

QCoro::Task<> ChatStore::toggleTranslation(QString id) {
    QPointer<ChatStore> self(this);
    const int at = m_thread.indexOf(id);
    if (at < 0)
        co_return;
    if (messages().at(at).translation) {
        Message plain = messages().at(at);
        plain.translation.reset();
        m_thread.replace(plain);
        notify(ThreadChange);
        co_return;
    }
    const QString content = messages().at(at).content;
    // A message is translated once a session; showing it again uses the kept text.
    if (const auto kept = m_translations.constFind(id); kept != m_translations.constEnd()) {
        m_thread.replace(messages().at(at).withTranslation(*kept));
        notify(ThreadChange);
        co_return;
    }
    m_translating.insert(id);
    notify(ThreadChange);
    try {
        const QString text = co_await ChatApi::translate(&m_api, content);
        if (!self)
            co_return;
        m_translations.insert(id, text);
        // The thread may have been replaced meanwhile: look the message up again.
        const int now = m_thread.indexOf(id);
        if (now >= 0)
            m_thread.replace(messages().at(now).withTranslation(text));
    } catch (const std::exception &e) {
        qCDebug(lcChat) << "translation failed:" << e.what();
    }
    if (!self)
        co_return;
    m_translating.remove(id);
    notify(ThreadChange);
}

void ChatStore::openConversation(const QString &id) {
    startDetached(open(id));
}

void ChatStore::sendText(const QString &text) {
    startDetached(send(text));
}

void ChatStore::switchTranslation(const QString &id) {
    startDetached(toggleTranslation(id));
}

void ChatStore::retry(const QString &localId) {
    startDetached(retryFailed(localId));
}

void ChatStore::discard(const QString &localId) {
    startDetached(discardFailed(localId));
}

void ChatStore::dispose() {
    m_typingTimer.stop();
    if (m_connection) {
        disconnect(m_connection.get(), nullptr, this, nullptr);
        m_connection->close();
    }
    m_disposed = true;
}

} // namespace palvio
