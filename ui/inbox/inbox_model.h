#pragma once

#include "core/api/api_client.h"
#include "core/records/search_hit.h"
#include "core/session/session.h"
#include "ui/inbox/visible_conversations.h"
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <chrono>

#include <QtQml/qqml.h>

namespace palvio {

class ChatStore;

// The inbox screen: filter, query and sort over the chat engine's conversations, the server
// search for message text (after a pause in typing), the header's greeting and counts, and the
// texts of the empty states. The view binds to these and forwards input.
class InboxModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Handed in by the view: the chat engine and the client come from it.
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY dependenciesChanged)

    Q_PROPERTY(palvio::VisibleConversations *conversations READ conversations CONSTANT)
    Q_PROPERTY(QString query READ query WRITE onQueryChanged NOTIFY queryChanged)
    // "all", "unread" or "mine".
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    // "recent" or "waiting".
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY changed)
    // The message hits not already shown as a tile: [{id, title, subtitle}].
    Q_PROPERTY(QVariantList shownHits READ shownHits NOTIFY hitsChanged)
    Q_PROPERTY(int searchSeq READ searchSeq NOTIFY hitsChanged)
    Q_PROPERTY(bool scrolled READ scrolled WRITE setScrolled NOTIFY changed)

    // The header's counts follow the engine's list totals (kept as rows change) and have a
    // signal of their own: a live message must not make the view re-read everything else.
    Q_PROPERTY(int allCount READ allCount NOTIFY countsChanged)
    Q_PROPERTY(int unreadTotal READ unreadTotal NOTIFY countsChanged)
    Q_PROPERTY(int needsMeCount READ needsMeCount NOTIFY countsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString greetingLine READ greetingLine NOTIFY changed)
    // Beside the greeting: "N new" while anything is unread, else "N handed to you" (as a
    // badge) while the bot has handed conversations over, else nothing.
    Q_PROPERTY(QString newPill READ newPill NOTIFY countsChanged)
    Q_PROPERTY(QString handedBadge READ handedBadge NOTIFY countsChanged)

    // The list area: the list when there is anything to show, else the empty state.
    // A row entering or leaving the list changes only this (and which hits are shown).
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY contentChanged)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)

public:
    struct Timings {
        std::chrono::milliseconds debounce{350};
    };
    using Clock = VisibleConversations::Clock;

    explicit InboxModel(QObject *parent = nullptr);
    ~InboxModel() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    ChatStore *chat() const { return m_chat; }
    ApiClient *api() const { return m_api; }
    void setTimings(Timings timings) { m_timings = timings; }
    // The clock of the greeting and the time stamps (tests fix it).
    void setClock(Clock clock);

    VisibleConversations *conversations() { return &m_visible; }
    QString query() const { return m_query; }
    QString filter() const { return inbox::filterKey(m_filter); }
    void setFilter(const QString &key);
    QString sort() const { return inbox::sortKey(m_sort); }
    void setSort(const QString &key);
    const QList<SearchHit> &hits() const { return m_hits; }
    QVariantList shownHits() const;
    int searchSeq() const { return m_searchSeq; }
    bool scrolled() const { return m_scrolled; }
    void setScrolled(bool scrolled);

    int allCount() const;
    int unreadTotal() const;
    int needsMeCount() const;
    bool loading() const;
    bool refreshing() const { return m_refreshing; }
    bool connected() const;
    QString greetingLine() const;
    QString newPill() const;
    QString handedBadge() const;
    bool hasContent() const;
    QString emptyIcon() const;
    QString emptyTitle() const;
    QString emptyMessage() const;

    // The search field changed: filters at once; asks the service after a pause.
    Q_INVOKABLE void onQueryChanged(const QString &text);
    // Pull to refresh: reloads the list; `refreshing` holds until it ends.
    Q_INVOKABLE void refresh();
    // A tile swiped towards the end: opens the conversation (which reads it) and gives the
    // one-second notice; the tile stays.
    Q_INVOKABLE QString swipeOpen(const QString &conversationId);
    // A tile swiped towards the start: nothing is archived (the service cannot), only said.
    Q_INVOKABLE QString swipeArchive(const QString &conversationId) const;
    // The label of the start-to-end swipe for a tile with this many unread messages.
    Q_INVOKABLE QString swipeLabel(int unreadCount) const;

signals:
    void dependenciesChanged();
    void changed();
    void countsChanged();
    void contentChanged();
    void queryChanged();
    void hitsChanged();

private:
    void attachChat(ChatStore *chat);
    void attachApi(ApiClient *api);
    void followOpenConversation();
    void runSearch();
    QCoro::Task<> search(QString text, int seq);
    QString nameOf(const QString &conversationId) const;

    QPointer<Session> m_session;
    QPointer<ChatStore> m_chat;
    QPointer<ApiClient> m_api;
    VisibleConversations m_visible;
    Timings m_timings;
    Clock m_clock;
    QTimer m_debounce;
    QTimer m_minute;
    QString m_query;
    inbox::Filter m_filter = inbox::Filter::all;
    inbox::Sort m_sort = inbox::Sort::recent;
    QList<SearchHit> m_hits;
    int m_searchSeq = 0;
    bool m_scrolled = false;
    bool m_refreshing = false;
};

} // namespace palvio
