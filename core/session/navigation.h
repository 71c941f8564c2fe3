#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "core/session/session.h"

namespace palvio {

// Where the signed-in app is, as far as anything outside the screens needs to know: the section
// on show, and requests to open a conversation (a notification the user opened). The shell
// follows it; whoever asks never reaches into the window's tree.
class Navigation : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        palvio::Navigation::Section section READ section WRITE setSection NOTIFY sectionChanged)

public:
    // The shell's sections, in the order they are shown.
    enum class Section { chats, bookings, contacts, calls, profile };
    Q_ENUM(Section)
    static constexpr int sectionCount = 5;

    explicit Navigation(QObject *parent = nullptr);
    ~Navigation() override;

    // The session whose conversations can be opened; null between sessions. A new session
    // starts on Chats.
    void setSession(Session *session);
    Session *session() const { return m_session; }

    Section section() const { return m_section; }
    void setSection(Section section);

    // Shows Chats and opens `id` when it names a conversation of the session's list; true when
    // it did. Anything else (no session, empty, a notification's placeholder, a conversation
    // no longer listed) changes nothing.
    Q_INVOKABLE bool openConversation(const QString &id);

signals:
    void sectionChanged();
    // The engine has opened `id` for the user: a shell where the thread cannot sit beside the
    // list shows the thread.
    void conversationOpened(const QString &id);

private:
    QPointer<Session> m_session;
    Section m_section = Section::chats;
};

} // namespace palvio
