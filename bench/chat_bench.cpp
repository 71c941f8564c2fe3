// Chat engine benchmarks against a real stand-in service over loopback, each beside a baseline
// measured in the same run. Every measurement of memory runs in a child process of its own so
// that its peak resident size is its own.
//
//   palvio-bench-chat                  all of them, a table on stdout
//   palvio-bench-chat sync N engine    one list sync of N conversations (child)
//   palvio-bench-chat sync N baseline  the baseline of the same (child)

#include "core/api/api_client.h"
#include "core/chat/chat_api.h"
#include "core/chat/chat_store.h"
#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "core/realtime/sse_parser.h"
#include "core/store/local_store.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace palvio;
using namespace palvio::test;

namespace {

// Times the chat engine on list sync, cached list loading, message events and thread opening, and
// prints the figures on stdout. For the sync, the parent starts this same executable once per size
// and side, and the child hands back one line of numbers, or a non-zero exit code on failure. The
// other benchmarks run inside the parent, each with its own service and Engine. An Engine is used
// in a fixed order: sign in, attach the store, then load, so that loading has both a session and a
// cache.
double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, so 204800 becomes 200.0. It is a high-water mark that never
    // falls, which is why a second measurement in the same process would inherit the first one's
    // peak.
    return double(usage.ru_maxrss) / 1024.0;
}

// Customers are half the conversations but at least 10: 10000 conversations get 5000 customers,
// and a single conversation gets 10.
QStringList seedArgs(int conversations, int messages) {
    return {"--workspaces",    "1",
            "--conversations", QString::number(conversations),
            "--customers",     QString::number(std::max(10, conversations / 2)),
            "--messages",      QString::number(messages)};
}

// Members are built in declaration order and destroyed in reverse, so prefs and secrets exist
// before api receives them, and chat goes away before the api and notifier it was given. Keep that
// order when adding a member.
struct Engine {
    MemoryPreferences prefs;
    MemorySecretStore secrets;
    ApiClient api;
    MethodChannel channel{Notifier::channelName};
    Notifier notifier{channel};
    std::unique_ptr<ChatStore> chat;
    QTemporaryDir dir;

    explicit Engine(const QString &baseUrl)
        : api(baseUrl, prefs, secrets) {
        chat = std::make_unique<ChatStore>(api, nullptr, &notifier);
    }
    bool signIn() {
        return settleVoid(api.signIn("owner@palvio.test", DevService::password)).kind == Ending::ok;
    }
    // The database lies in this engine's own temporary directory, so each Engine starts without
    // cached rows from an earlier run.
    bool attachStore() {
        auto store = *settle(LocalStore::openAt(dir.filePath("bench.db"))).value;
        api.setStore(store);
        return store != nullptr;
    }
};

// One list sync of N conversations through the engine: request, parse, persist, records, model.
int syncEngine(int n) {
    DevService service;
    // Each failure has its own exit code: 2 when the service does not start, 3 for sign-in or the
    // store, 4 for a wrong number of conversations, and 5 in the baseline when the reply takes
    // over two minutes.
    if (!service.start(seedArgs(n, 1)))
        return 2;
    Engine engine(service.baseUrl());
    if (!engine.signIn() || !engine.attachStore())
        return 3;
    // Read after sign-in and opening the store, so the set-up's share of the peak can be told from
    // what the sync adds.
    const double before = peakMiB();
    QElapsedTimer clock;
    clock.start();
    settleVoid(engine.chat->loadConversations());
    const qint64 ms = clock.elapsed();
    // A partial list would give a flattering time, so a wrong count discards the measurement.
    if (engine.chat->conversations().size() != n)
        return 4;
    std::printf("%lld %.1f %.1f\n", static_cast<long long>(ms), peakMiB(), before);
    return 0;
}

