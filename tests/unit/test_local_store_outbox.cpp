// The outbox of the local database against real SQLite files: queued messages, their order
// and filtering, attempts; the store's lifetime (operations run in call order, after close or
// destruction they still complete); and a queued message surviving a SIGKILL right after
// enqueue reported it done.

#include "core/store/local_store.h"
#include "support/settle.h"
#include "test_local_store_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

using namespace palvio;
using namespace palvio::test;

namespace {

const char *const killChildVariable = "PALVIO_STORE_KILL_CHILD";
constexpr int killChildMessages = 3;

// 2024-05-01T10:00:00Z plus `minutes`.
QDateTime at(int minutes) {
    return QDateTime::fromMSecsSinceEpoch(1714557600000 + minutes * 60000LL);
}

QStringList idsOf(const QList<QueuedMessage> &rows) {
    QStringList ids;
    for (const QueuedMessage &row : rows)
        ids << row.id;
    return ids;
}

// In the child process: queue messages, say so, then wait to be killed.
int enqueueAndWait(const QString &path) {
    std::shared_ptr<LocalStore> store = *settle(LocalStore::openAt(path)).value;
    if (!store)
        return 2;
    for (int i = 1; i <= killChildMessages; ++i)
        settleVoid(store->enqueue("c1", at(i), QString("queued-%1").arg(i),
                                  i == killChildMessages ? "the last one" : "earlier"));
    std::printf("enqueued\n");
    std::fflush(stdout);
    return QCoreApplication::exec(); // until killed
}

// A stand-in like the ones other tests derive: only clear() and close() of its own.
class BareStore final : public LocalStore {
public:
    QCoro::Task<> clear() override { co_return; }
    QCoro::Task<> close() override { co_return; }
};

} // namespace

