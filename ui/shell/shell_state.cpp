#include "ui/shell/shell_state.h"

#include "core/api/api_errors.h"
#include "core/chat/chat_store.h"
#include "core/notify/notifier.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcShell, "palvio.shell")

namespace palvio {

namespace {

struct Section {
    const char *label;
    const char *icon;
    const char *selectedIcon;
};

// The icon font has outlined forms only for some glyphs; the others change shape instead.
static_assert(ShellState::sectionCount == Navigation::sectionCount);
constexpr Section kSections[ShellState::sectionCount] = {
    {"Chats", "chat_bubble_outline", "chat_bubble"}, {"Bookings", "receipt", "receipt_long"},
    {"Contacts", "people_outline", "people"},        {"Calls", "call", "phone_in_talk"},
    {"Profile", "person_outline", "person"},
};

} // namespace

ShellState::ShellState(QObject *parent)
    : QObject(parent) {
    connect(&m_ownLayout, &WindowLayout::columnsChanged, this, &ShellState::changed);
}

ShellState::~ShellState() = default;

void ShellState::setSession(Session *session) {
    if (session == m_session)
        return;
    m_session = session;
    attachChat(session ? session->chat() : nullptr);
}

void ShellState::setNavigation(Navigation *navigation) {
    if (navigation == m_navigation)
        return;
    if (m_navigation)
        disconnect(m_navigation, nullptr, this, nullptr);
    m_navigation = navigation;
    if (m_navigation) {
        connect(m_navigation, &Navigation::sectionChanged, this,
                [this] { select(int(m_navigation->section())); });
        // The engine has the conversation open already; only the layout is left to follow.
        connect(m_navigation, &Navigation::conversationOpened, this, [this] {
            if (!wide() && !m_threadOpen) {
                m_threadOpen = true;
                notify();
            }
        });
        // The frame was made for this session: it starts where the app is.
        select(int(m_navigation->section()));
    }
    emit dependenciesChanged();
}

void ShellState::attachChat(ChatStore *store) {
    if (store == m_chat) {
        emit dependenciesChanged();
        return;
    }
    if (m_chat) {
        disconnect(m_chat, nullptr, this, nullptr);
        disconnect(m_chat->conversationModel(), nullptr, this, nullptr);
    }
    m_chat = store;
    if (m_chat) {
        connect(m_chat, &ChatStore::connectionChanged, this, &ShellState::changed);
        // Sent on every live message too; only a different open id is worth a look.
        connect(m_chat, &ChatStore::threadChanged, this, [this] {
            if (m_chat->openIdText() != m_openId)
                followOpenConversation();
        });
        ConversationListModel *list = m_chat->conversationModel();
        connect(list, &ConversationListModel::totalsChanged, this, &ShellState::followTotals);
        connect(list, &QAbstractItemModel::dataChanged, this,
                [this, list](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    if (m_openId.isEmpty())
                        return;
                    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
                        const Conversation &c = list->conversations().at(r);
                        if (c.id == m_openId) {
                            // The open row is at hand: no need to look it up in the list.
                            if (!m_hasOpen || c.name != m_openName) {
                                m_hasOpen = true;
                                m_openName = c.name;
                                emit changed();
                            }
                            return;
                        }
                    }
                });
        connect(list, &QAbstractItemModel::rowsInserted, this, &ShellState::followOpenConversation);
        connect(list, &QAbstractItemModel::rowsRemoved, this, &ShellState::followOpenConversation);
        connect(list, &QAbstractItemModel::modelReset, this, &ShellState::followOpenConversation);
    }
    m_openId = m_chat ? m_chat->openIdText() : QString();
    m_hasOpen = hasOpenConversation();
    m_openName = openName();
    m_lastUnread = totalUnread();
    emit dependenciesChanged();
    emit changed();
    emit badgeChanged();
}

void ShellState::followOpenConversation() {
    const QString id = m_chat ? m_chat->openIdText() : QString();
    const bool has = hasOpenConversation();
    const QString name = openName();
    if (id == m_openId && has == m_hasOpen && name == m_openName)
        return;
    m_openId = id;
    m_hasOpen = has;
    m_openName = name;
    emit changed();
}

