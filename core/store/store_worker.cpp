#include "core/store/store_worker.h"

#include "core/store/store_database.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace palvio {

struct StoreWorker::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::unique_ptr<StoreJob>> jobs;
    bool finishing = false;
};

namespace {

// Worker threads still running. Their last jobs may be writes that were reported to nobody
// yet (a store dropped with work pending), so the process waits for them when it exits.
struct LiveWorkers {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;

    LiveWorkers() {
        // Made first, so destroyed after this object: the threads may still log while the
        // destructor below waits for them.
        lcStore();
    }
    ~LiveWorkers() {
        std::unique_lock lock(mutex);
        // Bounded: a store that is never destroyed must not hang the exit.
        ended.wait_for(lock, std::chrono::seconds(10), [this] { return count == 0; });
    }
};

LiveWorkers &liveWorkers() {
    static LiveWorkers workers;
    return workers;
}

void runJobs(std::shared_ptr<StoreWorker::Queue> queue) {
    StoreDatabase database;
    for (;;) {
        std::unique_ptr<StoreJob> job;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&] { return !queue->jobs.empty() || queue->finishing; });
            if (queue->jobs.empty())
                break;
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        job->run(database);
    }
    database.close();
}

} // namespace

std::unique_ptr<StoreWorker> StoreWorker::start() {
    auto queue = std::make_shared<Queue>();
    LiveWorkers &live = liveWorkers();
    {
        std::lock_guard lock(live.mutex);
        ++live.count;
    }
    try {
        std::thread([queue, &live]() mutable {
            runJobs(std::move(queue));
            // The very last thing the thread does: after this the process may exit.
            std::lock_guard lock(live.mutex);
            --live.count;
            live.ended.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        std::lock_guard lock(live.mutex);
        --live.count;
        return nullptr;
    }
    return std::unique_ptr<StoreWorker>(new StoreWorker(std::move(queue)));
}

StoreWorker::StoreWorker(std::shared_ptr<Queue> queue)
    : m_queue(std::move(queue)) {}

StoreWorker::~StoreWorker() {
    finish();
}

void StoreWorker::post(std::unique_ptr<StoreJob> job) {
    {
        std::lock_guard lock(m_queue->mutex);
        if (!m_queue->finishing) {
            m_queue->jobs.push_back(std::move(job));
            m_queue->wake.notify_one();
            return;
        }
    }
    StoreDatabase closed;
    job->run(closed);
}

void StoreWorker::finish() {
    std::lock_guard lock(m_queue->mutex);
    m_queue->finishing = true;
    m_queue->wake.notify_one();
}

} // namespace palvio
