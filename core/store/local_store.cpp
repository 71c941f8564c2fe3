/*
 * Runs the store's database work on a worker thread and hands the results back to whoever awaits
 * them. A public operation moves its arguments into a lambda, submit() posts that as a ResultJob,
 * and the job answers through a future that awaitResult() waits for. The lambdas hold values and
 * not the store, so a pending operation does not need the store to be alive. openFile() posts the
 * opening the same way and builds the store only once that has succeeded.
 */
#include "core/store/local_store.h"

#include "core/store/store_database.h"
#include "core/store/store_worker.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>
#include <QUuid>

#include <exception>
#include <type_traits>

namespace palvio {

namespace {

// A store operation as a job: its result reaches the awaiting thread through a future.
template <typename T, typename Work> class ResultJob final : public StoreJob {
public:
    explicit ResultJob(Work work)
        : m_work(std::move(work)) {
        m_promise.start();
    }
    // Gives the answer that run() did not: T{} is false for a bool, an empty list, or no value for
    // an optional. A promise destroyed unfinished would cancel its future and leave the awaiter no
    // result to take.
    ~ResultJob() override {
        if (m_ran)
            return;
        // Never ran (or failed unexpectedly): the awaiter still resumes, with the empty result.
        if constexpr (!std::is_void_v<T>)
            m_promise.addResult(T{});
        m_promise.finish();
    }

    QFuture<T> future() { return m_promise.future(); }

    void run(StoreDatabase &database) override {
        try {
            if constexpr (std::is_void_v<T>)
                m_work(database);
            else
                m_promise.addResult(m_work(database));
        } catch (const std::exception &e) {
            qCDebug(lcStore).noquote() << "[LocalStore] operation failed:" << e.what();
            return;
        }
        m_ran = true;
        m_promise.finish();
    }

private:
    Work m_work;
    QPromise<T> m_promise;
    // True once the work has returned and its result is in the promise; the destructor then must
    // not answer a second time. It stays false when the work threw.
    bool m_ran = false;
};

template <typename T, typename Work> QFuture<T> post(StoreWorker *worker, Work work) {
    auto job = std::make_unique<ResultJob<T, Work>>(std::move(work));
    // Taken before the job is moved away: after the post `job` is null, and the worker may already
    // have run and destroyed it.
    QFuture<T> future = job->future();
    if (worker) {
        worker->post(std::move(job));
    } else {
        // A store without a database: answers at once, as a closed one does.
        StoreDatabase none;
        // Runs on the calling thread with a database that was never opened. The job is destroyed
        // on return, so the future is finished by then even if the work threw.
        job->run(none);
    }
    return future;
}

// Takes no store: the store may be gone by the time the result arrives.
template <typename T> QCoro::Task<T> awaitResult(QFuture<T> future) {
    if constexpr (std::is_void_v<T>)
        co_await future;
    else {
        T result = co_await future;
        co_return result;
    }
}

// What the opening job answers. Its default is what ResultJob's destructor delivers, so openFile()
// logs the text below as the reason when the worker ends without running the job.
struct Opened {
    bool ok = false; // a job that never ran is a failure
    StoreDatabase::Opening opening{.error = QStringLiteral("the database thread stopped")};
};

void logOpenFailure(const QString &error) {
    qCDebug(lcStore).noquote() << "[LocalStore] Could not open the local database: " + error;
}

} // namespace

// Leaves m_worker null, so post() runs each operation against an unopened database; the path and
// the claim owner stay empty.
LocalStore::LocalStore(QObject *parent)
    : QObject(parent) {}

// The owner reads like "4711/" followed by a random UUID. The process id alone would be the same
// for two stores in one process, and the claims of one would count as the other's.
LocalStore::LocalStore(QString path, std::unique_ptr<StoreWorker> worker)
    : m_path(std::move(path))
    , m_owner(QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/') +
              QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_worker(std::move(worker)) {}

// Lets the worker finish what is queued and close the file on its own thread.
LocalStore::~LocalStore() = default;

// The id "a.b/7" gives "inbox_ab7.db". No path separator is left, so the file lies directly in the
// chosen folder.
QString LocalStore::fileNameFor(const QString &staffId) {
    QString name = QStringLiteral("inbox_");
    name.reserve(name.size() + staffId.size() + 3);
    for (const QChar c : staffId) {
        const char16_t unit = c.unicode();
        if ((unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
            (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'-')
            name.append(c);
    }
    name.append(QLatin1String(".db"));
    return name;
}

QCoro::Task<std::shared_ptr<LocalStore>> LocalStore::open(QString staffId, QString directory) {
    if (directory.isEmpty())
        directory = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // writableLocation() gives an empty string when it knows no folder; a path built from that
    // would be relative to the working directory.
    if (directory.isEmpty()) {
        logOpenFailure(QStringLiteral("no folder for app data is known"));
        co_return std::shared_ptr<LocalStore>();
    }
    const QString path = QDir(directory).filePath(fileNameFor(staffId));
    // Awaited into a variable: g++ 12 mishandles temporaries in "co_return co_await".
    std::shared_ptr<LocalStore> store = co_await openFile(path, true);
    co_return store;
}

QCoro::Task<std::shared_ptr<LocalStore>> LocalStore::openAt(QString path) {
    return openFile(std::move(path), false);
}

QCoro::Task<std::shared_ptr<LocalStore>> LocalStore::openFile(QString path, bool createFolder) {
    // Each store gets a worker of its own. It belongs to this frame until the store is built, so a
    // failed opening ends it as well.
    std::unique_ptr<StoreWorker> worker = StoreWorker::start();
    if (!worker) {
        logOpenFailure(QStringLiteral("no thread could be started for it"));
        co_return std::shared_ptr<LocalStore>();
    }
    // Made before the co_await, not inside it: g++ 12 destroys a lambda that is written in a
    // co_await expression twice.
    auto openJob = [path, createFolder](StoreDatabase &database) {
        Opened result;
        result.ok = database.open(path, createFolder, result.opening);
        return result;
    };
    const QFuture<Opened> opening = post<Opened>(worker.get(), std::move(openJob));
    const Opened opened = co_await opening;
    const StoreDatabase::Opening &how = opened.opening;
    // A name in keptAs means that a damaged file was moved aside. That is told even when the new
    // database could not be opened, since the old file now has another name.
    if (!how.keptAs.isEmpty()) {
        QString told = QStringLiteral("[LocalStore] The local database was damaged (%1); it was "
                                      "kept as %2")
                           .arg(how.damage, how.keptAs);
        if (opened.ok)
            told += QStringLiteral(" and a new one made, with %1 queued or refused messages "
                                   "carried over")
                        .arg(how.carriedOver);
        qCWarning(lcStore).noquote() << told;
    }
    if (!opened.ok) {
        logOpenFailure(how.error);
        co_return std::shared_ptr<LocalStore>(); // the worker ends with its closed connection
    }
    // Built in its own statement and from a copy of the parameter: g++ 12 frees a parameter that
    // is moved from inside a co_return expression once more when the frame is destroyed.
    std::shared_ptr<LocalStore> store(new LocalStore(QString(path), std::move(worker)));
    store->m_rebuilt = !how.keptAs.isEmpty();
    store->m_carriedOver = how.carriedOver;
    co_return store;
}

// Not a coroutine: the job is posted during the call itself, so operations queue in the order of
// the calls, not of the awaits. The worker is used only for posting; the returned task holds just
// the future.
template <typename T, typename Work> QCoro::Task<T> LocalStore::submit(Work work) {
    return awaitResult(post<T>(m_worker.get(), std::move(work)));
}

// Conversations and bookings share objects() and saveObjects(); the List value picks which is
// meant.
QCoro::Task<QList<QJsonObject>> LocalStore::conversations() {
    return submit<QList<QJsonObject>>(
        [](StoreDatabase &db) { return db.objects(StoreDatabase::List::conversations); });
}

QCoro::Task<> LocalStore::saveConversations(QList<QJsonObject> list, bool replaceAll) {
    // The list is encoded on the worker: a long list takes long to turn into text.
    return submit<void>([list = std::move(list), replaceAll](StoreDatabase &db) {
        db.saveObjects(StoreDatabase::List::conversations, list, replaceAll);
    });
}

QCoro::Task<std::optional<QJsonObject>> LocalStore::thread(QString conversationId) {
    return submit<std::optional<QJsonObject>>(
        [conversationId = std::move(conversationId)](StoreDatabase &db) {
            return db.thread(conversationId);
        });
}

QCoro::Task<> LocalStore::saveThread(QString conversationId, QJsonObject json) {
    return submit<void>([conversationId = std::move(conversationId), json = std::move(json)](
                            StoreDatabase &db) { db.saveThread(conversationId, json); });
}

QCoro::Task<QList<QJsonObject>> LocalStore::bookings() {
    return submit<QList<QJsonObject>>(
        [](StoreDatabase &db) { return db.objects(StoreDatabase::List::bookings); });
}

QCoro::Task<> LocalStore::saveBookings(QList<QJsonObject> list, bool replaceAll) {
    return submit<void>([list = std::move(list), replaceAll](StoreDatabase &db) {
        db.saveObjects(StoreDatabase::List::bookings, list, replaceAll);
    });
}

QCoro::Task<std::optional<QString>> LocalStore::cursor(QString key) {
    return submit<std::optional<QString>>(
        [key = std::move(key)](StoreDatabase &db) { return db.cursor(key); });
}

QCoro::Task<> LocalStore::setCursor(QString key, QString value) {
    return submit<void>([key = std::move(key), value = std::move(value)](StoreDatabase &db) {
        db.setCursor(key, value);
    });
}

// The answer is also false when the work throws, since that is the empty result of a bool. An
// invalid `createdAt` is stored as 0; one second past the start of 1970 in UTC is stored as 1000.
QCoro::Task<bool> LocalStore::enqueue(QString conversationId, QDateTime createdAt, QString id,
                                      QString text, std::optional<QString> workspace) {
    return submit<bool>([conversationId = std::move(conversationId),
                         createdAt = std::move(createdAt), id = std::move(id),
                         text = std::move(text),
                         workspace = std::move(workspace)](StoreDatabase &db) {
        // Converted here: a local time needs the time-zone files.
        return db.enqueue(conversationId, createdAt.isValid() ? createdAt.toMSecsSinceEpoch() : 0,
                          id, text, workspace);
    });
}

QCoro::Task<QList<QueuedMessage>> LocalStore::outbox(std::optional<QString> conversationId) {
    return submit<QList<QueuedMessage>>(
        [conversationId = std::move(conversationId)](StoreDatabase &db) {
            return db.outbox(conversationId);
        });
}

QCoro::Task<> LocalStore::dequeue(QString id) {
    return submit<void>([id = std::move(id)](StoreDatabase &db) { db.dequeue(id); });
}

// The owner id is copied into the job, so the worker thread does not read the store's members. The
// limit goes on as a count of milliseconds: the default of two minutes is 120000.
QCoro::Task<bool> LocalStore::claim(QString id, std::chrono::milliseconds staleAfter) {
    return submit<bool>([id = std::move(id), owner = m_owner,
                         stale = qint64(staleAfter.count())](StoreDatabase &db) {
        // Read on the worker, right when the claim is written: claims of other processes are
        // compared with it.
        return db.claim(id, owner, QDateTime::currentMSecsSinceEpoch(), stale);
    });
}

QCoro::Task<> LocalStore::release(QString id) {
    return submit<void>(
        [id = std::move(id), owner = m_owner](StoreDatabase &db) { db.release(id, owner); });
}

QCoro::Task<> LocalStore::recordAttempt(QString id) {
    return submit<void>([id = std::move(id)](StoreDatabase &db) { db.recordAttempt(id); });
}

QCoro::Task<bool> LocalStore::refuse(QString id, QString reason) {
    return submit<bool>([id = std::move(id), reason = std::move(reason)](StoreDatabase &db) {
        return db.refuse(id, reason);
    });
}

QCoro::Task<QList<QueuedMessage>> LocalStore::refused(std::optional<QString> conversationId) {
    return submit<QList<QueuedMessage>>(
        [conversationId = std::move(conversationId)](StoreDatabase &db) {
            return db.refused(conversationId);
        });
}

// The time is converted as in enqueue(): an invalid one becomes 0.
QCoro::Task<bool> LocalStore::retryRefused(QString id, QDateTime createdAt) {
    return submit<bool>([id = std::move(id), createdAt = std::move(createdAt)](StoreDatabase &db) {
        return db.retryRefused(id, createdAt.isValid() ? createdAt.toMSecsSinceEpoch() : 0);
    });
}

QCoro::Task<> LocalStore::discardRefused(QString id) {
    return submit<void>([id = std::move(id)](StoreDatabase &db) { db.discardRefused(id); });
}

QCoro::Task<> LocalStore::clear() {
    return submit<void>([](StoreDatabase &db) { db.clear(); });
}

// Takes the business being left, not the one chosen, because messages without a business are
// marked with this name.
QCoro::Task<> LocalStore::leaveWorkspace(QString workspace) {
    return submit<void>(
        [workspace = std::move(workspace)](StoreDatabase &db) { db.leaveWorkspace(workspace); });
}

// An ordinary job, so it runs behind those posted before it. The worker stays until the store is
// destroyed; operations called after this still go through it and find the database closed.
QCoro::Task<> LocalStore::close() {
    return submit<void>([](StoreDatabase &db) { db.close(); });
}

} // namespace palvio
