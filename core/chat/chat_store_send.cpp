// Sending: text through the durable outbox (or directly without a local database), attachments,
// locations, templates, notes and the bot switch.

#include "core/chat/chat_store.h"

#include "core/api/api_client.h"
#include "core/media/picked_file.h"
#include "core/store/local_store.h"
#include "core/store/queued_message.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcChat)

namespace palvio {

QList<Message> ChatStore::withQueued(const QList<Message> &messages,
                                     const QList<QueuedMessage> &queued)
{
    QList<Message> list = messages;
    list.reserve(messages.size() + queued.size());
    for (const QueuedMessage &row : queued)
        list.append(Message::queued(row.id, row.text, row.createdAt));
    return list;
}

void ChatStore::markFailed(const QString &id)
{
    QList<Message> next = m_messages;
    for (Message &m : next) {
        if (m.id == id)
            m.status = QStringLiteral("FAILED");
    }
    m_messages = next;
}

QCoro::Task<> ChatStore::send(QString text)
{
    QPointer<ChatStore> self(this);
    const std::optional<QString> id = m_openId;
    text = text.trimmed();
    if (!id || text.isEmpty())
        co_return;

    const std::shared_ptr<LocalStore> store = m_api.storeHandle();
    if (!store) {
        co_await sendDirect(*id, text);
        co_return;
    }
    // Local ids must be unique even for two sends in the same microsecond.
    static qint64 lastStamp = 0;
    qint64 stamp = QDateTime::currentMSecsSinceEpoch() * 1000;
    stamp = std::max(stamp, lastStamp + 1);
    lastStamp = stamp;
    const QString localId = QStringLiteral("queued-") + QString::number(stamp);
    const QDateTime createdAt = QDateTime::currentDateTime();
    co_await store->enqueue(*id, createdAt, localId, text);
    if (!self)
        co_return;
    if (m_openId == id) {
        QList<Message> next = m_messages;
        next.append(Message::queued(localId, text, createdAt));
        m_messages = next;
        notify(ThreadChange);
    }
    co_await flushOutbox();
}

QCoro::Task<> ChatStore::sendDirect(QString id, QString text)
{
    QPointer<ChatStore> self(this);
    const Message pending = Message::pending(text);
    {
        QList<Message> next = m_messages;
        next.append(pending);
        m_messages = next;
    }
    m_sending = true;
    notify(ThreadChange|SendingChange);
    try {
        co_await m_api.send(id, text);
        const ConversationDetail detail = co_await m_api.conversationDetail(id);
        if (!self)
            co_return;
        if (m_openId == id) {
            m_messages = detail.messages;
            m_sessionOpen = detail.sessionOpen;
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCDebug(lcChat) << "direct send failed:" << e.what();
        markFailed(pending.id);
    }
    if (!self)
        co_return;
    m_sending = false;
    notify(ThreadChange|SendingChange);
}

QCoro::Task<> ChatStore::flushOutbox()
{
    const std::shared_ptr<LocalStore> store = m_api.storeHandle();
    if (!store || m_flushing || !m_api.token())
        co_return;
    QPointer<ChatStore> self(this);
    m_flushing = true;
    m_sending = true;
    notify(ThreadChange|SendingChange);

    bool expired = false;
    try {
        const QList<QueuedMessage> rows = co_await store->outbox();
        bool reachable = true;
        for (const QueuedMessage &row : rows) {
            // How the service took it; co_await is not allowed inside a catch handler.
            enum class Outcome { delivered, refused, unreachable } outcome = Outcome::delivered;
            try {
                co_await m_api.send(row.conversationId, row.text);
            } catch (const ApiException &e) {
                qCInfo(lcChat).noquote() << "queued message refused:" << e.error();
                outcome = Outcome::refused;
            } catch (const std::exception &e) {
                qCInfo(lcChat) << "outbox flush stopped, service not reachable:" << e.what();
                outcome = Outcome::unreachable;
            }
            if (outcome == Outcome::unreachable) {
                // This row and the ones after it wait for the next flush.
                co_await store->recordAttempt(row.id);
                reachable = false;
                break;
            }
            co_await store->dequeue(row.id);
            // Refused by the service: given up, and shown as failed until the thread reloads.
            if (outcome == Outcome::refused && self) {
                markFailed(row.id);
                notify(ThreadChange);
            }
            if (!self)
                co_return;
        }
        if (reachable && m_openId) {
            const QString flushedId = *m_openId;
            const ConversationDetail detail = co_await m_api.conversationDetail(flushedId);
            if (!self)
                co_return;
            if (m_openId == flushedId) {
                const QList<QueuedMessage> left = co_await store->outbox(flushedId);
                if (!self)
                    co_return;
                if (m_openId == flushedId)
                    applyDetail(detail, left);
            }
        }
    } catch (const SessionExpired &) {
        expired = true;
    } catch (const std::exception &e) {
        qCDebug(lcChat) << "outbox flush ended early:" << e.what();
    }
    if (!self)
        co_return;
    m_flushing = false;
    m_sending = false;
    notify(ThreadChange|SendingChange);
    if (expired)
        throw SessionExpired();
}

QCoro::Task<> ChatStore::sendWithoutOutbox(std::function<QCoro::Task<>(QString)> operation)
{
    if (!m_openId || m_sending)
        co_return;
    QPointer<ChatStore> self(this);
    const QString id = *m_openId;
    m_sending = true;
    notify(ThreadChange|SendingChange);
    std::exception_ptr failure;
    try {
        co_await operation(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            const ConversationDetail detail = co_await m_api.conversationDetail(id);
            if (self && m_openId == id)
                m_messages = detail.messages;
        } catch (const std::exception &e) {
            qCDebug(lcChat) << "thread not refreshed after sending:" << e.what();
        }
    }
    if (!self)
        co_return;
    m_sending = false;
    notify(ThreadChange|SendingChange);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ChatStore::sendAttachment(PickedFile file, QString type)
{
    ApiClient *api = &m_api;
    // Built before the co_await: g++ 12 destroys a lambda written inside one twice.
    std::function<QCoro::Task<>(QString)> operation = [api, file, type](QString id) {
        return api->sendMedia(file.bytes, file.mimeType, id, file.name, type);
    };
    co_await sendWithoutOutbox(std::move(operation));
}

QCoro::Task<> ChatStore::sendLocation(double latitude, double longitude)
{
    ApiClient *api = &m_api;
    std::function<QCoro::Task<>(QString)> operation = [api, latitude, longitude](QString id) {
        return api->sendLocation(id, latitude, longitude);
    };
    co_await sendWithoutOutbox(std::move(operation));
}

QCoro::Task<std::optional<QString>> ChatStore::sendTemplate(TemplateRequest request)
{
    if (!m_openId || m_sending)
        co_return QStringLiteral("No conversation is open");
    QPointer<ChatStore> self(this);
    const QString id = *m_openId;
    m_sending = true;
    notify(ThreadChange|SendingChange);
    std::optional<QString> failure;
    ConversationDetail detail;
    try {
        co_await request(m_api, id);
        detail = co_await m_api.conversationDetail(id);
    } catch (const ApiException &e) {
        failure = e.error();
    } catch (const std::exception &) {
        failure = QStringLiteral("The template was not sent");
    }
    if (!self)
        co_return failure;
    if (!failure && m_openId == id) {
        m_messages = detail.messages;
        m_sessionOpen = detail.sessionOpen;
        m_hoursLeft = detail.hoursLeft;
    }
    m_sending = false;
    notify(ThreadChange|SendingChange);
    co_return failure;
}

QCoro::Task<> ChatStore::addNote(QString text)
{
    text = text.trimmed();
    if (!m_openId || text.isEmpty())
        co_return;
    QPointer<ChatStore> self(this);
    const QString id = *m_openId;
    try {
        co_await m_api.addNote(id, text);
        const ConversationDetail detail = co_await m_api.conversationDetail(id);
        if (self && m_openId == id)
            m_notes = detail.notes;
    } catch (const std::exception &e) {
        qCDebug(lcChat) << "note not saved:" << e.what();
    }
    if (self)
        notify(ThreadChange);
}

QCoro::Task<> ChatStore::setBotActive(bool value)
{
    if (!m_openId)
        co_return;
    QPointer<ChatStore> self(this);
    try {
        co_await m_api.setBotActive(*m_openId, value);
        co_await loadConversations();
    } catch (const std::exception &e) {
        qCDebug(lcChat) << "bot switch not changed:" << e.what();
        if (self)
            notify(ThreadChange);
    }
}

} // namespace palvio
