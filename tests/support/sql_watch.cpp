/*
 * Turns SQLite's own callbacks into counts for one database file. When a connection opens, onOpen
 * asks the current watch whether the file is its own and, if so, installs a row trace and an
 * update hook. These feed countRead and countWrite on whichever thread runs the statement, finding
 * the watch through one atomic pointer, while a mutex guards the per-table and per-statement
 * counts.
 */
#include "sql_watch.h"

#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

namespace palvio::test {

namespace {

// The one watch the hooks report to. SQLite keeps automatic extensions for the whole process,
// so the hook is registered once and looks here on every open.
std::atomic<SqlWatch *> current{nullptr};

int onTrace(unsigned type, void *, void *statement, void *) {
    SqlWatch *watch = current.load();
    if (watch && type == SQLITE_TRACE_ROW)
        watch->countRead(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    return 0;
}

void onUpdate(void *, int, const char *, const char *table, sqlite3_int64) {
    if (SqlWatch *watch = current.load())
        watch->countWrite(table);
}

int onOpen(sqlite3 *db, const char **, const sqlite3_api_routines *) {
    SqlWatch *watch = current.load();
    if (watch && watch->watches(sqlite3_db_filename(db, "main"))) {
        sqlite3_trace_v2(db, SQLITE_TRACE_ROW, onTrace, nullptr);
        sqlite3_update_hook(db, onUpdate, nullptr);
    }
    return SQLITE_OK;
}

// Gives both sides of the comparison in watches() one spelling. If /tmp/link points to /tmp/real,
// then /tmp/link/a.db becomes /tmp/real/a.db, whether or not a.db exists. A link in the last part
// of the path is not followed.
QString canonical(const QString &path) {
    const QFileInfo info(path);
    // The file may not exist yet: its folder is what can be resolved.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

} // namespace

SqlWatch::SqlWatch(QString path)
    : m_path(canonical(path)) {
    static const bool registered = [] {
        return sqlite3_auto_extension(reinterpret_cast<void (*)()>(&onOpen)) == SQLITE_OK;
    }();
    Q_UNUSED(registered)
    current.store(this);
}

SqlWatch::~SqlWatch() {
    SqlWatch *self = this;
    // Clears the pointer only while it still names this watch, so a watch created later stays
    // current.
    current.compare_exchange_strong(self, nullptr);
}

void SqlWatch::reset() {
    const std::lock_guard guard(m_lock);
    m_read = 0;
    m_written = 0;
    m_byTable.clear();
    m_byStatement.clear();
}

bool SqlWatch::watches(const char *fileName) const {
    // A null or empty name, as an in-memory database has, never matches.
    return fileName && *fileName && canonical(QString::fromUtf8(fileName)) == m_path;
}

void SqlWatch::countRead(const char *statement) {
    const std::lock_guard guard(m_lock);
    ++m_read;
    ++m_byStatement[QString::fromUtf8(statement ? statement : "")];
}

void SqlWatch::countWrite(const char *table) {
    const std::lock_guard guard(m_lock);
    ++m_written;
    ++m_byTable[QString::fromUtf8(table ? table : "")];
}

QHash<QString, int> SqlWatch::writtenByTable() const {
    const std::lock_guard guard(m_lock);
    return m_byTable;
}

QHash<QString, int> SqlWatch::readByStatement() const {
    const std::lock_guard guard(m_lock);
    return m_byStatement;
}

QString SqlWatch::summary() const {
    const std::lock_guard guard(m_lock);
    // QHash has no fixed order, so the parts are sorted to give equal counts the same text.
    const auto list = [](const QHash<QString, int> &counts) {
        QStringList parts;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            parts << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        parts.sort();
        return parts.join(QStringLiteral(", "));
    };
    return QStringLiteral("%1 rows read (%2); %3 rows written (%4)")
        .arg(m_read.load())
        .arg(list(m_byStatement))
        .arg(m_written.load())
        .arg(list(m_byTable));
}

} // namespace palvio::test
