#pragma once

#include "core/notify/notifier.h"
#include "core/session/navigation.h"
#include "core/session/session.h"
#include "ui/root/window_layout.h"
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QtQml/qqml.h>

namespace palvio {

class ChatStore;

// The frame of the signed-in app: which of the five sections is shown, the wide and narrow
// layouts, thread mode, the details panel and the notifications banner. The view lays out what
// these properties say and forwards input; every rule of the frame lives here.
class ShellState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Handed in by the view.
    Q_PROPERTY(palvio::Session *session READ session WRITE setSession NOTIFY dependenciesChanged)
    // The app's navigation, when it has one: the frame shows the section it asks for and the
    // conversations it opens, and tells it which section the user chose.
    Q_PROPERTY(palvio::Navigation *navigation READ navigation WRITE setNavigation NOTIFY
                   dependenciesChanged)
    Q_PROPERTY(
        palvio::Notifier *notifier READ notifier WRITE setNotifier NOTIFY dependenciesChanged)
    // The window's available width in logical pixels.
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)
    // Where the column widths the user chose are kept; without one they last as long as the
    // frame.
    Q_PROPERTY(palvio::WindowLayout *windowLayout READ windowLayout WRITE setWindowLayout NOTIFY
                   dependenciesChanged)

    Q_PROPERTY(int section READ section WRITE select NOTIFY changed)
    Q_PROPERTY(bool threadOpen READ threadOpen NOTIFY changed)
    Q_PROPERTY(bool bannerDismissed READ bannerDismissed NOTIFY changed)
    Q_PROPERTY(bool showDetails READ showDetails NOTIFY changed)

    // Derived for the view.
    Q_PROPERTY(bool wide READ wide NOTIFY changed)
    Q_PROPERTY(bool threadMode READ threadMode NOTIFY changed)
    Q_PROPERTY(bool detailsPanelShown READ detailsPanelShown NOTIFY changed)
    Q_PROPERTY(bool topBarShown READ topBarShown NOTIFY changed)
    Q_PROPERTY(bool bottomNavShown READ bottomNavShown NOTIFY changed)
    Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool hasOpenConversation READ hasOpenConversation NOTIFY changed)
    Q_PROPERTY(QString openName READ openName NOTIFY changed)
    // The unread total and what shows it have their own signal: a live message changes them
    // and nothing else of the frame.
    Q_PROPERTY(int totalUnread READ totalUnread NOTIFY badgeChanged)
    // The navigation rail's badge ("" when hidden) and the bottom bar's.
    Q_PROPERTY(QString railBadge READ railBadge NOTIFY badgeChanged)
    Q_PROPERTY(QString bottomBadge READ bottomBadge NOTIFY badgeChanged)
    Q_PROPERTY(QString chatsAccessibleLabel READ chatsAccessibleLabel NOTIFY badgeChanged)
    // The window's title: "PalVio", or "(N) PalVio" while N messages are unread.
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY badgeChanged)
    // The wide layout's columns: the list and the details panel as wide as the user left them,
    // narrowed where the thread would otherwise get less than threadMin.
    Q_PROPERTY(qreal listWidth READ listWidth NOTIFY changed)
    Q_PROPERTY(qreal detailsWidth READ detailsWidth NOTIFY changed)
    // The sections in order: {label, icon, selectedIcon}.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)

