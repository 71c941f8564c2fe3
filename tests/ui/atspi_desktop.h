#pragma once

// Shared by the tests that meet the app as a screen reader does: a desktop of its own (Xvfb, a
// session bus, the AT-SPI bus), the screen reader (atspi_reader.py, Debian's pyatspi) driven one
// command at a time, and the real app against a real stand-in service, in this process so that
// the test can also press keys on its window and look at its items.

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/platform/reduce_motion.h"
#include "core/platform/url_opener.h"
#include "core/session/inbox_app_state.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "ui/inbox_app.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRect>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace palvio::test {

inline const char *kAccessibleAppName = "palvio-accessibility-check";

// Xvfb, a session bus and the accessibility bus; started before the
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
        if (lines("/usr/bin/python3 -c 'import pyatspi' >/dev/null 2>&1 && echo yes", 1)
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
        // A session bus of its own even inside another session: tests running side by side
        // would otherwise share one accessibility bus and read each other's windows.
        const QStringList bus =
            lines("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", 2);
        if (bus.size() < 2) {
            reason = "no session bus";
            return;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.at(0).toUtf8());
        pids << bus.at(1).toInt();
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
    // Only what this desktop started.
    ~Desktop() {
        for (pid_t pid : std::as_const(pids))
            kill(pid, SIGTERM);
    }
};

// One node the screen reader reports showing.
struct SpiNode {
    QString role;
    QString name;
    QString description;
    QStringList states;
    QRect extents; // screen coordinates; null when the node has no extents
    QString inside;
    QString keyboard; // the role of the nearest focusable ancestor, "" for none

    QString describe() const {
        return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6%7")
            .arg(role, name)
            .arg(extents.x())
            .arg(extents.y())
            .arg(extents.width())
            .arg(extents.height())
            .arg(inside.isEmpty() ? QString() : " in " + inside);
    }
};

// The window as the screen reader found it at one moment.
struct SpiWindow {
    QRect extents;
    QList<SpiNode> nodes;
};

// The screen reader, driven one command at a time (see atspi_reader.py). The app answers it
// from this thread, so every wait runs the event loop, woken by the reader's answer rather than
// polling: a walk asks the app thousands of questions.
class Reader {
public:
    ~Reader() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(3000))
                m_process.kill();
        }
    }
    // Reads the application of that name (the test's own app unless told otherwise).
    void start(const QString &appName = QString::fromLatin1(kAccessibleAppName)) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("/usr/bin/python3", {QFINDTESTDATA("ui/atspi_reader.py"), appName});
    }
    QJsonObject ask(const QByteArray &command) {
        m_process.write(command + '\n');
        if (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning) {
            QEventLoop loop;
            const auto check = [&] {
                if (m_process.canReadLine() || m_process.state() == QProcess::NotRunning)
                    loop.quit();
            };
            QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, check);
            QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(90000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (!m_process.canReadLine())
            return {{"error", "the reader gave no answer to " + QString::fromUtf8(command)}};
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }
    bool wait(const QString &role, const QString &name) {
        return ask("wait " + (role + '\t' + name).toUtf8())["found"].toBool();
    }
    QJsonObject press(const QString &role, const QString &name) {
        return ask("press " + (role + '\t' + name).toUtf8());
    }
    // The first showing node of `role` whose name starts with `text` (is `text`, when `exact`),
    // waited for up to 30 s: its full name and its place on the screen (an empty name when there
    // is none).
    std::pair<QString, QRect> locate(const QString &role, const QString &text, bool exact = false) {
        const QJsonObject found =
            ask((exact ? "place " : "locate ") + (role + '\t' + text).toUtf8());
        const QJsonArray box = found["extents"].toArray();
        if (box.size() != 4)
            return {};
        return {found["name"].toString(),
                QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt())};
    }
    // The names of every showing node of `role`, in the order of the tree.
    QStringList names(const QString &role) {
        QStringList seen;
        for (const QJsonValue &n : ask("names " + role.toUtf8())["names"].toArray())
            seen << n.toString();
        return seen;
    }
    // "role: name" of the deepest showing node with the keyboard focus; empty when none has.
    QString focused() {
        const QJsonObject found = ask("focused");
        const QString role = found["role"].toString();
        return role.isEmpty() ? QString() : role + ": " + found["name"].toString();
    }
    // "role: name" of every showing control.
    QStringList controls() {
        QStringList seen;
        for (const QJsonValue &c : ask("controls")["controls"].toArray())
            seen << c["role"].toString() + ": " + c["name"].toString();
        return seen;
    }
    // Every showing node of the window.
    SpiWindow audit() {
        const QJsonObject answer = ask("audit");
        const auto rect = [](const QJsonValue &value) {
            const QJsonArray box = value.toArray();
            return box.size() == 4
                       ? QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt())
                       : QRect();
        };
        SpiWindow window{rect(answer["window"]), {}};
        for (const QJsonValue &n : answer["nodes"].toArray()) {
            QStringList states;
            for (const QJsonValue &s : n["states"].toArray())
                states << s.toString();
            window.nodes.append({n["role"].toString(), n["name"].toString(),
                                 n["description"].toString(), states, rect(n["extents"]),
                                 n["inside"].toString(), n["keyboard"].toString()});
        }
        return window;
    }

private:
    QProcess m_process;
};

class NoUrls final : public UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

// The real app against a real stand-in service, on the login screen, read by the reader.
struct AccessibleApp {
    std::unique_ptr<DevService> service;
    MemoryPreferences prefs;
    MemorySecretStore secrets;
    NoUrls urls;
    FixedReduceMotion still{true};
    std::unique_ptr<InboxApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<Reader> reader;

    // Empty when it started; otherwise what went wrong.
    QString start() {
        service = std::make_unique<DevService>();
        if (!service->start())
            return service->error();
        qputenv("PALVIO_SERVICE_URL", service->baseUrl().toUtf8());
        InboxApp::Services services;
        services.preferences = &prefs;
        services.secrets = &secrets;
        services.urls = &urls;
        services.reduceMotion = &still;
        app = std::make_unique<InboxApp>(services);
        engine = std::make_unique<QQmlApplicationEngine>();
        if (!app->show(*engine))
            return "the app did not show";
        if (!QTest::qWaitFor([&] { return app->state().screenName() == "login"; }, 15000))
            return "no sign-in screen";
        if (!QTest::qWaitForWindowExposed(window()))
            return "the window was not exposed";
        reader = std::make_unique<Reader>();
        reader->start();
        return {};
    }
    void stop() {
        reader.reset();
        engine.reset();
        app.reset();
        service.reset();
    }
    QQuickWindow *window() const {
        return qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    }
};

// main() of such a test: the desktop comes before the application object.
template <typename Test> int runOnDesktop(int argc, char *argv[]) {
    Desktop desktop;
    QGuiApplication::setApplicationName(QString::fromLatin1(kAccessibleAppName));
    QGuiApplication app(argc, argv);
    Test test;
    test.unavailable = desktop.reason;
    return QTest::qExec(&test, argc, argv);
}

} // namespace palvio::test
