#pragma once

#include "core/store/queued_message.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace palvio {

class StoreWorker;

// The staff member's local database: the cached conversation list, threads and bookings that
// screens show before the service answers, the cursors of the incremental syncs, and the
// outbox of messages typed while the service could not be reached.
//
// Every operation runs on the store's own worker thread, in the order the operations were
// called, and is awaited from the UI thread, which never waits on the disk. Nothing here
// throws: a failure is written to the log ("[LocalStore] ...") and gives the empty result.
// The store may be closed or destroyed while operations are pending: those called before run
// as usual (a queued message is still written), those called after a close give empty
// results, and every awaiter is resumed.
class LocalStore : public QObject {
    Q_OBJECT
public:
    ~LocalStore() override;

    // "inbox_" + the id with every character outside [A-Za-z0-9_-] removed + ".db".
    static QString fileNameFor(const QString &staffId);

    // The staff member's database in `directory`, by default the app's local data folder
    // (created when missing). Null, with "[LocalStore] Could not open the local database: ..."
    // in the log, when it cannot be opened: the folder or the file cannot be read or written,
    // the disk is full.
    //
    // A damaged file (not a database, or one whose pages SQLite cannot read) is not a reason
    // to run without a store: the queued and refused messages that can still be read are
    // taken from it, it is moved aside as "<file>.damaged-<date and time>" (with its log
    // files; the two most recent such copies are kept), and a new database holding those
    // messages takes its place. rebuilt() then says so.
    static QCoro::Task<std::shared_ptr<LocalStore>> open(QString staffId, QString directory = {});
    // The database at `path`, created when absent and brought to the current schema; as open()
    // for a file that cannot be used.
    static QCoro::Task<std::shared_ptr<LocalStore>> openAt(QString path);

    // The file was found damaged when the store opened, and this store is the new one made in
    // its place (see open()).
    bool rebuilt() const { return m_rebuilt; }
    // How many queued and refused messages were read from the damaged file into this one.
    int carriedOver() const { return m_carriedOver; }

    // The cached conversation objects, most recent message first.
    QCoro::Task<QList<QJsonObject>> conversations();
    // Stores each object under its "id" (objects without one are skipped), replacing an
    // object with the same id; with `replaceAll` the list replaces every cached conversation
    // (an empty list empties it). Done in one transaction.
    QCoro::Task<> saveConversations(QList<QJsonObject> list, bool replaceAll);

    // The cached thread reply of a conversation; none when there is none.
    QCoro::Task<std::optional<QJsonObject>> thread(QString conversationId);
    QCoro::Task<> saveThread(QString conversationId, QJsonObject json);

    // As conversations, for bookings, most recently updated first.
    QCoro::Task<QList<QJsonObject>> bookings();
    QCoro::Task<> saveBookings(QList<QJsonObject> list, bool replaceAll);

    // A sync cursor ("conversations_since", "bookings_since"); none when absent or unreadable.
    QCoro::Task<std::optional<QString>> cursor(QString key);
    QCoro::Task<> setCursor(QString key, QString value);

    // Queues a message, replacing a queued one with the same id. Once this has finished with
    // true the message is on disk: it survives the app being killed. False when it could not be
    // written (disk full, I/O error, closed store): nothing holds the message then.
    // `workspace` is the business it is written in ("" when none is chosen); it is sent there
    // whatever business is in use by then.
    QCoro::Task<bool> enqueue(QString conversationId, QDateTime createdAt, QString id, QString text,
                              std::optional<QString> workspace = std::nullopt);
    // The queued messages, of one conversation or of all, oldest first.
    QCoro::Task<QList<QueuedMessage>> outbox(std::optional<QString> conversationId = std::nullopt);
    // Also drops the message's claim.
    QCoro::Task<> dequeue(QString id);

    // Sending a queued message claims it first, so that two copies of the app on one database
    // (two processes) never both send it. The claim is this store's: each store gets an owner
    // id of its own when it opens (claimOwner()).
    //
    // True when this store now holds the message: nobody held it, this store already did (the
    // claim is renewed), or another owner's claim is older than `staleAfter`, which is taken
    // as the claim of a process that died while sending. A send that may outlast
    // `staleAfter` claims again on the way. False when another owner holds it, when the
    // message is no longer queued (sent and dequeued by someone else), and on failure
    // ("[LocalStore] outbox claim failed: ..."), since an unclaimed message is safer unsent.
    static constexpr std::chrono::milliseconds defaultClaimStaleAfter{std::chrono::minutes(2)};
    QCoro::Task<bool> claim(QString id,
                            std::chrono::milliseconds staleAfter = defaultClaimStaleAfter);
    // Gives up this store's claim on the message (after a failed send); another owner's claim
    // stays.
    QCoro::Task<> release(QString id);
    QString claimOwner() const { return m_owner; }
    // Counts a delivery that failed for want of a connection.
    QCoro::Task<> recordAttempt(QString id);

    // Takes a queued message the service refused out of the outbox and keeps it, with the
    // service's reason as `lastError`, until it is retried or discarded. True when moved.
    QCoro::Task<bool> refuse(QString id, QString reason);
    // The refused messages, of one conversation or of all, oldest first.
    QCoro::Task<QList<QueuedMessage>> refused(std::optional<QString> conversationId = std::nullopt);
    // Queues a refused message again, as typed at `createdAt`. True when moved.
    QCoro::Task<bool> retryRefused(QString id, QDateTime createdAt);
    QCoro::Task<> discardRefused(QString id);

    // Deletes every cached conversation, thread, booking, sync cursor, queued and refused
    // message, all or nothing.
    virtual QCoro::Task<> clear();
    // Leaving the business `workspace` for another: deletes every cached conversation, thread,
    // booking and sync cursor, all or nothing. Queued and refused messages are kept (typed text
    // is never thrown away); those that did not yet name their business are marked with
    // `workspace`, where they were written.
    virtual QCoro::Task<> leaveWorkspace(QString workspace);
    // Closes the database after the operations already called; later ones give empty results.
    virtual QCoro::Task<> close();

    QString path() const { return m_path; }

protected:
    // A store without a database, for stand-ins that override clear() and close(); its other
    // operations give empty results.
    explicit LocalStore(QObject *parent = nullptr);

private:
    LocalStore(QString path, std::unique_ptr<StoreWorker> worker);
    static QCoro::Task<std::shared_ptr<LocalStore>> openFile(QString path, bool createFolder);
    template <typename T, typename Work> QCoro::Task<T> submit(Work work);

    QString m_path;
    // A random id made at open: one per store, so one per process on a given file.
    QString m_owner;
    std::unique_ptr<StoreWorker> m_worker;
    bool m_rebuilt = false;
    int m_carriedOver = 0;
};

} // namespace palvio
