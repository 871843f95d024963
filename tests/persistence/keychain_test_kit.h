#pragma once

#include <QCoroTask>
#include <QProcess>

#include "await.h"
#include "persistence/keychain_store.h"

namespace quibbet::test {

inline std::optional<QString> stored(const QString& key) {
    return await(KeychainStore::read(key));
}
inline void store(const QString& key, const QString& value) {
    await(KeychainStore::write(key, value));
}

// What `secret-tool` — another client of the same Secret Service — sees under our service name.
inline std::optional<QString> secretToolLookup(const QString& key) {
    QProcess tool;
    tool.start("secret-tool", {"lookup", "server", KeychainStore::kServiceName, "user", key});
    tool.waitForFinished(10000);
    if (tool.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

}  // namespace quibbet::test
