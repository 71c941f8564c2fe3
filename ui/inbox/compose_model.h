#pragma once

#include "core/api/api_client.h"
#include "core/session/session.h"
#include "ui/people/subscriber_list_model.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <QtQml/qqml.h>

namespace palvio {

class ChatStore;

// The "New message" sheet: the contacts, filtered by name or number, each with its existing
// chat or marked "Template only". Picking one opens its chat, or says why it cannot.
class ComposeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Handed in by the view: the chat engine and the client come from it.
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY dependenciesChanged)
    Q_PROPERTY(palvio::SubscriberListModel *contacts READ contacts CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    explicit ComposeModel(QObject *parent = nullptr);
    ~ComposeModel() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    ApiClient *api() const { return m_api; }
    SubscriberListModel *contacts() { return &m_contacts; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool loading() const { return m_loading; }

    // Loads the contacts; any failure leaves the list empty without a message.
    Q_INVOKABLE void load();
    QCoro::Task<> loadContacts();
    // What picking row `row` does: {"conversationId": id} to open its chat, or
    // {"notice": sentence} when there is none.
    Q_INVOKABLE QVariantMap pick(int row);

signals:
    void dependenciesChanged();
    void changed();
    // The chat index was built over the whole list (a list load or a change of many rows).
    void chatsIndexed();

private:
    void attachChat(ChatStore *chat);
    // `tell`: whether the contacts are told when answers change (not while one of them is
    // asking).
    void indexChats(bool tell);
    // Rows added, removed or reordered wholesale: the index is built again, at once while the
    // sheet lists contacts, else when it next needs it.
    void invalidate();
    void ensureIndexed();
    void onRowChanged(int row);
    void onRowMoved(int from, int to);
    // The contacts re-read which chat they have.
    void tellContacts();
    QString chatFor(const QString &phone);

    QPointer<Session> m_session;
    QPointer<ChatStore> m_chat;
    QPointer<ApiClient> m_api;
    SubscriberListModel m_contacts;
    // The first conversation of each phone's digits, in the engine's order.
    QHash<QString, QString> m_chatByDigits;
    // Each listed conversation's phone digits: a live message changes a row's text and time,
    // not its phone, and this tells so without rebuilding anything.
    QHash<QString, QString> m_digitsById;
    bool m_dirty = true;
    QString m_query;
    bool m_loading = true;
};

} // namespace palvio
