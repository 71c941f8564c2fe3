#pragma once

#include <memory>

namespace palvio {

class StoreDatabase;

// One unit of work for a store's worker thread. Every job ends exactly once: run on the worker,
// or, when it never gets there, destroyed unrun; either way whoever waits for it is released.
class StoreJob {
public:
    virtual ~StoreJob() = default;
    virtual void run(StoreDatabase &database) = 0;
};

// The thread that owns one store's SQLite connection. Jobs run one at a time in the order they
// were posted, so the store's operations take effect in the order they were called.
//
// The thread outlives its StoreWorker: finish() lets the queued jobs run, closes the
// connection and ends the thread without waiting for it, so the caller (the UI thread) never
// waits on the disk. Threads still finishing when the process exits are waited for then.
class StoreWorker {
public:
    // A new thread with a closed connection; null when no thread could be started.
    static std::unique_ptr<StoreWorker> start();
    ~StoreWorker(); // finish()

    void post(std::unique_ptr<StoreJob> job);
    // Runs what is queued, closes the connection and ends the thread. Later jobs run at once
    // on the calling thread against a closed connection.
    void finish();

    struct Queue;

private:
    explicit StoreWorker(std::shared_ptr<Queue> queue);
    std::shared_ptr<Queue> m_queue;
};

} // namespace palvio
