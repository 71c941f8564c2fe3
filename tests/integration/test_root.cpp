// The app root: choice of screen, start-up restore, the upgrade gate and the session's lifecycle,
// against a real stand-in service. The per-session objects are recording stand-ins written from
// what the root promises them.

#include "core/api/api_client.h"
#include "core/platform/url_opener.h"
#include "core/session/appearance.h"
#include "core/session/inbox_app_state.h"
#include "core/session/session.h"
#include "core/session/session_parts.h"
#include "core/store/local_store.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;
using Screen = InboxAppState::Screen;

namespace {

struct Log {
    QStringList events;
};

// Both coroutines finish without suspending, so an event is in the log as soon as the root calls
// the method. The log is held by reference and belongs to LoggedParts, which therefore has to
// outlive each store it hands out.
class LoggedStore final : public LocalStore {
public:
    explicit LoggedStore(Log &log)
        : m_log(log) {}
    QCoro::Task<> clear() override {
        m_log.events << "store.clear";
        co_return;
    }
    QCoro::Task<> close() override {
        m_log.events << "store.close";
        co_return;
    }

private:
    Log &m_log;
};

class LoggedCalls final : public SessionCalls {
public:
    explicit LoggedCalls(Log &log)
        : m_log(log) {}
    void dispose() override { m_log.events << "calls.dispose"; }

private:
    Log &m_log;
};

class LoggedChat final : public SessionChat {
public:
    explicit LoggedChat(Log &log)
        : m_log(log) {}
    QCoro::Task<> flushOutbox() override {
        m_log.events << "chat.flush";
        co_return;
    }
    void dispose() override { m_log.events << "chat.dispose"; }

private:
    Log &m_log;
};

// Reads the client's state at the moment of stopping, which is why it holds the client as well as
// the log. It must be destroyed before the client is.
class LoggedPush final : public SessionPush {
public:
    LoggedPush(Log &log, ApiClient &api)
        : m_log(log)
        , m_api(api) {}
    void start() override { m_log.events << "push.start"; }
    QCoro::Task<> stop() override {
        // The device is unregistered while the credentials are still held.
        m_log.events << (m_api.hasSession() ? "push.stop with token" : "push.stop without token");
        // The event above is logged before this pause, so it shows what was held when stop() was
        // called. The pause makes stopping truly asynchronous: a caller that awaits it has to go
        // back to the event loop.
        co_await QCoro::sleepFor(20ms);
        co_return;
    }

private:
    Log &m_log;
    ApiClient &m_api;
};

// The factory handed to the root. Each create call logs itself and returns an object writing to
// the same log, so one list shows both when a part was made and what was later asked of it.
class LoggedParts final : public SessionParts {
public:
    Log log;
    // Counted apart from the log, so permission requests do not disturb the tests that compare
    // exact lists of events.
    int permissionRequests = 0;
    std::chrono::milliseconds storeDelay{0};

    // Set: the staff member's real database in this folder, as the app opens it.
    QString storeFolder;

    QCoro::Task<std::shared_ptr<LocalStore>> openStore(QString staffId) override {
        log.events << "store.open " + staffId;
        if (storeDelay.count() > 0)
            co_await QCoro::sleepFor(storeDelay);
        // A real store writes nothing to the log, so tests that set a folder have to judge by the
        // client and the session, not by store.clear or store.close.
        if (!storeFolder.isEmpty()) {
            std::shared_ptr<LocalStore> store = co_await LocalStore::open(staffId, storeFolder);
            co_return store;
        }
        co_return std::make_shared<LoggedStore>(log);
    }
    std::unique_ptr<SessionCalls> createCalls(ApiClient &) override {
        log.events << "calls.create";
        return std::make_unique<LoggedCalls>(log);
    }
    // A missing call service changes the event's text, so a test that compares the exact list also
    // checks that calls were created first and passed on.
    std::unique_ptr<SessionChat> createChat(ApiClient &, SessionCalls *calls) override {
        log.events << (calls ? "chat.create" : "chat.create without calls");
        return std::make_unique<LoggedChat>(log);
    }
    std::unique_ptr<SessionPush> createPush(ApiClient &api, SessionCalls *) override {
        log.events << "push.create";
        return std::make_unique<LoggedPush>(log, api);
    }
    void requestNotificationPermission() override { ++permissionRequests; }
    void pruneOldRecordings() override { log.events << "prune"; }
};

class RecordingOpener final : public UrlOpener {
public:
    // The address is recorded before it is judged, so a refused one appears in the list too.
    bool open(const QUrl &url) override {
        opened << url;
        return isOpenable(url);
    }
    QList<QUrl> opened;
};

} // namespace