public:
    static constexpr qreal wideFrom = 900;
    static constexpr qreal detailsFrom = 1180;
    // A drag update must move further right than this to leave thread mode.
    static constexpr qreal backDragStep = 12;
    static constexpr int sectionCount = 5;
    // The navigation rail's width, as NavRail draws it, and the least the thread keeps beside
    // the wide layout's columns.
    static constexpr qreal railWidth = 88;
    static constexpr qreal threadMin = 360;

    explicit ShellState(QObject *parent = nullptr);
    ~ShellState() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    ChatStore *chat() const { return m_chat; }
    Navigation *navigation() const { return m_navigation; }
    void setNavigation(Navigation *navigation);
    Notifier *notifier() const { return m_notifier; }
    void setNotifier(Notifier *notifier);
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    WindowLayout *windowLayout() const;
    void setWindowLayout(WindowLayout *layout);

    int section() const { return m_section; }
    bool threadOpen() const { return m_threadOpen; }
    bool bannerDismissed() const { return m_bannerDismissed; }
    bool showDetails() const { return m_showDetails; }

    bool wide() const { return m_width >= wideFrom; }
    bool threadMode() const;
    bool detailsPanelShown() const;
    bool topBarShown() const;
    bool bottomNavShown() const { return !wide() && !threadMode(); }
    bool bannerShown() const;
    bool connected() const;
    bool hasOpenConversation() const;
    QString openName() const;
    int totalUnread() const;
    QString railBadge() const { return railBadgeText(totalUnread()); }
    QString bottomBadge() const { return bottomBadgeText(totalUnread()); }
    QString chatsAccessibleLabel() const { return chatsLabel(totalUnread()); }
    QVariantList sections() const;
    QString windowTitle() const { return titleFor(totalUnread()); }
    qreal listWidth() const;
    qreal detailsWidth() const;

    static QString sectionLabel(int section);
    static QString titleFor(int unread);
    // The badge texts and the Chats item's accessible label for an unread total.
    static QString railBadgeText(int unread);
    static QString bottomBadgeText(int unread);
    static QString chatsLabel(int unread);

    // Sets the section; anything outside 0..4 is ignored.
    Q_INVOKABLE void select(int section);
    // Opens a conversation; `showThread` also enters thread mode (narrow layout).
    Q_INVOKABLE void open(const QString &conversationId, bool showThread);
    // The conversation list's tap: thread mode only where the thread cannot sit beside it.
    Q_INVOKABLE void openFromList(const QString &conversationId);
    // The thread's back action.
    Q_INVOKABLE void back();
    // The platform's back request; true when the shell used it (it never leaves thread mode
    // any other way than back to the list).
    Q_INVOKABLE bool backRequested();
    // One update of a horizontal drag over the thread, `dx` to the right.
    Q_INVOKABLE void dragUpdate(qreal dx);
    // The thread's details action: where the panel has no room (under 1180) the view opens the
    // details as a sheet (true is returned); otherwise the panel is toggled.
    Q_INVOKABLE bool details();
    // The details panel's close action.
    Q_INVOKABLE void closeDetails();
    Q_INVOKABLE void dismissBanner();
    // Asks for permission to notify; the banner goes whatever the answer.
    Q_INVOKABLE void enableNotifications();
    QCoro::Task<> requestNotifications();
    // Sets the list column's width, or the details panel's, from a drag or a key; kept within
    // what the window has room for.
    Q_INVOKABLE void resizeList(qreal width);
    Q_INVOKABLE void resizeDetails(qreal width);
    // Ctrl+K: Chats, with its list on screen, for the view to focus its search field.
    Q_INVOKABLE void showSearch();
    // Escape once no sheet, dialog or menu is open (those close themselves first). The search,
    // while it is on screen and `searchInUse` (focused or holding text), is closed first: the
    // view empties it ("search" is returned). Otherwise the narrow layout goes back from the
    // thread to the list ("back"), and the wide layout puts its details panel away ("details").
    // "" when there was nothing to close.
    Q_INVOKABLE QString escape(bool searchInUse);
    // Called once the shell has been drawn: loads the conversations and connects the stream.
    Q_INVOKABLE void start();

signals:
    void dependenciesChanged();
    void changed();
    void badgeChanged();

private:
    void attachChat(ChatStore *chat);
    void notify();
    // The open conversation may have come, gone or been renamed: the frame is told only when
    // what it shows of it differs.
    void followOpenConversation();
    void followTotals();

    QPointer<Session> m_session;
    QPointer<ChatStore> m_chat;
    QPointer<Navigation> m_navigation;
    QPointer<Notifier> m_notifier;
    QPointer<WindowLayout> m_windowLayout;
    // The widths used when no window layout is handed in.
    mutable WindowLayout m_ownLayout{nullptr};
    qreal m_width = 0;
    int m_section = 0;
    bool m_threadOpen = false;
    bool m_bannerDismissed = false;
    bool m_showDetails = true;
    bool m_started = false;
    // What the frame last showed of the engine, to tell the view only of real changes.
    QString m_openId;
    bool m_hasOpen = false;
    QString m_openName;
    int m_lastUnread = 0;
};

} // namespace palvio
