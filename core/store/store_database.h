#pragma once

#include "core/store/queued_message.h"
#include "core/store/store_recovery.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <optional>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace palvio {

Q_DECLARE_LOGGING_CATEGORY(lcStore)

// The SQLite connection of one local store and every operation on it, run synchronously. Only
// the store's worker thread touches it. No operation throws or reports failure: each writes
// its "[LocalStore] ..." line to the log and gives its empty result, and a closed connection
// behaves like a broken one.
class StoreDatabase {
public:
    // The two cached lists, stored alike: one JSON object per row, keyed by its "id" and
    // ordered by a date taken from the object.
    enum class List { conversations, bookings };

    StoreDatabase() = default;
    ~StoreDatabase();
    StoreDatabase(const StoreDatabase &) = delete;
    StoreDatabase &operator=(const StoreDatabase &) = delete;

    // How an open went beyond its result.
    struct Opening {
        // Why the file could not be used, when it could not.
        QString error;
        // Set when the file was found damaged: what was wrong, and the name it was kept under
        // before a new database took its place.
        QString damage;
        QString keptAs;
        // The queued and refused messages read from the damaged file into the new one.
        int carriedOver = 0;
    };

    // Opens, creating when absent, the file at `path`, checks that it reads and writes, and
    // brings its schema to the current version. With `createFolder` the file's folder is made
    // first. A damaged file (see store_recovery.h) has the messages that can still be read
    // taken from it, is moved aside (the two most recent damaged copies are kept), and a new
    // database with those messages takes its place. On failure the connection stays closed
    // and `opening.error` says why; a failure of the environment leaves the file as it was.
    bool open(const QString &path, bool createFolder, Opening &opening);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // The date a cached object of `list` is ordered by, in milliseconds since the epoch: its
    // "lastMessageAt" (conversations) or "updatedAt" (bookings), else its "updatedAt" or
    // "createdAt", whichever first reads as an ISO-8601 date-time; 0 when none does. Rows of
    // the same date are read in the order they were written.
    static qint64 orderingDate(List list, const QJsonObject &object);

    QList<QJsonObject> objects(List list);
    void saveObjects(List list, const QList<QJsonObject> &objects, bool replaceAll);
    std::optional<QJsonObject> thread(const QString &conversationId);
    void saveThread(const QString &conversationId, const QJsonObject &json);
    std::optional<QString> cursor(const QString &key);
    void setCursor(const QString &key, const QString &value);
    // `workspace` none leaves the row's business null (unknown).
    bool enqueue(const QString &conversationId, qint64 createdAtMs, const QString &id,
                 const QString &text, const std::optional<QString> &workspace);
    QList<QueuedMessage> outbox(const std::optional<QString> &conversationId);
    QList<QueuedMessage> refused(const std::optional<QString> &conversationId);
    bool refuse(const QString &id, const QString &reason);
    bool retryRefused(const QString &id, qint64 createdAtMs);
    void discardRefused(const QString &id);
    // Also drops the row's claim.
    void dequeue(const QString &id);
    // True when `owner` now holds the queued row `id`: nobody held it, `owner` already did, or
    // another owner's claim was made before nowMs - staleAfterMs. False for a row that is not
    // queued, and on failure (logged).
    bool claim(const QString &id, const QString &owner, qint64 nowMs, qint64 staleAfterMs);
    // Drops `owner`'s claim on `id`; another owner's claim stays.
    void release(const QString &id, const QString &owner);
    void recordAttempt(const QString &id);
    void clear();
    // Deletes the cached conversations, threads, bookings and cursors, all or nothing; queued
    // and refused messages stay, those without a business marked with `workspace`.
    void leaveWorkspace(const QString &workspace);

private:
    bool hasColumn(const char *table, const char *column);
    bool exec(const char *sql);
    sqlite3_stmt *statement(const char *sql);
    QString lastError() const;
    // Opens and checks the file at `path`; the failure and `error` when it is not usable, with
    // the connection left open after damage so that what is readable can be read.
    store_recovery::Failure openChecked(const QString &path, QString &error);
    bool migrate(int fromVersion, QString &error, int &code);
    int carryOver(const QList<QueuedMessage> &rows, const char *insert);
    static bool processAlive(const QString &owner);
    QList<QueuedMessage> queuedRows(const char *select,
                                    const std::optional<QString> &conversationId, const char *what);
    bool moveRow(const char *copy, const QString &firstValue, qint64 orFirstNumber,
                 bool numberFirst, const char *remove, const QString &id, const char *what);
    // Rolls back the open transaction, if any, and logs `what` with the error that caused it.
    void abandonTransaction(const char *what);

    sqlite3 *m_db = nullptr;
    // Prepared once per connection: the same few statements run on every call.
    std::unordered_map<const char *, sqlite3_stmt *> m_statements;
    // The JSON text of the row being written, reused from row to row.
    QByteArray m_text;
};

} // namespace palvio
