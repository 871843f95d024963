#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <stdexcept>

namespace quibbet::test {

// Runs a coroutine to its end on a local event loop and hands back its result,
// or rethrows what it threw. A coroutine that is still waiting after
// `timeoutMs` fails the wait instead of hanging the test.
namespace detail {
struct Outcome {
    bool done = false;
    std::exception_ptr error;
    QEventLoop loop;
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T>* result, Outcome* outcome) {
    try {
        result->emplace(co_await task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    outcome->loop.quit();
}

inline QCoro::Task<void> drive(QCoro::Task<void> task, Outcome* outcome) {
    try {
        co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    outcome->loop.quit();
}

inline void wait(Outcome& outcome, int timeoutMs) {
    if (!outcome.done) {
        QTimer::singleShot(timeoutMs, &outcome.loop, [&outcome] { outcome.loop.quit(); });
        outcome.loop.exec();
    }
    if (!outcome.done) {
        throw std::runtime_error("coroutine did not finish in time");
    }
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
}
}  // namespace detail

template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 30000) {
    std::optional<T> result;
    detail::Outcome outcome;
    auto driver = detail::drive(std::move(task), &result, &outcome);
    detail::wait(outcome, timeoutMs);
    return std::move(*result);
}

inline void await(QCoro::Task<void> task, int timeoutMs = 30000) {
    detail::Outcome outcome;
    auto driver = detail::drive(std::move(task), &outcome);
    detail::wait(outcome, timeoutMs);
}

}  // namespace quibbet::test
