// One copy of the app per session, with the real program on the private session bus: a second
// start hands over to the running copy (which is asked to come forward) and ends with success,
// the first keeps the name; once the first has ended, a start runs again. Without a session bus
// the program runs on its own.

#include "single_instance.h"
#include "support/dev_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace palvio;
using namespace palvio::test;

namespace {

const QByteArray kActivated = "[Launcher] another start handed over to this copy";
const QByteArray kHandedOver = "[Launcher] the app is already running; brought its window forward";
const QByteArray kNoBus = "[Launcher] no session bus";

QString programPath() {
    return QFileInfo(QStringLiteral(PALVIO_DEVSERVICE_PATH)).absolutePath() +
           QStringLiteral("/../launcher/palvio");
}

// The program, with what it writes to stderr collected as it comes.
class Program {
public:
    explicit Program(const QProcessEnvironment &env) {
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_log += m_process.readAllStandardError(); });
        m_process.start(programPath(), {});
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
        }
    }
    QProcess &process() { return m_process; }
    QByteArray log() {
        m_log += m_process.readAllStandardError();
        return m_log;
    }
    int count(const QByteArray &line) { return int(log().count(line)); }

private:
    QProcess m_process;
    QByteArray m_log;
};

bool nameTaken() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        SingleInstance::serviceName);
}

} // namespace

class LauncherSingleTest : public QObject {
    Q_OBJECT

    DevService m_service;
    QTemporaryDir m_home;

    QProcessEnvironment environment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_DATA_HOME", m_home.filePath(".local/share"));
        env.insert("XDG_CONFIG_HOME", m_home.filePath(".config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        env.insert("PALVIO_SERVICE_URL", m_service.baseUrl());
        return env;
    }

private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (scripts/test runs the tests on a private one)");
        QVERIFY(QFileInfo::exists(programPath()));
        QVERIFY(m_home.isValid());
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
    }

    void aSecondStartHandsOverToTheFirst() {
        QVERIFY(!nameTaken());
        Program first(environment());
        QTRY_VERIFY_WITH_TIMEOUT(nameTaken(), 30000);
        const uint firstPid = QDBusConnection::sessionBus()
                                  .interface()
                                  ->servicePid(SingleInstance::serviceName)
                                  .value();
        QCOMPARE(qint64(firstPid), first.process().processId());

        for (int start = 1; start <= 2; ++start) {
            Program second(environment());
            QVERIFY(second.process().waitForFinished(15000));
            QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.process().exitCode(), 0);
            QVERIFY2(second.count(kHandedOver) == 1, second.log().constData());
            QTRY_COMPARE(first.count(kActivated), start);
        }
        QCOMPARE(first.process().state(), QProcess::Running);
        QCOMPARE(QDBusConnection::sessionBus()
                     .interface()
                     ->servicePid(SingleInstance::serviceName)
                     .value(),
                 firstPid);

        // Once the first has ended the name is free, and the next start is the one that runs.
        first.process().terminate();
        QVERIFY(first.process().waitForFinished(10000));
        QTRY_VERIFY(!nameTaken());
        Program next(environment());
        QTRY_VERIFY_WITH_TIMEOUT(nameTaken(), 30000);
        QCOMPARE(next.process().state(), QProcess::Running);
        QCOMPARE(next.count(kHandedOver), 0);
    }

    void withoutASessionBusTheAppRuns() {
        QProcessEnvironment env = environment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_home.filePath("no-bus"));
        Program alone(env);
        QTRY_VERIFY_WITH_TIMEOUT(alone.count(kNoBus) == 1, 30000);
        QCOMPARE(alone.process().state(), QProcess::Running);
        QVERIFY(!nameTaken());
    }
};

QTEST_GUILESS_MAIN(LauncherSingleTest)
#include "test_launcher_single.moc"
