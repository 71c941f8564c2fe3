// Inbox benchmarks with 10,000 conversations from a real stand-in service, each measurement in
// a child process of its own:
//   - a keystroke in the search field: the local filter alone, and with the list on screen;
//   - how many tiles the list builds for 10,000 rows;
//   - frame times while the list scrolls, in a real X window (Xvfb, software renderer);
//   - the resident size with the list shown, beside a bare Qt Quick window;
//   - a live message event and a typing pulse through the engine and every model the inbox
//     screen binds (the visible list, the inbox header, the compose sheet, the shell), beside
//     the engine alone;
//   - how long the UI thread is held while an incremental sync and a reconnect of the live
//     stream bring changed conversations into the list, with the same screen models attached,
//     beside the bare cost of parsing the replies and reading the cache.
//
//   palvio-bench-inbox                          everything, a table on stdout
//   palvio-bench-inbox filter|tiles|scroll|memory|live|sync <base url>    one child
//   palvio-bench-inbox bare                     the bare window's resident size (child)

#include "core/api/api_client.h"
#include "core/chat/chat_store.h"
#include "core/realtime/io_connection.h"
#include "core/realtime/realtime_event.h"
#include "core/session/session.h"
#include "core/store/local_store.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "ui/inbox/compose_model.h"
#include "ui/inbox/inbox_model.h"
#include "ui/inbox/visible_conversations.h"
#include "ui/kit/app_fonts.h"
#include "ui/shell/shell_state.h"
#include "ui_probes.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace palvio;
using namespace palvio::test;
using palvio::bench::Heartbeat;
using palvio::bench::startXvfb;

namespace {

constexpr int kConversations = 10000;

const QByteArray kListHost = "import QtQuick\n"
                             "import Palvio\n"
                             "Window {\n"
                             "    id: window\n"
                             "    property Session session\n"
                             "    width: 420; height: 800; visible: true\n"
                             "    color: kit.background\n"
                             "    PalvioTheme { id: kit; stillness: true }\n"
                             "    ConversationList {\n"
                             "        objectName: 'inbox'\n"
                             "        anchors.fill: parent\n"
                             "        theme: kit\n"
                             "        session: window.session\n"
                             "    }\n"
                             "}\n";

const QByteArray kBareHost = "import QtQuick\n"
                             "Window { width: 420; height: 800; visible: true; color: 'white'\n"
                             "    Text { anchors.centerIn: parent; text: 'bare' } }\n";

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct Stats {
    double median = 0, p95 = 0, max = 0, mean = 0;
    static Stats of(QList<double> values) {
        Stats s;
        if (values.isEmpty())
            return s;
        std::sort(values.begin(), values.end());
        s.median = values.at(values.size() / 2);
        s.p95 = values.at(qMin(values.size() - 1, qsizetype(values.size() * 0.95)));
        s.max = values.last();
        for (double v : values)
            s.mean += v;
        s.mean /= values.size();
        return s;
    }
};

// A signed-in engine holding the service's whole list, and a window showing it.
struct Scene {
    MemoryPreferences prefs;
    MemorySecretStore secrets;
    ApiClient api;
    std::unique_ptr<ChatStore> chat;
    std::unique_ptr<Session> session;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    explicit Scene(const QString &baseUrl)
        : api(baseUrl, prefs, secrets) {}

    bool loadList() {
        if (settleVoid(api.signIn("owner@palvio.test", DevService::password)).kind != Ending::ok)
            return false;
        chat = std::make_unique<ChatStore>(api, nullptr, nullptr);
        session = std::make_unique<Session>(Session::Engines{.api = &api, .chat = chat.get()});
        if (settleVoid(chat->loadConversations()).kind != Ending::ok)
            return false;
        return chat->conversations().size() == kConversations;
    }
    bool show(const QByteArray &qml, const QVariantMap &properties = {}) {
        installAppFonts();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Host.qml")));
        window.reset(
            qobject_cast<QQuickWindow *>(component.createWithInitialProperties(properties)));
        if (!window) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return false;
        }
        return QTest::qWaitForWindowExposed(window.get());
    }
    bool showList() { return show(kListHost, {{"session", QVariant::fromValue(session.get())}}); }
    InboxModel *inbox() const {
        return window->findChild<QObject *>("inbox")->property("model").value<InboxModel *>();
    }
    // Waits until a frame has been drawn after now; gives the milliseconds waited.
    double nextFrame() {
        QElapsedTimer timer;
        timer.start();
        bool swapped = false;
        auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped,
                                           [&swapped] { swapped = true; });
        window->requestUpdate();
        const bool drawn = QTest::qWaitFor([&] { return swapped; }, 2000);
        Q_UNUSED(drawn)
        QObject::disconnect(connection);
        return double(timer.nsecsElapsed()) / 1e6;
    }
};

