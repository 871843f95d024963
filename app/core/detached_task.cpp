#include "detached_task.h"

#include <exception>

namespace quibbet {

namespace detail {
// Awaits the task and turns whatever it throws into a warning. The category is kept by reference,
// so it must outlive the task.
QCoro::Task<void> logFailure(QCoro::Task<void> task, QString what, const QLoggingCategory& category) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        qCWarning(category).noquote() << what << error.what();
    } catch (...) {
        qCWarning(category).noquote() << what << "unknown error";
    }
}
}  // namespace detail

}  // namespace quibbet
