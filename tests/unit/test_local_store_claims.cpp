// Claims on queued messages between two real processes on one database file: a message is
// claimed once, a second owner is refused, a claim that went stale (its process was killed) is
// taken over, release and dequeue free it, a message no longer queued cannot be claimed, and a
// claim that cannot be written counts as not claimed.

#include "core/store/local_store.h"
#include "support/settle.h"
#include "test_local_store_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <string>

using namespace palvio;
using namespace palvio::test;
using std::chrono::milliseconds;

namespace {

const char *const childVariable = "PALVIO_STORE_CLAIM_CHILD";

QDateTime at(int minutes) {
    return QDateTime::fromMSecsSinceEpoch(1714557600000 + minutes * 60000LL);
}

// In the child process: one command a line on stdin ("claim <id> <staleMs>", "release <id>"),
// one answer a line on stdout, until stdin ends or the process is killed.
int serveClaims(const QString &path) {
    std::shared_ptr<LocalStore> store = *settle(LocalStore::openAt(path)).value;
    if (!store)
        return 2;
    std::string verb;
    std::string id;
    while (std::cin >> verb >> id) {
        if (verb == "claim") {
            long long staleMs = 0;
            std::cin >> staleMs;
            const bool claimed =
                *settle(store->claim(QString::fromStdString(id), milliseconds(staleMs))).value;
            std::printf("%s\n", claimed ? "claimed" : "refused");
        } else {
            settleVoid(store->release(QString::fromStdString(id)));
            std::printf("released\n");
        }
        std::fflush(stdout);
    }
    settleVoid(store->close());
    return 0;
}

// The other copy of the app, as a process of its own on the same file.
class OtherProcess {
public:
    bool start(const QString &path) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(childVariable, path);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {});
        return m_process.waitForStarted();
    }
    ~OtherProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
        }
    }

    QByteArray ask(const QByteArray &command) {
        m_process.write(command + '\n');
        const QDeadlineTimer deadline(30000);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(int(deadline.remainingTime()));
        return m_process.readLine().trimmed();
    }
    bool claim(const QString &id, milliseconds staleAfter = LocalStore::defaultClaimStaleAfter) {
        const QByteArray answer =
            ask("claim " + id.toUtf8() + ' ' + QByteArray::number(qint64(staleAfter.count())));
        if (answer != "claimed" && answer != "refused")
            qFatal("unexpected answer from the other process: %s", answer.constData());
        return answer == "claimed";
    }
    void release(const QString &id) { ask("release " + id.toUtf8()); }
    // SIGKILL: the process dies holding its claims.
    bool kill() {
        m_process.kill();
        return m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

} // namespace

