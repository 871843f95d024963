#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

namespace quibbet {

// The credential store could not be reached or refused the operation.
class KeychainError : public std::runtime_error {
public:
    explicit KeychainError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Text values in the operating system's credential store (the Secret Service
// on Linux, the keychain on macOS), one item per key under one service name.
// The insecure plaintext fallback of QtKeychain stays off: without a
// credential store, operations fail with KeychainError.
class KeychainStore {
public:
    static constexpr const char* kServiceName = "app.quibbet.desktop";

    // Absent when there is no item for the key. Reads of one key asked for
    // while one is under way share its answer.
    static QCoro::Task<std::optional<QString>> read(QString key);
    // Replaces the item as a whole: a failed write leaves the old value.
    static QCoro::Task<void> write(QString key, QString value);
    // Deleting a key that is not there succeeds.
    static QCoro::Task<void> remove(QString key);
};

}  // namespace quibbet
