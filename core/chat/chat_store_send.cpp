// Sending: text through the durable outbox (or directly without a local database), attachments,
// locations, templates, notes and the bot switch.

#include "core/chat/chat_api.h"
#include "core/chat/chat_store.h"

#include "core/api/api_client.h"
#include "core/media/picked_file.h"
#include "core/store/local_store.h"
#include "core/store/queued_message.h"

#include <QLoggingCategory>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcChat)

namespace palvio {

QList<Message> ChatStore::withQueued(const QList<Message> &messages,
                                     const QList<QueuedMessage> &queued) {
    QList<Message> list = messages;
    list.reserve(messages.size() + queued.size());
    for (const QueuedMessage &row : queued)
        list.append(Message::queued(row.id, row.text, row.createdAt));
    return list;
}

void ChatStore::markFailed(const QString &id) {
    QList<LocalMessage> local = m_thread.local();
    bool found = false;
    for (LocalMessage &m : local) {
        if (m.id == id) {
            m.status = QStringLiteral("FAILED");
            found = true;
        }
    }
    if (found) {
        m_thread.setLocal(local);
        return;
    }
    const int row = m_thread.indexOf(id);
    if (row >= 0) {
        Message failed = messages().at(row);
        failed.status = QStringLiteral("FAILED");
        m_thread.replace(failed);
    }
}

QCoro::Task<> ChatStore::send(QString text) {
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
    // The message belongs to the business it is written in: it is sent there even when staff
    // have switched to another by the time the service can be reached.
    const QString workspace = m_api.workspace().value_or(QString());
    const bool queued = co_await store->enqueue(*id, createdAt, localId, text, workspace);
    if (!self || m_disposed)
        co_return;
    if (!queued) {
        // Nothing holds the message on disk, so it must not be shown as waiting there: it is
        // sent at once instead, and turns "FAILED" if that does not work.
        qCInfo(lcChat) << "the outbox could not keep the message; sending it directly";
        co_await sendDirect(*id, text);
        co_return;
    }
    if (m_openId == id) {
        QList<LocalMessage> local = m_thread.local();
        local.append(LocalMessage{localId, text, createdAt});
        m_thread.setLocal(local);
        notify(ThreadChange);
    }
    co_await flushOutbox();
}

QCoro::Task<> ChatStore::sendDirect(QString id, QString text) {
    QPointer<ChatStore> self(this);
    const Message pending = Message::pending(text);
    if (m_openId == id) {
        QList<LocalMessage> local = m_thread.local();
        local.append(LocalMessage{pending.id, text, pending.createdAt, pending.status});
        m_thread.setLocal(local);
    }
    m_sending = true;
    notify(ThreadChange | SendingChange);
    bool failed = false;
    try {
        const std::optional<Message> sent =
            co_await ChatApi::send(&m_api, id, text, m_options.sendLimit);
        if (!self)
            co_return;
        if (m_openId == id)
            m_thread.deliver(pending.id, sent);
        shownUpTo(takeTicket());
        const quint64 ticket = takeTicket();
        const ConversationDetail detail = co_await ChatApi::conversationDetail(&m_api, id);
        if (!self)
            co_return;
        if (m_openId == id && !outdated(ticket)) {
            shownUpTo(ticket);
            m_thread.apply(detail.messages, m_thread.local());
            m_sessionOpen = detail.sessionOpen;
        }
    } catch (const std::exception &e) {
        qCDebug(lcChat) << "direct send failed:" << e.what();
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        markFailed(pending.id);
    m_sending = false;
    notify(ThreadChange | SendingChange);
}

QCoro::Task<> ChatStore::flushOutbox() {
    const std::shared_ptr<LocalStore> store = m_api.storeHandle();
    if (!store || !m_api.token() || m_disposed)
        co_return;
    if (m_flushing) {
        // What was queued after the running flush read the outbox goes out with it.
        m_flushAgain = true;
        co_return;
    }
    QPointer<ChatStore> self(this);
    m_flushing = true;
    m_sending = true;
    m_flushed.clear();
    notify(SendingChange);

    bool expired = false;
    try {
        bool completed = true;
        // A message typed while the thread is read again below is not in what was read: the
        // flush goes round again for it instead of showing a thread without it.
        do {
            do {
                m_flushAgain = false;
                completed = co_await flushPass(store);
                if (!self)
                    co_return;
                if (m_disposed)
                    break;
                // Rows typed during the pass are sent while the service answers.
                if (completed && !m_flushAgain) {
                    const QList<QueuedMessage> left = co_await store->outbox();
                    if (!self)
                        co_return;
                    // Only rows this flush has not handled: one whose removal failed (a full
                    // disk) must not be sent again and again.
                    m_flushAgain = std::any_of(left.begin(), left.end(), [this](const auto &row) {
                        return !m_flushed.contains(row.id);
                    });
                }
            } while (completed && m_flushAgain && !m_disposed);

            if (completed && m_openId && !m_disposed) {
                const QString flushedId = *m_openId;
                const quint64 ticket = takeTicket();
                const ConversationDetail detail =
                    co_await ChatApi::conversationDetail(&m_api, flushedId);
                if (!self)
                    co_return;
                if (m_openId == flushedId && !outdated(ticket) && !m_flushAgain) {
                    const QList<LocalMessage> local = co_await localMessages(store, flushedId);
                    if (!self)
                        co_return;
                    if (m_openId == flushedId && !outdated(ticket) && !m_flushAgain) {
                        applyDetail(detail, local);
                        shownUpTo(ticket);
                    }
                }
            }
        } while (completed && m_flushAgain && !m_disposed);
    } catch (const SessionExpired &) {
        expired = true;
    } catch (const std::exception &e) {
        qCDebug(lcChat) << "outbox flush ended early:" << e.what();
    }
    if (!self)
        co_return;
    m_flushing = false;
    m_flushAgain = false;
    m_sending = false;
    notify(ThreadChange | SendingChange);
    if (expired)
        throw SessionExpired();
}

QCoro::Task<bool> ChatStore::flushPass(std::shared_ptr<LocalStore> store) {
    QPointer<ChatStore> self(this);
    const QList<QueuedMessage> rows = co_await store->outbox();
    if (!self)
        co_return false;
    for (const QueuedMessage &row : rows) {
        if (m_flushed.contains(row.id))
            continue;
        if (m_disposed || m_api.storeHandle() != store)
            co_return false;
        // Another copy of the app on this database may be sending it right now: only the one
        // holding the claim sends. The others stop here, so no row overtakes it.
        const bool mine = co_await store->claim(row.id);
        if (!self)
            co_return false;
        if (!mine) {
            qCInfo(lcChat) << "outbox flush stopped, a message is being sent by another copy";
            co_return false;
        }
        // How the service took it; co_await is not allowed inside a catch handler.
        enum class Outcome { delivered, refused, later } outcome = Outcome::delivered;
        std::optional<Message> sent;
        QString reason;
        try {
            // To the business it was written in, whichever is in use now; a row from before
            // the business was kept with each row goes to the one in use.
            sent = co_await ChatApi::send(&m_api, row.conversationId, row.text, m_options.sendLimit,
                                          row.workspace);
        } catch (const ApiException &e) {
            // Busy or failing (5xx, 408, 429) or signed out (401): the message itself was
            // not refused, so it waits for the next flush.
            if (e.transient() || e.status() == 401) {
                qCInfo(lcChat).noquote() << "outbox flush stopped, service answered" << e.status();
                outcome = Outcome::later;
            } else {
                qCInfo(lcChat).noquote() << "queued message refused:" << e.error();
                outcome = Outcome::refused;
                reason = e.error();
            }
        } catch (const std::exception &e) {
            qCInfo(lcChat) << "outbox flush stopped, service not reachable:" << e.what();
            outcome = Outcome::later;
        }
        if (outcome == Outcome::later) {
            // This row and the ones after it wait for the next flush, in order.
            co_await store->recordAttempt(row.id);
            co_await store->release(row.id);
            co_return false;
        }
        if (outcome == Outcome::refused) {
            // Kept apart and shown "FAILED" with the reason until retried or discarded.
            co_await store->refuse(row.id, reason);
            co_await store->release(row.id);
            if (!self)
                co_return false;
            m_flushed.insert(row.id);
            if (m_openId == row.conversationId) {
                QList<LocalMessage> local = m_thread.local();
                for (LocalMessage &m : local) {
                    if (m.id == row.id) {
                        m.status = QStringLiteral("FAILED");
                        m.reason = reason;
                    }
                }
                m_thread.setLocal(local);
                notify(ThreadChange);
            }
            continue;
        }
        co_await store->dequeue(row.id);
        if (!self)
            co_return false;
        m_flushed.insert(row.id);
        shownUpTo(takeTicket());
        if (m_openId == row.conversationId) {
            // The service's copy takes the queued bubble's place; its live echo is then known.
            m_thread.deliver(row.id, sent);
            notify(ThreadChange);
        }
    }
    co_return true;
}

QCoro::Task<> ChatStore::retryFailed(QString localId) {
    const std::shared_ptr<LocalStore> store = m_api.storeHandle();
    if (!store)
        co_return;
    QPointer<ChatStore> self(this);
    const QDateTime now = QDateTime::currentDateTime();
    const bool moved = co_await store->retryRefused(localId, now);
    if (!self || !moved)
        co_return;
    QList<LocalMessage> local = m_thread.local();
    for (qsizetype i = 0; i < local.size(); ++i) {
        if (local.at(i).id == localId) {
            LocalMessage again = local.takeAt(i);
            again.status = QStringLiteral("QUEUED");
            again.reason.clear();
            again.createdAt = now;
            // Queued ones come before refused ones, in the order they will be sent.
            qsizetype at = 0;
            while (at < local.size() && local.at(at).status != QLatin1String("FAILED"))
                ++at;
            local.insert(at, again);
            break;
        }
    }
    m_thread.setLocal(local);
    notify(ThreadChange);
    co_await flushOutbox();
}

QCoro::Task<> ChatStore::discardFailed(QString localId) {
    QPointer<ChatStore> self(this);
    if (const std::shared_ptr<LocalStore> store = m_api.storeHandle())
        co_await store->discardRefused(localId);
    if (!self)
        co_return;
    QList<LocalMessage> local = m_thread.local();
    local.removeIf([&](const LocalMessage &m) { return m.id == localId; });
    m_thread.setLocal(local);
    notify(ThreadChange);
}

QCoro::Task<> ChatStore::sendWithoutOutbox(std::function<QCoro::Task<>(QString)> operation) {
    if (!m_openId || m_sending)
        co_return;
    QPointer<ChatStore> self(this);
    const QString id = *m_openId;
    m_sending = true;
    notify(ThreadChange | SendingChange);
    std::exception_ptr failure;
    try {
        co_await operation(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && self) {
        shownUpTo(takeTicket());
        const quint64 ticket = takeTicket();
        try {
            const ConversationDetail detail = co_await ChatApi::conversationDetail(&m_api, id);
            if (self && m_openId == id && !outdated(ticket)) {
                m_thread.apply(detail.messages, m_thread.local());
                shownUpTo(ticket);
            }
        } catch (const std::exception &e) {
            qCDebug(lcChat) << "thread not refreshed after sending:" << e.what();
        }
    }
    if (!self)
        co_return;
    m_sending = false;
    notify(ThreadChange | SendingChange);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ChatStore::sendAttachment(PickedFile file, QString type) {
    ApiClient *api = &m_api;
    // Built before the co_await: g++ 12 destroys a lambda written inside one twice.
    std::function<QCoro::Task<>(QString)> operation = [api, file, type](QString id) {
        return ChatApi::sendMedia(api, file.bytes, file.mimeType, id, file.name, type);
    };
    co_await sendWithoutOutbox(std::move(operation));
}

QCoro::Task<> ChatStore::sendLocation(double latitude, double longitude) {
    ApiClient *api = &m_api;
    std::function<QCoro::Task<>(QString)> operation = [api, latitude, longitude](QString id) {
        return ChatApi::sendLocation(api, id, latitude, longitude);
    };
    co_await sendWithoutOutbox(std::move(operation));
}

QCoro::Task<std::optional<QString>> ChatStore::sendTemplate(TemplateRequest request) {
    if (!m_openId || m_sending)
        co_return QStringLiteral("No conversation is open");
    QPointer<ChatStore> self(this);
    const QString id = *m_openId;
    m_sending = true;
    notify(ThreadChange | SendingChange);
    std::optional<QString> failure;
    std::optional<ConversationDetail> detail;
    try {
        co_await request(m_api, id);
    } catch (const ApiException &e) {
        failure = e.error();
    } catch (const std::exception &) {
        failure = QStringLiteral("The template was not sent");
    }
    // Once the service took the template it was sent: a failed refresh afterwards must not tell
    // staff otherwise (they would send it twice). The thread catches up on the next event.
    if (!failure) {
        try {
            detail = co_await ChatApi::conversationDetail(&m_api, id);
        } catch (const std::exception &e) {
            qCDebug(lcChat) << "thread not refreshed after a template:" << e.what();
        }
    }
    if (!self)
        co_return failure;
    if (detail && m_openId == id) {
        m_thread.apply(detail->messages, m_thread.local());
        m_sessionOpen = detail->sessionOpen;
        m_hoursLeft = detail->hoursLeft;
    }
    m_sending = false;
    notify(ThreadChange | SendingChange);
    co_return failure;
}

QCoro::Task<std::optional<QString>> ChatStore::addNote(QString text) {
    text = text.trimmed();
    if (!m_openId || text.isEmpty())
        co_return std::nullopt;
    QPointer<ChatStore> self(this);
    const QString id = *m_openId;
    std::optional<QString> failure;
    try {
        co_await ChatApi::addNote(&m_api, id, text);
    } catch (const ApiException &e) {
        failure = e.error();
    } catch (const std::exception &e) {
        qCDebug(lcChat) << "note not saved:" << e.what();
        failure = QStringLiteral("The note was not saved");
    }
    // Once the service took the note it is saved; a failed reload only leaves the list behind.
    if (!failure) {
        try {
            const ConversationDetail detail = co_await ChatApi::conversationDetail(&m_api, id);
            if (self && m_openId == id)
                m_notes = detail.notes;
        } catch (const std::exception &e) {
            qCDebug(lcChat) << "notes not reloaded:" << e.what();
        }
    }
    if (self)
        notify(ThreadChange);
    co_return failure;
}

QCoro::Task<std::optional<QString>> ChatStore::setBotActive(bool value) {
    if (!m_openId)
        co_return std::nullopt;
    QPointer<ChatStore> self(this);
    std::optional<QString> failure;
    try {
        co_await ChatApi::setBotActive(&m_api, *m_openId, value);
    } catch (const ApiException &e) {
        failure = e.error();
    } catch (const std::exception &e) {
        qCDebug(lcChat) << "bot switch not changed:" << e.what();
        failure = QStringLiteral("The bot switch was not changed");
    }
    if (!failure && self) {
        try {
            co_await loadConversations();
        } catch (const std::exception &e) {
            qCDebug(lcChat) << "list not reloaded after the bot switch:" << e.what();
        }
    }
    if (self)
        notify(ThreadChange);
    co_return failure;
}

} // namespace palvio