// The same reply bytes parsed and inserted with one prepared statement in one transaction.
int syncBaseline(int n) {
    DevService service;
    if (!service.start(seedArgs(n, 1)))
        return 2;
    const QString token = service.signInToken("owner@palvio.test");
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    sqlite3_open(dir.filePath("baseline.db").toUtf8().constData(), &db);
    // In WAL mode with synchronous=FULL the log is synced at each commit, and that cost belongs to
    // the timed stretch.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE conversations (id TEXT PRIMARY KEY, json TEXT NOT NULL,"
                 " last_message_at INTEGER NOT NULL DEFAULT 0);"
                 "CREATE INDEX idx_conversations_recent ON conversations (last_message_at DESC);",
                 nullptr, nullptr, nullptr);
    QNetworkAccessManager network;
    const double before = peakMiB();
    QElapsedTimer clock;
    clock.start();
    QNetworkRequest request(QUrl(service.baseUrl() + "/api/conversations"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = network.get(request);
    // The reply arrives through the event loop, which this wait keeps running; a plain blocking
    // wait would never see it finish.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 120000))
        return 5;
    const QByteArray bytes = reply->readAll();
    // Invalid JSON or a missing array gives an empty list rather than an error; the size check at
    // the end catches it.
    const QJsonArray list =
        QJsonDocument::fromJson(bytes).object().value("conversations").toArray();
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO conversations VALUES (?, ?, ?)", -1, &insert,
                       nullptr);
    // Without an explicit transaction each insert would commit, and sync, by itself: 100000 times
    // for the largest size instead of once.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        const QByteArray id = o.value("id").toString().toUtf8();
        const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
        // The text becomes milliseconds since 1970, so 1970-01-01T00:00:01.500Z is stored as 1500
        // and the index can sort on a number.
        const qint64 at =
            QDateTime::fromString(o.value("lastMessageAt").toString(), Qt::ISODateWithMs)
                .toMSecsSinceEpoch();
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The statement keeps its bindings after
        // this pass ends, when id and json are already gone.
        sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, json.constData(), int(json.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, at);
        sqlite3_step(insert);
        // A statement must be reset before it can take new bindings and run again.
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Read after COMMIT so that the final sync to disk is counted.
    const qint64 ms = clock.elapsed();
    // The statement has to go first, because sqlite3_close refuses to close a connection with
    // statements still open.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    if (list.size() != n)
        return 4;
    std::printf("%lld %.1f %.1f\n", static_cast<long long>(ms), peakMiB(), before);
    return 0;
}

// Gives the words the child printed, or an empty list if it exited with an error. The child's
// stderr goes straight to the parent's.
QStringList runChild(const QStringList &args) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(600000);
    if (child.exitCode() != 0)
        return {};
    // "812 96.4 40.2" gives three words; the last keeps the line break, which does no harm as the
    // table uses the first two.
    return QString::fromUtf8(child.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
}

// Works on a copy, so the caller's order stays. With an even count it takes the upper middle
// value: the third of four.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// The index is the size times p, cut to a whole number: 10000 values at 0.95 give index 9500. The
// cap keeps p = 1 on the last value instead of one past it.
double percentile(QList<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(qMin(values.size() - 1, qsizetype(values.size() * p)));
}

void benchSync() {
    std::printf("B1 full list sync (request, parse, persist, records, model)\n");
    std::printf("  %-8s %10s %12s %7s %14s %16s\n", "N", "engine ms", "baseline ms", "ratio",
                "engine peak", "baseline peak");
    for (int n : {1000, 10000, 100000}) {
        const QStringList e = runChild({"sync", QString::number(n), "engine"});
        const QStringList b = runChild({"sync", QString::number(n), "baseline"});
        // A failed child yields too few words; the size is marked as failed and the larger ones
        // still run.
        if (e.size() < 3 || b.size() < 3) {
            std::printf("  %-8d failed\n", n);
            continue;
        }
        // The times are whole milliseconds, so a very quick baseline can read 0. Counting it as at
        // least 1 avoids dividing by zero: 30 against 12 gives 2.50, 7 against 0 gives 7.00.
        std::printf("  %-8d %10s %12s %7.2f %10s MiB %12s MiB\n", n, qPrintable(e[0]),
                    qPrintable(b[0]), e[0].toDouble() / qMax(1.0, b[0].toDouble()),
                    qPrintable(e[1]), qPrintable(b[1]));
    }
}