int countItems(QQuickItem *root, const QString &name) {
    int n = root->objectName() == name ? 1 : 0;
    for (QQuickItem *child : root->childItems())
        n += countItems(child, name);
    return n;
}

// What a staff member types: a name, a number, a word of a message; then deletes it.
const QStringList kTyped{QStringLiteral("mary ann"), QStringLiteral("+96891"),
                         QStringLiteral("pickup"), QStringLiteral("salim")};

int filterChild(const QString &baseUrl) {
    Scene scene(baseUrl);
    if (!scene.loadList())
        return 2;
    // The local filter alone, on the model the list view reads.
    VisibleConversations visible;
    visible.setSource(scene.chat->conversationModel());
    QList<double> modelOnly;
    for (int round = 0; round < 5; ++round) {
        for (const QString &word : kTyped) {
            for (int n = 1; n <= word.size(); ++n) {
                QElapsedTimer t;
                t.start();
                visible.setQuery(word.left(n));
                modelOnly << double(t.nsecsElapsed()) / 1e6;
            }
            for (int n = word.size() - 1; n >= 0; --n) {
                QElapsedTimer t;
                t.start();
                visible.setQuery(word.left(n));
                modelOnly << double(t.nsecsElapsed()) / 1e6;
            }
        }
    }
    // With the list on screen: the keystroke (filter, model signals, the view's rebuild of the
    // rows on screen) and the wait for the next frame.
    if (!scene.showList())
        return 3;
    InboxModel *inbox = scene.inbox();
    scene.nextFrame();
    QList<double> withView;
    QList<double> toFrame;
    for (int round = 0; round < 3; ++round) {
        for (const QString &word : kTyped) {
            for (int n = 1; n <= word.size() * 2; ++n) {
                const QString text =
                    n <= word.size() ? word.left(n) : word.left(2 * word.size() - n);
                QElapsedTimer t;
                t.start();
                inbox->onQueryChanged(text);
                withView << double(t.nsecsElapsed()) / 1e6;
                toFrame << withView.last() + scene.nextFrame();
            }
        }
    }
    const Stats a = Stats::of(modelOnly);
    const Stats b = Stats::of(withView);
    const Stats c = Stats::of(toFrame);
    std::printf("%lld %.3f %.3f %.3f %lld %.3f %.3f %.3f %.3f %.3f %.3f\n",
                qint64(modelOnly.size()), a.median, a.p95, a.max, qint64(withView.size()), b.median,
                b.p95, b.max, c.median, c.p95, c.max);
    return 0;
}

int tilesChild(const QString &baseUrl) {
    Scene scene(baseUrl);
    if (!scene.loadList() || !scene.showList())
        return 2;
    scene.nextFrame();
    QQuickItem *list = scene.window->findChild<QQuickItem *>("conversationList");
    const int rows = scene.inbox()->conversations()->count();
    const int built = countItems(list, QStringLiteral("tileName"));
    // Scrolled to the middle and to the end, the number stays bounded.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, rows / 2),
                              Q_ARG(int, 0 /* ListView.Beginning */));
    scene.nextFrame();
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    scene.nextFrame();
    const int afterScroll = countItems(list, QStringLiteral("tileName"));
    std::printf("%d %d %d\n", rows, built, afterScroll);
    return 0;
}

