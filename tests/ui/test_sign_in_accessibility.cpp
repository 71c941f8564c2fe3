// The sign-in screen as a screen reader meets it: the real window under Xvfb with the AT-SPI
// bus, read by Debian's pyatspi. Its controls are listed with their names, and pressing
// "Sign in" through the accessibility action signs in against a real stand-in service.

#include "core/api/api_client.h"
#include "core/platform/reduce_motion.h"
#include "core/platform/url_opener.h"
#include "core/session/inbox_app_state.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "ui/auth/login_screen.h"
#include "ui/inbox_app.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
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

} // namespace

class SignInAccessibilityTest : public QObject {
    Q_OBJECT
public:
    QString unavailable;

private slots:
    void signInThroughTheScreenReader() {
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        DevService service;
        QVERIFY2(service.start(), qPrintable(service.error()));
        qputenv("PALVIO_SERVICE_URL", service.baseUrl().toUtf8());

        MemoryPreferences prefs;
        MemorySecretStore secrets;
        NoUrls urls;
        FixedReduceMotion still(true);
        InboxApp::Services services;
        services.preferences = &prefs;
        services.secrets = &secrets;
        services.urls = &urls;
        services.reduceMotion = &still;
        InboxApp app(services);
        QQmlApplicationEngine engine;
        QVERIFY(app.show(engine));
        QTRY_COMPARE_WITH_TIMEOUT(app.state().screenName(), QString("login"), 15000);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject *view = nullptr;
        QTRY_VERIFY((view = window->findChild<QObject *>("loginView")) != nullptr);
        auto *model = view->property("model").value<LoginScreen *>();
        QVERIFY(model);
        // Text fields offer the screen reader no way to type; a person types with the keyboard.
        model->setIdentifier("owner@palvio.test");
        model->setPassword(DevService::password);

        QProcess reader;
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader.start("/usr/bin/python3", {QFINDTESTDATA("atspi_sign_in.py"), kAppName});
        QVERIFY(QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 90000));
        const QList<QByteArray> out = reader.readAllStandardOutput().trimmed().split('\n');
        QVERIFY2(reader.exitCode() == 0, out.join('\n').constData());
        QCOMPARE(out.size(), 2);

        // Every control is there with its name and role.
        const QJsonArray controls = QJsonDocument::fromJson(out[0]).object()["controls"].toArray();
        QStringList seen;
        for (const QJsonValue &c : controls)
            seen << c["role"].toString() + ": " + c["name"].toString();
        for (const QString expected :
             {"push button: Sign in", "push button: Sign in with Apple",
              "push button: Forgot password?", "push button: Show password",
              "check box: Remember me", "page tab: Password", "page tab: One-time code",
              "text: Email or phone number", "label: Password"}) {
            QVERIFY2(seen.contains(expected), qPrintable(expected + "\n" + seen.join('\n')));
        }
        for (const QJsonValue &c : controls) {
            if (c["role"].toString() == "push button")
                QVERIFY2(c["actions"].toArray().contains("Press"),
                         qPrintable(c["name"].toString()));
        }

        // The press started the sign-in, and the shell replaced the screen.
        QCOMPARE(QJsonDocument::fromJson(out[1]).object()["pressed"].toString(),
                 QString("Sign in"));
        QTRY_COMPARE_WITH_TIMEOUT(service.requests("/api/auth/admin-login").size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(app.state().screenName(), QString("shell"), 10000);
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