class TestLocalStoreOutbox : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        // One file per test and row.
        const QString tag =
            QTest::currentDataTag() ? QString::fromUtf8(QTest::currentDataTag()) : QString();
        m_path =
            m_dir.filePath(QString::fromUtf8(QTest::currentTestFunction()) + "-" + tag + ".db");
    }

    void aQueuedMessageComesBackAsItWasQueued() {
        std::shared_ptr<LocalStore> store = openStore(m_path);
        const QString text = QString::fromUtf8("مرحبا 👋 it's \"quoted\"\nsecond line");
        const QDateTime createdAt = QDateTime::fromMSecsSinceEpoch(1714557600123);
        settleVoid(store->enqueue("c1", createdAt, "queued-1", text));
        const QList<QueuedMessage> rows = *settle(store->outbox()).value;
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].id, "queued-1");
        QCOMPARE(rows[0].conversationId, "c1");
        QCOMPARE(rows[0].text, text);
        QCOMPARE(rows[0].createdAt.toMSecsSinceEpoch(), createdAt.toMSecsSinceEpoch());
        QCOMPARE(rows[0].createdAt.timeSpec(), Qt::LocalTime);
        QCOMPARE(rows[0].attempts, 0);
        QCOMPARE(rows[0].lastError, std::optional<QString>());

        // The same id again replaces the row rather than adding one.
        settleVoid(store->enqueue("c1", at(5), "queued-1", "edited"));
        const QList<QueuedMessage> replaced = *settle(store->outbox()).value;
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(replaced[0].text, "edited");
        QCOMPARE(replaced[0].createdAt, at(5));
    }

    void outboxOrderAndFilter_data() {
        QTest::addColumn<std::optional<QString>>("conversation");
        QTest::addColumn<QStringList>("ids");
        // Queued out of time order and across conversations (see outboxOrderAndFilter).
        QTest::newRow("all, oldest first")
            << std::optional<QString>() << QStringList{"x1", "y1", "x2", "x3", "y2"};
        QTest::newRow("one conversation")
            << std::optional<QString>("x") << QStringList{"x1", "x2", "x3"};
        QTest::newRow("the other") << std::optional<QString>("y") << QStringList{"y1", "y2"};
        QTest::newRow("none queued") << std::optional<QString>("z") << QStringList{};
        QTest::newRow("empty id is an id, not all") << std::optional<QString>("") << QStringList{};
    }
    void outboxOrderAndFilter() {
        QFETCH(std::optional<QString>, conversation);
        QFETCH(QStringList, ids);
        std::shared_ptr<LocalStore> store = openStore(m_path);
        settleVoid(store->enqueue("y", at(4), "y2", "t"));
        settleVoid(store->enqueue("x", at(2), "x2", "t"));
        settleVoid(store->enqueue("x", at(0), "x1", "t"));
        settleVoid(store->enqueue("y", at(1), "y1", "t"));
        // Typed in the same millisecond as x2: stays after it, as queued.
        settleVoid(store->enqueue("x", at(2), "x3", "t"));
        QCOMPARE(idsOf(*settle(store->outbox(conversation)).value), ids);
    }

    void attemptsAndDequeue() {
        std::shared_ptr<LocalStore> store = openStore(m_path);
        settleVoid(store->enqueue("c1", at(0), "queued-1", "a"));
        settleVoid(store->enqueue("c1", at(1), "queued-2", "b"));
        StoreLog log;

        settleVoid(store->recordAttempt("queued-1"));
        settleVoid(store->recordAttempt("queued-1"));
        settleVoid(store->recordAttempt("unknown"));
        QList<QueuedMessage> rows = *settle(store->outbox()).value;
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].attempts, 2);
        QCOMPARE(rows[0].lastError, std::optional<QString>("Not delivered yet"));
        QCOMPARE(rows[1].attempts, 0);
        QCOMPARE(rows[1].lastError, std::optional<QString>());

        settleVoid(store->dequeue("queued-1"));
        settleVoid(store->dequeue("unknown"));
        QCOMPARE(idsOf(*settle(store->outbox()).value), QStringList{"queued-2"});
        QCOMPARE(log.take(), QStringList());
    }

    // A refused message leaves the outbox (no flush sends it again) but is kept, with the
    // reason, until it is queued again or discarded; the whole store's clear takes it too.
    void refusedMessagesAreKeptApart() {
        std::shared_ptr<LocalStore> store = openStore(m_path);
        for (const char *id : {"q1", "q2", "q3"})
            settleVoid(store->enqueue("c1", at(QByteArray(id).back() - '0'), id, id));
        QCOMPARE(*settle(store->refuse("q2", "Not allowed")).value, true);
        QCOMPARE(*settle(store->refuse("nope", "x")).value, true); // nothing to move is no error
        QCOMPARE(idsOf(*settle(store->outbox()).value), QStringList({"q1", "q3"}));
        const QList<QueuedMessage> refused = *settle(store->refused("c1")).value;
        QCOMPARE(idsOf(refused), QStringList{"q2"});
        QCOMPARE(refused[0].text, QString("q2"));
        QCOMPARE(refused[0].lastError, std::optional<QString>("Not allowed"));
        QVERIFY(settle(store->refused("other")).value->isEmpty());

        // Queued again as typed now: after the others, with its attempts reset.
        QCOMPARE(*settle(store->retryRefused("q2", at(9))).value, true);
        QCOMPARE(idsOf(*settle(store->outbox()).value), QStringList({"q1", "q3", "q2"}));
        QVERIFY(settle(store->refused()).value->isEmpty());

        settleVoid(store->refuse("q1", "No"));
        settleVoid(store->discardRefused("q1"));
        QVERIFY(settle(store->refused()).value->isEmpty());
        settleVoid(store->refuse("q3", "No"));
        settleVoid(store->clear());
        QVERIFY(settle(store->refused()).value->isEmpty());
        QVERIFY(settle(store->outbox()).value->isEmpty());
        settleVoid(store->close());

        // Reopened, the table is still there and usable.
        store = openStore(m_path);
        settleVoid(store->enqueue("c1", at(0), "q4", "t"));
        QCOMPARE(*settle(store->refuse("q4", "No")).value, true);
        QCOMPARE(idsOf(*settle(store->refused()).value), QStringList{"q4"});
        settleVoid(store->close());
    }

    // Leaving a business: its cached lists, threads and cursors go, every typed message stays
    // (queued or refused) with the business it was written in. Rows that named none (queued
    // before the business was kept with each row) take the business left; "" means none was
    // chosen and stays so.
    void leavingAWorkspaceKeepsTypedMessages() {
        std::shared_ptr<LocalStore> store = openStore(m_path);
        settleVoid(store->saveConversations({QJsonObject{{"id", "c1"}}}, true));
        settleVoid(store->saveBookings({QJsonObject{{"id", "b1"}}}, true));
        settleVoid(store->saveThread("c1", QJsonObject{{"id", "c1"}}));
        settleVoid(store->setCursor("conversations_since", "s1"));
        settleVoid(store->setCursor("bookings_since", "s2"));
        settleVoid(store->enqueue("c1", at(0), "legacy", "typed before"));
        settleVoid(store->enqueue("c1", at(1), "here", "typed in A", "business-a"));
        settleVoid(store->enqueue("c9", at(2), "nowhere", "typed with none chosen", ""));
        settleVoid(store->enqueue("c1", at(3), "refused-legacy", "refused"));
        QVERIFY(*settle(store->refuse("refused-legacy", "No")).value);

        StoreLog log;
        settleVoid(store->leaveWorkspace("business-a"));
        QCOMPARE(log.take(), QStringList());
        QVERIFY(settle(store->conversations()).value->isEmpty());
        QVERIFY(settle(store->bookings()).value->isEmpty());
        QVERIFY(!settle(store->thread("c1")).value->has_value());
        QVERIFY(!settle(store->cursor("conversations_since")).value->has_value());
        QVERIFY(!settle(store->cursor("bookings_since")).value->has_value());

        QStringList queued;
        const QList<QueuedMessage> rows = *settle(store->outbox()).value;
        for (const QueuedMessage &row : rows)
            queued << row.id + "@" + row.workspace.value_or("null");
        QCOMPARE(queued, QStringList({"legacy@business-a", "here@business-a", "nowhere@"}));
        const QList<QueuedMessage> refused = *settle(store->refused()).value;
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().workspace, std::optional<QString>("business-a"));

        // Leaving the next business marks nothing again: every row names its own already.
        settleVoid(store->leaveWorkspace("business-b"));
        QCOMPARE(settle(store->outbox()).value->first().workspace,
                 std::optional<QString>("business-a"));
        // A refused message queued again keeps its business.
        QVERIFY(*settle(store->retryRefused("refused-legacy", at(4))).value);
        QCOMPARE(settle(store->outbox()).value->last().workspace,
                 std::optional<QString>("business-a"));
        settleVoid(store->close());
    }

    void operationsRunInTheOrderTheyWereCalled() {
        std::shared_ptr<LocalStore> store = openStore(m_path);
        // Nothing is awaited until all are called: each must see the effect of the earlier.
        auto saved = store->saveConversations({QJsonObject{{"id", "c1"}}}, true);
        auto conversations = store->conversations();
        auto queued = store->enqueue("c1", at(0), "queued-1", "hi");
        auto before = store->outbox();
        auto dequeued = store->dequeue("queued-1");
        auto after = store->outbox();
        auto cursorSet = store->setCursor("k", "v");
        auto cursor = store->cursor("k");
        auto closed = store->close();
        auto afterClose = store->conversations();

        QCOMPARE(settle(std::move(conversations)).value->size(), 1);
        QCOMPARE(idsOf(*settle(std::move(before)).value), QStringList{"queued-1"});
        QCOMPARE(idsOf(*settle(std::move(after)).value), QStringList{});
        QCOMPARE(*settle(std::move(cursor)).value, std::optional<QString>("v"));
        QCOMPARE(*settle(std::move(afterClose)).value, QList<QJsonObject>());
        QCOMPARE(*settle(std::move(queued)).value, true);
        for (QCoro::Task<> *task : {&saved, &dequeued, &cursorSet, &closed})
            QCOMPARE(settleVoid(std::move(*task)).kind, Ending::ok);
    }

    void aClosedStoreGivesEmptyResults() {
        std::shared_ptr<LocalStore> store = openStore(m_path);
        settleVoid(store->saveConversations({QJsonObject{{"id", "c1"}}}, true));
        settleVoid(store->saveBookings({QJsonObject{{"id", "b1"}}}, true));
        settleVoid(store->saveThread("c1", QJsonObject{{"id", "c1"}}));
        settleVoid(store->setCursor("k", "v"));
        settleVoid(store->enqueue("c1", at(0), "queued-1", "hi"));
        settleVoid(store->close());

        StoreLog log;
        const QString closed = ": the local database is closed";
        // Reads give nothing; a cursor read says nothing, everything else says what failed.
        QCOMPARE(*settle(store->cursor("k")).value, std::optional<QString>());
        QCOMPARE(log.take(), QStringList());
        QCOMPARE(*settle(store->conversations()).value, QList<QJsonObject>());
        QCOMPARE(*settle(store->bookings()).value, QList<QJsonObject>());
        QCOMPARE(*settle(store->thread("c1")).value, std::optional<QJsonObject>());
        QCOMPARE(*settle(store->outbox()).value, QList<QueuedMessage>());
        settleVoid(store->setCursor("k", "w"));
        // A write that could not be made says so: the caller must not show it as queued.
        QCOMPARE(*settle(store->enqueue("c1", at(1), "queued-2", "lost")).value, false);
        settleVoid(store->saveConversations({QJsonObject{{"id", "c2"}}}, false));
        settleVoid(store->dequeue("queued-1"));
        settleVoid(store->recordAttempt("queued-1"));
        settleVoid(store->clear());
        settleVoid(store->close());
        QCOMPARE(log.take(), QStringList({
                                 "[LocalStore] conversations read failed" + closed,
                                 "[LocalStore] bookings read failed" + closed,
                                 "[LocalStore] thread read failed" + closed,
                                 "[LocalStore] outbox read failed" + closed,
                                 "[LocalStore] cursor write failed" + closed,
                                 "[LocalStore] outbox write failed" + closed,
                                 "[LocalStore] conversations write failed" + closed,
                                 "[LocalStore] outbox delete failed" + closed,
                                 "[LocalStore] outbox attempt write failed" + closed,
                                 "[LocalStore] clear failed" + closed,
                             }));

        // What was written before the close is all still there, and nothing after it.
        store = openStore(m_path);
        QCOMPARE(settle(store->conversations()).value->size(), 1);
        QCOMPARE(*settle(store->cursor("k")).value, std::optional<QString>("v"));
        const QList<QueuedMessage> rows = *settle(store->outbox()).value;
        QCOMPARE(idsOf(rows), QStringList{"queued-1"});
        QCOMPARE(rows[0].attempts, 0);
    }

    void destroyedWithOperationsPending() {
        // Not closed before it goes: that is the point here.
        std::shared_ptr<LocalStore> store = *settle(LocalStore::openAt(m_path)).value;
        QVERIFY(store);
        std::vector<QCoro::Task<bool>> writes;
        for (int i = 0; i < 20; ++i)
            writes.push_back(
                store->enqueue("c1", at(i), QString("queued-%1").arg(i, 2, 10, QChar('0')), "hi"));
        auto rows = store->outbox();
        auto conversations = store->conversations();
        store.reset(); // nothing awaited yet

        // Each write reports that it is on disk.
        for (QCoro::Task<bool> &write : writes)
            QCOMPARE(*settle(std::move(write)).value, true);
        QCOMPARE(settle(std::move(rows)).value->size(), 20);
        QCOMPARE(*settle(std::move(conversations)).value, QList<QJsonObject>());

        // Every write called before the store went away reached the file.
        store = openStore(m_path);
        const QList<QueuedMessage> reopened = *settle(store->outbox()).value;
        QCOMPARE(reopened.size(), 20);
        QCOMPARE(reopened.first().id, "queued-00");
        QCOMPARE(reopened.last().id, "queued-19");
    }

    void aStoreWithoutADatabaseAnswersEmpty() {
        BareStore store;
        StoreLog log;
        QCOMPARE(*settle(store.conversations()).value, QList<QJsonObject>());
        QCOMPARE(*settle(store.outbox()).value, QList<QueuedMessage>());
        QCOMPARE(*settle(store.cursor("k")).value, std::optional<QString>());
        settleVoid(store.enqueue("c1", at(0), "queued-1", "hi"));
        QCOMPARE(log.take().size(), 3); // conversations, outbox read, outbox write
        QCOMPARE(store.path(), QString());
    }

    void aQueuedMessageSurvivesAKillRightAfterEnqueue() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(killChildVariable, m_path);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());

        QByteArray output;
        const QDeadlineTimer deadline(60000);
        while (!output.contains("enqueued\n") && !deadline.hasExpired()) {
            if (!child.waitForReadyRead(int(deadline.remainingTime())))
                break;
            output += child.readAllStandardOutput();
        }
        QVERIFY2(output.contains("enqueued\n"), output.constData());
        child.kill(); // SIGKILL: no chance to flush or close anything
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        std::shared_ptr<LocalStore> store = openStore(m_path);
        const QList<QueuedMessage> rows = *settle(store->outbox()).value;
        QCOMPARE(rows.size(), killChildMessages);
        QCOMPARE(rows.last().id, QString("queued-%1").arg(killChildMessages));
        QCOMPARE(rows.last().text, "the last one");
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (const QString path = qEnvironmentVariable(killChildVariable); !path.isEmpty())
        return enqueueAndWait(path);
    TestLocalStoreOutbox test;
    QTest::setMainSourcePath(__FILE__);
    return QTest::qExec(&test, argc, argv);
}
#include "test_local_store_outbox.moc"
