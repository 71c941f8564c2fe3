// Bookings benchmarks on a session database holding 5,000 cached bookings, filled through the
// real sync (BookingsApi::orders against a stand-in service seeded with 5,000 bookings):
//   - opening the bookings screen from the cache: from the creation of a window holding the
//     whole bookings screen (its models bound to a session with the database attached) until the
//     first frame drawn with booking cards in it. Each sample opens the database afresh (as a new
//     app start does; the file itself is in the OS cache) and shows the screen in a fresh
//     window; one QML engine serves them all, as in the app, after one warm-up window that is
//     not counted. The service holds the screen's own sync back meanwhile, so that only the
//     cache is measured. Beside it, in the same run: the same rows read raw (sqlite3, then
//     QJsonDocument on each row) and a bare Qt Quick window of the same size to its first frame;
//   - an incremental sync with 10 bookings changed on the service, with the screen shown: the
//     screen's reload (as F5 or the refresh button start it) until it has shown the changes;
//     the rows SQLite handed back and the rows it wrote on the session database meanwhile
//     (counted on the store's own connection), and the longest time the UI thread was kept from
//     its event loop, beside the same heartbeat on the idle window.
// Offscreen, software renderer, 900x720.

#include "core/api/api_client.h"
#include "core/bookings/bookings_api.h"
#include "core/session/session.h"
#include "core/store/local_store.h"
#include "support/dev_service.h"
#include "support/memory_preferences.h"
#include "support/memory_secret_store.h"
#include "support/settle.h"
#include "support/sql_watch.h"
#include "thread_scene.h"
#include "ui/bookings/bookings_screen.h"
#include "ui/kit/app_fonts.h"
#include "ui_probes.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <sqlite3.h>

using namespace palvio;
using namespace palvio::test;
using palvio::bench::Figures;
using palvio::bench::Heartbeat;

