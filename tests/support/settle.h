#pragma once

#include "core/api/api_errors.h"

#include <QCoroTask>
#include <QString>
#include <QTest>
#include <exception>
#include <optional>

namespace palvio::test {

// How an operation ended, so tests can compare it with a row of a table.
struct Ending {
    enum Kind { ok, api, expired, transport };
    Kind kind = ok;
    QString text; // the ApiException's sentence

    static Ending of(std::exception_ptr error) {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &e) {
            return {api, e.error()};
        } catch (const SessionExpired &) {
            return {expired, {}};
        } catch (const std::exception &e) {
            return {transport, QString::fromUtf8(e.what())};
        }
    }
};

template <typename T> struct Settled {
    std::optional<T> value;
    Ending ending;
};

// Runs a task to its end in the test's event loop and says how it ended. Unlike
// QCoro::waitFor, a throwing task does not hang the test.
template <typename T> Settled<T> settle(QCoro::Task<T> task, int timeoutMs = 60000) {
    Settled<T> result;
    std::exception_ptr error;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        try {
            result.value = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = body();
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
        qFatal("a task did not finish in time");
    result.ending = Ending::of(error);
    return result;
}

inline Ending settleVoid(QCoro::Task<> task, int timeoutMs = 60000) {
    std::exception_ptr error;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = body();
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
        qFatal("a task did not finish in time");
    return Ending::of(error);
}

// The same for a task whose result the test does not need.
template <typename T> Ending settleVoid(QCoro::Task<T> task, int timeoutMs = 60000) {
    return settle(std::move(task), timeoutMs).ending;
}

} // namespace palvio::test