void ShellState::followTotals() {
    const int total = totalUnread();
    if (total == m_lastUnread)
        return;
    m_lastUnread = total;
    emit badgeChanged();
}

void ShellState::setNotifier(Notifier *notifier) {
    if (notifier == m_notifier)
        return;
    if (m_notifier)
        disconnect(m_notifier, nullptr, this, nullptr);
    m_notifier = notifier;
    if (m_notifier)
        connect(m_notifier, &Notifier::enabledChanged, this, &ShellState::changed);
    emit dependenciesChanged();
    emit changed();
}

void ShellState::setWidth(qreal width) {
    if (qFuzzyCompare(width + 1, m_width + 1))
        return;
    m_width = width;
    emit changed();
}

WindowLayout *ShellState::windowLayout() const {
    return m_windowLayout ? m_windowLayout.data() : &m_ownLayout;
}

void ShellState::setWindowLayout(WindowLayout *layout) {
    if (layout == m_windowLayout)
        return;
    if (m_windowLayout)
        disconnect(m_windowLayout, nullptr, this, nullptr);
    m_windowLayout = layout;
    if (m_windowLayout)
        connect(m_windowLayout, &WindowLayout::columnsChanged, this, &ShellState::changed);
    emit dependenciesChanged();
    emit changed();
}

qreal ShellState::listWidth() const {
    // The details panel, when shown, keeps at least its own minimum beside the list.
    const qreal room =
        m_width - railWidth - threadMin - (detailsPanelShown() ? WindowLayout::detailsMin : 0);
    return std::clamp(windowLayout()->listWidth(), WindowLayout::listMin,
                      std::max(WindowLayout::listMin, room));
}

qreal ShellState::detailsWidth() const {
    if (!detailsPanelShown())
        return 0;
    const qreal room = m_width - railWidth - threadMin - listWidth();
    return std::clamp(windowLayout()->detailsWidth(), WindowLayout::detailsMin,
                      std::max(WindowLayout::detailsMin, room));
}

void ShellState::resizeList(qreal width) {
    const qreal room = m_width - railWidth - threadMin - (detailsPanelShown() ? detailsWidth() : 0);
    // What does not fit now is not asked for: a wider window later would jump past the drag.
    windowLayout()->setListWidth(std::min(width, std::max(WindowLayout::listMin, room)));
}

void ShellState::resizeDetails(qreal width) {
    const qreal room = m_width - railWidth - threadMin - listWidth();
    windowLayout()->setDetailsWidth(std::min(width, std::max(WindowLayout::detailsMin, room)));
}

void ShellState::showSearch() {
    select(0);
    if (threadMode())
        back();
}

QString ShellState::escape(bool searchInUse) {
    if (threadMode()) {
        back();
        return QStringLiteral("back");
    }
    // Outside thread mode the list, and with it the search, is on screen in Chats.
    if (searchInUse && m_section == 0)
        return QStringLiteral("search");
    // The wide layout has no thread to leave; its details panel is the last thing to put away.
    if (detailsPanelShown()) {
        closeDetails();
        return QStringLiteral("details");
    }
    return {};
}

void ShellState::notify() {
    emit changed();
}

bool ShellState::threadMode() const {
    return !wide() && m_section == 0 && m_threadOpen && hasOpenConversation();
}

bool ShellState::detailsPanelShown() const {
    return wide() && m_section == 0 && m_showDetails && m_width >= detailsFrom &&
           hasOpenConversation();
}

bool ShellState::topBarShown() const {
    // The Chats section has a header of its own inside the conversation list.
    return m_section != 0 && !threadMode();
}

bool ShellState::bannerShown() const {
    // Without a notifier there is nothing to turn on.
    return m_notifier && !m_notifier->enabled() && !m_bannerDismissed;
}

bool ShellState::connected() const {
    return m_chat && m_chat->connected();
}

bool ShellState::hasOpenConversation() const {
    return m_chat && m_chat->openConversation().has_value();
}

QString ShellState::openName() const {
    if (!m_chat)
        return {};
    const std::optional<Conversation> open = m_chat->openConversation();
    return open ? open->name : QString();
}