// Qt runs init(), one test or data row, then cleanup(). The service, preferences, secrets and
// parts live as long as the fixture and are reset between tests; the client, appearance and root
// are built by makeRoot() inside the test that needs them.
class RootTest : public QObject {
    Q_OBJECT

    DevService m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    // This object is not replaced between tests, so each setting is put back by hand in init(). A
    // new field here needs its own line there, or its value leaks into the next test.
    LoggedParts m_parts;
    RecordingOpener m_urls;
    // Declared in order of dependence: the root is given references to the client and the
    // appearance, so it has to go first and they after it.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<Appearance> m_appearance;
    std::unique_ptr<InboxAppState> m_root;

    // Builds the objects but starts nothing, so a test can prepare the service, connect signals or
    // send application states before calling start(). The floor is the shortest time the splash
    // stays up; tests that do not measure it pass 0 ms. Any earlier root must be gone first,
    // because replacing m_api would pull the client from under it.
    void makeRoot(const QString &build = "41", std::chrono::milliseconds floor = 300ms) {
        m_api = std::make_unique<ApiClient>(m_service.baseUrl(), m_prefs, m_secrets);
        m_api->setTimings({.appVersion = 2000ms, .ping = 2000ms});
        m_appearance = std::make_unique<Appearance>(m_prefs);
        m_root = std::make_unique<InboxAppState>(*m_api, *m_appearance, m_parts, m_urls,
                                                 PackageInfo{"0.1.0", build},
                                                 InboxAppState::Timings{floor});
    }

    // Leaves what an earlier run would have left: a token the service issued itself, and the staff
    // record as JSON. Call it before start(), which is when the restore reads them. The id
    // staff-owner comes back in the store.open event and in the name of the database file.
    void storeSession() {
        m_secrets.put(keys::token, m_service.signInToken("owner@palvio.test"));
        m_prefs.setValue(keys::staff,
                         "{\"id\":\"staff-owner\",\"name\":\"Owner\",\"role\":\"OWNER\"}");
    }

