/*
 * Wraps each KeychainStore call in a try block and turns what it throws into a log line plus a
 * default answer. Read, write and remove do this here, while the record template in the header
 * reaches the store through readOrThrow and catches for itself.
 */
#include "keychain_front.h"

#include "core/logging.h"
#include "keychain_store.h"

namespace quibbet {

QString KeychainFront::describe(const std::exception& error) {
    if (const auto* keychain = dynamic_cast<const KeychainError*>(&error)) {
        return keychain->message();
    }
    if (const auto* reading = dynamic_cast<const JsonReadError*>(&error)) {
        return reading->message();
    }
    return QString::fromUtf8(error.what());
}

void KeychainFront::logFailure(const QString& text, const std::exception& error) {
    qCWarning(lcPersistence).noquote() << text + describe(error);
}

// Catches nothing itself: a KeychainError surfaces when the task is awaited inside readRecord's
// try block, so one handler there covers store and decoding failures.
QCoro::Task<std::optional<QString>> KeychainFront::readOrThrow(QString key) {
    return KeychainStore::read(std::move(key));
}

QCoro::Task<std::optional<QString>> KeychainFront::read(QString key, QString failureText) {
    try {
        std::optional<QString> value = co_await KeychainStore::read(key);
        co_return value;
    } catch (const std::exception& error) {
        logFailure(failureText, error);
    }
    // A missing item gives the same answer, so only the log tells the two apart.
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainFront::write(QString key, QString value, QString failureText) {
    try {
        co_await KeychainStore::write(key, value);
        co_return true;
    } catch (const std::exception& error) {
        logFailure(failureText, error);
    }
    co_return false;
}

QCoro::Task<bool> KeychainFront::remove(QString key, QString failureText) {
    try {
        co_await KeychainStore::remove(key);
        co_return true;
    } catch (const std::exception& error) {
        logFailure(failureText, error);
    }
    co_return false;
}

}  // namespace quibbet
