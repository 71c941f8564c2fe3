// Opening the local database at start with a cache of about 50 MB: the store's open (which
// reads every page once to find damage before the session relies on the file) beside a bare
// SQLite open that reads only the header, and the page check alone.

#include "core/store/local_store.h"
#include "figures.h"
#include "support/settle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

using namespace palvio;
using namespace palvio::bench;
using namespace palvio::test;

namespace {

constexpr int kSamples = 15;
constexpr qint64 kTargetBytes = 50LL * 1024 * 1024;

// Conversations and threads of a busy staff member until the file holds about 50 MB.
bool fill(const QString &path) {
    std::shared_ptr<LocalStore> store = *settle(LocalStore::openAt(path)).value;
    if (!store)
        return false;
    const QString text = QString(400, QLatin1Char('m'));
    for (int batch = 0; QFileInfo(path).size() + QFileInfo(path + "-wal").size() < kTargetBytes;
         ++batch) {
        QList<QJsonObject> list;
        for (int i = 0; i < 1000; ++i)
            list << QJsonObject{{"id", QStringLiteral("cv-%1-%2").arg(batch).arg(i)},
                                {"lastMessageAt", "2024-05-01T10:00:00Z"},
                                {"preview", text}};
        settleVoid(store->saveConversations(list, false));
        for (int i = 0; i < 100; ++i)
            settleVoid(store->saveThread(QStringLiteral("cv-%1-%2").arg(batch).arg(i),
                                         QJsonObject{{"messages", QString(8000, 'x')}}));
    }
    settleVoid(store->close());
    return true;
}

double bareMs(const QString &path, const char *sql) {
    QElapsedTimer clock;
    clock.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath("inbox_bench.db");
    if (!fill(path)) {
        std::fprintf(stderr, "the cache could not be made\n");
        return 1;
    }
    Figures store, bare, check;
    for (int sample = -1; sample < kSamples; ++sample) {
        QElapsedTimer clock;
        clock.start();
        std::shared_ptr<LocalStore> opened = *settle(LocalStore::openAt(path)).value;
        const double ms = clock.nsecsElapsed() / 1e6;
        if (!opened || opened->rebuilt()) {
            std::fprintf(stderr, "the cache did not open as it was\n");
            return 1;
        }
        settleVoid(opened->close());
        opened.reset();
        const double bareOpen = bareMs(path, "PRAGMA user_version");
        const double pageCheck = bareMs(path, "PRAGMA quick_check(1)");
        if (sample < 0)
            continue; // warm-up: the file is in the page cache from here on
        store.values << ms;
        bare.values << bareOpen;
        check.values << pageCheck;
    }
    std::printf("Local database of %.1f MB, opened at start (file in the page cache); figures "
                "are min / median / max (count)\n\n",
                QFileInfo(path).size() / 1048576.0);
    std::printf("  %-62s %s\n", "LocalStore::openAt (with the damage check, on its thread)",
                qPrintable(store.text()));
    std::printf("  %-62s %s\n", "bare: sqlite3 open + PRAGMA user_version",
                qPrintable(bare.text()));
    std::printf("  %-62s %s\n\n", "bare: sqlite3 open + PRAGMA quick_check(1)",
                qPrintable(check.text()));
    return 0;
}