namespace {

constexpr int kOrders = 5000;
constexpr int kSamples = 7;
constexpr int kChanged = 10;
// How long the service holds the screen's own sync back while the cache is measured.
constexpr int kSyncHeldMs = 1500;

const QByteArray kScreenHost = "import QtQuick\n"
                               "import Palvio\n"
                               "Window {\n"
                               "    id: window\n"
                               "    width: 900; height: 720; visible: true\n"
                               "    property Session session\n"
                               "    color: kit.background\n"
                               "    PalvioTheme { id: kit; stillness: true }\n"
                               "    BookingsScreen {\n"
                               "        objectName: \"bookings\"\n"
                               "        anchors.fill: parent\n"
                               "        theme: kit\n"
                               "        session: window.session\n"
                               "    }\n"
                               "}\n";

const QByteArray kBareHost = "import QtQuick\n"
                             "Window { width: 900; height: 720; visible: true; color: 'white' }\n";

int countCards(QQuickItem *item) {
    int n = item->objectName().startsWith(QLatin1String("orderCard_")) && item->isVisible() ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        n += countCards(child);
    return n;
}

// Creates `qml` as a window and runs the event loop until the first frame for which `ready`
// holds once drawn. Gives the milliseconds from the start of the creation (-1 on failure);
// the window stays in `window`.
double toFrame(QQmlEngine &engine, const QByteArray &qml, const QVariantMap &properties,
               const std::function<bool(QQuickWindow *)> &ready,
               std::unique_ptr<QQuickWindow> &window) {
    QElapsedTimer clock;
    clock.start();
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Host.qml")));
    window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(properties)));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return -1;
    }
    double at = -1;
    QEventLoop loop;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, [&] {
        if (at < 0 && ready(window.get())) {
            at = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
    return at;
}

// The bare cost of the cached rows: read with sqlite3 on a connection of its own, in the
// cache's order, each row's text parsed by QJsonDocument. Gives the milliseconds and the rows.
std::pair<double, int> readRaw(const QString &path) {
    QElapsedTimer clock;
    clock.start();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return {-1, 0};
    }
    sqlite3_stmt *statement = nullptr;
    int n = 0;
    if (sqlite3_prepare_v2(db, "SELECT json FROM bookings ORDER BY updated_at DESC", -1, &statement,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const QByteArray text = QByteArray::fromRawData(
                static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                sqlite3_column_bytes(statement, 0));
            n += QJsonDocument::fromJson(text).isObject() ? 1 : 0;
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return {double(clock.nsecsElapsed()) / 1e6, n};
}

// Runs a task to its end in an event loop without the sleeps of QTest::qWaitFor, which the
// heartbeat would count as stalls.
void runToEnd(QCoro::Task<> task) {
    QEventLoop loop;
    bool done = false;
    QCoro::connect(std::move(task), &loop, [&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
}

struct Bench {
    DevService service;
    QTemporaryDir folder;
    QString path;
    MemoryPreferences prefs;
    MemorySecretStore secrets;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<Session> session;
    QQmlEngine engine;

    bool start() {
        const QStringList seed{"--workspaces",    "1",   "--customers", QString::number(kOrders),
                               "--conversations", "100", "--messages",  "2"};
        if (!service.start(seed)) {
            std::fprintf(stderr, "service: %s\n", qPrintable(service.error()));
            return false;
        }
        path = folder.filePath(QStringLiteral("inbox_bench.db"));
        api = std::make_unique<ApiClient>(service.baseUrl(), prefs, secrets);
        if (settleVoid(api->signIn(QStringLiteral("admin@palvio.test"), DevService::password))
                .kind != Ending::ok)
            return false;
        session = std::make_unique<Session>(Session::Engines{.api = api.get()});
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The session's first sync: the service's whole list, which fills the cache.
        if (!openStore())
            return false;
        const auto first = settle(BookingsApi::orders(api.get(), QString()));
        const int cached = int(settle(api->storeHandle()->bookings()).value->size());
        if (!first.value || first.value->size() != kOrders || cached != kOrders) {
            std::fprintf(stderr, "the first sync cached %d bookings\n", cached);
            return false;
        }
        return true;
    }

    // The database opened afresh, as at the start of the app.
    bool openStore() {
        if (const auto old = api->takeStore())
            settleVoid(old->close());
        std::shared_ptr<LocalStore> store =
            settle(LocalStore::openAt(path)).value.value_or(nullptr);
        if (!store)
            return false;
        api->setStore(store);
        return true;
    }

    BookingsScreen *screenOf(QQuickWindow *window) const {
        QObject *view = window->findChild<QObject *>(QStringLiteral("bookings"));
        return view ? view->property("model").value<BookingsScreen *>() : nullptr;
    }

    // Waits for the end of the screen's first load, which Component.onCompleted starts and
    // which the service holds back: the time it is held, then until the screen has been quiet
    // (no change told) for a second. Not measured; true when the screen has no error.
    bool settled(QQuickWindow *window) {
        BookingsScreen *screen = screenOf(window);
        if (!screen)
            return false;
        QElapsedTimer clock, quiet;
        clock.start();
        quiet.start();
        const auto told =
            QObject::connect(screen, &BookingsScreen::changed, [&quiet] { quiet.restart(); });
        QEventLoop loop;
        while (clock.elapsed() < 30000 &&
               (clock.elapsed() < kSyncHeldMs || quiet.elapsed() < 1000 || screen->loading()))
            loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
        QObject::disconnect(told);
        return !screen->loading() && screen->error().isEmpty();
    }
};

int cacheFigures(Bench &b) {
    Figures screen, raw, bare;
    int rawRows = 0, cards = 0, rows = 0;
    for (int sample = -1; sample < kSamples; ++sample) {
        if (!b.openStore())
            return 1;
        // The screen's own sync waits at the service until the cards are up.
        b.service.delay(QStringLiteral("/api/orders"), kSyncHeldMs);
        std::unique_ptr<QQuickWindow> window;
        const double ms = toFrame(
            b.engine, kScreenHost, {{"session", QVariant::fromValue(b.session.get())}},
            [](QQuickWindow *w) { return countCards(w->contentItem()) > 0; }, window);
        if (ms < 0) {
            std::fprintf(stderr, "no booking card was drawn\n");
            return 1;
        }
        cards = countCards(window->contentItem());
        rows = b.screenOf(window.get())->orders()->count();
        // PALVIO_BENCH_GRAB=<file.png> keeps the last sample's first frame, to compare the
        // picture before and after a change.
        if (const QString grab = qEnvironmentVariable("PALVIO_BENCH_GRAB");
            !grab.isEmpty() && sample == kSamples - 1)
            window->grabWindow().save(grab);
        if (!b.settled(window.get())) {
            std::fprintf(stderr, "the screen's sync did not end well\n");
            return 1;
        }
        if (sample >= 0)
            screen.values << ms;
        window.reset();

        const auto [rawMs, n] = readRaw(b.path);
        if (sample >= 0)
            raw.values << rawMs;
        rawRows = n;

        std::unique_ptr<QQuickWindow> empty;
        const double bareMs = toFrame(
            b.engine, kBareHost, {}, [](QQuickWindow *) { return true; }, empty);
        if (sample >= 0)
            bare.values << bareMs;
    }
    std::printf("Bookings, %d cached (offscreen, software renderer, 900x720); figures are min / "
                "median / max (count)\n\n",
                kOrders);
    std::printf("Opening the bookings screen from the cache to the first frame with cards "
                "(after one warm-up window):\n");
    std::printf("  %-62s %s\n", "the bookings screen, database opened afresh",
                qPrintable(screen.text()));
    std::printf("    (%d rows in the list, %d cards built)\n", rows, cards);
    std::printf(
        "  %-62s %s\n",
        qPrintable(
            QStringLiteral("bare: the %1 rows read raw (sqlite3 + QJsonDocument)").arg(rawRows)),
        qPrintable(raw.text()));
    std::printf("  %-62s %s\n\n", "bare: an empty Qt Quick window to its first frame",
                qPrintable(bare.text()));
    return 0;
}

// Ten bookings the service moves on, each to its next status (five whose payment was sent are
// confirmed, five confirmed ones completed), none twice in a run. Their ids; none on failure.
QStringList changeOrders(Bench &b, QSet<QString> &used) {
    QStringList changed;
    for (const auto &[status, action] :
         {std::pair{QStringLiteral("PAYMENT_SUBMITTED"), QStringLiteral("CONFIRM_PAYMENT")},
          std::pair{QStringLiteral("CONFIRMED"), QStringLiteral("COMPLETE_ORDER")}}) {
        const auto list = settle(BookingsApi::orders(b.api.get(), status));
        if (!list.value)
            return {};
        const qsizetype wanted = changed.size() + kChanged / 2;
        for (const Order &order : *list.value) {
            if (changed.size() == wanted)
                break;
            if (used.contains(order.id))
                continue;
            used.insert(order.id);
            if (settleVoid(BookingsApi::setOrderStatus(b.api.get(), order.id, action)).kind ==
                Ending::ok)
                changed << order.id;
        }
    }
    return changed.size() == kChanged ? changed : QStringList();
}

int syncFigures(Bench &b) {
    // Counts on the store's own connection, which is opened under watch.
    SqlWatch watch(b.path);
    if (!b.openStore())
        return 1;
    std::unique_ptr<QQuickWindow> window;
    if (toFrame(
            b.engine, kScreenHost, {{"session", QVariant::fromValue(b.session.get())}},
            [](QQuickWindow *w) { return countCards(w->contentItem()) > 0; }, window) < 0 ||
        !b.settled(window.get()))
        return 1;
    BookingsScreen *screen = b.screenOf(window.get());

    Figures stall, idle, total, read, written, cursorWrites;
    QSet<QString> used;
    QString statements;
    for (int sample = 0; sample < kSamples; ++sample) {
        const QStringList changed = changeOrders(b, used);
        if (changed.isEmpty()) {
            std::fprintf(stderr, "the service did not move %d bookings on\n", kChanged);
            return 1;
        }
        watch.reset();
        Heartbeat heartbeat;
        heartbeat.start();
        runToEnd(screen->reload());
        total.values << heartbeat.elapsed();
        stall.values << heartbeat.stop();
        read.values << watch.rowsRead();
        written.values << watch.rowsWritten();
        cursorWrites.values << watch.writtenByTable().value(QStringLiteral("meta"));
        if (sample == 0)
            statements = watch.summary();
        // The changed bookings now head the list (a seeded booking may have been updated a
        // moment after the service started, so a few rows of room).
        QSet<QString> top;
        for (int i = 0; i < 2 * kChanged; ++i)
            top.insert(screen->orders()
                           ->data(screen->orders()->index(i), KeyedListModel::IdRole)
                           .toString());
        if (!top.contains(QSet<QString>(changed.begin(), changed.end())) ||
            !screen->error().isEmpty() || screen->orders()->count() != kOrders) {
            QStringList shown;
            for (int i = 0; i < kChanged + 2; ++i)
                shown << screen->orders()
                             ->data(screen->orders()->index(i), KeyedListModel::IdRole)
                             .toString();
            std::fprintf(stderr,
                         "the list does not show the changed bookings first: changed %s, shown "
                         "%s, %d rows, error \"%s\"\n",
                         qPrintable(changed.join(' ')), qPrintable(shown.join(' ')),
                         screen->orders()->count(), qPrintable(screen->error()));
            return 1;
        }

        idle.values << bench::idleStall(int(total.values.last()));
    }
    std::printf("An incremental sync with %d bookings changed on the service, the screen shown "
                "(%d samples; stall = longest gap of a 1 ms heartbeat on the UI thread, less "
                "1 ms):\n",
                kChanged, kSamples);
    std::printf("  %-62s %s\n", "rows SQLite handed back (read)", qPrintable(read.text("", 0)));
    std::printf("  %-62s %s\n", "rows SQLite wrote", qPrintable(written.text("", 0)));
    std::printf("  %-62s %s\n", "  of them the cursor", qPrintable(cursorWrites.text("", 0)));
    std::printf("    first sample: %s\n", qPrintable(statements));
    std::printf("  %-62s %s\n", "longest UI-thread stall, reload until shown",
                qPrintable(stall.text()));
    std::printf("  %-62s %s\n", "longest stall of the idle window over the same time",
                qPrintable(idle.text()));
    std::printf("  %-62s %s\n\n", "reload until the changes are shown",
                qPrintable(total.text("ms", 1)));
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("palvio.*.info=false\npalvio.*.debug=false"));
    installAppFonts();
    Bench bench;
    if (!bench.start())
        return 1;
    if (!qEnvironmentVariableIsSet("PALVIO_BENCH_SYNC_ONLY")) {
        if (const int failed = cacheFigures(bench))
            return failed;
    }
    if (const int failed = syncFigures(bench))
        return failed;
    return 0;
}
