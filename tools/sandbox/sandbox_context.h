#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include "atlassian_store.h"
#include "sandbox_store.h"

namespace quibbet::sandbox {

// What the route areas share: the store and the settings the command line
// gives and the control interface may change while running.
struct SandboxContext {
    SandboxStore store;
    QString dataDir;
    QByteArray apiKey;
    qint64 tokenLifetimeSeconds = 900;
    QString appVersion = QStringLiteral("1.0.0");
    QUrl baseUrl;  // http://127.0.0.1:<port>, known once listening
    AtlassianStore atlassian{store};
    // The one OAuth client the token endpoint accepts.
    QString oauthClientId = QStringLiteral("sandbox-client-id");
    QString oauthClientSecret;
    qint64 atlassianTokenLifetimeSeconds = 3600;
    // What GET .../attachment/meta answers: Atlassian's default is 1 GB a file.
    bool attachmentsEnabled = true;
    qint64 attachmentUploadLimit = 1024LL * 1024 * 1024;
};

inline constexpr QByteArrayView kAlphanumeric = "abcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr QByteArrayView kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// `length` characters drawn from `alphabet` with the system's secure generator.
QString randomText(int length, QByteArrayView alphabet);

// ISO-8601 UTC with milliseconds, e.g. 2024-05-01T12:00:00.000Z.
QString isoText(const QDateTime& time);

// A line on stdout, flushed at once: tests and people watch for it.
void printLine(const QString& line);

}  // namespace quibbet::sandbox
