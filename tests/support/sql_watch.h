#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <mutex>

namespace palvio::test {

// Counts what SQLite does on every connection this process opens to one database file, on
// whichever thread the connection runs: the rows statements hand back (read) and the rows
// inserted, updated or deleted (written, per table). It hooks each connection as SQLite opens
// it (an automatic extension, then sqlite3_trace_v2 and sqlite3_update_hook), so it sees the
// local store's own connection on its worker thread without any change to the store.
//
// Only connections opened after the watch exists are seen; one watch at a time per process.
// A row replaced by INSERT OR REPLACE counts once, as SQLite reports it once.
class SqlWatch {
public:
    explicit SqlWatch(QString path);
    ~SqlWatch();
    SqlWatch(const SqlWatch &) = delete;
    SqlWatch &operator=(const SqlWatch &) = delete;

    // Counts from zero again.
    void reset();
    int rowsRead() const { return m_read.load(); }
    int rowsWritten() const { return m_written.load(); }
    // Rows written per table, and rows read per statement text.
    QHash<QString, int> writtenByTable() const;
    QHash<QString, int> readByStatement() const;
    // "3 rows read (SELECT ... : 2, ...); 1 row written (meta: 1)", for failure messages.
    QString summary() const;

    // Used by the hooks.
    bool watches(const char *fileName) const;
    void countRead(const char *statement);
    void countWrite(const char *table);

private:
    QString m_path;
    std::atomic<int> m_read{0};
    std::atomic<int> m_written{0};
    mutable std::mutex m_lock;
    QHash<QString, int> m_byTable;
    QHash<QString, int> m_byStatement;
};

} // namespace palvio::test