int scrollChild(const QString &baseUrl) {
    Scene scene(baseUrl);
    if (!scene.loadList() || !scene.showList())
        return 2;
    scene.nextFrame();
    QQuickItem *list = scene.window->findChild<QQuickItem *>("conversationList");
    QList<double> frames;
    QElapsedTimer clock;
    qint64 last = -1;
    QObject::connect(scene.window.get(), &QQuickWindow::frameSwapped, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            frames << double(now - last) / 1e6;
        last = now;
    });
    // A steady scroll of 2,400 logical pixels a second for four seconds, driven by the
    // window's own animation clock.
    clock.start();
    const double speed = 2.4; // px per ms
    QElapsedTimer run;
    run.start();
    QMetaObject::Connection step =
        QObject::connect(scene.window.get(), &QQuickWindow::afterAnimating, [&] {
            list->setProperty("contentY", speed * double(run.elapsed()));
            scene.window->requestUpdate();
        });
    scene.window->requestUpdate();
    QTest::qWait(4000);
    QObject::disconnect(step);
    const double distance = list->property("contentY").toDouble();
    const Stats s = Stats::of(frames);
    const auto over =
        std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16.7; });
    std::printf("%lld %.2f %.2f %.2f %.2f %lld %.0f\n", qint64(frames.size()), s.mean, s.median,
                s.p95, s.max, qint64(over), distance);
    return 0;
}

int memoryChild(const QString &baseUrl) {
    Scene scene(baseUrl);
    if (!scene.loadList() || !scene.showList())
        return 2;
    for (int i = 0; i < 5; ++i)
        scene.nextFrame();
    std::printf("%.1f %.1f\n", residentMiB(), peakMiB());
    return 0;
}

int bareChild() {
    Scene scene(QString{});
    if (!scene.show(kBareHost))
        return 2;
    for (int i = 0; i < 5; ++i)
        scene.nextFrame();
    std::printf("%.1f %.1f\n", residentMiB(), peakMiB());
    return 0;
}

// Per-event figures for the live benchmark: min, median, p99 and max of the samples.
struct Spread {
    double min = 0, median = 0, p99 = 0, max = 0;
    static Spread of(QList<double> values) {
        Spread s;
        if (values.isEmpty())
            return s;
        std::sort(values.begin(), values.end());
        s.min = values.first();
        s.median = values.at(values.size() / 2);
        s.p99 = values.at(qMin(values.size() - 1, qsizetype(values.size() * 0.99)));
        s.max = values.last();
        return s;
    }
    QString text() const {
        return QString::asprintf("min %.1f / median %.1f / p99 %.1f / max %.1f us", min, median,
                                 p99, max);
    }
};

constexpr int kLiveEvents = 2000;
constexpr int kWarmUp = 50;

// The same event stream for every variant: most traffic goes to recent conversations, as in a
// real inbox; a third of the messages are staff replies.
QList<RealtimeEvent> liveEvents(const QList<Conversation> &list, int count) {
    QRandomGenerator random(7);
    QList<RealtimeEvent> events;
    events.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int pick =
            random.bounded(10) < 8 ? random.bounded(50) : random.bounded(int(list.size()));
        RealtimeEvent e;
        e.type = QStringLiteral("message");
        e.data = QJsonObject{{"conversationId", list.at(pick).id},
                             {"direction", i % 3 ? "inbound" : "outbound"},
                             {"preview", QStringLiteral("Message number %1").arg(i)}};
        events << e;
    }
    return events;
}

// Microseconds per event after a warm-up (the first event sorts the loaded list once).
QList<double> runEvents(ChatStore &chat, const QList<RealtimeEvent> &events) {
    QList<double> us;
    us.reserve(events.size());
    for (int i = 0; i < events.size(); ++i) {
        QElapsedTimer clock;
        clock.start();
        chat.onEvent(events.at(i));
        if (i >= kWarmUp)
            us << double(clock.nsecsElapsed()) / 1e3;
    }
    return us;
}

// The models the inbox screen binds to one engine, as ConversationList.qml and Shell.qml
// create them; the compose sheet with its contacts loaded (it keeps them once opened).
struct ScreenModels {
    std::unique_ptr<Session> session;
    InboxModel inbox;
    ComposeModel compose;
    ShellState shell;

    bool attach(ChatStore *chat, ApiClient *api) {
        session = std::make_unique<Session>(Session::Engines{.api = api, .chat = chat});
        inbox.setSession(session.get());
        compose.setSession(session.get());
        shell.setSession(session.get());
        shell.setWidth(1280);
        return settleVoid(compose.loadContacts()).kind == Ending::ok;
    }
};

