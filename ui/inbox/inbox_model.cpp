/*
 * Feeds the inbox view from three sources: the chat engine's conversations, a server search of
 * message texts, and the clock. A session supplies the chat engine and the client; the
 * conversations then pass through m_visible, which filters and orders them, while the counts are
 * read straight from the engine's list. Typing filters the tiles at once and starts a pause, after
 * which search() asks the service. Each search carries a number, and a reply whose number is no
 * longer current is dropped. Separate signals keep a change in one area from making the view
 * re-read the rest.
 */
#include "ui/inbox/inbox_model.h"
#include "core/chat/chat_api.h"

#include "core/chat/chat_store.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInbox, "palvio.inbox")

namespace palvio {

InboxModel::InboxModel(QObject *parent)
    : QObject(parent) {
    // One shot per start: every further keystroke restarts the wait, so a run of typing ends in
    // one search.
    m_debounce.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this, &InboxModel::runSearch);
    // Stamps and the greeting move with the clock; a minute is fine enough for both.
    m_minute.setInterval(std::chrono::minutes(1));
    // The stamps belong to the list's rows and need their own refresh; the greeting is read again
    // through changed().
    connect(&m_minute, &QTimer::timeout, this, [this] {
        m_visible.refreshStamps();
        emit changed();
    });
    m_minute.start();
    // Which hits are shown depends on which tiles are.
    connect(&m_visible, &VisibleConversations::countChanged, this, &InboxModel::hitsChanged);
    connect(&m_visible, &VisibleConversations::countChanged, this, &InboxModel::contentChanged);
    // A new filter or query can show other conversations in the same number, which countChanged
    // alone would not tell.
    connect(&m_visible, &VisibleConversations::refiltered, this, &InboxModel::hitsChanged);
    connect(&m_visible, &VisibleConversations::refiltered, this, &InboxModel::changed);
    // What is shown beside the tiles depends on the hits too.
    connect(this, &InboxModel::hitsChanged, this, &InboxModel::contentChanged);
}

InboxModel::~InboxModel() {
    // A search reply that arrives after this is dropped by its guard.
    m_debounce.stop();
}

// Both sources are swapped before dependenciesChanged goes out, so a listener finds the new chat
// and client in place. A null session detaches both.
void InboxModel::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    attachChat(session ? session->chat() : nullptr);
    attachApi(session ? session->api() : nullptr);
    emit dependenciesChanged();
}

// Leaves the old engine and its list before taking the new one; otherwise signals of the old one
// would go on refreshing this screen. With null the tiles empty and the counts read 0.
void InboxModel::attachChat(ChatStore *store) {
    if (store == m_chat)
        return;
    if (m_chat)
        disconnect(m_chat, nullptr, this, nullptr);
    if (m_chat)
        disconnect(m_chat->conversationModel(), nullptr, this, nullptr);
    m_chat = store;
    m_visible.setSource(m_chat ? m_chat->conversationModel() : nullptr);
    if (m_chat) {
        // Only what the screen shows: a typing pulse or a send in the open thread changes
        // nothing here, and the rows reach the list through the conversation model.
        connect(m_chat, &ChatStore::loadingChanged, this, &InboxModel::changed);
        connect(m_chat, &ChatStore::connectionChanged, this, &InboxModel::changed);
        connect(m_chat, &ChatStore::threadChanged, this, &InboxModel::followOpenConversation);
        ConversationListModel *list = m_chat->conversationModel();
        connect(list, &ConversationListModel::totalsChanged, this, &InboxModel::countsChanged);
        connect(list, &ConversationListModel::countChanged, this, &InboxModel::countsChanged);
    }
    // Runs for a null store too, which clears the highlighted tile.
    followOpenConversation();
    emit countsChanged();
    emit changed();
}

// The greeting takes the staff name from the client, so a change of credentials has to reach
// changed().
void InboxModel::attachApi(ApiClient *api) {
    if (api == m_api)
        return;
    if (m_api)
        disconnect(m_api, nullptr, this, nullptr);
    m_api = api;
    if (m_api)
        connect(m_api, &ApiClient::credentialsChanged, this, &InboxModel::changed);
    emit changed();
}

