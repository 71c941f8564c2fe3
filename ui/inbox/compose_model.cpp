#include "ui/inbox/compose_model.h"

#include "core/chat/chat_store.h"
#include "ui/inbox/inbox_rules.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcInbox)

namespace palvio {

ComposeModel::ComposeModel(QObject *parent)
    : QObject(parent) {
    m_contacts.setChatLookup([this](const QString &phone) { return chatFor(phone); });
}

QString ComposeModel::chatFor(const QString &phone) const {
    const QString digits = inbox::digitsOf(phone);
    return digits.isEmpty() ? QString() : m_chatByDigits.value(digits);
}

ComposeModel::~ComposeModel() = default;

QObject *ComposeModel::chatObject() const {
    return m_chat;
}

void ComposeModel::setChat(QObject *chat) {
    auto *store = qobject_cast<ChatStore *>(chat);
    if (store == m_chat)
        return;
    if (m_chat)
        disconnect(m_chat, nullptr, this, nullptr);
    m_chat = store;
    if (m_chat)
        connect(m_chat, &ChatStore::changed, this, &ComposeModel::indexChats);
    indexChats();
    emit dependenciesChanged();
}

void ComposeModel::setApi(ApiClient *api) {
    if (api == m_api)
        return;
    m_api = api;
    emit dependenciesChanged();
}

void ComposeModel::indexChats() {
    // One pass over the conversations instead of one per contact: the sheet may list
    // thousands of contacts against thousands of chats.
    QHash<QString, QString> index;
    if (m_chat) {
        const QList<Conversation> &list = m_chat->conversations();
        index.reserve(list.size());
        for (const Conversation &c : list) {
            const QString digits = inbox::digitsOf(c.customerPhone);
            if (!digits.isEmpty() && !index.contains(digits))
                index.insert(digits, c.id);
        }
    }
    if (index == m_chatByDigits)
        return;
    m_chatByDigits = std::move(index);
    // Same lookup, new answers: the rows are told.
    m_contacts.setChatLookup([this](const QString &phone) { return chatFor(phone); });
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
            loaded = co_await api->subscribers();
    } catch (const std::exception &e) {
        qCDebug(lcInbox) << "[Inbox] contacts for a new message not loaded:" << e.what();
    }
    if (!self)
        co_return;
    m_contacts.setSubscribers(std::move(loaded));
    m_loading = false;
    emit changed();
}

QVariantMap ComposeModel::pick(int row) const {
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