std::unique_ptr<ChatStore> loadedEngine(Scene &scene) {
    auto chat = std::make_unique<ChatStore>(scene.api, nullptr, nullptr);
    if (settleVoid(chat->loadConversations()).kind != Ending::ok ||
        chat->conversations().size() != kConversations)
        return nullptr;
    return chat;
}

int liveChild(const QString &baseUrl) {
    Scene scene(baseUrl);
    if (!scene.loadList())
        return 2;
    const QList<RealtimeEvent> events = liveEvents(scene.chat->conversations(), kLiveEvents);
    std::printf("%d\n", kLiveEvents - kWarmUp);

    {
        // Baseline: the engine alone, nothing listening.
        auto chat = loadedEngine(scene);
        if (!chat)
            return 3;
        std::printf("engine alone (baseline)|%s\n",
                    qPrintable(Spread::of(runEvents(*chat, events)).text()));
    }
    struct Variant {
        const char *label;
        QString filter, query, sort;
    };
    const Variant variants[] = {
        {"engine + screen models, all, no query", "all", "", "recent"},
        {"engine + screen models, filter 'unread' + query 'an'", "unread", "an", "recent"},
        {"engine + screen models, waiting order, filter 'mine' + query 'an'", "mine", "an",
         "waiting"},
    };
    for (const Variant &v : variants) {
        auto chat = loadedEngine(scene);
        if (!chat)
            return 3;
        ScreenModels models;
        if (!models.attach(chat.get(), &scene.api))
            return 4;
        models.inbox.setFilter(v.filter);
        models.inbox.setSort(v.sort);
        models.inbox.onQueryChanged(v.query);
        const int shownBefore = models.inbox.conversations()->count();
        const Spread s = Spread::of(runEvents(*chat, events));
        std::printf("%s (%d shown before, %d after)|%s\n", v.label, shownBefore,
                    models.inbox.conversations()->count(), qPrintable(s.text()));
    }

    // Typing pulses in the open conversation, with everything attached: what each costs and
    // what the visible list and the compose sheet are told.
    auto chat = loadedEngine(scene);
    if (!chat)
        return 3;
    ScreenModels models;
    if (!models.attach(chat.get(), &scene.api))
        return 4;
    const QString openId = chat->conversations().at(3).id;
    if (settleVoid(chat->open(openId)).kind != Ending::ok)
        return 5;
    VisibleConversations *visible = models.inbox.conversations();
    QSignalSpy resets(visible, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(visible, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(visible, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(visible, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(visible, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(visible, &QAbstractItemModel::dataChanged);
    QSignalSpy contactRows(models.compose.contacts(), &QAbstractItemModel::dataChanged);
    RealtimeEvent typing;
    typing.type = QStringLiteral("typing");
    typing.data = QJsonObject{{"conversationId", openId}};
    QList<double> pulses;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer clock;
        clock.start();
        chat->onEvent(typing);
        pulses << double(clock.nsecsElapsed()) / 1e3;
    }
    std::printf("typing pulse, engine + screen models (1000 pulses)|%s|%lld %lld %lld %lld "
                "%lld %lld %lld\n",
                qPrintable(Spread::of(pulses).text()), qint64(resets.size()),
                qint64(layouts.size()), qint64(inserted.size()), qint64(removed.size()),
                qint64(moved.size()), qint64(changed.size()), qint64(contactRows.size()));
    return 0;
}

// Customers write to these conversations (id, text), all requests in flight at once; the
// service stores each as an inbound message, which changes the conversation's row.
bool customersWrite(const QString &baseUrl, const QList<std::pair<QString, QString>> &messages) {
    QNetworkAccessManager network;
    QEventLoop loop;
    qsizetype left = messages.size();
    bool ok = true;
    for (const auto &[id, text] : messages) {
        QNetworkRequest request(QUrl(baseUrl + QStringLiteral("/control/inbound")));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("X-Control-Token", DevService::controlToken.toUtf8());
        QNetworkReply *reply =
            network.post(request, QJsonDocument(QJsonObject{{"conversationId", id}, {"text", text}})
                                      .toJson(QJsonDocument::Compact));
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            ok = ok && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            reply->deleteLater();
            if (--left == 0)
                loop.quit();
        });
    }
    if (left > 0)
        loop.exec();
    return ok;
}

// One GET with the session's token, without the client: the bytes and how long they took.
std::pair<QByteArray, double> rawGet(const QString &url, const QString &token) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    reply->deleteLater();
    return {body, ms};
}

// The bare cost of reading a reply: QJsonDocument and a walk over its rows, nothing else.
// Gives the milliseconds and the number of rows.
std::pair<double, int> parseRaw(const QByteArray &body) {
    QElapsedTimer clock;
    clock.start();
    const QJsonArray rows =
        QJsonDocument::fromJson(body).object().value(QLatin1String("conversations")).toArray();
    int n = 0;
    for (const QJsonValue &row : rows)
        n += row.toObject().contains(QLatin1String("id")) ? 1 : 0;
    return {double(clock.nsecsElapsed()) / 1e6, n};
}

// The bare cost of reading the cached list: every row's JSON text out of SQLite, in the
// cache's order, on a connection of its own. Gives the milliseconds and the rows read.
std::pair<double, int> readCacheRaw(const QString &path) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return {0, 0};
    }
    QElapsedTimer clock;
    clock.start();
    sqlite3_stmt *statement = nullptr;
    int n = 0;
    qint64 bytes = 0;
    if (sqlite3_prepare_v2(db, "SELECT json FROM conversations ORDER BY last_message_at DESC", -1,
                           &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            bytes += sqlite3_column_bytes(statement, 0);
            ++n;
        }
    }
    sqlite3_finalize(statement);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return {bytes > 0 ? ms : 0, n};
}

