// The whole app against a real stand-in service with demo data: sign in, the shell with the
// inbox filled from the service; then a second start of the app with the remembered session,
// where the list comes from the local database before the service has answered.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/platform/reduce_motion.h"
#include "core/platform/url_opener.h"
#include "core/session/inbox_app_state.h"
#include "core/session/session.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/inbox/inbox_model.h"
#include "ui/inbox_app.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

class NoUrls final : public UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

} // namespace

class ShellAppTest : public QObject {
    Q_OBJECT

    DevService m_service;
    QTemporaryDir m_home;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    NoUrls m_urls;
    FixedReduceMotion m_still{true};

    InboxApp::Services services() {
        InboxApp::Services s;
        s.preferences = &m_prefs;
        s.secrets = &m_secrets;
        s.urls = &m_urls;
        s.reduceMotion = &m_still;
        return s;
    }
    static InboxModel *inboxOf(QQmlApplicationEngine &engine) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QObject *screen = window->findChild<QObject *>("conversationListScreen");
        return screen ? screen->property("model").value<InboxModel *>() : nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // The local database and the picture cache go to a scratch home.
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        qputenv("PALVIO_SERVICE_URL", m_service.baseUrl().toUtf8());
    }

    void signInThenSecondStart() {
        int total = 0;
        {
            InboxApp app(services());
            QQmlApplicationEngine engine;
            QVERIFY(app.show(engine));
            QTRY_COMPARE_WITH_TIMEOUT(app.state().screenName(), QString("login"), 15000);
            ApiClient *api = app.state().api();
            QCOMPARE(settleVoid(api->signIn("agent@palvio.test", DevService::password)).kind,
                     Ending::ok);
            app.state().onSignedIn();
            QTRY_COMPARE(app.state().screenName(), QString("shell"));
            InboxModel *inbox = nullptr;
            QTRY_VERIFY((inbox = inboxOf(engine)) != nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(inbox->conversations()->count() > 0, 10000);
            total = inbox->conversations()->count();
            // Written to the local database once the session's store is attached.
            QTRY_VERIFY_WITH_TIMEOUT(api->store() != nullptr, 10000);
            ChatStore *chat = app.state().session()->chat();
            QVERIFY(chat);
            QTRY_VERIFY(chat->connected());
            QCOMPARE(settleVoid(chat->loadConversations()).kind, Ending::ok);
        }
        // The next start: the session is remembered; the service takes 3 s to list anything.
        m_service.reset();
        m_service.delay("/api/conversations", 3000, 2);
        InboxApp app(services());
        QQmlApplicationEngine engine;
        QVERIFY(app.show(engine));
        QTRY_COMPARE_WITH_TIMEOUT(app.state().screenName(), QString("shell"), 15000);
        // The cached list was read under the splash: the rows are there as the shell appears,
        // with no empty inbox in between.
        ChatStore *chat = app.state().session()->chat();
        QVERIFY(chat);
        QCOMPARE(int(chat->conversations().size()), total);
        QElapsedTimer shown;
        shown.start();
        InboxModel *inbox = nullptr;
        QTRY_VERIFY((inbox = inboxOf(engine)) != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(inbox->conversations()->count(), total, 2500);
        QVERIFY2(shown.elapsed() < 2500, "the list waited for the service");
        QVERIFY(!inbox->loading());
        // The session probe asks for the plain list; the list load itself asks only for what
        // changed since the cached list was stored.
        QJsonArray lists;
        QTRY_VERIFY((lists = m_service.requests("/api/conversations")).size() >= 2);
        for (qsizetype i = 1; i < lists.size(); ++i) {
            const QString query = lists.at(i).toObject().value("query").toString();
            QVERIFY2(query.contains("since="), qPrintable(query));
        }
    }
};

QTEST_MAIN(ShellAppTest)
#include "test_shell_app.moc"