class TestLocalStoreClaims : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;
    std::shared_ptr<LocalStore> m_store;

    bool claim(const QString &id, milliseconds staleAfter = LocalStore::defaultClaimStaleAfter) {
        return *settle(m_store->claim(id, staleAfter)).value;
    }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QString::fromUtf8(QTest::currentTestFunction()) + ".db");
        m_store = openStore(m_path);
        for (const QString &id : QStringList{"m1", "m2"})
            settleVoid(m_store->enqueue("c1", at(1), id, "hello"));
    }
    void cleanup() { m_store.reset(); }

    void aMessageIsClaimedByOneProcessOnly() {
        OtherProcess other;
        QVERIFY(other.start(m_path));
        QVERIFY(claim("m1"));
        QVERIFY(!other.claim("m1"));
        QVERIFY(other.claim("m2"));
        QVERIFY(!claim("m2"));
        // Claiming again what one holds renews it.
        QVERIFY(claim("m1"));
        QVERIFY(other.claim("m2"));

        RawDatabase raw(m_path);
        QCOMPARE(raw.value("SELECT owner FROM outbox_claims WHERE id = 'm1'"),
                 m_store->claimOwner());
        QCOMPARE(raw.value("SELECT count(*) FROM outbox_claims"), QString("2"));
    }

    void releaseFreesTheMessageForTheOtherProcess() {
        OtherProcess other;
        QVERIFY(other.start(m_path));
        QVERIFY(claim("m1"));
        // Releasing a claim one does not hold leaves it alone.
        other.release("m1");
        QVERIFY(!other.claim("m1"));
        settleVoid(m_store->release("m1"));
        QVERIFY(other.claim("m1"));
        QVERIFY(!claim("m1"));
    }

    // The other process is killed while it holds m1: its claim is taken over at once, since no
    // process of that id is left to send it.
    void aClaimOfAKilledProcessIsTakenOver() {
        OtherProcess other;
        QVERIFY(other.start(m_path));
        QVERIFY(other.claim("m1"));
        QVERIFY(other.kill());

        QVERIFY(claim("m1"));
        RawDatabase raw(m_path);
        QCOMPARE(raw.value("SELECT owner FROM outbox_claims WHERE id = 'm1'"),
                 m_store->claimOwner());
    }

    // A live process that holds m1 but does not get on with it (hung): within the stale limit the
    // claim holds, past it the claim is taken over.
    void aStaleClaimOfAHungProcessIsTakenOver() {
        OtherProcess other;
        QVERIFY(other.start(m_path));
        QVERIFY(other.claim("m1"));

        QVERIFY(!claim("m1"));
        QVERIFY(!claim("m1", milliseconds(60000)));
        QTest::qWait(30);
        QVERIFY(claim("m1", milliseconds(20)));
        RawDatabase raw(m_path);
        QCOMPARE(raw.value("SELECT owner FROM outbox_claims WHERE id = 'm1'"),
                 m_store->claimOwner());
    }

    // Sent and dequeued by one process: the other cannot claim it any more, even though the
    // claim went with the row, and a message never queued cannot be claimed either.
    void onlyQueuedMessagesCanBeClaimed() {
        OtherProcess other;
        QVERIFY(other.start(m_path));
        const QList<QueuedMessage> seenByOther = *settle(m_store->outbox()).value;
        QCOMPARE(seenByOther.size(), 2);
        QVERIFY(claim("m1"));
        settleVoid(m_store->dequeue("m1"));
        RawDatabase raw(m_path);
        QCOMPARE(raw.value("SELECT count(*) FROM outbox_claims WHERE id = 'm1'"), QString("0"));
        QVERIFY(!other.claim("m1"));
        QVERIFY(!claim("never-queued"));
        QCOMPARE(raw.value("SELECT count(*) FROM outbox_claims"), QString("0"));
    }

    void clearDropsTheClaims() {
        QVERIFY(claim("m1"));
        settleVoid(m_store->clear());
        RawDatabase raw(m_path);
        QCOMPARE(raw.value("SELECT count(*) FROM outbox_claims"), QString("0"));
    }

    // A file that already holds data of the current schema gets the claims table on open,
    // with its queued rows untouched and its version number kept.
    void anExistingFileGetsTheClaimsTable() {
        m_store.reset();
        {
            RawDatabase raw(m_path);
            QCOMPARE(raw.exec("DROP TABLE outbox_claims"), QString());
        }
        m_store = openStore(m_path);
        QCOMPARE(settle(m_store->outbox()).value->size(), 2);
        QVERIFY(claim("m2"));
        RawDatabase raw(m_path);
        QCOMPARE(raw.value("PRAGMA user_version"), QString("4"));
    }

    // A claim that cannot be written is no claim, and says so in the log.
    void aClaimThatCannotBeWrittenIsRefused() {
        settleVoid(m_store->close());
        StoreLog log;
        QVERIFY(!claim("m1"));
        const QStringList lines = log.take();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("[LocalStore] outbox claim failed: "),
                 qPrintable(lines.first()));
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (const QString path = qEnvironmentVariable(childVariable); !path.isEmpty())
        return serveClaims(path);
    TestLocalStoreClaims test;
    QTest::setMainSourcePath(__FILE__);
    return QTest::qExec(&test, argc, argv);
}
#include "test_local_store_claims.moc"
