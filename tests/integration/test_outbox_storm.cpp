// The outbox under a storm: a staff member types 200 messages across five conversations while
// the service answers at random 503, 429 and 422, is killed and restarted, and the app itself is
// killed with SIGKILL at random points and started again on the same database. Every message the
// service did not refuse must arrive exactly once (one duplicate allowed per kill, for the
// message in flight), in typed order per conversation; the refused ones stay visible as failed.

#include "core/api/api_client.h"
#include "core/chat/chat_api.h"
#include "core/chat/chat_store.h"
#include "core/realtime/io_connection.h"
#include "core/store/local_store.h"
#include "core/store/queued_message.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace palvio;
using namespace palvio::test;
using namespace std::chrono_literals;

namespace {

// Message k goes to conversation k % kConversations, so each of the five gets 40 of the 200 and k
// = 13 belongs to the fourth id.
constexpr int kMessages = 200;
constexpr int kConversations = 5;
const QString kAgent = QStringLiteral("agent@palvio.test");

// Zero padding gives 7 as "storm-007". numberOf() reads the digits after the six-character prefix
// back as 7, and gives -1 for text without that prefix, such as messages the service held
// beforehand.
QString textOf(int k) {
    return QStringLiteral("storm-%1").arg(k, 3, 10, QChar('0'));
}

int numberOf(const QString &text) {
    return text.startsWith(QLatin1String("storm-")) ? text.mid(6).toInt() : -1;
}

// The engine as the app wires it, without the stream (the storm is about the outbox).
struct Engine {
    // The order matters: api is built on prefs and secrets, and chat on api. Destruction runs in
    // reverse, so chat goes before what it refers to.
    MemoryPreferences prefs;
    MemorySecretStore secrets;
    ApiClient api;
    std::unique_ptr<ChatStore> chat;

    Engine(const QString &url, const QString &token)
        : api(url, prefs, secrets) {
        // The token is stored after api is built, so both users of Engine call api.restore()
        // before they work with it.
        secrets.put(keys::token, token);
        prefs.setValue(keys::staff, "{\"id\":\"agent\"}");
        ChatOptions options;
        options.sendLimit = 2000ms;
        options.connect = [](QString) { return nullptr; };
        chat = std::make_unique<ChatStore>(api, nullptr, nullptr, options);
    }
};

} // namespace

// This class is the parent process. It disturbs the service and the app from outside, then judges
// the result from the service's threads and the database the app left behind.
class OutboxStormTest : public QObject {
    Q_OBJECT

    DevService m_service;
    QTemporaryDir m_dir;

    // Takes at most the first five ids in the order of the reply. A shorter list is returned as it
    // is, and storm() checks the size.
    QStringList conversationIds(const QString &token) {
        const auto r = m_service.call("GET", "/api/conversations", {},
                                      {{"Authorization", "Bearer " + token.toUtf8()}});
        QStringList ids;
        for (const QJsonValue &c : r.json()["conversations"].toArray()) {
            if (ids.size() < kConversations)
                ids << c.toObject()["id"].toString();
        }
        return ids;
    }