QString spreadMs(QList<double> values) {
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return QStringLiteral("none");
    return QString::asprintf("min %.1f / median %.1f / max %.1f ms", values.first(),
                             values.at(values.size() / 2), values.last());
}

constexpr int kSyncSamples = 7;

// An incremental sync and a reconnect with the list in memory and the inbox screen's models
// attached. Before each sample customers write to `changed` conversations picked across the
// whole list (most of them move from far down to the top); the sample runs from the trigger
// until the visible list shows every one of them with its new message.
int syncChild(const QString &baseUrl) {
    // A reconnect is logged at debug level; writing that to the terminal would fall inside the
    // measured stretch.
    QLoggingCategory::setFilterRules(QStringLiteral("palvio.realtime.debug=false"));
    Scene scene(baseUrl);
    if (settleVoid(scene.api.signIn("owner@palvio.test", DevService::password)).kind != Ending::ok)
        return 2;
    const QString token = scene.api.token().value_or(QString());
    QTemporaryDir folder;
    const QString cachePath = folder.filePath(QStringLiteral("inbox.db"));
    std::shared_ptr<LocalStore> store =
        settle(LocalStore::openAt(cachePath)).value.value_or(nullptr);
    if (!store)
        return 2;
    scene.api.setStore(store);

    ChatStore chat(scene.api, nullptr, nullptr);
    ScreenModels models;
    if (!models.attach(&chat, &scene.api))
        return 4;
    // The first load of the session: the whole list, which also fills the cache.
    if (settleVoid(chat.loadConversations()).kind != Ending::ok ||
        chat.conversations().size() != kConversations)
        return 3;
    VisibleConversations *visible = models.inbox.conversations();
    if (visible->count() != kConversations)
        return 3;

    // The bare costs beside which the figures below are read.
    {
        const auto [full, fetchMs] = rawGet(baseUrl + QStringLiteral("/api/conversations"), token);
        QList<double> parse, cache;
        int parsedRows = 0, cachedRows = 0;
        for (int i = 0; i < kSyncSamples; ++i) {
            const auto [ms, rows] = parseRaw(full);
            parse << ms;
            parsedRows = rows;
            const auto [readMs, read] = readCacheRaw(cachePath);
            cache << readMs;
            cachedRows = read;
        }
        std::printf("bare: the full list reply (%d rows, %.1f MiB) parsed with QJsonDocument|%s\n",
                    parsedRows, double(full.size()) / (1024.0 * 1024.0),
                    qPrintable(spreadMs(parse)));
        std::printf("bare: the cached list (%d rows) read raw from SQLite|%s\n", cachedRows,
                    qPrintable(spreadMs(cache)));
        // The floor of the stall figures: the heartbeat on a UI thread with nothing to do.
        QList<double> idle;
        for (int i = 0; i < kSyncSamples; ++i) {
            Heartbeat heartbeat;
            heartbeat.start();
            QEventLoop loop;
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            loop.exec();
            idle << heartbeat.stop();
        }
        std::printf("bare: the heartbeat alone for 300 ms on an idle UI thread, longest stall|%s\n",
                    qPrintable(spreadMs(idle)));
    }

    QRandomGenerator random(11);
    int written = 0;
    // Customers write to `count` conversations, none of them twice; gives what each shows now.
    const auto change = [&](int count) {
        QHash<QString, QString> expected;
        QList<std::pair<QString, QString>> messages;
        const QList<Conversation> &list = chat.conversations();
        while (expected.size() < count) {
            const QString id = list.at(random.bounded(int(list.size()))).id;
            if (expected.contains(id))
                continue;
            const QString text = QStringLiteral("Changed while away, message %1").arg(++written);
            expected.insert(id, text);
            messages.append({id, text});
        }
        if (!customersWrite(baseUrl, messages))
            expected.clear();
        return expected;
    };

    // Runs one sample: `trigger` starts it, the heartbeat watches the UI thread until the
    // visible list has shown every expected row, and the order is checked afterwards.
    struct Sample {
        double stall = -1, total = 0;
    };
    const auto measure = [&](QHash<QString, QString> pending,
                             const std::function<void()> &trigger) -> Sample {
        const QHash<QString, QString> expected = pending;
        Sample sample;
        Heartbeat heartbeat;
        QEventLoop loop;
        bool finishing = false;
        const auto finish = [&] {
            sample.total = heartbeat.elapsed();
            sample.stall = heartbeat.stop();
            loop.quit();
        };
        // Each row is looked at when the list tells it changed; once none is missing the rest
        // of the running work is let finish before the clock stops.
        const auto connection = QObject::connect(
            visible, &QAbstractItemModel::dataChanged, &loop,
            [&](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
                    const auto it = pending.constFind(visible->idAt(r));
                    if (it != pending.constEnd() &&
                        visible->index(r).data(VisibleConversations::PreviewRole).toString() == *it)
                        pending.erase(it);
                }
                if (pending.isEmpty() && !finishing) {
                    finishing = true;
                    QMetaObject::invokeMethod(&loop, finish, Qt::QueuedConnection);
                }
            });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(60000);
        heartbeat.start();
        trigger();
        loop.exec();
        QObject::disconnect(connection);
        if (sample.stall < 0) {
            std::fprintf(stderr, "%lld changed rows never reached the visible list\n",
                         qint64(pending.size()));
            return Sample{};
        }
        // Every changed conversation now heads the list, newest first.
        for (int r = 0; r < expected.size(); ++r) {
            if (!expected.contains(visible->idAt(r))) {
                std::fprintf(stderr, "row %d of the visible list is not a changed conversation\n",
                             r);
                return Sample{};
            }
        }
        return sample;
    };

    struct Figures {
        QList<double> stall, total, bareParse, bareFetch;
    };
    const auto report = [](const QString &label, const Figures &f) {
        std::printf("%s: longest UI stall|%s\n", qPrintable(label), qPrintable(spreadMs(f.stall)));
        std::printf("%s: until the list shows them|%s\n", qPrintable(label),
                    qPrintable(spreadMs(f.total)));
        std::printf("%s: bare, the same reply fetched and parsed raw|%s\n", qPrintable(label),
                    qPrintable(spreadMs(f.bareFetch)));
        std::printf("%s: bare, the same reply parsed raw|%s\n", qPrintable(label),
                    qPrintable(spreadMs(f.bareParse)));
    };
    // The reply the next sync will get, fetched and parsed without the client, the cache or
    // the models (the service answers the same for the same cursor).
    const auto bare = [&](Figures &f) {
        const std::optional<QString> cursor =
            settle(store->cursor(QStringLiteral("conversations_since")))
                .value.value_or(std::nullopt);
        if (!cursor)
            return false;
        const auto [body, fetchMs] =
            rawGet(baseUrl + QStringLiteral("/api/conversations?since=") + *cursor, token);
        const auto [parseMs, rows] = parseRaw(body);
        Q_UNUSED(rows)
        f.bareFetch << fetchMs + parseMs;
        f.bareParse << parseMs;
        return true;
    };

    const int sizes[] = {50, 500};
    // (a) A "conversation" event: the engine syncs what changed since its cursor.
    for (const int size : sizes) {
        Figures f;
        for (int i = 0; i < kSyncSamples; ++i) {
            const QHash<QString, QString> expected = change(size);
            if (expected.isEmpty() || !bare(f))
                return 5;
            RealtimeEvent event;
            event.type = QStringLiteral("conversation");
            event.data = QJsonObject{{"conversationId", expected.constBegin().key()}};
            const Sample s = measure(expected, [&] { chat.onEvent(event); });
            if (s.stall < 0)
                return 6;
            f.stall << s.stall;
            f.total << s.total;
        }
        report(QStringLiteral("incremental sync, %1 changed rows").arg(size), f);
    }

    // (b) The live stream reconnects (the network came back, the machine woke): the engine
    // syncs on the new open. The changes are made while the engine hears nothing from the
    // stream, as when it was dead without knowing it.
    chat.connectStream();
    if (!QTest::qWaitFor([&] { return chat.connected(); }, 10000))
        return 7;
    for (const int size : sizes) {
        Figures f;
        for (int i = 0; i < kSyncSamples; ++i) {
            QHash<QString, QString> expected;
            {
                const QSignalBlocker deaf(chat.connection());
                expected = change(size);
                // Whatever the service still pushes for these is not heard either.
                QTest::qWait(300);
            }
            if (expected.isEmpty() || !bare(f))
                return 5;
            const Sample s = measure(expected, [&] { chat.connection()->reconnectNow(); });
            if (s.stall < 0)
                return 6;
            f.stall << s.stall;
            f.total << s.total;
            if (!QTest::qWaitFor([&] { return chat.connected(); }, 10000))
                return 7;
        }
        report(QStringLiteral("reconnect, %1 changed rows").arg(size), f);
    }
    return 0;
}

