#pragma once

// The real program as staff run it, for the tests that drive it end to end: a desktop of its
// own (Xvfb, a session bus, the accessibility bus) with a keyring on it, a throwaway home, the
// `palvio` executable against a stand-in service, the screen reader reading its window, and
// the mouse and keyboard (xdotool) used where the screen reader finds the controls.

#include "atspi_desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace palvio::test {

// What a program prints; empty when it could not run.
inline QString output(const QString &program, const QStringList &args, int timeoutMs = 20000) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline void xdotool(const QStringList &args) {
    output(QStringLiteral("/usr/bin/xdotool"), args);
}

inline bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class LauncherSession {
public:
    QProcess app;
    std::unique_ptr<Reader> reader;

    ~LauncherSession() { finish(); }

    // Why the program cannot be driven here (for a skip), or empty once the desktop is up.
    QString prepare() {
        m_desktop = std::make_unique<Desktop>();
        if (!m_desktop->reason.isEmpty())
            return m_desktop->reason;
        for (const char *tool : {"/usr/bin/xdotool", "/usr/bin/gnome-keyring-daemon"}) {
            if (!QFileInfo::exists(tool))
                return QStringLiteral("%1 is not installed").arg(tool);
        }
        return {};
    }

    // A keyring of its own on this desktop's bus, so the session survives a restart. False
    // when it (or the home and runtime folders) could not be made.
    bool unlockKeyring() {
        if (!m_home.isValid() || !m_runtime.isValid())
            return false;
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("XDG_DATA_HOME", home(".local/share").toUtf8());
        QProcess keyring;
        keyring.start("/usr/bin/gnome-keyring-daemon",
                      {"--unlock", "--components=secrets", "--daemonize"});
        if (!keyring.waitForStarted(5000))
            return false;
        keyring.write("test-keyring");
        keyring.closeWriteChannel();
        return keyring.waitForFinished(10000);
    }

    QString home(const QString &path) const { return m_home.filePath(path); }

    // Starts the program against `serviceUrl`, with `extra` added to its environment, and the
    // screen reader on its window. Empty when it started; otherwise why not.
    QString start(const QString &serviceUrl, const QProcessEnvironment &extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", home(".config"));
        env.insert("XDG_DATA_HOME", home(".local/share"));
        env.insert("XDG_CACHE_HOME", home(".cache"));
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("PALVIO_SERVICE_URL", serviceUrl);
        // Set by the test library for this process; Qt Positioning hides the plug-ins that may
        // reach real hardware (NMEA among them) from any process that carries it.
        env.remove("QT_QTESTLIB_RUNNING");
        env.insert(extra);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QFileInfo(QStringLiteral(PALVIO_DEVSERVICE_PATH)).absolutePath() +
                      QStringLiteral("/../launcher/palvio"),
                  {});
        if (!app.waitForStarted(10000))
            return app.errorString();
        reader = std::make_unique<Reader>();
        reader->start(QStringLiteral("palvio"));
        return {};
    }

    // Killed as a crash would end it.
    bool kill() {
        reader.reset();
        app.kill();
        return app.waitForFinished(10000);
    }

    void finish() {
        reader.reset();
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(10000))
                app.kill();
        }
        m_desktop.reset();
    }

    // Clicks the middle of the first showing node of `role` whose name starts with `text` (is
    // `text`, when `exact`).
    // A sheet or a dialog may still be moving in: the click waits until the node stands still.
    bool click(const QString &role, const QString &text, const QStringList &button = {"1"},
               bool exact = false) {
        auto [name, box] = reader->locate(role, text, exact);
        for (int i = 0; i < 20 && !name.isEmpty(); ++i) {
            QTest::qWait(100);
            const auto again = reader->locate(role, text, exact);
            if (again.second == box)
                break;
            std::tie(name, box) = again;
        }
        if (name.isEmpty())
            return false;
        const QPoint middle = box.center();
        xdotool(QStringList{"mousemove", QString::number(middle.x()), QString::number(middle.y()),
                            "click"} +
                button);
        return true;
    }
    void type(const QString &text) { xdotool({"type", "--delay", "12", text}); }
    void key(const QString &name) { xdotool({"key", name}); }

    // Picks a file of the chooser's folder and opens it.
    bool choose(const QString &fileName) {
        // "Open" exactly: other buttons start with it ("Open image", "Open Document").
        return click("label", fileName) && click("push button", "Open", {"1"}, true);
    }

    // Signs in with a password on the sign-in screen.
    bool signIn(const QString &identifier, const QString &password) {
        if (!reader->wait("text", "Email or phone number") ||
            !click("text", "Email or phone number"))
            return false;
        type(identifier);
        key("Tab");
        type(password);
        key("Return");
        return true;
    }

    // The whole screen, as `name`.png in the test output folder (made when missing). The file's
    // path, or empty when there is no screenshot tool or nothing was written.
    QString screenshot(const QString &name) {
        if (!QFileInfo::exists("/usr/bin/import"))
            return {};
        const QString dir = qEnvironmentVariable("PALVIO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        const QString file = dir + "/" + name + ".png";
        QFile::remove(file);
        output("/usr/bin/import", {"-window", "root", file});
        return QFileInfo(file).size() > 0 ? file : QString();
    }

private:
    std::unique_ptr<Desktop> m_desktop;
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
};

} // namespace palvio::test