    // Runs the event loop while it waits, so replies and timers can arrive, and returns false
    // after 10 seconds. Restoring can end before a version reply or a store has arrived, so tests
    // that need those wait for them separately.
    bool waitRestored() {
        return QTest::qWaitFor([&] { return !m_root->restoring(); }, 10000);
    }

private slots:
    // Started once for the whole run; init() only resets it. If it cannot start, Qt skips the
    // tests instead of letting each of them fail.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void init() {
        m_service.reset();
        m_prefs = MemoryPreferences();
        m_secrets = MemorySecretStore();
        m_parts.log.events.clear();
        m_parts.permissionRequests = 0;
        m_parts.storeDelay = 0ms;
        m_parts.storeFolder.clear();
        m_urls.opened.clear();
    }

    // The order matters: the root goes before the objects it refers to. Qt calls this after each
    // test and data row, also after a failed one, and a second call finds only null pointers, so a
    // test may call it by hand.
    void cleanup() {
        m_root.reset();
        m_appearance.reset();
        m_api.reset();
    }

    // The rows fix the precedence: splash while restoring, then the upgrade gate, then shell or
    // login. With build 41 and minimum 42 the gate wins whether or not somebody is signed in, but
    // it still gives way to the splash.
    void choiceOfScreen_data() {
        QTest::addColumn<bool>("restoring");
        QTest::addColumn<int>("installed");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("hasChat");
        QTest::addColumn<Screen>("screen");

        QTest::newRow("restoring beats everything")
            << true << 41 << 42 << true << true << Screen::splash;
        QTest::newRow("gate over the shell")
            << false << 41 << 42 << true << true << Screen::upgrade;
        QTest::newRow("gate over sign-in")
            << false << 41 << 42 << false << false << Screen::upgrade;
        // An installed build of 0 stands for one that could not be read. A bare comparison would
        // find 0 below 42 and lock the user out, so this case has to be let through explicitly.
        QTest::newRow("build unknown: no gate")
            << false << 0 << 42 << true << true << Screen::shell;
        QTest::newRow("minimum 0: no gate") << false << 41 << 0 << true << true << Screen::shell;
        // The comparison is strict: 42 against a minimum of 42 is new enough, while 41 is not.
        QTest::newRow("equal build passes") << false << 42 << 42 << true << true << Screen::shell;
        QTest::newRow("signed out") << false << 42 << 42 << false << false << Screen::login;
        // The shell needs both a signed-in user and a chat engine; with only the first, the login
        // screen is shown.
        QTest::newRow("signed in without chat")
            << false << 42 << 0 << true << false << Screen::login;
    }
    // chooseScreen() is static and takes its whole input as arguments, so no root or service is
    // involved here.
    void choiceOfScreen() {
        QFETCH(bool, restoring);
        QFETCH(int, installed);
        QFETCH(int, minimum);
        QFETCH(bool, signedIn);
        QFETCH(bool, hasChat);
        QFETCH(Screen, screen);
        QCOMPARE(InboxAppState::chooseScreen(restoring, installed, minimum, signedIn, hasChat),
                 screen);
    }

    // Three times overlap: the store needs 50 ms, the probe 150 ms and the splash floor is 300 ms.
    // The restore therefore has its answers well before the floor ends, and the elapsed time
    // checks that the splash stays for the rest.
    void restoreWithAStoredSession() {
        storeSession();
        m_prefs.setValue("palvio_theme_mode", "dark");
        // The probe is slow enough that the theme is visibly applied under the splash.
        m_service.delay("/api/conversations", 150);
        m_parts.storeDelay = 50ms; // a real database opens on its worker, after the chat exists
        makeRoot();
        QElapsedTimer clock;
        clock.start();
        m_root->start();
        // Checked before the event loop has run again, so start() itself must leave the splash
        // showing.
        QCOMPARE(m_root->screen(), Screen::splash);
        QVERIFY(QTest::qWaitFor([&] { return m_appearance->mode() == Appearance::Mode::dark; }));
        // Guards the check above: the theme has to arrive while the restore is still running, not
        // merely at some point.
        QVERIFY(m_root->restoring());
        // The database opens under the splash, while the probe runs.
        QVERIFY(m_parts.log.events.contains("store.open staff-owner"));
        QVERIFY(waitRestored());
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(m_root->screen(), Screen::shell);
        QVERIFY(m_root->signedIn());
        // Once from the session start, once after the restore.
        QCOMPARE(m_parts.permissionRequests, 2);
        // The store opened under the splash is attached as the chat engine is made, and the
        // outbox flushed then.
        QCOMPARE(m_parts.log.events.mid(0, 7),
                 QStringList({"prune", "store.open staff-owner", "calls.create", "chat.create",
                              "chat.flush", "push.create", "push.start"}));
        QVERIFY(QTest::qWaitFor([&] { return m_api->store() != nullptr; }));
        QVERIFY(m_parts.log.events.contains("chat.flush"));
    }

    // The floor holds even when there is nothing to restore. Permission is asked once here rather
    // than twice, because no session starts, and no call service is created either.
    void restoreWithoutASession() {
        makeRoot("41", 250ms);
        QElapsedTimer clock;
        clock.start();
        m_root->start();
        QVERIFY(waitRestored());
        QVERIFY(clock.elapsed() >= 250);
        QCOMPARE(m_root->screen(), Screen::login);
        QCOMPARE(m_parts.permissionRequests, 1);
        QVERIFY(!m_parts.log.events.contains("calls.create"));
    }

    // The service gives a minimum of 42 but an empty address and message, so the store address
    // stays empty and the root falls back to its own text.
    void upgradeGate() {
        m_service.setAppVersion(42, "", "");
        makeRoot("41");
        m_root->start();
        QVERIFY(waitRestored());
        // A separate wait, since the version reply need not have arrived when the restore ends.
        QVERIFY(QTest::qWaitFor([&] { return m_root->screen() == Screen::upgrade; }));
        QCOMPARE(m_root->storeUrl(), QString());
        QCOMPARE(m_root->upgradeMessage(),
                 QString("This version of PalVio is too old to work with the server. Install "
                         "the latest one to carry on."));
        // Signing in does not get past the gate.
        QCOMPARE(settleVoid(m_api->signIn("owner@palvio.test", DevService::password)).kind,
                 Ending::ok);
        // signIn() gives the client its credentials; this call tells the root to start the
        // session. Even with both done, build 41 stays behind the gate.
        m_root->onSignedIn();
        QCOMPARE(m_root->screen(), Screen::upgrade);
    }

    // Follows the gate through a whole cycle: no minimum, then 42, then none again. Only a return
    // to the active state makes the root ask the service again.
    void gateAppearsOnResume() {
        m_service.setAppVersion(0);
        makeRoot("41");
        m_root->onApplicationStateChanged(Qt::ApplicationActive); // the start, not a resume
        m_root->start();
        QVERIFY(waitRestored());
        // Gives the start-up version check time to finish, so that the count taken below is a
        // steady baseline.
        QTest::qWait(100);
        QCOMPARE(m_root->screen(), Screen::login);
        const int asked = m_service.requests("/api/app-version").size();

        m_service.setAppVersion(42, "https://store.example/palvio", "Please update");
        QTest::qWait(200);
        QCOMPARE(m_root->screen(), Screen::login); // nothing asks until the app is resumed
        m_root->onApplicationStateChanged(Qt::ApplicationInactive);
        m_root->onApplicationStateChanged(Qt::ApplicationActive);
        QVERIFY(QTest::qWaitFor([&] { return m_root->screen() == Screen::upgrade; }));
        // Exactly one request for each resume: neither none nor a repeated check.
        QCOMPARE(m_service.requests("/api/app-version").size(), asked + 1);
        QCOMPARE(m_root->upgradeMessage(), QString("Please update"));
        // Resumed while signed out: only the version check ran.
        QVERIFY(!m_parts.log.events.contains("chat.flush"));

        m_root->openStore();
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl("https://store.example/palvio")});

        // Lifting the minimum lifts the gate at the next resume.
        m_service.setAppVersion(0);
        // Hidden followed by active counts as a resume, just as inactive followed by active did
        // above.
        m_root->onApplicationStateChanged(Qt::ApplicationHidden);
        m_root->onApplicationStateChanged(Qt::ApplicationActive);
        QVERIFY(QTest::qWaitFor([&] { return m_root->screen() == Screen::login; }));
    }

    // The text 1.0-beta is not a whole number, so the installed build becomes 0 and the gate stays
    // open although the service demands 42.
    void unreadableBuildNeverGates() {
        m_service.setAppVersion(42);
        makeRoot("1.0-beta");
        m_root->start();
        QVERIFY(waitRestored());
        // Leaves room for a late version reply; otherwise the login screen could be seen merely
        // because the answer had not come yet.
        QTest::qWait(200);
        QCOMPARE(m_root->installedBuild(), 0);
        QCOMPARE(m_root->screen(), Screen::login);
    }

    // Sign-out has a fixed order: push stops while the token is still held, the store is emptied
    // and closed, the screens lose the session, and only then are chat and calls disposed.
    void signOutOrder() {
        storeSession();
        m_prefs.setValue(keys::workspace, "oman-tours");
        makeRoot("41", 0ms);
        m_root->start();
        QVERIFY(waitRestored());
        // The store has to be attached before signing out, or its clear and close events would not
        // fall into the order compared below.
        QVERIFY(QTest::qWaitFor([&] { return m_api->store() != nullptr; }));
        m_root->onApplicationStateChanged(Qt::ApplicationActive);
        // Drops the start-up events, so the comparison covers the sign-out alone.
        m_parts.log.events.clear();
        // The screens' view of the session: the client, and no engine from parts that are
        // neither a chat engine nor a call service.
        QVERIFY(m_root->session());
        QCOMPARE(m_root->session()->api(), m_api.get());
        QVERIFY(!m_root->session()->chat());
        QVERIFY(!m_root->session()->calls());
        QCOMPARE(m_root->navigation()->session(), m_root->session());
        // Writes into the same log as the parts, which places the end of the session among their
        // events. Only the change to no session is noted.
        connect(m_root.get(), &InboxAppState::sessionChanged, this, [this] {
            if (!m_root->session())
                m_parts.log.events << "session.ended";
        });

        // The spy is set up before the request, so the signal cannot slip past it.
        QSignalSpy finished(m_root.get(), &InboxAppState::signOutFinished);
        m_root->requestSignOut();
        QVERIFY(finished.wait(5000));
        // The screens let go of the session before its engines are disposed.
        QCOMPARE(m_parts.log.events,
                 QStringList({"push.stop with token", "store.clear", "store.close", "session.ended",
                              "chat.dispose", "calls.dispose"}));
        QVERIFY(!m_root->navigation()->session());
        QVERIFY(!m_api->store());
        QVERIFY(!m_api->hasSession());
        QVERIFY(!m_secrets.contains(keys::token));
        QVERIFY(!m_prefs.contains(keys::staff));
        // The workspace outlives the session, unlike the token and the staff record, so sign-out
        // must not simply wipe the preferences.
        QCOMPARE(*m_prefs.value(keys::workspace), QString("oman-tours"));
        QCOMPARE(m_root->screen(), Screen::login);
        QVERIFY(!m_root->chat());
        QVERIFY(!m_root->calls());
    }

    void resumeFlushesTheOutboxWhileSignedIn() {
        storeSession();
        makeRoot("41", 0ms);
        // The first active state belongs to the app's start and is not a resume; the pair sent
        // later is the real one.
        m_root->onApplicationStateChanged(Qt::ApplicationActive);
        m_root->start();
        QVERIFY(waitRestored());
        QVERIFY(QTest::qWaitFor([&] { return m_api->store() != nullptr; }));
        // Starting the session has already flushed the outbox, so the test counts from here
        // instead of expecting a total of one.
        const int flushes = int(m_parts.log.events.count("chat.flush"));
        m_root->onApplicationStateChanged(Qt::ApplicationInactive);
        m_root->onApplicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(int(m_parts.log.events.count("chat.flush")), flushes + 1);
    }

    // Signs out while the store is still 300 ms from being ready. The store then arrives for a
    // session that is over, and must be emptied and closed rather than given to the client.
    void aStoreOpenedAfterSignOutIsNotAttached() {
        makeRoot("41", 0ms);
        m_root->start();
        QVERIFY(waitRestored());
        m_parts.storeDelay = 300ms;
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        m_root->onSignedIn();
        // The shell appears at once; it does not wait for the store to open.
        QCOMPARE(m_root->screen(), Screen::shell);
        QSignalSpy finished(m_root.get(), &InboxAppState::signOutFinished);
        m_root->requestSignOut();
        QVERIFY(finished.wait(5000));
        // The end of sign-out and the arrival of the late store are separate events, so each has
        // its own wait.
        QVERIFY(QTest::qWaitFor([&] { return m_parts.log.events.contains("store.close"); }));
        QVERIFY(!m_api->store());
        // What it holds belongs to a signed-out user: emptied, then closed.
        const QStringList &events = m_parts.log.events;
        // Needed before the comparison of positions: indexOf() gives -1 for a missing event, which
        // would pass as coming earlier.
        QVERIFY(events.contains("store.clear"));
        QVERIFY(events.indexOf("store.clear") < events.lastIndexOf("store.close"));
    }

    // Signed out and in again as the same person before the first open finished: the late store
    // is closed but not emptied, since the new session works on the same file.
    void aLateStoreOfTheSameUserBackIsNotEmptied() {
        makeRoot("41", 0ms);
        m_root->start();
        QVERIFY(waitRestored());
        // Long enough for a sign-out and a second sign-in to fit inside the first open. Both opens
        // take 800 ms, so if the second begins at 100 ms, the first store arrives at 800 ms and
        // the second at 900 ms.
        m_parts.storeDelay = 800ms;
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        m_root->onSignedIn();
        QSignalSpy finished(m_root.get(), &InboxAppState::signOutFinished);
        m_root->requestSignOut();
        QVERIFY(finished.wait(5000));
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        // Cleared before the new session starts, so any store.clear found later would come from
        // the late store or the new session, not from the sign-out.
        m_parts.log.events.clear();
        m_root->onSignedIn();
        // The first open began earlier with the same delay, so by the time the second store is
        // attached the late one has been dealt with.
        QVERIFY(QTest::qWaitFor([&] { return m_api->store() != nullptr; }));
        QVERIFY(m_parts.log.events.contains("store.close"));
        QVERIFY(!m_parts.log.events.contains("store.clear"));
    }

    // A 401 anywhere in the running session reaches the root once; it signs nobody out, and a
    // sign-out or a new sign-in clears it.
    void aRefusedTokenIsNoticedInOnePlace() {
        makeRoot("41", 0ms);
        m_root->start();
        QVERIFY(waitRestored());
        QCOMPARE(settleVoid(m_api->signIn("agent@palvio.test", DevService::password)).kind,
                 Ending::ok);
        m_root->onSignedIn();
        QVERIFY(!m_root->sessionExpired());
        // Two refusals are queued, one for each of the two requests below.
        m_service.fail("/api/labels", 401, 2);
        QCOMPARE(settle(m_api->get("/api/labels")).ending.kind, Ending::expired);
        QVERIFY(m_root->sessionExpired());
        QVERIFY(m_root->signedIn());
        QCOMPARE(m_root->screen(), Screen::shell);
        // Created after the first refusal, so it counts only what the second one causes.
        QSignalSpy changed(m_root.get(), &InboxAppState::changed);
        QCOMPARE(settle(m_api->get("/api/labels")).ending.kind, Ending::expired);
        QCOMPARE(changed.size(), 0); // told once
        QSignalSpy finished(m_root.get(), &InboxAppState::signOutFinished);
        m_root->requestSignOut();
        QVERIFY(finished.wait(5000));
        QVERIFY(!m_root->sessionExpired());
    }

    // Works on an Appearance of its own over the fixture's preferences, without a root. An unknown
    // stored word such as sepia falls back to the system mode instead of failing.
    void appearance() {
        Appearance appearance(m_prefs);
        QSignalSpy changed(&appearance, &Appearance::changed);
        appearance.restore(); // nothing stored: system, listeners told anyway
        QCOMPARE(appearance.mode(), Appearance::Mode::system);
        QCOMPARE(changed.size(), 1);
        m_prefs.setValue("palvio_theme_mode", "sepia");
        appearance.restore();
        QCOMPARE(appearance.mode(), Appearance::Mode::system);

        const int writes = m_prefs.writes;
        appearance.set(Appearance::Mode::system);
        QCOMPARE(m_prefs.writes, writes); // the same mode writes nothing
        appearance.set(Appearance::Mode::dark);
        QCOMPARE(*m_prefs.value("palvio_theme_mode"), QString("dark"));
        QVERIFY(appearance.prefersDark());
        appearance.set(Appearance::Mode::light);
        QCOMPARE(*m_prefs.value("palvio_theme_mode"), QString("light"));
        // The total fits two restores and two real changes of mode; setting the mode that already
        // applied adds nothing.
        QCOMPARE(changed.size(), 4);
    }

    // What became of the local cache is told to the session's screens once, as it starts: a
    // damaged file was rebuilt, a folder that cannot be used leaves the session without a
    // cache, a healthy file says nothing. The start after a rebuild finds a healthy file.
    void cacheNoticeIsToldOnce_data() {
        // Each row covers two starts of the app on the same folder. A damaged file is reported
        // once and then found healthy; an unusable folder is still unusable, so its notice comes
        // back at the second start.
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("nextNotice");
        const QString cannotOpen =
            "The local cache could not be opened, so messages typed offline cannot be kept.";
        QTest::newRow("damaged file") << "damaged"
                                      << "The local cache was damaged and has been rebuilt."
                                      << "neutral"
                                      << "";
        QTest::newRow("folder cannot be used")
            << "unusable" << cannotOpen << "danger" << cannotOpen;
        QTest::newRow("healthy file") << "healthy"
                                      << ""
                                      << ""
                                      << "";
    }
    // Uses the real LocalStore through storeFolder. The preferences and secrets survive between
    // the two passes, because only init() resets them, so the second pass restores the same stored
    // session.
    void cacheNoticeIsToldOnce() {
        QFETCH(QString, cache);
        QFETCH(QString, notice);
        QFETCH(QString, tone);
        QFETCH(QString, nextNotice);
        QTemporaryDir dir;
        QString folder = dir.filePath("data");
        if (cache == "unusable") {
            QFile plain(folder); // a plain file where the folder should be
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write("not a folder");
        } else {
            QVERIFY(QDir().mkpath(folder));
        }
        if (cache == "damaged") {
            // The name has to be the one the store derives from the staff id, or it would create a
            // fresh file beside this one and find no damage. The content is 23 bytes repeated 500
            // times, 11,500 bytes in all.
            QFile file(QDir(folder).filePath(LocalStore::fileNameFor("staff-owner")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("this is not a database\n").repeated(500));
        }
        m_parts.storeFolder = folder;
        storeSession();

        // The first pass expects the notice of a first start, the second that of the following
        // one.
        for (const QString &expected : {notice, nextNotice}) {
            makeRoot("41", 50ms);
            // Every notice the screens could see, from the moment the session exists.
            QStringList told;
            QString toldTone;
            // Connected before start(), so even a notice given as the session begins is caught.
            // Each new session gets its own inner connection, and a change to no session is passed
            // over.
            connect(m_root.get(), &InboxAppState::sessionChanged, this, [&] {
                if (Session *session = m_root->session())
                    connect(session, &Session::cacheNoticeChanged, this, [&, session] {
                        // A change to an empty notice, such as a dismissal, is not something told
                        // to the user and is left out.
                        if (!session->cacheNotice().isEmpty()) {
                            told << session->cacheNotice();
                            toldTone = session->cacheNoticeTone();
                        }
                    });
            });
            m_root->start();
            QVERIFY(waitRestored());
            QCOMPARE(m_root->screen(), Screen::shell);
            // A null store could mean that opening failed or that it is still under way. Waiting
            // until none is expected settles which, so the next check is sound for the unusable
            // folder too.
            QVERIFY(QTest::qWaitFor([&] { return !m_api->storeExpected(); }));
            QCOMPARE(m_api->store() != nullptr, cache != "unusable");
            Session *session = m_root->session();
            QVERIFY(session);
            QCOMPARE(session->cacheNotice(), expected);
            QCOMPARE(told, expected.isEmpty() ? QStringList() : QStringList{expected});
            QCOMPARE(toldTone, expected.isEmpty() ? QString() : tone);
            // Once the view has shown it, it is not told again.
            session->dismissCacheNotice();
            QCOMPARE(session->cacheNotice(), QString());
            // Gives a repeated notice time to show up before the count is taken again.
            QTest::qWait(50);
            QCOMPARE(told.size(), expected.isEmpty() ? 0 : 1);
            // The next start of the app, on what this one left.
            if (std::shared_ptr<LocalStore> store = m_api->takeStore())
                settleVoid(store->close());
            // The next pass calls makeRoot(), which replaces the client first, so the old root
            // must already be gone. It also ends the connections while the local variables they
            // write to still exist.
            cleanup();
        }
    }
};

// Runs the tests with an event loop but no graphical application. The moc file is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(RootTest)
#include "test_root.moc"
