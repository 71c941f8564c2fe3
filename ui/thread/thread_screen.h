#pragma once

#include "core/session/session.h"
#include "ui/thread/thread_rows.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <QtQml/qqml.h>

namespace palvio {

class ChatStore;

// The message thread screen: the open conversation's header, the listed messages (newest first,
// through the search), the reply-window and read-only states, the message actions, and the rule
// that keeps the list at the newest message. The view binds to these and forwards input.
class ThreadScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY dependenciesChanged)
    Q_PROPERTY(palvio::ThreadRows *rows READ rows CONSTANT)

    // Header.
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY headerChanged)
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY headerChanged)
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    // The phone after the name when it says more than the name; else "".
    Q_PROPERTY(QString phoneText READ phoneText NOTIFY headerChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY headerChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY headerChanged)
    Q_PROPERTY(bool botActive READ botActive NOTIFY headerChanged)
    // "Bot is replying" or "You are replying".
    Q_PROPERTY(QString answering READ answering NOTIFY headerChanged)

    // The engine's thread states.
    Q_PROPERTY(bool loadingThread READ loadingThread NOTIFY threadChanged)
    Q_PROPERTY(bool sessionOpen READ sessionOpen NOTIFY threadChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // The typing bubble: the customer is typing and no search text is entered.
    Q_PROPERTY(bool typingShown READ typingShown NOTIFY typingChanged)
    Q_PROPERTY(bool viewer READ viewer NOTIFY dependenciesChanged)

    // Searching in the conversation.
    Q_PROPERTY(bool searching READ searching WRITE setSearching NOTIFY searchChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
    // "3 found" while search text is entered; "" otherwise.
    Q_PROPERTY(QString foundText READ foundText NOTIFY searchChanged)

public:
    // What the list does after a rebuild (see followTail).
    enum Follow { Stay = 0, Jump = 1, Glide = 2 };
    Q_ENUM(Follow)
    // A reader scrolled this far back from the newest message is left where they are.
    static constexpr qreal kFollowDistance = 240;

    explicit ThreadScreen(QObject *parent = nullptr);
    ~ThreadScreen() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    ThreadRows *rows() { return &m_rows; }

    bool hasConversation() const;
    QString conversationId() const;
    QString title() const;
    QString phoneText() const;
    QString phone() const;
    QString initials() const;
    bool botActive() const;
    QString answering() const;
    bool loadingThread() const;
    bool sessionOpen() const;
    bool sending() const;
    bool typingShown() const;
    bool viewer() const;
    bool searching() const { return m_searching; }
    void setSearching(bool searching);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString foundText() const;

    // Run on every rebuild with the open conversation's id, its number of messages and how far
    // the list is scrolled back from the newest message: another conversation jumps to the
    // newest; more or fewer messages glide there unless the reader is 240 pixels or more back.
    Q_INVOKABLE int followTail(const QString &conversationId, int count, qreal offset);

    // Sends the text when it is not blank (the engine trims it); false when there was nothing.
    Q_INVOKABLE bool send(const QString &text);
    Q_INVOKABLE void toggleTranslation(const QString &id);
    Q_INVOKABLE void retry(const QString &id);
    Q_INVOKABLE void discard(const QString &id);
    // The address that the `link`-th link of `text` opens.
    Q_INVOKABLE QString linkTarget(const QString &text, int link) const;
    // Turns searching off and forgets the search text.
    Q_INVOKABLE void closeSearch();

signals:
    void dependenciesChanged();
    void headerChanged();
    void threadChanged();
    void sendingChanged();
    void typingChanged();
    void searchChanged();

private:
    // What the header shows, kept so that a change elsewhere in the conversation list redraws
    // nothing.
    struct Header {
        QString id;
        QString title;
        QString phone;
        QString phoneText;
        QString initials;
        bool botActive = false;
        bool operator==(const Header &) const = default;
    };
    void attach(ChatStore *chat);
    void onThreadChanged();
    // Reads the header again and tells the view only when it changed.
    void refreshHeader();
    Header m_header;

    QPointer<Session> m_session;
    QPointer<ChatStore> m_chat;
    ThreadRows m_rows;
    bool m_searching = false;
    QString m_searchText;
    QSet<QString> m_translating;
    QString m_followedId;
    int m_followedCount = 0;
};

} // namespace palvio
