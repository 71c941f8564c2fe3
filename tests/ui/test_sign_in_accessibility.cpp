// The app as a screen reader meets it: the real window under Xvfb with the AT-SPI bus, read by
// Debian's pyatspi against a real stand-in service. The sign-in fields are found by name before
// any has the focus, pressing "Sign in" through the accessibility action signs in, and in the
// inbox the conversations read out after a filter or a search are exactly the rows left on
// screen, with the message hits under a real heading.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/platform/reduce_motion.h"
#include "core/platform/url_opener.h"
#include "core/session/inbox_app_state.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "ui/auth/login_screen.h"
#include "ui/inbox/inbox_model.h"
#include "ui/inbox/visible_conversations.h"
#include "ui/inbox_app.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace palvio;
using namespace palvio::test;

namespace {

const char *kAppName = "palvio-accessibility-check";

class NoUrls final : public UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

// Xvfb, a session bus when none is given, and the accessibility bus; started before the
// application object exists, because Qt joins the accessibility bus only at start.
struct Desktop {
    QString reason; // why there is none
    QList<pid_t> pids;

    // Runs a shell line and reads `count` lines of its output (not waiting for the end: a
    // started daemon may keep the pipe open).
    static QStringList lines(const QByteArray &command, int count) {
        QStringList out;
        FILE *pipe = popen(command.constData(), "r");
        if (!pipe)
            return out;
        char buffer[512];
        while (out.size() < count && fgets(buffer, sizeof buffer, pipe))
            out << QString::fromUtf8(buffer).trimmed();
        pclose(pipe);
        return out;
    }
    // "pid=N" lines are kept to be stopped at the end; the others are given back.
    QStringList start(const QByteArray &command, int count) {
        QStringList rest;
        for (const QString &line : lines(command, count)) {
            if (line.startsWith("pid="))
                pids << line.mid(4).toInt();
            else
                rest << line;
        }
        return rest;
    }

    Desktop() {
        for (const char *tool : {"/usr/bin/Xvfb", "/usr/bin/dbus-daemon", "/usr/bin/dbus-send",
                                 "/usr/bin/python3", "/usr/libexec/at-spi-bus-launcher"}) {
            if (!QFileInfo::exists(tool)) {
                reason = QStringLiteral("%1 is not installed").arg(tool);
                return;
            }
        }
        if (!lines("/usr/bin/python3 -c 'import pyatspi' 2>&1; echo done", 1).contains("done") ||
            lines("/usr/bin/python3 -c 'import pyatspi' >/dev/null 2>&1 && echo yes", 1)
                .isEmpty()) {
            reason = "python3-pyatspi is not installed";
            return;
        }
        // Xvfb picks a free display and writes its number.
        const QStringList display = start("/usr/bin/Xvfb -displayfd 1 -screen 0 1280x800x24 "
                                          "-nolisten tcp 2>/dev/null & echo pid=$!",
                                          2);
        if (display.isEmpty()) {
            reason = "Xvfb did not start";
            return;
        }
        qputenv("DISPLAY", (":" + display.first()).toUtf8());
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            const QStringList bus =
                lines("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", 2);
            if (bus.size() < 2) {
                reason = "no session bus";
                return;
            }
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus.at(0).toUtf8());
            pids << bus.at(1).toInt();
        }
        start("/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & "
              "echo pid=$!",
              1);
        // Wait until the accessibility bus is announced on the session bus.
        for (int i = 0; i < 50; ++i) {
            if (lines("/usr/bin/dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
                      "org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | "
                      "grep -c 'boolean true'",
                      1)
                    .value(0) == "1")
                break;
            usleep(100 * 1000);
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_QUICK_BACKEND", "software");
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
};

// The screen reader, driven one command at a time (see atspi_reader.py). The app answers it
// from this thread, so every wait keeps the event loop running.
class Reader {
public:
    ~Reader() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(3000))
                m_process.kill();
        }
    }
    void start() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("/usr/bin/python3", {QFINDTESTDATA("ui/atspi_reader.py"), kAppName});
    }
    QJsonObject ask(const QByteArray &command) {
        m_process.write(command + '\n');
        const bool answered = QTest::qWaitFor(
            [&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
            90000);
        if (!answered || !m_process.canReadLine())
            return {{"error", "the reader gave no answer to " + QString::fromUtf8(command)}};
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }
    bool wait(const QString &role, const QString &name) {
        return ask("wait " + (role + '\t' + name).toUtf8())["found"].toBool();
    }
    QJsonObject press(const QString &role, const QString &name) {
        return ask("press " + (role + '\t' + name).toUtf8());
    }
    // "role: name" of every showing control.
    QStringList controls() {
        QStringList seen;
        for (const QJsonValue &c : ask("controls")["controls"].toArray())
            seen << c["role"].toString() + ": " + c["name"].toString();
        return seen;
    }

private:
    QProcess m_process;
};

