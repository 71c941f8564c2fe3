/*
 * Presents one chat store's open conversation to a QML view. A session supplies the store, whose
 * signals lead either to a cached header being rebuilt and compared or straight to the view's own
 * notifications. Message rows come from the store's thread model through a row model that also
 * holds the search text. Message actions pass back to the store, and without a store they do
 * nothing.
 */
#include "ui/thread/thread_screen.h"

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/records/json_readers.h"
#include "core/session/session.h"
#include "ui/thread/linkable_text.h"

namespace palvio {

ThreadScreen::ThreadScreen(QObject *parent)
    : QObject(parent) {
    // The "found" text depends on the row count only while a needle is set, so count changes
    // outside a search are not passed on.
    connect(&m_rows, &ThreadRows::countChanged, this, [this] {
        if (!m_rows.needle().isEmpty())
            emit searchChanged();
    });
}

ThreadScreen::~ThreadScreen() = default;

void ThreadScreen::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    ApiClient *api = session ? session->api() : nullptr;
    m_rows.setServiceBaseUrl(api ? api->baseUrl() : QString());
    // Attaching comes before the header refresh and the signals, because the getters that bindings
    // run again read the new store through m_chat.
    attach(session ? session->chat() : nullptr);
    emit dependenciesChanged();
    refreshHeader();
    emit threadChanged();
    emit sendingChanged();
    emit typingChanged();
}

void ThreadScreen::attach(ChatStore *chat) {
    if (chat == m_chat)
        return;
    if (m_chat) {
        disconnect(m_chat, nullptr, this, nullptr);
        // The list model is a separate sender, so disconnecting the store alone would leave its
        // header updates connected.
        disconnect(m_chat->conversationModel(), nullptr, this, nullptr);
    }
    m_chat = chat;
    m_translating.clear();
    m_rows.setSource(chat ? chat->threadModel() : nullptr);
    if (!chat) {
        m_rows.setTranslating({});
        return;
    }
    // The row model keeps this callback, so it holds a guarded pointer: once the store is
    // destroyed, every id simply reads as not translating.
    QPointer<ChatStore> guard(chat);
    m_rows.setTranslating(
        [guard](const QString &id) { return guard && guard->translating().contains(id); });
    connect(chat, &ChatStore::threadChanged, this, &ThreadScreen::onThreadChanged);
    connect(chat, &ChatStore::sendingChanged, this, &ThreadScreen::sendingChanged);
    connect(chat, &ChatStore::typingChanged, this, &ThreadScreen::typingChanged);
    // The bot switch and a renamed contact reach the header through the list's rows.
    connect(chat->conversationModel(), &QAbstractItemModel::dataChanged, this,
            &ThreadScreen::refreshHeader);
    connect(chat->conversationModel(), &QAbstractItemModel::modelReset, this,
            &ThreadScreen::refreshHeader);
}

void ThreadScreen::onThreadChanged() {
    // Only the rows whose "Translating" line comes or goes are redrawn.
    const QSet<QString> now = m_chat ? m_chat->translating() : QSet<QString>();
    // Union minus intersection leaves the ids whose state flipped. With a and b before and b and c
    // now, the union is a, b, c, the intersection is b, and a and c are redrawn.
    QSet<QString> touched = now;
    touched.unite(m_translating);
    touched.subtract(QSet<QString>(now).intersect(m_translating));
    m_translating = now;
    m_rows.refreshTranslating(touched);
    refreshHeader();
    emit threadChanged();
}

// Both read the header, so they change exactly when headerChanged says so.
bool ThreadScreen::hasConversation() const {
    return !m_header.id.isEmpty();
}

QString ThreadScreen::conversationId() const {
    return m_header.id;
}

