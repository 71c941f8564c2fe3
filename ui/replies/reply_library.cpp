/*
 * Fetches saved replies, templates and suggestions for the current session and turns them into
 * filtered rows for QML. load() and suggest() are separate coroutines with their own busy flags,
 * so either can fail or be retried without the other. Both reach the service through the session,
 * which must be set before open() for anything to arrive. The fetched lists are kept whole; the
 * row getters apply the query on each read, and listsChanged tells QML when to read again.
 */
#include "ui/replies/reply_library.h"

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/replies/replies_api.h"

#include <QCoroTask>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReplies, "palvio.replies")

namespace palvio {

ReplyLibrary::ReplyLibrary(QObject *parent)
    : QObject(parent) {}

ReplyLibrary::~ReplyLibrary() = default;

void ReplyLibrary::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    emit dependenciesChanged();
}

void ReplyLibrary::setTab(int tab) {
    if (tab < Suggested || tab > Templates || tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

void ReplyLibrary::setQuery(const QString &query) {
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    // savedReplies and templateRows are notified by this signal, not by queryChanged; without it
    // the rows on screen would keep the old filter.
    emit listsChanged();
}

void ReplyLibrary::open(bool templatesFirst) {
    setTab(templatesFirst ? Templates : Suggested);
    // QCoro tasks start at once and run to their first suspension, so the suggestions do not wait
    // for the lists.
    QCoro::connect(load(), this, [] {});
    QCoro::connect(suggest(), this, [] {});
}

void ReplyLibrary::retryLoad() {
    QCoro::connect(load(), this, [] {});
}

void ReplyLibrary::suggestAgain() {
    QCoro::connect(suggest(), this, [] {});
}

QCoro::Task<> ReplyLibrary::load() {
    QPointer<ReplyLibrary> self(this);
    ApiClient *api = m_session ? m_session->api() : nullptr;
    m_loadError.clear();
    m_loading = true;
    emit loadChanged();
    QList<CannedResponse> saved;
    QList<MessageTemplate> templates;
    bool failed = !api;
    if (api) {
        try {
            saved = co_await RepliesApi::cannedResponses(api);
            // The session may have ended while the first list came in.
            api = self && self->m_session ? self->m_session->api() : nullptr;
            if (api)
                templates = co_await RepliesApi::templates(api);
            else
                failed = true;
        } catch (const std::exception &e) {
            qCInfo(lcReplies) << "[Replies] not loaded:" << e.what();
            failed = true;
        }
    }
    // The library may have been destroyed while a request was out, so no member may be touched
    // before this check.
    if (!self)
        co_return;
    m_loading = false;
    if (failed) {
        // The lists keep what they held.
        m_loadError = QStringLiteral("Could not load your replies");
    } else {
        // Both lists are replaced together: if the templates fail, saved replies that did arrive
        // are discarded too.
        m_saved = std::move(saved);
        m_templates = std::move(templates);
        emit listsChanged();
    }
    emit loadChanged();
}

QCoro::Task<> ReplyLibrary::suggest() {
    QPointer<ReplyLibrary> self(this);
    ApiClient *api = m_session ? m_session->api() : nullptr;
    ChatStore *chat = m_session ? m_session->chat() : nullptr;
    const QString id = chat ? chat->openIdText() : QString();
    // Without a session or an open conversation there is nothing to ask about; the busy flag is
    // cleared and earlier suggestions stay.
    if (!api || id.isEmpty()) {
        m_suggesting = false;
        emit suggestionsChanged();
        co_return;
    }
    m_suggesting = true;
    emit suggestionsChanged();
    // Unset means the request failed. An answer, even an empty list, replaces the old suggestions;
    // a failure does not.
    std::optional<QStringList> replies;
    try {
        replies = co_await RepliesApi::smartReplies(api, id);
    } catch (const std::exception &e) {
        // Quietly: the tab shows what it had, or "Nothing to suggest".
        qCInfo(lcReplies) << "[Replies] no suggestions:" << e.what();
    }
    if (!self)
        co_return;
    if (replies)
        m_suggestions = std::move(*replies);
    m_suggesting = false;
    emit suggestionsChanged();
}

QVariantList ReplyLibrary::savedReplies() const {
    QVariantList rows;
    for (const CannedResponse &r : m_saved) {
        if (keeps(m_query, r)) {
            rows.append(QVariantMap{{QStringLiteral("title"), r.title},
                                    {QStringLiteral("content"), r.content},
                                    {QStringLiteral("category"), r.category}});
        }
    }
    return rows;
}

QVariantList ReplyLibrary::templateRows() const {
    QVariantList rows;
    for (qsizetype i = 0; i < m_templates.size(); ++i) {
        const MessageTemplate &t = m_templates.at(i);
        if (!keeps(m_query, t))
            continue;
        // A carousel takes precedence, so a template that also needs header media still gets one
        // badge.
        const QString badge = t.isCarousel()         ? QStringLiteral("Carousel")
                              : t.needsHeaderMedia() ? t.headerMediaType()
                                                     : QString();
        // The index is the position in the unfiltered list, as templateAt() expects. If the query
        // keeps only the third template, its single row carries index 2.
        rows.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                {QStringLiteral("name"), t.name},
                                {QStringLiteral("badge"), badge},
                                {QStringLiteral("body"), t.bodyContent},
                                {QStringLiteral("needs"), needsLine(t)}});
    }
    return rows;
}

// An index outside the list gives a default-made template instead of an out-of-range access.
MessageTemplate ReplyLibrary::templateAt(int index) const {
    return index >= 0 && index < m_templates.size() ? m_templates.at(index) : MessageTemplate{};
}

// Cards take precedence over header media, so a template with cards does not list a header file. A
// document header and one body value in en_US give "en_US · needs a document, 1 value".
QString ReplyLibrary::needsLine(const MessageTemplate &t) {
    QStringList needs;
    if (!t.cards.isEmpty())
        needs << QString::number(t.cards.size()) + QStringLiteral(" card images");
    if (t.needsHeaderMedia() && t.cards.isEmpty())
        needs << QStringLiteral("a ") + t.headerMediaType();
    const qsizetype values = t.placeholders().size();
    if (values > 0)
        needs << QString::number(values) + QStringLiteral(" value") +
                     (values == 1 ? QString() : QStringLiteral("s"));
    if (needs.isEmpty())
        return t.language + QStringLiteral(" · ready to send");
    return t.language + QStringLiteral(" · needs ") + needs.join(QStringLiteral(", "));
}

bool ReplyLibrary::keeps(const QString &query, const CannedResponse &reply) {
    // A blank query keeps everything, and outer spaces and case do not count: " Refund " finds
    // "refund policy". The category is part of the row but is not searched.
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || reply.title.toLower().contains(q) || reply.content.toLower().contains(q);
}

bool ReplyLibrary::keeps(const QString &query, const MessageTemplate &t) {
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || t.name.toLower().contains(q) || t.bodyContent.toLower().contains(q);
}

} // namespace palvio