QStringList titlesOf(const VisibleConversations *rows) {
    QStringList titles;
    for (int r = 0; r < rows->count(); ++r)
        titles << rows->data(rows->index(r), VisibleConversations::TitleRole).toString();
    titles.sort();
    return titles;
}

} // namespace

class SignInAccessibilityTest : public QObject {
    Q_OBJECT
public:
    QString unavailable;

private:
    std::unique_ptr<DevService> m_service;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
    NoUrls m_urls;
    FixedReduceMotion m_still{true};
    std::unique_ptr<InboxApp> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<Reader> m_reader;
    QStringList m_allTitles;

    QQuickWindow *window() const {
        return qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    }
    // The conversation tiles the screen reader reports showing, as the titles they start with.
    QStringList tilesRead() {
        QStringList titles;
        for (const QString &control : m_reader->controls()) {
            if (!control.startsWith("push button: "))
                continue;
            const QString name = control.mid(int(strlen("push button: ")));
            for (const QString &title : std::as_const(m_allTitles)) {
                if (name.startsWith(title + ", ")) {
                    titles << title;
                    break;
                }
            }
        }
        titles.sort();
        return titles;
    }

private slots:
    void initTestCase() {
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        m_service = std::make_unique<DevService>();
        QVERIFY2(m_service->start(), qPrintable(m_service->error()));
        qputenv("PALVIO_SERVICE_URL", m_service->baseUrl().toUtf8());
        InboxApp::Services services;
        services.preferences = &m_prefs;
        services.secrets = &m_secrets;
        services.urls = &m_urls;
        services.reduceMotion = &m_still;
        m_app = std::make_unique<InboxApp>(services);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        QVERIFY(m_app->show(*m_engine));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state().screenName(), QString("login"), 15000);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        m_reader = std::make_unique<Reader>();
        m_reader->start();
    }

    void cleanupTestCase() {
        m_reader.reset();
        m_engine.reset();
        m_app.reset();
        m_service.reset();
    }

    void signInThroughTheScreenReader() {
        // The sign-in screen follows the start-up animation.
        QVERIFY(m_reader->wait("push button", "Sign in"));
        QObject *view = window()->findChild<QObject *>("loginView");
        QVERIFY(view);
        auto *model = view->property("model").value<LoginScreen *>();
        QVERIFY(model);

        // Every control is there with its name and role before anything has the focus or any
        // text: empty fields included.
        const QStringList seen = m_reader->controls();
        for (const QString expected :
             {"push button: Sign in", "push button: Forgot password?", "push button: Show password",
              "check box: Remember me", "page tab: Password", "page tab: One-time code",
              "text: Email or phone number", "label: Password", "password text: "}) {
            QVERIFY2(seen.contains(expected), qPrintable(expected + "\n" + seen.join('\n')));
        }
        // This system has no Sign in with Apple, so no button offers it.
        QVERIFY2(!seen.join('\n').contains("Apple"), qPrintable(seen.join('\n')));
        QVERIFY(model->identifier().isEmpty());

        const QJsonArray controls = m_reader->ask("controls")["controls"].toArray();
        for (const QJsonValue &c : controls) {
            if (c["role"].toString() == "push button")
                QVERIFY2(c["actions"].toArray().contains("Press"),
                         qPrintable(c["name"].toString()));
        }

        // Text fields offer the screen reader no way to type; a person types with the keyboard.
        model->setIdentifier("owner@palvio.test");
        model->setPassword(DevService::password);
        const QJsonObject pressed = m_reader->press("push button", "Sign in");
        QCOMPARE(pressed["pressed"].toString(), QString("Sign in"));
        QTRY_COMPARE_WITH_TIMEOUT(m_service->requests("/api/auth/admin-login").size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state().screenName(), QString("shell"), 10000);
    }

    // After a filter and after a search, the tiles read out are the rows left on screen: none
    // that the filter took away, and the message hits come under a heading.
    void inboxReadsOnlyTheRowsOnScreen() {
        QCOMPARE(m_app->state().screenName(), QString("shell"));
        QObject *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (screen = window()->findChild<QObject *>("conversationListScreen")) != nullptr, 10000);
        auto *inbox = screen->property("model").value<InboxModel *>();
        QVERIFY(inbox);
        VisibleConversations *rows = inbox->conversations();
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->loading() && rows->count() > 0, 15000);
        m_allTitles = titlesOf(rows);
        auto *list = window()->findChild<QQuickItem *>("conversationList");
        QVERIFY(list);

        // All conversations: more than fit, so the list builds and pools tiles.
        QTRY_VERIFY_WITH_TIMEOUT(!tilesRead().isEmpty(), 10000);
        const QStringList before = tilesRead();
        QVERIFY2(before.size() < rows->count(), qPrintable(before.join(", ")));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTest::qWait(300);
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTest::qWait(300);

        // "Needs me", pressed as a screen reader user would.
        const QString needsMe = QStringLiteral("Needs me, %1").arg(inbox->needsMeCount());
        QVERIFY(inbox->needsMeCount() > 0);
        QCOMPARE(m_reader->press("push button", needsMe)["pressed"].toString(), needsMe);
        QTRY_COMPARE(inbox->filter(), QString("mine"));
        const QStringList mine = titlesOf(rows);
        QVERIFY(!mine.isEmpty() && mine.size() < m_allTitles.size());
        QTest::qWait(300);
        for (const QString &title : tilesRead())
            QVERIFY2(mine.contains(title), qPrintable(title + " was filtered out"));

        // Then a name typed into the search: a row or two, all on screen. The tiles the
        // search took away must not be read out.
        inbox->onQueryChanged(mine.first());
        QTRY_VERIFY(titlesOf(rows).size() < mine.size());
        const QStringList named = titlesOf(rows);
        QVERIFY2(!named.isEmpty() && named.size() <= 3, qPrintable(named.join(", ")));
        QTest::qWait(300);
        QCOMPARE(tilesRead(), named);

        // A word from inside messages on "All": the rows it leaves, and the hits under a
        // heading the screen reader announces as one.
        inbox->onQueryChanged(QString());
        inbox->setFilter("all");
        inbox->onQueryChanged("pickup");
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->shownHits().isEmpty(), 5000);
        // Hits are read as "title, the matching text", so they count as matches too.
        QStringList found = titlesOf(rows);
        for (const QVariant &hit : inbox->shownHits())
            found << hit.toMap().value("title").toString();
        // The last row at the top, so that the hits' heading below it is on screen.
        if (rows->count() > 0)
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, rows->count() - 1),
                                      Q_ARG(int, 0));
        QTest::qWait(300);
        for (const QString &title : tilesRead())
            QVERIFY2(found.contains(title), qPrintable(title + " does not match the search"));
        const QStringList seen = m_reader->controls();
        QVERIFY2(seen.contains("heading: Found in messages"), qPrintable(seen.join('\n')));
    }
};

int main(int argc, char *argv[]) {
    Desktop desktop;
    QGuiApplication::setApplicationName(kAppName);
    QGuiApplication app(argc, argv);
    SignInAccessibilityTest test;
    test.unavailable = desktop.reason;
    const int result = QTest::qExec(&test, argc, argv);
    // Only what this test started.
    for (pid_t pid : desktop.pids)
        kill(pid, SIGTERM);
    return result;
}

#include "test_sign_in_accessibility.moc"