QStringList runChild(const QStringList &args, const QProcessEnvironment &env) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(600000);
    if (child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed (%d)\n", qPrintable(args.join(' ')),
                     child.exitCode());
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput())
        .simplified()
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString runChildText(const QStringList &args, const QProcessEnvironment &env) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(600000);
    if (child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed (%d)\n", qPrintable(args.join(' ')),
                     child.exitCode());
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput());
}

void printSync(const QString &base, const QProcessEnvironment &env) {
    const QStringList lines = runChildText({"sync", base}, env).split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return;
    std::printf("Incremental sync and reconnect at %d conversations, the list in memory and the "
                "screen models attached (%d samples each; stall = longest gap of a 1 ms "
                "heartbeat on the UI thread, less 1 ms):\n",
                kConversations, kSyncSamples);
    for (const QString &line : lines) {
        const QStringList parts = line.split('|');
        if (parts.size() == 2)
            std::printf("  %-72s %s\n", qPrintable(parts[0]), qPrintable(parts[1]));
    }
    std::printf("\n");
}

void printLive(const QString &base, const QProcessEnvironment &env) {
    const QStringList lines = runChildText({"live", base}, env).split('\n', Qt::SkipEmptyParts);
    if (lines.size() < 6)
        return;
    std::printf("Live message event at %d conversations, %s events per variant after a "
                "warm-up of %d:\n",
                kConversations, qPrintable(lines.first()), kWarmUp);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList parts = lines.at(i).split('|');
        if (parts.size() == 2) {
            std::printf("  %-72s %s\n", qPrintable(parts[0]), qPrintable(parts[1]));
        } else if (parts.size() == 3) {
            const QStringList n = parts[2].split(' ');
            std::printf("  %-72s %s\n", qPrintable(parts[0]), qPrintable(parts[1]));
            if (n.size() == 7)
                std::printf("    visible list told: %s resets, %s layout changes, %s insertions, "
                            "%s removals, %s moves, %s changes; compose contacts told: %s "
                            "changes\n",
                            qPrintable(n[0]), qPrintable(n[1]), qPrintable(n[2]), qPrintable(n[3]),
                            qPrintable(n[4]), qPrintable(n[5]), qPrintable(n[6]));
        }
    }
    std::printf("\n");
}