// Starts from an empty header, so a missing store clears every field. An open id without a
// matching conversation still counts as a conversation, with blank title and phone and the bot
// off.
void ThreadScreen::refreshHeader() {
    Header now;
    if (m_chat) {
        now.id = m_chat->openIdText();
        if (const auto open = m_chat->openConversation()) {
            now.title = cleanUtf16(open->name);
            now.phone = open->customerPhone;
            // A contact whose name is just the number would otherwise show it twice.
            if (!open->customerPhone.isEmpty() && open->customerPhone != open->name)
                now.phoneText = open->customerPhone;
            now.initials = open->initials();
            now.botActive = open->botActive;
        }
    }
    if (now == m_header)
        return;
    // Stored before the signal, since the getters read m_header.
    m_header = std::move(now);
    emit headerChanged();
}

QString ThreadScreen::title() const {
    return m_header.title;
}

QString ThreadScreen::phone() const {
    return m_header.phone;
}

QString ThreadScreen::phoneText() const {
    return m_header.phoneText;
}

QString ThreadScreen::initials() const {
    return m_header.initials;
}

bool ThreadScreen::botActive() const {
    return m_header.botActive;
}

QString ThreadScreen::answering() const {
    return botActive() ? QStringLiteral("Bot is replying") : QStringLiteral("You are replying");
}

bool ThreadScreen::loadingThread() const {
    return m_chat && m_chat->loadingThread();
}

bool ThreadScreen::sessionOpen() const {
    // With no store the reply window counts as open, unlike the other states here, which default
    // to false.
    return !m_chat || m_chat->sessionOpen();
}

bool ThreadScreen::sending() const {
    return m_chat && m_chat->sending();
}

bool ThreadScreen::typingShown() const {
    return m_chat && m_chat->typing() && m_rows.needle().isEmpty();
}

bool ThreadScreen::viewer() const {
    ApiClient *api = m_session ? m_session->api() : nullptr;
    return api && api->staff() && api->staff()->isViewer();
}

void ThreadScreen::setSearching(bool searching) {
    if (searching == m_searching)
        return;
    m_searching = searching;
    emit searchChanged();
}

void ThreadScreen::setSearchText(const QString &text) {
    if (text == m_searchText)
        return;
    // typingShown also depends on the needle, so it is sampled before and after setNeedle;
    // starting or clearing a search can flip it without any signal from the store.
    const bool typingBefore = typingShown();
    m_searchText = text;
    m_rows.setNeedle(text);
    emit searchChanged();
    if (typingShown() != typingBefore)
        emit typingChanged();
}

QString ThreadScreen::foundText() const {
    if (m_rows.needle().isEmpty())
        return {};
    return QString::number(m_rows.count()) + QStringLiteral(" found");
}

void ThreadScreen::closeSearch() {
    setSearchText(QString());
    setSearching(false);
}

int ThreadScreen::followTail(const QString &conversationId, int count, qreal offset) {
    if (conversationId != m_followedId) {
        m_followedId = conversationId;
        m_followedCount = count;
        return Jump;
    }
    if (count != m_followedCount) {
        // The count is recorded even when the answer is Stay, so one change is judged once. Going
        // from 20 to 21 messages at offset 239 glides; at 240 it stays, and scrolling nearer later
        // with 21 still stays.
        m_followedCount = count;
        return offset < kFollowDistance ? Glide : Stay;
    }
    return Stay;
}

bool ThreadScreen::send(const QString &text) {
    if (!m_chat || text.trimmed().isEmpty())
        return false;
    m_chat->sendText(text);
    return true;
}

void ThreadScreen::toggleTranslation(const QString &id) {
    if (m_chat)
        m_chat->switchTranslation(id);
}

void ThreadScreen::retry(const QString &id) {
    if (m_chat)
        m_chat->retry(id);
}

void ThreadScreen::discard(const QString &id) {
    if (m_chat)
        m_chat->discard(id);
}

QString ThreadScreen::linkTarget(const QString &text, int link) const {
    return LinkableText::targetAt(text, link);
}

} // namespace palvio
