#pragma once

// Work too long for the UI thread, run on Qt's global thread pool and awaited.

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace palvio {

// Runs `work` on a pool thread and hands its result back to the awaiting coroutine's thread; an
// exception `work` throws is thrown there instead.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> onPoolThread(Work work) {
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    Result result = co_await done;
    co_return result;
}

} // namespace palvio