// Kept here for the greeting and handed on for the stamps, so both tell the same time.
void InboxModel::setClock(Clock clock) {
    m_clock = clock;
    m_visible.setClock(std::move(clock));
    emit changed();
}

void InboxModel::followOpenConversation() {
    m_visible.setOpenId(m_chat ? m_chat->openIdText() : QString());
}

// Compared as parsed filters, not as text: an unknown key becomes "all" and does nothing when that
// is already set.
void InboxModel::setFilter(const QString &key) {
    const inbox::Filter filter = inbox::filterFrom(key);
    if (filter == m_filter)
        return;
    m_filter = filter;
    m_visible.setFilter(filter);
    emit changed();
}

void InboxModel::setSort(const QString &key) {
    const inbox::Sort sort = inbox::sortFrom(key);
    if (sort == m_sort)
        return;
    m_sort = sort;
    m_visible.setSort(sort);
    emit changed();
}

void InboxModel::setScrolled(bool scrolled) {
    if (scrolled == m_scrolled)
        return;
    m_scrolled = scrolled;
    emit changed();
}

// The tiles follow the text exactly as typed, while the search goes by its trimmed length. "a "
// filters the tiles on two characters but has one left after trimming, so it is not sent. Calling
// this again with the same text skips the filtering but still restarts the pause.
void InboxModel::onQueryChanged(const QString &text) {
    if (text != m_query) {
        m_query = text;
        m_visible.setQuery(text);
        emit queryChanged();
        emit changed();
    }
    m_debounce.stop();
    if (text.trimmed().size() >= 2) {
        m_debounce.start(m_timings.debounce);
        return;
    }
    // Too short to search: earlier hits go at once, and a reply still on its way for a longer
    // query is no longer wanted.
    ++m_searchSeq;
    m_hits.clear();
    emit hitsChanged();
    emit changed();
}

// Taking a new number makes any reply still on its way stale. hitsChanged is sent because
// searchSeq notifies through it; the earlier hits stay until the new reply replaces them.
void InboxModel::runSearch() {
    const int seq = ++m_searchSeq;
    emit hitsChanged();
    QCoro::connect(search(m_query.trimmed(), seq), this, [] {});
}

// The text is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first co_await.
QCoro::Task<> InboxModel::search(QString text, int seq) {
    QPointer<InboxModel> self(this);
    QPointer<ApiClient> api = m_api;
    if (!api)
        co_return;
    try {
        const QList<SearchHit> found = co_await ChatApi::search(api, text);
        // The model may have been destroyed during the wait, so self is tested before its number
        // is read. If search 3 is waiting when the timer starts search 4, the reply to 3 ends
        // here.
        if (!self || seq != self->m_searchSeq)
            co_return;
        QList<SearchHit> inMessages;
        for (const SearchHit &hit : found) {
            if (hit.matchedInMessage)
                inMessages.append(hit);
        }
        self->m_hits = inMessages;
        emit self->hitsChanged();
        emit self->changed();
    } catch (const std::exception &e) {
        // A failed search changes nothing on screen (an expired session included).
        qCDebug(lcInbox) << "[Inbox] search failed:" << e.what();
    }
}

// Built anew on each read, since it depends on both the hits and the tiles. A hit whose
// conversation has a tile is left out, and comes back if a filter removes that tile.
QVariantList InboxModel::shownHits() const {
    QVariantList list;
    if (m_query.trimmed().size() < 2)
        return list;
    for (const SearchHit &hit : m_hits) {
        if (m_visible.shows(hit.id))
            continue;
        list.append(QVariantMap{{QStringLiteral("id"), hit.id},
                                {QStringLiteral("title"), hit.title},
                                {QStringLiteral("subtitle"), hit.subtitle}});
    }
    return list;
}

// Counts the engine's whole list, whatever filter or query is set.
int InboxModel::allCount() const {
    return m_chat ? int(m_chat->conversations().size()) : 0;
}

int InboxModel::unreadTotal() const {
    return m_chat ? m_chat->conversationModel()->totalUnread() : 0;
}

