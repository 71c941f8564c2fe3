/*
 * Carries the app from start-up through its sessions. start() runs the probe of the stored session
 * beside the version check, while prepareStore() reads the cached list; whichever of probe and
 * read ends last joins the two. startSession() builds calls, chat, the screens' view and push in
 * that order, and signOut() takes them down with the view gone before the engines. screen() is
 * worked out from the flags at each read, so a change to them needs a changed() after it. The
 * coroutines hold a QPointer and test it after waiting, before they touch members again.
 */
#include "core/session/inbox_app_state.h"

#include "core/api/api_client.h"
#include "core/calls/call_service.h"
#include "core/chat/chat_store.h"
#include "core/platform/url_opener.h"
#include "core/session/appearance.h"
#include "core/session/session.h"
#include "core/session/session_parts.h"
#include "core/store/local_store.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcRoot, "palvio.session")

namespace palvio {

InboxAppState::InboxAppState(ApiClient &api, Appearance &appearance, SessionParts &parts,
                             UrlOpener &urls, PackageInfo package, Timings timings, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_appearance(appearance)
    , m_parts(parts)
    , m_urls(urls)
    , m_package(std::move(package))
    , m_timings(timings)
    , m_navigation(std::make_unique<Navigation>()) {
    // Every 401 of the running session comes here. Nothing signs the user out on its own: the
    // state says so, and the screens offer to sign in again.
    connect(&m_api, &ApiClient::sessionExpired, this, [this] {
        // During restoring and signing out those coroutines decide the outcome themselves, and a
        // second 401 must not signal again.
        if (!m_signedIn || m_restoring || m_signingOut || m_sessionExpired)
            return;
        m_sessionExpired = true;
        emit changed();
    });
}

InboxAppState::~InboxAppState() {
    // Navigation and the view let go first because they point at the engines. The chat is disposed
    // before the calls, whose pointer it was given when it was created.
    m_navigation->setSession(nullptr);
    m_sessionView.reset();
    if (m_chat)
        m_chat->dispose();
    if (m_calls)
        m_calls->dispose();
}

InboxAppState::Screen InboxAppState::chooseScreen(bool restoring, int installedBuild,
                                                  int minimumBuild, bool signedIn, bool hasChat) {
    if (restoring)
        return Screen::splash;
    // A build of 0 on either side turns this rule off, and m_installedBuild is 0 until
    // checkVersion() has its answer. Installed 41 against minimum 42 gives upgrade; 42 against 42
    // passes.
    if (installedBuild > 0 && minimumBuild > 0 && installedBuild < minimumBuild)
        return Screen::upgrade;
    // Both are asked because signOut() drops the chat while m_signedIn is still true.
    if (!signedIn || !hasChat)
        return Screen::login;
    return Screen::shell;
}

InboxAppState::Screen InboxAppState::screen() const {
    return chooseScreen(m_restoring, m_installedBuild, m_version.minimumBuild, m_signedIn,
                        m_chat != nullptr);
}

QString InboxAppState::screenName() const {
    switch (screen()) {
    case Screen::splash:
        return QStringLiteral("splash");
    case Screen::upgrade:
        return QStringLiteral("upgrade");
    case Screen::login:
        return QStringLiteral("login");
    case Screen::shell:
        break;
    }
    return QStringLiteral("shell");
}

QString InboxAppState::upgradeMessage() const {
    if (!m_version.message.isEmpty())
        return m_version.message;
    return QStringLiteral("This version of PalVio is too old to work with the server. Install "
                          "the latest one to carry on.");
}

void InboxAppState::start() {
    // Both run on their own; each guards itself against the root going away.
    QCoro::connect(restore(), this, [] {});
    QCoro::connect(checkVersion(), this, [] {});
}

QCoro::Task<> InboxAppState::restore() {
    QPointer<InboxAppState> self(this);
    QElapsedTimer shown;
    shown.start();

    m_appearance.restore();
    m_parts.pruneOldRecordings();
    // The cached list is read while the probe runs, so the inbox has its rows the moment the
    // start-up animation gives way.
    if (const std::optional<Staff> staff = m_api.storedStaff())
        prepareStore(staff->id);
    // Stays false when the probe throws, so a failed probe leads to the login screen just as a
    // refused one does.
    bool usable = false;
    try {
        usable = co_await m_api.restore();
    } catch (const std::exception &e) {
        qCWarning(lcRoot) << "[Root] restoring the session failed:" << e.what();
    }
    if (!self)
        co_return;

    // The start-up animation stays for at least the floor, however fast the probe was.
    const auto left = m_timings.splashFloor - std::chrono::milliseconds(shown.elapsed());
    // With the default floor of 650 ms, a probe that took 200 ms leaves 450 ms to wait; one that
    // took 900 ms leaves -250 and no timer is started.
    if (left.count() > 0) {
        QTimer floor;
        floor.setSingleShot(true);
        floor.setTimerType(Qt::PreciseTimer);
        floor.start(left);
        co_await floor;
    }
    if (!self)
        co_return;

    m_signedIn = usable;
    m_restoring = false;
    // Closed without being emptied: this is not a sign-out, so the cached rows stay in the
    // database.
    if (!usable)
        dropPrepared();
    if (usable)
        startSession();
    emit changed();
    m_parts.requestNotificationPermission();
}

QCoro::Task<> InboxAppState::checkVersion() {
    QPointer<InboxAppState> self(this);
    try {
        const int installed = m_package.build();
        const AppVersion version = co_await m_api.appVersion();
        if (!self)
            co_return;
        // This runs again at each resume, so an unchanged answer is kept from waking the
        // listeners.
        if (installed == m_installedBuild && version == m_version)
            co_return;
        m_installedBuild = installed;
        m_version = version;
        emit changed();
    } catch (const std::exception &e) {
        // The members are written only after an answer, so a failed check can neither raise nor
        // lift the upgrade screen.
        qCDebug(lcRoot) << "[Root] version check failed:" << e.what();
    }
}

void InboxAppState::prepareStore(const QString &staffId) {
    auto prepared = std::make_shared<PreparedStore>();
    prepared->staffId = staffId;
    // Set before the read starts, because onPrepared() compares against it to tell a wanted result
    // from a dropped one.
    m_prepared = prepared;
    QPointer<InboxAppState> self(this);
    // The lambda captures nothing and takes parameters instead: those are copied into the
    // coroutine's frame, while captures would die with the lambda when prepareStore() returns.
    auto read = [](SessionParts *parts, std::shared_ptr<PreparedStore> into) -> QCoro::Task<> {
        std::shared_ptr<LocalStore> store = co_await parts->openStore(into->staffId);
        QList<Conversation> cached;
        if (store) {
            const QList<QJsonObject> objects = co_await store->conversations();
            cached.reserve(objects.size());
            for (const QJsonObject &object : objects)
                cached.append(Conversation::fromJson(object));
        }
        into->store = std::move(store);
        into->cached = std::move(cached);
        // Set last: startSession() and dropPrepared() take it to mean that the store and the rows
        // are in place.
        into->ready = true;
    };
    QCoro::connect(read(&m_parts, prepared), this, [self, prepared] {
        if (self)
            self->onPrepared(prepared);
        else if (prepared->store)
            QCoro::connect(closeStore(prepared->store, false), prepared->store.get(), [] {});
    });
}

void InboxAppState::onPrepared(const std::shared_ptr<PreparedStore> &prepared) {
    if (prepared != m_prepared) {
        // Nobody wants it any more (the session was refused or has ended).
        if (prepared->store)
            QCoro::connect(closeStore(prepared->store, prepared->clearWhenDropped), this, [] {});
        return;
    }
    // If the probe is still running, the result stays in m_prepared and startSession() attaches it
    // later.
    if (m_signedIn && m_chat && !m_signingOut)
        attachPrepared();
}

void InboxAppState::attachPrepared() {
    // Emptying m_prepared hands the store over for good; otherwise a later dropPrepared() would
    // close it while the session is using it.
    const std::shared_ptr<PreparedStore> prepared = std::exchange(m_prepared, nullptr);
    if (!prepared->cached.isEmpty())
        m_chat->showCached(prepared->cached);
    // A null store goes through here too, so that the screens hear that the cache is unavailable.
    useStore(prepared->store);
    if (prepared->store)
        QCoro::connect(m_chat->flushOutbox(), this, [] {});
}

void InboxAppState::useStore(const std::shared_ptr<LocalStore> &store) {
    m_api.setStore(store);
    if (!m_sessionView)
        return;
    using Cache = Session::Cache;
    m_sessionView->setCache(!store             ? Cache::unavailable
                            : store->rebuilt() ? Cache::rebuilt
                                               : Cache::usable);
}

void InboxAppState::dropPrepared(bool clear) {
    const std::shared_ptr<PreparedStore> prepared = std::exchange(m_prepared, nullptr);
    if (!prepared)
        return;
    // If the read is still under way, the mark travels in the shared struct, and onPrepared()
    // empties and closes the store by it on arrival.
    prepared->clearWhenDropped = clear;
    if (prepared->ready && prepared->store)
        QCoro::connect(closeStore(prepared->store, clear), this, [] {});
}

void InboxAppState::startSession() {
    const quint64 session = ++m_session;
    const auto &staff = m_api.staff();
    // The rows read ahead count only if the probe confirmed the same staff member. Otherwise they
    // are dropped and a store is opened afresh below.
    const bool prepared = staff && m_prepared && m_prepared->staffId == staff->id;
    if (!prepared)
        dropPrepared();
    if (staff)
        m_api.expectStore();
    if (staff && !prepared) {
        QPointer<InboxAppState> self(this);
        const QString staffId = staff->id;
        QCoro::connect(
            m_parts.openStore(staffId), this,
            [self, session, staffId](std::shared_ptr<LocalStore> store) {
                if (!self)
                    return;
                // The number moves at both ends of a session: 1 becomes 2 at sign-out and 3 at the
                // next sign-in, so a late store of session 1 no longer matches. While signing out
                // is under way the number is still 1, hence the test of m_signingOut.
                if (session != self->m_session || !self->m_signedIn || self->m_signingOut) {
                    // The session that asked for it has ended and is not leaked into the next
                    // one. What it holds belongs to a signed-out user and is emptied first,
                    // unless the same staff member is already signed in again: their new
                    // session works on the same file.
                    if (store) {
                        const auto &now = self->m_api.staff();
                        const bool sameUserBack =
                            self->m_signedIn && !self->m_signingOut && now && now->id == staffId;
                        QCoro::connect(closeStore(store, !sameUserBack), self.data(), [store] {});
                    }
                    return;
                }
                self->useStore(store);
                if (self->m_chat)
                    QCoro::connect(self->m_chat->flushOutbox(), self.data(), [] {});
            });
    }
    // The calls come first because the chat and push are given their pointer, which is null when
    // the parts supply none.
    m_calls = m_parts.createCalls(m_api);
    m_chat = m_parts.createChat(m_api, m_calls.get());
    // The one place the seams are seen as the engines they are; a part made by a test may be
    // neither, and then the screens see none.
    m_sessionView = std::make_unique<Session>(
        Session::Engines{.api = &m_api,
                         .chat = qobject_cast<ChatStore *>(m_chat.get()),
                         .calls = qobject_cast<CallService *>(m_calls.get())});
    m_navigation->setSession(m_sessionView.get());
    emit sessionChanged();
    // Only now do the chat and the view exist, and attachPrepared() uses the chat without testing
    // it. A read that is not ready yet is attached by onPrepared().
    if (m_prepared && m_prepared->ready)
        attachPrepared();
    m_push = m_parts.createPush(m_api, m_calls.get());
    if (m_push) {
        m_sessionView->setPush(m_push.get());
        m_push->start();
    }
    m_parts.requestNotificationPermission();
}

void InboxAppState::endSessionView() {
    if (!m_sessionView)
        return;
    m_navigation->setSession(nullptr);
    // The screens let go of it before the engines it points at are disposed.
    std::unique_ptr<Session> ended = std::move(m_sessionView);
    emit sessionChanged();
}

QCoro::Task<> InboxAppState::closeStore(std::shared_ptr<LocalStore> store, bool clear) {
    if (clear)
        co_await store->clear();
    co_await store->close();
}

void InboxAppState::onSignedIn() {
    // An expired session still counts as signed in, so signOut() must have finished before a new
    // sign-in takes effect here.
    if (m_signedIn)
        return;
    m_signedIn = true;
    m_sessionExpired = false;
    startSession();
    emit changed();
}

QCoro::Task<> InboxAppState::signOut() {
    // A second request during a sign-out returns at once and brings no second signOutFinished().
    if (m_signingOut || !m_signedIn)
        co_return;
    m_signingOut = true;
    QPointer<InboxAppState> self(this);
    dropPrepared(/*clear=*/true);

    if (m_push) {
        // Held locally, so push() is already null for others while the object stays alive until
        // stop() is done.
        std::unique_ptr<SessionPush> push = std::move(m_push);
        co_await push->stop();
        if (!self)
            co_return;
    }
    // Taken from the client first, so it no longer holds the store while the rows are emptied and
    // the database is closed.
    if (std::shared_ptr<LocalStore> store = m_api.takeStore()) {
        co_await store->clear();
        co_await store->close();
        if (!self)
            co_return;
    }
    endSessionView();
    if (m_chat) {
        m_chat->dispose();
        m_chat.reset();
    }
    if (m_calls) {
        m_calls->dispose();
        m_calls.reset();
    }
    co_await m_api.signOut();
    if (!self)
        co_return;
    // A store still opening for this session now finds another number and is not attached.
    ++m_session;
    m_signedIn = false;
    m_signingOut = false;
    m_sessionExpired = false;
    emit changed();
    // The flags are reset before either signal, so a listener may call onSignedIn() straight away.
    emit signOutFinished();
}

void InboxAppState::requestSignOut() {
    QCoro::connect(signOut(), this, [] {});
}

void InboxAppState::openStore() {
    const QUrl url(m_version.storeUrl);
    if (!m_urls.open(url))
        qCInfo(lcRoot) << "[Root] the store address could not be opened";
}

void InboxAppState::onApplicationStateChanged(Qt::ApplicationState state) {
    const bool active = state == Qt::ApplicationActive;
    // The first activation is the start itself, not a resume.
    const bool resumed = active && !m_active && m_seenActive;
    // Updated after the test above, which needs the old values. Active, inactive, active makes
    // only the third call a resume; a repeated active is none.
    m_active = active;
    m_seenActive = m_seenActive || active;
    if (!resumed)
        return;
    if (m_chat)
        QCoro::connect(m_chat->flushOutbox(), this, [] {});
    // A minimum build raised while the app was in the background takes effect here.
    QCoro::connect(checkVersion(), this, [] {});
}

} // namespace palvio
