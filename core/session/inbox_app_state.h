#pragma once

#include "core/api/app_version.h"
#include "core/platform/package_info.h"
#include "core/records/conversation.h"
#include "core/session/navigation.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>

Q_MOC_INCLUDE("core/session/session.h")

namespace palvio {

class ApiClient;
class LocalStore;
class Appearance;
class SessionCalls;
class SessionChat;
class SessionParts;
class SessionPush;
class Session;
class UrlOpener;

// The root's state for the whole run of the app: restores the stored session, enforces the
// service's minimum build, starts and ends sessions and chooses what fills the window.
class InboxAppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(Screen screen READ screen NOTIFY changed)
    // The screen as text ("splash", "upgrade", "login", "shell") for views.
    Q_PROPERTY(QString screenName READ screenName NOTIFY changed)
    Q_PROPERTY(bool restoring READ restoring NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    // The service stopped accepting the session's token while the app ran.
    Q_PROPERTY(bool sessionExpired READ sessionExpired NOTIFY changed)
    Q_PROPERTY(int installedBuild READ installedBuild NOTIFY changed)
    Q_PROPERTY(palvio::AppVersion version READ version NOTIFY changed)
    Q_PROPERTY(QString upgradeMessage READ upgradeMessage NOTIFY changed)
    Q_PROPERTY(QString storeUrl READ storeUrl NOTIFY changed)
    Q_PROPERTY(palvio::ApiClient *api READ api CONSTANT)
    Q_PROPERTY(palvio::Appearance *appearance READ appearance CONSTANT)
    // The signed-in session's engines for the screens; null between sessions.
    Q_PROPERTY(palvio::Session *session READ session NOTIFY sessionChanged)
    // Where the signed-in app is; lives as long as the root.
    Q_PROPERTY(palvio::Navigation *navigation READ navigation CONSTANT)

public:
    // What fills the window, in the order the rules are tried.
    enum class Screen { splash, upgrade, login, shell };
    Q_ENUM(Screen)

    struct Timings {
        std::chrono::milliseconds splashFloor{650};
    };

    InboxAppState(ApiClient &api, Appearance &appearance, SessionParts &parts, UrlOpener &urls,
                  PackageInfo package, Timings timings, QObject *parent = nullptr);
    ~InboxAppState() override;

    static Screen chooseScreen(bool restoring, int installedBuild, int minimumBuild, bool signedIn,
                               bool hasChat);

    Screen screen() const;
    QString screenName() const;
    bool restoring() const { return m_restoring; }
    bool signedIn() const { return m_signedIn; }
    bool sessionExpired() const { return m_sessionExpired; }
    int installedBuild() const { return m_installedBuild; }
    AppVersion version() const { return m_version; }
    QString upgradeMessage() const;
    QString storeUrl() const { return m_version.storeUrl; }
    ApiClient *api() const { return &m_api; }
    Appearance *appearance() const { return &m_appearance; }
    SessionChat *chat() const { return m_chat.get(); }
    SessionCalls *calls() const { return m_calls.get(); }
    SessionPush *push() const { return m_push.get(); }
    Session *session() const { return m_sessionView.get(); }
    Navigation *navigation() const { return m_navigation.get(); }

    // Starts restore() and checkVersion() without waiting for either.
    void start();
    QCoro::Task<> restore();
    QCoro::Task<> checkVersion();
    // Called by the sign-in screen once the client holds the new credentials.
    Q_INVOKABLE void onSignedIn();
    QCoro::Task<> signOut();
    // For views: runs signOut() to its end.
    Q_INVOKABLE void requestSignOut();
    // "Update now": opens the store address.
    Q_INVOKABLE void openStore();
    void onApplicationStateChanged(Qt::ApplicationState state);

signals:
    void changed();
    // A session started or ended.
    void sessionChanged();
    void signOutFinished();

private:
    // The staff member's database opened, and its cached list read, ahead of the session.
    struct PreparedStore {
        QString staffId;
        std::shared_ptr<LocalStore> store;
        QList<Conversation> cached;
        bool ready = false;
        // Set when its user signed out before it arrived: emptied before it is closed.
        bool clearWhenDropped = false;
    };
    void prepareStore(const QString &staffId);
    void onPrepared(const std::shared_ptr<PreparedStore> &prepared);
    void attachPrepared();
    // Hands the session's store (null: none could be opened) to the client and tells the
    // screens what became of the cache.
    void useStore(const std::shared_ptr<LocalStore> &store);
    void dropPrepared(bool clear = false);
    void startSession();
    void endSessionView();
    static QCoro::Task<> closeStore(std::shared_ptr<LocalStore> store, bool clear);

    ApiClient &m_api;
    Appearance &m_appearance;
    SessionParts &m_parts;
    UrlOpener &m_urls;
    PackageInfo m_package;
    Timings m_timings;

    std::unique_ptr<SessionCalls> m_calls;
    std::unique_ptr<SessionChat> m_chat;
    std::unique_ptr<SessionPush> m_push;
    // What the screens see of the session above; goes before the engines it points at.
    std::unique_ptr<Session> m_sessionView;
    std::unique_ptr<Navigation> m_navigation;
    bool m_restoring = true;
    bool m_signedIn = false;
    bool m_signingOut = false;
    bool m_sessionExpired = false;
    AppVersion m_version;
    int m_installedBuild = 0;
    // Counts sessions, so a store that finishes opening after its session ended is not attached
    // to the next one.
    quint64 m_session = 0;
    std::shared_ptr<PreparedStore> m_prepared;
    bool m_seenActive = false;
    bool m_active = false;
};

} // namespace palvio
