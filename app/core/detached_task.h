#pragma once

#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>

namespace quibbet {

namespace detail {
QCoro::Task<void> logFailure(QCoro::Task<void> task, QString what, const QLoggingCategory& category);
}  // namespace detail

// Lets a sequence started from a click or a key run to its end with nobody
// waiting for it; what it throws ends up in the log after `what`.
inline void runDetached(QCoro::Task<void> task, const QString& what, const QLoggingCategory& category) {
    [[maybe_unused]] QCoro::Task<void> running = detail::logFailure(std::move(task), what, category);
}

}  // namespace quibbet
