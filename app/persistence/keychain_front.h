#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>

#include "core/json.h"

namespace quibbet {

// The one front of the keychain for everything above it: settings, tokens,
// session values and cached account records. One rule for failures: nothing
// throws. A store or decoding failure is logged after the operation's own
// text and the operation answers its default (absent, false, nothing), so a
// broken keychain reads as a signed-out user instead of ending the sequence
// that asked.
class KeychainFront {
public:
    static QCoro::Task<std::optional<QString>> read(QString key, QString failureText);
    static QCoro::Task<bool> write(QString key, QString value, QString failureText);
    static QCoro::Task<bool> remove(QString key, QString failureText);

    // A JSON record: absent for a missing item, an empty text or "null".
    // `failureText` empty: a failure answers absent without a log line.
    template <typename Record>
    static QCoro::Task<std::optional<Record>> readRecord(QString key, QString failureText);

    static void logFailure(const QString& text, const std::exception& error);
    static QString describe(const std::exception& error);

private:
    // The raw text, or the failure (already described).
    static QCoro::Task<std::optional<QString>> readOrThrow(QString key);
};

template <typename Record>
QCoro::Task<std::optional<Record>> KeychainFront::readRecord(QString key, QString failureText) {
    try {
        const std::optional<QString> text = co_await readOrThrow(key);
        if (!text || text->isEmpty() || *text == QLatin1String("null")) {
            co_return std::nullopt;
        }
        std::optional<Record> record = Record::fromJson(json::parseObject(text->toUtf8()));
        co_return record;
    } catch (const std::exception& error) {
        if (!failureText.isEmpty()) {
            logFailure(failureText, error);
        }
    }
    co_return std::nullopt;
}

}  // namespace quibbet