int ShellState::totalUnread() const {
    return m_chat ? m_chat->conversationModel()->totalUnread() : 0;
}

QVariantList ShellState::sections() const {
    QVariantList list;
    for (const Section &s : kSections) {
        list.append(
            QVariantMap{{QStringLiteral("label"), QString::fromLatin1(s.label)},
                        {QStringLiteral("icon"), QString::fromLatin1(s.icon)},
                        {QStringLiteral("selectedIcon"), QString::fromLatin1(s.selectedIcon)}});
    }
    return list;
}

QString ShellState::sectionLabel(int section) {
    if (section < 0 || section >= sectionCount)
        return {};
    return QString::fromLatin1(kSections[section].label);
}

QString ShellState::titleFor(int unread) {
    const QString name = QStringLiteral("PalVio");
    return unread > 0 ? QStringLiteral("(%1) %2").arg(unread).arg(name) : name;
}

QString ShellState::railBadgeText(int unread) {
    if (unread <= 0)
        return {};
    return unread > 999 ? QStringLiteral("999+") : QString::number(unread);
}

QString ShellState::bottomBadgeText(int unread) {
    if (unread <= 0)
        return {};
    // The small round badge has room for two digits.
    return unread >= 100 ? QStringLiteral("99") : QString::number(unread);
}

QString ShellState::chatsLabel(int unread) {
    const QString label = QString::fromLatin1(kSections[0].label);
    if (unread <= 0)
        return label;
    return label + QStringLiteral(", ") + QString::number(unread) + QStringLiteral(" unread");
}

void ShellState::select(int section) {
    if (section < 0 || section >= sectionCount || section == m_section)
        return;
    // Thread mode is kept: coming back to Chats shows the thread again.
    m_section = section;
    if (m_navigation)
        m_navigation->setSection(Navigation::Section(section));
    notify();
}

void ShellState::open(const QString &conversationId, bool showThread) {
    if (m_chat)
        m_chat->openConversation(conversationId);
    if (showThread && !m_threadOpen) {
        m_threadOpen = true;
        notify();
    }
}

void ShellState::openFromList(const QString &conversationId) {
    open(conversationId, !wide());
}

void ShellState::back() {
    if (!m_threadOpen)
        return;
    m_threadOpen = false;
    notify();
}

bool ShellState::backRequested() {
    if (!threadMode())
        return false;
    back();
    return true;
}

void ShellState::dragUpdate(qreal dx) {
    if (threadMode() && dx > backDragStep)
        back();
}

bool ShellState::details() {
    // Without room for the panel (narrow, or wide but under 1180) the view opens the details as
    // a sheet or dialog; a button that changed nothing on screen would look broken.
    if (!wide() || m_width < detailsFrom)
        return true;
    m_showDetails = !m_showDetails;
    notify();
    return false;
}

void ShellState::closeDetails() {
    if (!m_showDetails)
        return;
    m_showDetails = false;
    notify();
}

void ShellState::dismissBanner() {
    if (m_bannerDismissed)
        return;
    m_bannerDismissed = true;
    notify();
}

QCoro::Task<> ShellState::requestNotifications() {
    QPointer<ShellState> self(this);
    if (QPointer<Notifier> notifier = m_notifier)
        co_await notifier->requestPermission();
    if (self)
        self->dismissBanner();
}

void ShellState::enableNotifications() {
    // requestPermission never fails; the banner goes whatever the answer.
    QCoro::connect(requestNotifications(), this, [] {});
}

void ShellState::start() {
    if (m_started || !m_chat)
        return;
    m_started = true;
    auto run = [](QPointer<ChatStore> chat) -> QCoro::Task<> {
        if (!chat)
            co_return;
        try {
            co_await chat->start();
        } catch (const SessionExpired &) {
            // Nothing signs the user out while the app runs; the list stays as cached.
            qCInfo(lcShell) << "[Shell] the service refused the session; showing the cache";
        } catch (const std::exception &e) {
            qCDebug(lcShell) << "[Shell] starting the chat engine failed:" << e.what();
        }
    };
    auto task = run(m_chat);
    QCoro::connect(std::move(task), this, [] {});
}

} // namespace palvio