    QStringList threadTexts(const QString &token, const QString &id) {
        const auto r = m_service.call("GET", "/api/conversations/" + id + "/messages", {},
                                      {{"Authorization", "Bearer " + token.toUtf8()}});
        QStringList texts;
        for (const QJsonValue &m : r.json()["conversation"].toObject()["messages"].toArray())
            texts << m.toObject()["content"].toString();
        return texts;
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void storm() {
        // The seed fixes the sequence of random numbers, not the moment each one strikes, since
        // that depends on the pace of the child process.
        const quint32 seed = qEnvironmentVariableIsSet("PALVIO_STORM_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("PALVIO_STORM_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("storm seed %u (PALVIO_STORM_SEED repeats it)", seed);
        QRandomGenerator random(seed);

        const QString token = m_service.signInToken(kAgent);
        const QStringList ids = conversationIds(token);
        QCOMPARE(ids.size(), kConversations);
        // Both paths stay the same across restarts, which lets a new child continue from what a
        // killed one left.
        const QString db = m_dir.filePath("inbox_storm.db");
        const QString progress = m_dir.filePath("typed.log");

        int kills = 0, serviceRestarts = 0, faults = 0;
        bool done = false;
        QProcess child;
        QByteArray childOut;
        // Runs this same executable again; PALVIO_STORM_CHILD makes its main() type messages
        // instead of running the test. Clearing childOut keeps a line cut off by a kill from
        // joining the next child's first line, while typed keeps its highest value.
        const auto startChild = [&] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("PALVIO_STORM_CHILD", "1");
            env.insert("PALVIO_CHILD_URL", m_service.baseUrl());
            env.insert("PALVIO_CHILD_TOKEN", token);
            env.insert("PALVIO_CHILD_DB", db);
            env.insert("PALVIO_CHILD_PROGRESS", progress);
            env.insert("PALVIO_CHILD_CONVERSATIONS", ids.join(','));
            child.setProcessEnvironment(env);
            // Errors go straight to the test's own error output, which leaves standard output to
            // the "typed" and "done" lines parsed below.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            childOut.clear();
            child.start(QCoreApplication::applicationFilePath(), {});
            return child.waitForStarted();
        };
        QVERIFY(startChild());

        QElapsedTimer clock;
        clock.start();
        int typed = 0;
        while (!done) {
            QVERIFY2(clock.elapsed() < 600'000, "the storm did not end in 10 minutes");
            // This wait paces the storm: a pass, and with it at most one disturbance, follows new
            // output or 50 ms of silence.
            child.waitForReadyRead(50);
            childOut += child.readAllStandardOutput();
            // The whole buffer is split again on each pass, so a line that came in two pieces is
            // read in full later. "typed 19" cut to "typed 1" gives 2 for now, and the maximum
            // keeps the count from falling back.
            for (const QByteArray &line : childOut.split('\n')) {
                if (line.startsWith("typed "))
                    typed = std::max(typed, line.mid(6).toInt() + 1);
                done = done || line == "done";
            }
            if (done)
                break;
            // A killed child is replaced within its own branch below, so one found stopped here
            // without "done" left by itself, for instance with exit code 3, 4 or 5 from
            // typeMessages().
            if (child.state() == QProcess::NotRunning) {
                QFAIL(qPrintable("the app stopped on its own: " + childOut));
            }
            // The storm blows while there is typing left; afterwards the service is calm so the
            // outbox can drain.
            if (typed >= kMessages)
                continue;
            // Out of 1000, rolls 0 to 39 inject a fault, 40 to 42 restart the service and 43 to 46
            // kill the app; the rest do nothing. Once six restarts are used up, 40 to 42 fall
            // through to the kill branch, until eight kills are reached.
            const int roll = int(random.bounded(1000));
            const QString path =
                "/api/conversations/" + ids.at(int(random.bounded(kConversations))) + "/messages";
            if (roll < 40) {
                const int statuses[] = {503, 429, 422, 500};
                const int status = statuses[random.bounded(4)];
                // A 422 refuses a message for good, so it is given once; the others are passing
                // failures and last one to three requests. "POST" confines the fault to sending,
                // and reading the thread still works.
                m_service.fail(path, status, status == 422 ? 1 : 1 + int(random.bounded(3)),
                               "{\"error\":\"Storm\"}", "application/json", "POST");
                ++faults;
            } else if (roll < 43 && serviceRestarts < 6) {
                m_service.stop();
                // The child goes on typing against a dead service for up to 399 ms, so messages
                // pile up in its outbox.
                QTest::qWait(int(random.bounded(400)));
                QVERIFY(m_service.restart());
                ++serviceRestarts;
            } else if (roll < 47 && kills < 8) {
                ::kill(pid_t(child.processId()), SIGKILL);
                // The old process must be gone before startChild(): QProcess does not start while
                // it is running, and two apps must not share the database.
                child.waitForFinished();
                ++kills;
                QVERIFY(startChild());
            }
        }
        child.waitForFinished(30000);

        // What arrived, per conversation, in the service's order.
        QMap<int, int> copies;
        int outOfOrder = 0;
        for (const QString &id : ids) {
            int last = -1;
            QSet<int> seen;
            for (const QString &text : threadTexts(token, id)) {
                const int k = numberOf(text);
                if (k < 0)
                    continue;
                // Arrival in the wrong conversation fails at once, rather than showing up as a
                // loss or an order fault.
                QCOMPARE(ids.at(k % kConversations), id);
                ++copies[k];
                if (seen.contains(k))
                    continue; // a repeat is counted as a duplicate, not as an order fault
                seen.insert(k);
                // A thread of 0, 5, 15, 10 counts one fault, at 10. In 0, 5, 0, 10 the second 0
                // was skipped above without moving last, so there is none.
                if (k < last)
                    ++outOfOrder;
                last = k;
            }
        }

        std::shared_ptr<LocalStore> store = *settle(LocalStore::openAt(db)).value;
        QVERIFY(store);
        // With the storm over, nothing may still be waiting: each message has been either
        // delivered or refused.
        QVERIFY(settle(store->outbox()).value->isEmpty());
        QSet<int> refused;
        const QList<QueuedMessage> refusedRows = *settle(store->refused()).value;
        for (const QueuedMessage &row : refusedRows)
            refused.insert(numberOf(row.text));

        int delivered = 0, duplicated = 0, lost = 0;
        // Three copies count as one delivered and two duplicated. No copy is a loss unless the
        // message is among the refused.
        for (int k = 0; k < kMessages; ++k) {
            const int n = copies.value(k);
            delivered += n > 0 ? 1 : 0;
            duplicated += std::max(0, n - 1);
            if (n == 0 && !refused.contains(k))
                ++lost;
        }
        qInfo("storm: typed %d, delivered %d, refused %d, duplicated %d, lost %d, out of order "
              "%d; app killed %d times, service restarted %d times, %d faults injected",
              kMessages, delivered, int(refused.size()), duplicated, lost, outOfOrder, kills,
              serviceRestarts, faults);
        QCOMPARE(lost, 0);
        QCOMPARE(outOfOrder, 0);
        // A service stop counts like a kill, because it too can cut off the reply to a message
        // already accepted, which is then sent again.
        QVERIFY2(duplicated <= kills + serviceRestarts, "more duplicates than kills");

        // The refused ones are shown as failed in their conversation.
        if (!refused.isEmpty()) {
            // One refused message, whichever the set yields first, stands for the rest. The new
            // engine took no part in the storm, so the failed mark has to come from the stored
            // row.
            const int k = *refused.begin();
            Engine engine(m_service.baseUrl(), token);
            QVERIFY(*settle(engine.api.restore()).value);
            engine.api.setStore(store);
            settleVoid(engine.chat->open(ids.at(k % kConversations)));
            bool failedShown = false;
            for (const Message &m : engine.chat->messages())
                failedShown = failedShown || (m.content == textOf(k) && m.status == "FAILED");
            QVERIFY(failedShown);
            // The chat is disposed of before the store it works on is closed.
            engine.chat->dispose();
        }
        settleVoid(store->close());
    }
};

// The app of the storm: types the messages it has not typed yet, in order, then drains its
// outbox. What it is about to type is noted first, so a start after a kill neither skips nor
// repeats the message it was typing.
static int typeMessages() {
    const QStringList ids = qEnvironmentVariable("PALVIO_CHILD_CONVERSATIONS").split(',');
    Engine engine(qEnvironmentVariable("PALVIO_CHILD_URL"),
                  qEnvironmentVariable("PALVIO_CHILD_TOKEN"));
    engine.api.setTimings(ApiTimings{2000ms, 2000ms});
    settle(engine.api.restore());
    // The exit codes differ per failed step; the parent fails the test on an exit without "done".
    if (!engine.api.token())
        return 3;
    std::shared_ptr<LocalStore> store =
        *settle(LocalStore::openAt(qEnvironmentVariable("PALVIO_CHILD_DB"))).value;
    if (!store)
        return 4;
    engine.api.setStore(store);
    ChatStore &chat = *engine.chat;

    QFile progress(qEnvironmentVariable("PALVIO_CHILD_PROGRESS"));
    int next = 0;
    // On the very first start there is no file, so the open fails and typing begins at 0.
    if (progress.open(QIODevice::ReadOnly)) {
        int last = -1;
        for (const QByteArray &line : progress.readAll().split('\n')) {
            if (!line.isEmpty())
                last = std::max(last, line.toInt());
        }
        progress.close();
        next = last + 1;
        if (last >= 0) {
            // Was it typed before the kill? It is then queued, refused or delivered.
            bool typed = false;
            // Just the last noted number is in doubt, since a number is noted after the send
            // before it has settled. If the log ends at 57 and 57 is queued, refused or in its
            // thread, typing goes on at 58; otherwise 57 is typed now. It is then noted twice,
            // which the maximum above tolerates.
            const QList<QueuedMessage> queued = *settle(store->outbox()).value;
            const QList<QueuedMessage> refused = *settle(store->refused()).value;
            for (const QueuedMessage &row : queued + refused)
                typed = typed || row.text == textOf(last);
            // A failed read proves nothing about the message, so it is repeated until the service
            // answers. One good read settles the question, found or not.
            while (!typed) {
                // The divisor has to match kConversations, or the message would be looked for in
                // the wrong thread.
                const auto detail =
                    settle(ChatApi::conversationDetail(&engine.api, ids.at(last % 5)));
                if (detail.ending.kind != Ending::ok) {
                    QTest::qWait(200);
                    continue;
                }
                for (const Message &m : detail.value->messages)
                    typed = typed || m.content == textOf(last);
                break;
            }
            if (!typed)
                next = last;
        }
    }
    if (!progress.open(QIODevice::Append))
        return 5;

    // What an earlier run left queued is offered to the service before anything new is typed, in
    // keeping with the typed order.
    settleVoid(chat.flushOutbox());
    QString open;
    for (int k = next; k < kMessages; ++k) {
        const QString id = ids.at(k % kConversations);
        if (open != id) {
            settleVoid(chat.open(id));
            open = id;
        }
        // The note must reach the file before the send. In the other order, a kill between the two
        // would leave a sent message unnoted, and the next start would type it again. The flush
        // matters because data still in Qt's buffer dies with the process.
        progress.write(QByteArray::number(k) + '\n');
        progress.flush();
        ::fsync(progress.handle());
        settleVoid(chat.send(textOf(k)));
        std::printf("typed %d\n", k);
        // Standard output is a pipe here and would be buffered in blocks, so without this flush
        // the parent would learn of the progress late.
        std::fflush(stdout);
    }
    // The storm has passed: what is left goes out.
    for (int round = 0; round < 600; ++round) {
        if (settle(store->outbox()).value->isEmpty())
            break;
        settleVoid(chat.flushOutbox());
        QTest::qWait(100);
    }
    chat.dispose();
    settleVoid(store->close());
    // Printed after the store is closed, so the parent, which also waits for the exit, opens a
    // database no longer in use.
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

// One executable plays both roles, and the variable set by startChild() decides which. The child
// returns before the test is created, so it cannot start a storm of its own.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PALVIO_STORM_CHILD"))
        return typeMessages();
    OutboxStormTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_outbox_storm.moc"
