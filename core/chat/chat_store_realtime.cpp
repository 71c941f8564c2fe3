// What the engine does with the service's live events.

#include "core/chat/chat_api.h"
#include "core/chat/chat_store.h"

#include "core/api/api_client.h"
#include "core/calls/call_service.h"
#include "core/notify/notifier.h"
#include "core/realtime/io_connection.h"
#include "core/records/live_events.h"

#include <algorithm>
#include <limits>

namespace palvio {

// Opens the live event stream and turns what it brings into changes of the list, the open thread,
// notifications and calls. `connectStream` hooks the connection's signals to `onEvent`, which
// picks a handler by event type, and to `onConnected`, which catches up after a reconnect.
// Handlers patch memory where the event carries enough and otherwise start a detached reload, so
// they return before the service answers. The thread reload shares the ticket counters with the
// sending code, which keeps an older answer from replacing a newer thread.
void ChatStore::connectStream() {
    const std::optional<QString> token = m_api.token();
    if (!token)
        return;
    if (m_connection) {
        disconnect(m_connection.get(), nullptr, this, nullptr);
        m_connection->close();
    }
    m_connection = m_options.connect(*token);
    connect(m_connection.get(), &IoConnection::event, this, &ChatStore::onEvent);
    connect(m_connection.get(), &IoConnection::connectedChanged, this, &ChatStore::onConnected);
}

// A repeated state is ignored, so one connect starts one list load and one outbox flush: the load
// picks up what changed while offline, the flush sends what was queued meanwhile.
void ChatStore::onConnected(bool connected) {
    if (connected == m_connected)
        return;
    m_connected = connected;
    if (connected) {
        startDetached(loadConversations());
        startDetached(flushOutbox());
    }
    notify(ConnectionChange);
}

void ChatStore::onEvent(const RealtimeEvent &event) {
    if (m_disposed)
        return;
    if (event.type == QLatin1String("message")) {
        onMessage(MessageEvent::fromJson(event.data, event.conversationId()));
    } else if (event.type == QLatin1String("typing")) {
        onTyping(event);
    } else if (event.type == QLatin1String("call")) {
        onCall(CallEvent::fromJson(event.data, event.conversationId()));
    } else if (event.type == QLatin1String("conversation")) {
        startDetached(loadConversations());
    } else if (event.type == QLatin1String("notification")) {
        if (m_notifier) {
            const NotificationEvent notice = NotificationEvent::fromJson(event.data);
            m_notifier->show(notice.title, notice.body, QStringLiteral("notification"));
        }
    }
}

void ChatStore::onMessage(const MessageEvent &event) {
    const std::optional<QString> &id = event.conversationId;
    // The live echo of a message this machine sent and already shows needs no reload.
    const bool alreadyShown = event.messageId && m_thread.contains(*event.messageId);
    unsigned changes = TotalsChange;
    if (id && id == m_openId && !alreadyShown) {
        if (m_typing)
            changes |= TypingChange;
        // Stopping the timer along with the flag keeps a timeout from the earlier typing signal
        // from firing later.
        m_typing = false;
        m_typingTimer.stop();
        QPointer<ChatStore> self(this);
        const QString openedId = *id;
        // Captures nothing on purpose: parameters are kept in the coroutine's frame, while
        // captures would be gone with the lambda once `onMessage` returns.
        auto refresh = [](QPointer<ChatStore> store, ApiClient *api,
                          QString conversationId) -> QCoro::Task<> {
            // Taken before the request, so it marks when the fetch began. With ticket 5 here and a
            // send that raises the shown ticket to 6 meanwhile, 5 < 6 and the answer is dropped.
            const quint64 ticket = store->takeTicket();
            const ConversationDetail detail =
                co_await ChatApi::conversationDetail(api, conversationId);
            if (!store || store->m_openId != conversationId || store->outdated(ticket))
                co_return;
            store->shownUpTo(ticket);
            // Messages still waiting to be sent stay after the service's.
            store->applyDetail(detail);
            store->notify(ThreadChange);
        };
        startDetached(refresh(self, &m_api, openedId));
    }

    // -1 stands for both a missing id and a conversation not in the list; either way the list is
    // loaded again.
    const int row = id ? m_model.indexOf(*id) : -1;
    std::optional<Conversation> found;
    if (row >= 0) {
        Conversation c = conversations().at(row);
        if (event.hasPreview() && !event.preview.isEmpty())
            c.lastMessageText = event.preview;
        c.lastMessageAt = QDateTime::currentDateTime();
        // The count came from the service and may already be the largest int.
        if (event.inbound && id != m_openId && c.unreadCount < std::numeric_limits<int>::max())
            c.unreadCount += 1;
        m_model.update(row, c);
        // Copied before `resort`, which may move the conversation and leave `row` pointing at
        // another.
        found = c;
        m_model.resort(row);
    } else {
        startDetached(loadConversations());
    }

    if (event.inbound && m_notifier) {
        QString title = QStringLiteral("New message");
        if (id) {
            const QString name = found ? found->name : QStringLiteral("New message");
            const QString phone = found ? found->customerPhone : QString();
            title =
                phone.isEmpty() || phone == name ? name : name + QStringLiteral(" (") + phone + ')';
        }
        m_notifier->show(title, event.preview, id.value_or(QStringLiteral("msg")));
    }
    updateBadge();
    notify(changes);
}

void ChatStore::onTyping(const RealtimeEvent &event) {
    if (!m_openId || event.conversationId() != m_openId)
        return;
    m_typing = true;
    notify(TypingChange);
    // Starting a running timer restarts it: with the default 6000 ms, signals at 0 s and 4 s run
    // out at 10 s.
    m_typingTimer.start(m_options.typingTimeout);
}

void ChatStore::onCall(const CallEvent &event) {
    if (!event.callId)
        return;
    if (m_calls) {
        if (event.isOffer()) {
            m_calls->incoming(*event.callId, event.conversationId.value_or(QString()),
                              event.customerName, event.from, event.offer);
        } else {
            // Every call event that is not an offer ends up here.
            m_calls->endedElsewhere(*event.callId);
        }
    }
    startDetached(loadConversations());
}

} // namespace palvio
