#include "core/session/navigation.h"

#include "core/chat/chat_store.h"
#include "core/session/session.h"

namespace palvio {

Navigation::Navigation(QObject *parent)
    : QObject(parent) {}

Navigation::~Navigation() = default;

void Navigation::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    setSection(Section::chats);
}

void Navigation::setSection(Section section) {
    if (section == m_section)
        return;
    m_section = section;
    emit sectionChanged();
}

bool Navigation::openConversation(const QString &id) {
    // Notifications without a conversation carry these in its place.
    if (id.isEmpty() || id == QLatin1String("msg") || id == QLatin1String("notification"))
        return false;
    ChatStore *chat = m_session ? m_session->chat() : nullptr;
    // A notification may outlive its conversation in the list (another workspace, a reload).
    if (!chat || chat->conversationModel()->indexOf(id) < 0)
        return false;
    setSection(Section::chats);
    chat->openConversation(id);
    emit conversationOpened(id);
    return true;
}

} // namespace palvio