int InboxModel::needsMeCount() const {
    return m_chat ? m_chat->conversationModel()->botOffCount() : 0;
}

bool InboxModel::loading() const {
    return m_chat && m_chat->loading();
}

bool InboxModel::connected() const {
    return m_chat && m_chat->connected();
}

// Without a client, a signed-in staff record or a name, the greeting stands alone.
QString InboxModel::greetingLine() const {
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QString staff = m_api && m_api->staff() ? m_api->staff()->name : QString();
    return inbox::greetingLine(now.toLocalTime().time().hour(), staff);
}

QString InboxModel::newPill() const {
    const int unread = unreadTotal();
    return unread >= 1 ? QString::number(unread) + QStringLiteral(" new") : QString();
}

// Gives way to newPill so that the two never show together: 3 unread and 2 handed over gives "3
// new" and no badge; 0 unread and 2 handed over gives "2 handed to you".
QString InboxModel::handedBadge() const {
    const int needsMe = needsMeCount();
    if (unreadTotal() >= 1 || needsMe <= 0)
        return {};
    return QString::number(needsMe) + QStringLiteral(" handed to you");
}

bool InboxModel::hasContent() const {
    return m_visible.count() > 0 || !shownHits().isEmpty();
}

QString InboxModel::emptyIcon() const {
    return m_query.isEmpty() ? QStringLiteral("forum") : QStringLiteral("search_off");
}

// A query takes precedence over the filter, since it is then the likelier reason for an empty
// list.
QString InboxModel::emptyTitle() const {
    if (!m_query.isEmpty())
        return QStringLiteral("Nobody matches that");
    switch (m_filter) {
    case inbox::Filter::unread:
        return QStringLiteral("Nothing unread");
    case inbox::Filter::mine:
        return QStringLiteral("Nothing waiting on you");
    case inbox::Filter::all:
        break;
    }
    return QStringLiteral("No conversations yet");
}

QString InboxModel::emptyMessage() const {
    if (!m_query.isEmpty())
        return QStringLiteral("Try a number, or part of a message.");
    if (m_filter == inbox::Filter::all)
        return QStringLiteral("When a customer messages the WhatsApp number, they appear here.");
    return {};
}

// One reload at a time: a second pull while one is running does nothing.
void InboxModel::refresh() {
    if (!m_chat || m_refreshing)
        return;
    m_refreshing = true;
    emit changed();
    // The lambda captures nothing and gets its pointers as parameters, because a coroutine copies
    // its parameters into its own frame, whereas captures would die with the lambda when refresh()
    // returns.
    auto run = [](QPointer<InboxModel> self, QPointer<ChatStore> chat) -> QCoro::Task<> {
        try {
            if (chat)
                co_await chat->loadConversations();
        } catch (const std::exception &e) {
            qCDebug(lcInbox) << "[Inbox] refresh failed:" << e.what();
        }
        // Reached after a failure as well, so the flag cannot stay set and block later refreshes.
        if (self) {
            self->m_refreshing = false;
            emit self->changed();
        }
    };
    auto task = run(QPointer<InboxModel>(this), m_chat);
    QCoro::connect(std::move(task), this, [] {});
}

// Empty when there is no engine or the id is not in its list.
QString InboxModel::nameOf(const QString &conversationId) const {
    if (!m_chat)
        return {};
    const int row = m_chat->conversationModel()->indexOf(conversationId);
    return row >= 0 ? m_chat->conversations().at(row).name : QString();
}

QString InboxModel::swipeOpen(const QString &conversationId) {
    const QString name = nameOf(conversationId);
    if (m_chat)
        m_chat->openConversation(conversationId);
    return QStringLiteral("Opened conversation with ") + name;
}

QString InboxModel::swipeArchive(const QString &conversationId) const {
    return QStringLiteral("Archived conversation with ") + nameOf(conversationId);
}

QString InboxModel::swipeLabel(int unreadCount) const {
    return unreadCount >= 1 ? QStringLiteral("Mark Read") : QStringLiteral("Unread");
}

} // namespace palvio
