// The program as a user starts it: scripts/run under Xvfb, with a notification server written
// to the desktop notifications protocol and a listener for launcher-badge signals on the session
// bus. A customer writes while staff are signed in: the desktop gets a notification with the
// customer's text escaped and a badge with the new unread total; opening the notification opens
// that conversation. The run script also installs the desktop entry that the window maps to.

#include "core/api/api_client.h"
#include "core/platform/keychain_secret_store.h"
#include "core/platform/settings_preferences.h"
#include "core/records/conversation.h"
#include "support/dev_service.h"
#include "support/recording_notification_server.h"
#include "support/settle.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace palvio;
using namespace palvio::test;

namespace {

const QString kOwner = QStringLiteral("owner@palvio.test");

QString sourceDir() {
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath("../..");
}

// What a program prints, once it has ended.
QString run(const QString &program, const QStringList &args, const QProcessEnvironment &env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class LauncherRunTest : public QObject {
    Q_OBJECT

    QProcess m_xvfb;
    QString m_display;
    QTemporaryDir m_home;

private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (scripts/test runs the tests on a private one)");
        for (const char *tool : {"/usr/bin/Xvfb", "/usr/bin/xprop", "/usr/bin/xdotool"}) {
            if (!QFileInfo::exists(tool))
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        }
        m_xvfb.start("/usr/bin/Xvfb",
                     {"-displayfd", "1", "-screen", "0", "1280x860x24", "-nolisten", "tcp"});
        QVERIFY(m_xvfb.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 20000);
        m_display = ":" + QString::fromLatin1(m_xvfb.readLine()).trimmed();
        QVERIFY(m_home.isValid());
        // The stored session is written where the program will look for it.
        qputenv("XDG_CONFIG_HOME", m_home.filePath(".config").toUtf8());
    }

    void cleanupTestCase() {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    void aCustomerWritesWhileStaffAreSignedIn() {
        const QString demo = m_home.filePath("demo");
        QVERIFY(QDir().mkpath(demo));

        // Sign in once the way the app does, against the database the run script will use:
        // the token goes to the secret store and the staff record to the preferences.
        QString token;
        {
            DevService seed;
            QVERIFY2(seed.start({"--db", demo + "/service.sqlite"}), qPrintable(seed.error()));
            SettingsPreferences prefs;
            KeychainSecretStore secrets;
            ApiClient api(seed.baseUrl(), prefs, secrets);
            QCOMPARE(settleVoid(api.signIn(kOwner, DevService::password)).kind, Ending::ok);
            token = api.token().value_or(QString());
            if (settle(secrets.read(keys::token)).value->value_or(QString()) != token)
                QSKIP("no Secret Service on this bus: the session cannot be stored");
        }

        RecordingNotificationServer notifications;
        QVERIFY2(notifications.start(), qPrintable(notifications.error()));
        LauncherEntryRecorder badges;
        QVERIFY(badges.listening());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_DATA_HOME", m_home.filePath(".local/share"));
        env.insert("XDG_CONFIG_HOME", m_home.filePath(".config"));
        env.insert("DISPLAY", m_display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_QUICK_BACKEND", "software");
        env.insert("PALVIO_DEMO_DIR", demo);
        env.insert("PALVIO_CONTROL_TOKEN", DevService::controlToken);
        env.insert("PALVIO_BUILD_DIR",
                   QFileInfo(QStringLiteral(PALVIO_DEVSERVICE_PATH)).absolutePath() + "/..");
        env.insert("PALVIO_RUN_NO_BUILD", "1");
        QProcess runScript;
        runScript.setProcessEnvironment(env);
        runScript.setProcessChannelMode(QProcess::SeparateChannels);
        runScript.start(sourceDir() + "/scripts/run");
        QVERIFY(runScript.waitForStarted(10000));
        const auto stopApp = qScopeGuard([&] {
            // Ending the program lets the script stop its service on the way out.
            const QString script = QString::number(runScript.processId());
            QFile children("/proc/" + script + "/task/" + script + "/children");
            if (children.open(QIODevice::ReadOnly)) {
                for (const QByteArray &pid : children.readAll().split(' ')) {
                    QFile name("/proc/" + pid.trimmed() + "/comm");
                    if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "palvio")
                        ::kill(pid.trimmed().toInt(), SIGTERM);
                }
            }
            if (!runScript.waitForFinished(20000))
                runScript.kill();
        });

        QString line;
        QTRY_VERIFY_WITH_TIMEOUT((line += QString::fromUtf8(runScript.readAllStandardOutput()))
                                     .contains("Stand-in service on"),
                                 60000);
        const int port = line.section("127.0.0.1:", 1).section(' ', 0, 0).toInt();
        QVERIFY2(port > 0, qPrintable(line));
        DevService service;
        service.attach(port);

        // The desktop entry is in place, and the window is of the class it names.
        const QString entryPath = m_home.filePath(".local/share/applications/palvio.desktop");
        QFile entry(entryPath);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString entryText = QString::fromUtf8(entry.readAll());
        QVERIFY(entryText.contains("\nStartupWMClass=palvio\n"));
        QVERIFY(entryText.contains("\nIcon=palvio\n"));
        QVERIFY(entryText.contains(QRegularExpression("\nExec=\"/[^\n]*/scripts/run\"\n")));
        QVERIFY(QFileInfo::exists(
            m_home.filePath(".local/share/icons/hicolor/512x512/apps/palvio.png")));
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(window = run("/usr/bin/xdotool", {"search", "--name", "^PalVio$"}, env)).isEmpty(),
            30000);
        window = window.section('\n', 0, 0);
        QCOMPARE(run("/usr/bin/xprop", {"-id", window, "WM_CLASS"}, env),
                 QString("WM_CLASS(STRING) = \"palvio\", \"palvio\""));

        // Signed in from the stored session: the engine opens its event stream and sets the
        // badge to the unread total of the list it loaded.
        QTRY_VERIFY_WITH_TIMEOUT(service.openStreams() >= 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!badges.updates().isEmpty(), 30000);
        const auto auth =
            QList<std::pair<QByteArray, QByteArray>>{{"Authorization", "Bearer " + token.toUtf8()}};
        const QJsonArray list =
            service.call("GET", "/api/conversations", {}, auth).json()["conversations"].toArray();
        QVERIFY(!list.isEmpty());
        qint64 total = 0;
        for (const QJsonValue &c : list)
            total += c["unreadCount"].toInt();
        QTRY_COMPARE_WITH_TIMEOUT(badges.updates().last().properties["count"].toLongLong(), total,
                                  10000);

        // The oldest conversation, which nothing on screen has open.
        const Conversation target = Conversation::fromJson(list.last().toObject());
        badges.clear();
        const QString text = "Can we pay <b>half</b> now & half on arrival?";
        QVERIFY(!service.inbound(target.id, text).isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(notifications.notifications().size(), 1, 20000);
        const auto shown = notifications.notifications().first();
        const QString title = target.customerPhone.isEmpty() || target.customerPhone == target.name
                                  ? target.name
                                  : target.name + " (" + target.customerPhone + ")";
        QCOMPARE(shown.summary, title);
        QCOMPARE(shown.body, QString("Can we pay &lt;b&gt;half&lt;/b&gt; now &amp; half on "
                                     "arrival?"));
        QCOMPARE(shown.appName, QString("PalVio"));
        QCOMPARE(shown.actions, QStringList({"default", "Open"}));
        QCOMPARE(shown.hints.value("desktop-entry"), QVariant("palvio"));

        QTRY_VERIFY_WITH_TIMEOUT(!badges.updates().isEmpty(), 20000);
        const auto badge = badges.updates().last();
        QCOMPARE(badge.appUri, QString("application://palvio.desktop"));
        QCOMPARE(badge.properties["count"].toLongLong(), total + 1);
        QCOMPARE(badge.properties["count-visible"].toBool(), true);

        // Opening the notification opens the conversation: the engine fetches its thread.
        const QString threadPath = "/api/conversations/" + target.id + "/messages";
        const qsizetype before = service.requests(threadPath).size();
        notifications.invokeAction(shown.id);
        QTRY_VERIFY_WITH_TIMEOUT(service.requests(threadPath).size() > before, 20000);
    }
};

QTEST_GUILESS_MAIN(LauncherRunTest)
#include "test_launcher_run.moc"
