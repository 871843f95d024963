#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quibbet {

// A sequence outlived its time limit.
class TimeoutError : public std::runtime_error {
public:
    TimeoutError() : std::runtime_error("The operation timed out") {}
};

// Tells waiters that a shared piece of work has ended.
class Completion : public QObject {
    Q_OBJECT
public:
    bool done = false;
Q_SIGNALS:
    void finished(int unused);
};

namespace detail {
template <typename T>
struct TimedSlot {
    std::optional<T> value;
    std::exception_ptr error;
    Completion completion;
};

template <typename T>
QCoro::Task<void> driveInto(QCoro::Task<T> task, std::shared_ptr<TimedSlot<T>> slot) {
    try {
        T result = co_await task;
        slot->value.emplace(std::move(result));
    } catch (...) {
        slot->error = std::current_exception();
    }
    slot->completion.done = true;
    Q_EMIT slot->completion.finished(0);
}
}  // namespace detail

// Waits for `task` at most `limit`; past it throws TimeoutError. The task
// itself runs on and its late result is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto slot = std::make_shared<detail::TimedSlot<T>>();
    auto driver = detail::driveInto(std::move(task), slot);
    if (!slot->completion.done) {
        auto finished = qCoro(&slot->completion, &Completion::finished, limit);
        const auto signalled = co_await finished;
        if (!signalled && !slot->completion.done) {
            throw TimeoutError();
        }
    }
    if (slot->error) {
        std::rethrow_exception(slot->error);
    }
    T result = std::move(*slot->value);
    co_return result;
}

// Pauses the calling coroutine without blocking the event loop.
inline QCoro::Task<void> sleepFor(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

}  // namespace quibbet