int parent() {
    DevService service;
    const QStringList seed{
        "--workspaces", "1",    "--conversations", QString::number(kConversations),
        "--customers",  "5000", "--messages",      "2"};
    if (!service.start(seed)) {
        std::fprintf(stderr, "service: %s\n", qPrintable(service.error()));
        return 1;
    }
    const QString base = service.baseUrl();
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    offscreen.insert("QT_QUICK_BACKEND", "software");

    std::printf("Inbox with %d conversations (stand-in service on loopback)\n\n", kConversations);
    printLive(base, offscreen);
    if (qEnvironmentVariableIsSet("PALVIO_BENCH_LIVE_ONLY"))
        return 0;
    printSync(base, offscreen);
    const QStringList f = runChild({"filter", base}, offscreen);
    if (f.size() == 11) {
        std::printf("Keystroke in the search field, local filter only (%s keystrokes):\n"
                    "  median %s ms, p95 %s ms, max %s ms\n",
                    qPrintable(f[0]), qPrintable(f[1]), qPrintable(f[2]), qPrintable(f[3]));
        std::printf("Keystroke with the list on screen (%s keystrokes):\n"
                    "  filter + view update: median %s ms, p95 %s ms, max %s ms\n"
                    "  until the next frame is drawn: median %s ms, p95 %s ms, max %s ms\n\n",
                    qPrintable(f[4]), qPrintable(f[5]), qPrintable(f[6]), qPrintable(f[7]),
                    qPrintable(f[8]), qPrintable(f[9]), qPrintable(f[10]));
    }
    const QStringList t = runChild({"tiles", base}, offscreen);
    if (t.size() == 3)
        std::printf("Tiles built for %s rows in a 420x800 window: %s at the top, %s after "
                    "jumping to the middle and the end\n\n",
                    qPrintable(t[0]), qPrintable(t[1]), qPrintable(t[2]));

    QString display;
    std::unique_ptr<QProcess> xvfb = startXvfb(display);
    if (xvfb) {
        QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
        x.insert("QT_QPA_PLATFORM", "xcb");
        x.insert("QT_QUICK_BACKEND", "software");
        x.insert("DISPLAY", display);
        const QStringList s = runChild({"scroll", base}, x);
        if (s.size() == 7)
            std::printf("Scrolling at 2400 px/s for 4 s under Xvfb, software renderer:\n"
                        "  %s frames, frame time mean %s ms, median %s ms, p95 %s ms, max %s ms; "
                        "%s frames over 16.7 ms; %s px scrolled\n\n",
                        qPrintable(s[0]), qPrintable(s[1]), qPrintable(s[2]), qPrintable(s[3]),
                        qPrintable(s[4]), qPrintable(s[5]), qPrintable(s[6]));
        xvfb->terminate();
        xvfb->waitForFinished(5000);
    } else {
        std::printf("Scrolling: Xvfb did not start; not measured\n\n");
    }

    const QStringList m = runChild({"memory", base}, offscreen);
    const QStringList b = runChild({"bare"}, offscreen);
    if (m.size() == 2 && b.size() == 2)
        std::printf("Resident size (offscreen, software renderer):\n"
                    "  bare Qt Quick window: %s MiB (peak %s MiB)\n"
                    "  inbox with %d conversations listed: %s MiB (peak %s MiB)\n",
                    qPrintable(b[0]), qPrintable(b[1]), kConversations, qPrintable(m[0]),
                    qPrintable(m[1]));
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    // The parent only coordinates; each child is told where to draw.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return parent();
    const QString mode = args.first();
    if (mode == "bare")
        return bareChild();
    if (args.size() < 2)
        return 1;
    const QHash<QString, std::function<int(const QString &)>> modes{
        {"filter", filterChild}, {"tiles", tilesChild}, {"scroll", scrollChild},
        {"memory", memoryChild}, {"live", liveChild},   {"sync", syncChild}};
    return modes.contains(mode) ? modes.value(mode)(args.at(1)) : 1;
}
