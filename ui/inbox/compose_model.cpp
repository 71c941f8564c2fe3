#include "ui/inbox/compose_model.h"
#include "core/people/people_api.h"

#include "core/chat/chat_store.h"
#include "ui/inbox/inbox_rules.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcInbox)

namespace palvio {

ComposeModel::ComposeModel(QObject *parent)
    : QObject(parent) {
    m_contacts.setChatLookup([this](const QString &phone) { return chatFor(phone); });
}

QString ComposeModel::chatFor(const QString &phone) {
    const QString digits = inbox::digitsOf(phone);
    if (digits.isEmpty())
        return {};
    ensureIndexed();
    return m_chatByDigits.value(digits);
}

ComposeModel::~ComposeModel() = default;

void ComposeModel::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    m_api = session ? session->api() : nullptr;
    attachChat(session ? session->chat() : nullptr);
    emit dependenciesChanged();
}

void ComposeModel::attachChat(ChatStore *store) {
    if (store == m_chat)
        return;
    if (m_chat)
        disconnect(m_chat, nullptr, this, nullptr);
    if (m_chat)
        disconnect(m_chat->conversationModel(), nullptr, this, nullptr);
    m_chat = store;
    if (m_chat) {
        // The index depends on the rows alone: the engine's other changes (typing, the open
        // thread, sending) never reach it.
        ConversationListModel *list = m_chat->conversationModel();
        connect(list, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
                        onRowChanged(r);
                });
        connect(list, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int start, int end, const QModelIndex &, int dest) {
                    if (start == end)
                        onRowMoved(start, dest > end ? dest - 1 : dest);
                    else
                        invalidate();
                });
        connect(list, &QAbstractItemModel::rowsInserted, this, &ComposeModel::invalidate);
        connect(list, &QAbstractItemModel::rowsRemoved, this, &ComposeModel::invalidate);
        connect(list, &QAbstractItemModel::layoutChanged, this, &ComposeModel::invalidate);
        connect(list, &QAbstractItemModel::modelReset, this, &ComposeModel::invalidate);
    }
    invalidate();
}

void ComposeModel::indexChats(bool tell) {
    // One pass over the conversations instead of one per contact: the sheet may list
    // thousands of contacts against thousands of chats.
    QHash<QString, QString> index;
    QHash<QString, QString> digitsById;
    if (m_chat) {
        const QList<Conversation> &list = m_chat->conversations();
        index.reserve(list.size());
        digitsById.reserve(list.size());
        for (const Conversation &c : list) {
            const QString digits = inbox::digitsOf(c.customerPhone);
            digitsById.insert(c.id, digits);
            if (!digits.isEmpty() && !index.contains(digits))
                index.insert(digits, c.id);
        }
    }
    m_digitsById = std::move(digitsById);
    m_dirty = false;
    emit chatsIndexed();
    if (index == m_chatByDigits)
        return;
    m_chatByDigits = std::move(index);
    if (tell)
        tellContacts();
}

void ComposeModel::tellContacts() {
    // Same lookup, new answers: the rows are told.
    m_contacts.setChatLookup([this](const QString &phone) { return chatFor(phone); });
}

void ComposeModel::invalidate() {
    m_dirty = true;
    if (m_contacts.count() > 0)
        indexChats(true);
}

void ComposeModel::ensureIndexed() {
    // Called from a contact's lookup, or before contacts arrive: nobody else to tell.
    if (m_dirty)
        indexChats(false);
}

void ComposeModel::onRowChanged(int row) {
    if (m_dirty || !m_chat)
        return;
    const Conversation &c = m_chat->conversations().at(row);
    const auto known = m_digitsById.constFind(c.id);
    // A new phone, or a row that is now another conversation: rare enough to index again.
    if (known == m_digitsById.cend() || *known != inbox::digitsOf(c.customerPhone))
        invalidate();
}

void ComposeModel::onRowMoved(int from, int to) {
    if (m_dirty || !m_chat)
        return;
    const QList<Conversation> &list = m_chat->conversations();
    const QString &id = list.at(to).id;
    const QString digits = m_digitsById.value(id);
    if (digits.isEmpty())
        return;
    const auto first = m_chatByDigits.find(digits);
    if (first == m_chatByDigits.end())
        return;
    // Only the moved conversation can take or lose the first place of its number. Moving up,
    // it takes it unless a row above its new place has the number; moving down, the first
    // place it held goes to the first row with the number from where it stood.
    QString now = *first;
    if (to < from && *first != id) {
        now = id;
        for (int r = 0; r < to; ++r) {
            if (m_digitsById.value(list.at(r).id) == digits) {
                now = *first;
                break;
            }
        }
    } else if (to > from && *first == id) {
        for (int r = from; r <= to; ++r) {
            if (m_digitsById.value(list.at(r).id) == digits) {
                now = list.at(r).id;
                break;
            }
        }
    }
    if (now == *first)
        return;
    *first = now;
    tellContacts();
}

void ComposeModel::setQuery(const QString &query) {
    if (query == m_query)
        return;
    m_query = query;
    const QString q = query.trimmed().toLower();
    m_contacts.setKeep(q.isEmpty() ? SubscriberListModel::Keep() : [q](const Subscriber &s) {
        return s.name.toLower().contains(q) || s.phone.contains(q);
    });
    emit changed();
}

void ComposeModel::load() {
    QCoro::connect(loadContacts(), this, [] {});
}

QCoro::Task<> ComposeModel::loadContacts() {
    QPointer<ComposeModel> self(this);
    QPointer<ApiClient> api = m_api;
    m_loading = true;
    emit changed();
    QList<Subscriber> loaded;
    try {
        if (api)
            loaded = co_await PeopleApi::subscribers(api);
    } catch (const std::exception &e) {
        qCDebug(lcInbox) << "[Inbox] contacts for a new message not loaded:" << e.what();
    }
    if (!self)
        co_return;
    ensureIndexed();
    m_contacts.setSubscribers(std::move(loaded));
    m_loading = false;
    emit changed();
}

QVariantMap ComposeModel::pick(int row) {
    if (row < 0 || row >= m_contacts.count())
        return {};
    const Subscriber &s = m_contacts.at(row);
    const QString id = chatFor(s.phone);
    if (!id.isEmpty())
        return {{QStringLiteral("conversationId"), id}};
    return {{QStringLiteral("notice"),
             s.name + QStringLiteral(" has no open chat. WhatsApp only lets you start one with "
                                     "an approved template.")}};
}

} // namespace palvio