void benchCachedListAndEvents() {
    const int n = 10000;
    DevService service;
    if (!service.start(seedArgs(n, 1)))
        return;
    Engine engine(service.baseUrl());
    engine.signIn();
    engine.attachStore();
    // One load serves both parts below: it fills the cache B2 reads and leaves in memory the list
    // B3 updates.
    settleVoid(engine.chat->loadConversations());

    // B2: the cached list to records and model, in a fresh engine on the same database.
    QList<double> cachedMs;
    for (int round = 0; round < 5; ++round) {
        ChatStore fresh(engine.api, nullptr, &engine.notifier);
        QElapsedTimer clock;
        clock.start();
        const QList<Conversation> cached = *settle(ChatApi::cachedConversations(&engine.api)).value;
        fresh.conversationModel()->replace(cached);
        cachedMs << double(clock.nsecsElapsed()) / 1e6;
    }
    std::printf("\nB2 cached list of %d conversations to records and model: median %.1f ms "
                "(5 runs, min %.1f, max %.1f)\n",
                n, median(cachedMs), *std::min_element(cachedMs.begin(), cachedMs.end()),
                *std::max_element(cachedMs.begin(), cachedMs.end()));

    // B3: message events through the parser and the engine, with the list loaded.
    QStringList ids;
    // The ids are copied once, so a given index means the same conversation throughout, even if
    // events reorder the list.
    for (const Conversation &c : engine.chat->conversations())
        ids << c.id;
    // The fixed seed makes each run send the same sequence of events.
    QRandomGenerator random(7);
    QList<double> perEvent;
    QList<double> parseOnly;
    perEvent.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        // Recent conversations get most of the traffic, as in a real inbox.
        const int pick = random.bounded(10) < 8 ? random.bounded(50) : random.bounded(n);
        // Every third message, starting with number 0, is outbound: 3334 of the 10000. The picks
        // favour the first 50 ids, which get about 80.1% of the traffic: 80% directly and a little
        // from the draws over the whole list.
        const QString data = QString("{\"conversationId\":\"%1\",\"direction\":\"%2\","
                                     "\"preview\":\"Message number %3\"}")
                                 .arg(ids.at(pick), i % 3 ? "inbound" : "outbound")
                                 .arg(i);
        // The empty last line matters: in a server-sent event stream a blank line ends the event.
        const QString lines[] = {"event: message", "data: " + data, QString()};
        SseParser parser;
        QElapsedTimer clock;
        clock.start();
        std::optional<RealtimeEvent> event;
        for (const QString &line : lines) {
            if (auto e = parser.line(line))
                event = e;
        }
        // The clock runs on after this reading, so the per-event figure includes the parsing and
        // the two must not be added.
        const qint64 parsed = clock.nsecsElapsed();
        engine.chat->onEvent(*event);
        perEvent << double(clock.nsecsElapsed()) / 1e3;
        parseOnly << double(parsed) / 1e3;
    }
    std::printf("\nB3 10000 message events, %d conversations loaded: median %.1f us per event "
                "(p95 %.1f us, max %.1f us); of which parsing: median %.1f us\n",
                n, median(perEvent), percentile(perEvent, 0.95),
                *std::max_element(perEvent.begin(), perEvent.end()), median(parseOnly));
}

void benchThread() {
    DevService service;
    if (!service.start(seedArgs(1, 5000)))
        return;
    Engine engine(service.baseUrl());
    engine.signIn();
    engine.attachStore();
    settleVoid(engine.chat->loadConversations());
    const QString id = engine.chat->conversations().at(0).id;
    settleVoid(engine.chat->open(id)); // a full fetch, cached
    for (int i = 0; i < 50; ++i)
        service.inbound(id, QString("tail message %1").arg(i));
    QTest::qWait(200); // the thread write runs behind

    // A second ChatStore on the same api shares its attached cache but has not opened the thread
    // itself.
    ChatStore chat(engine.api, nullptr, &engine.notifier);
    settleVoid(chat.loadConversations());
    QElapsedTimer clock;
    qint64 cachedAt = -1;
    // Connected after the list load, so its signals are not seen, and before open, so the first
    // change is not missed. Only the first change showing at least 5000 messages is recorded; -1
    // marks that none has come yet.
    QObject::connect(&chat, &ChatStore::changed, &chat, [&] {
        if (cachedAt < 0 && chat.messages().size() >= 5000)
            cachedAt = clock.nsecsElapsed();
    });
    clock.start();
    settleVoid(chat.open(id));
    const qint64 mergedAt = clock.nsecsElapsed();
    // The final count is printed as read from the chat, so it shows whether the tail arrived: 5000
    // cached and 50 new make 5050.
    std::printf("\nB4 open a cached thread of %lld messages: cached messages available after "
                "%.1f ms; tail of 50 fetched and merged after %.1f ms (%lld messages)\n",
                static_cast<long long>(5000), double(cachedAt) / 1e6, double(mergedAt) / 1e6,
                static_cast<long long>(chat.messages().size()));
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Only exactly three arguments starting with "sync" select a child run; anything else runs the
    // whole set. A third word other than "engine" means the baseline.
    if (args.size() == 3 && args[0] == "sync")
        return args[2] == "engine" ? syncEngine(args[1].toInt()) : syncBaseline(args[1].toInt());

    std::printf("Machine: %d cores; Qt %s; build %s\n\n", QThread::idealThreadCount(), qVersion(),
#ifdef NDEBUG
                "release"
#else
                "debug"
#endif
    );
    benchSync();
    benchCachedListAndEvents();
    benchThread();
    return 0;
}
