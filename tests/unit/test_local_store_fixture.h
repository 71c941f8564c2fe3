#pragma once

// What the local store tests share: a direct SQLite connection to look into (and damage) the
// store's file the way nothing in the app does, and a capture of the store's log lines.

#include "core/store/local_store.h"
#include "support/settle.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

namespace palvio::test {

// A second connection to a store's file.
class RawDatabase {
public:
    explicit RawDatabase(const QString &path) {
        if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~RawDatabase() { sqlite3_close(m_db); }
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    // Runs statements; the SQLite error text, empty on success.
    QString exec(const QString &sql) {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
            return {};
        const QString error = QString::fromUtf8(message);
        sqlite3_free(message);
        return error.isEmpty() ? QStringLiteral("failed") : error;
    }

    // Each row's first (or `index`) column as text (null as an invalid QVariant is not needed
    // here).
    QStringList column(const QString &sql, int index = 0) {
        QStringList values;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) !=
            SQLITE_OK)
            qFatal("bad query %s: %s", qPrintable(sql), sqlite3_errmsg(m_db));
        while (sqlite3_step(statement) == SQLITE_ROW)
            values << QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, index)));
        sqlite3_finalize(statement);
        return values;
    }

    QString value(const QString &sql) {
        const QStringList values = column(sql);
        return values.isEmpty() ? QString() : values.first();
    }

private:
    sqlite3 *m_db = nullptr;
};

// Collects the lines of the store's logging category while it lives (from any thread), and
// passes every message on to the handler that was installed before.
class StoreLog {
public:
    StoreLog() {
        s_current = this;
        s_previous = qInstallMessageHandler(&handle);
    }
    ~StoreLog() {
        qInstallMessageHandler(s_previous);
        s_current = nullptr;
    }
    StoreLog(const StoreLog &) = delete;
    StoreLog &operator=(const StoreLog &) = delete;

    // The lines so far, forgetting them.
    QStringList take() {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (StoreLog *log = s_current;
            log && context.category && qstrcmp(context.category, "palvio.store") == 0) {
            QMutexLocker lock(&log->m_mutex);
            log->m_lines << text;
        }
        if (s_previous)
            s_previous(type, context, text);
    }

    inline static StoreLog *s_current = nullptr;
    inline static QtMessageHandler s_previous = nullptr;
    QMutex m_mutex;
    QStringList m_lines;
};

// The store as the tests hold it: released by closing it first. Without this the store's
// thread would close the file after the test, racing the removal of its temporary folder.
inline std::shared_ptr<LocalStore> closedOnRelease(std::shared_ptr<LocalStore> store) {
    if (!store)
        return store;
    LocalStore *raw = store.get();
    return std::shared_ptr<LocalStore>(raw, [owner = std::move(store)](LocalStore *) mutable {
        settleVoid(owner->close());
        owner.reset();
    });
}

inline std::shared_ptr<LocalStore> openStore(const QString &path) {
    std::shared_ptr<LocalStore> store = *settle(LocalStore::openAt(path)).value;
    if (!store)
        qFatal("could not open %s", qPrintable(path));
    return closedOnRelease(std::move(store));
}

} // namespace palvio::test
