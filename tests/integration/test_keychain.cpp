// The secret store over the real Secret Service of the test session bus, and the behaviour on a
// machine without one (a child process of this test with no reachable bus).

#include "core/platform/keychain_secret_store.h"
#include "support/settle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <cstdio>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

namespace {

// Run in the child: write, read back, remove; prints what happened.
int probeWithoutService() {
    KeychainSecretStore store(QStringLiteral("palvio-test"), 3000ms);
    QElapsedTimer clock;
    clock.start();
    const bool written = *settle(store.write("trelmo_token", "secret")).value;
    const auto read = *settle(store.read("trelmo_token")).value;
    std::printf("written=%d read=%d ms=%lld\n", written, read.has_value(),
                static_cast<long long>(clock.elapsed()));
    return 0;
}

} // namespace

class KeychainTest : public QObject {
    Q_OBJECT

private slots:
    void roundTripOnTheSessionBus() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the private session bus with a Secret Service (scripts/test sets it up)");
        KeychainSecretStore store(QStringLiteral("palvio-test"), 5000ms);
        QVERIFY(*settle(store.write("trelmo_token", "tok-123")).value);
        QCOMPARE(*settle(store.read("trelmo_token")).value, std::optional<QString>("tok-123"));
        QVERIFY(*settle(store.write("trelmo_token", "tok-456")).value);
        QCOMPARE(*settle(store.read("trelmo_token")).value, std::optional<QString>("tok-456"));
        QVERIFY(*settle(store.remove("trelmo_token")).value);
        QCOMPARE(*settle(store.read("trelmo_token")).value, std::optional<QString>());
        // Removing what is not there is not a failure.
        QVERIFY(*settle(store.remove("trelmo_token")).value);
    }

    void withoutASecretService() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/palvio-bus");
        env.insert("PALVIO_KEYCHAIN_PROBE", "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(out.contains("written=0 read=0"), qPrintable(out));
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PALVIO_KEYCHAIN_PROBE"))
        return probeWithoutService();
    KeychainTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_keychain.moc"
