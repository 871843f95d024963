/*
 * Brings the app's stored state to that of a signed-in Jira user and gives tests short ways to
 * look at the folders and issues that result. Tokens come from the sandbox's control interface,
 * and the app's own managers store them and fetch the sites. The helpers block through await(), so
 * the app must already point at the sandbox, Atlassian addresses included, before signInToAcme()
 * runs.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include "attachments/user_directory.h"
#include "await.h"
#include "jira/atlassian_manager.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"

namespace quibbet::test {

// The sandbox's seeded Acme site and its WEB project.
inline const QString kAcme = QStringLiteral("a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c");
inline const QString kWeb = QStringLiteral("10000");
inline const QString kMob = QStringLiteral("10001");
inline const QString kBug = QStringLiteral("10004");
inline const QString kEmail = QStringLiteral("qa@example.com");

// A signed-in Jira user with Acme selected, tokens from the sandbox.
inline void signInToAcme(SandboxProcess& sandbox) {
    const QJsonObject tokens = sandbox.control("POST", "/__control/issue-atlassian-tokens").toObject();
    // Each step is awaited before the next starts, so both tokens are stored by the time the sites
    // are fetched.
    await(SessionManagerWrapper().setToken(tokens["access_token"].toString()));
    await(SecureStorageManager::instance().setRefreshToken(tokens["refresh_token"].toString()));
    await(SecureStorageManager::instance().clearIsWithoutJira());
    AccountService::instance().reset();
    AccountService::instance().setSignInEmail(kEmail);
    const QList<JiraWorkspace> sites = await(AtlassianManager::instance().fetchJiraWorkspaces());
    for (const JiraWorkspace& site : sites) {
        // The site is selected from the fetched list, so the app gets the sandbox's own record of
        // it; without a matching id no selection is made.
        if (site.id == kAcme) {
            await(AtlassianManager::instance().setSelectedWorkspace(site));
        }
    }
}

inline QString workspaceFolder() {
    return await(UserDirectory::getWorkspaceDirectory());
}
inline QString draftsFolder() {
    return await(UserDirectory::getDraftsDirectory());
}
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Opening for writing alone empties a file that exists. The bytes are flushed when `file` is
    // destroyed on return.
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}
inline QString readWholeText(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}
inline QStringList draftFiles() {
    // Gives bare file names in name order, without the folder.
    return QDir(draftsFolder()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}
// The issues the sandbox holds.
inline QJsonArray sandboxIssues(SandboxProcess& sandbox) {
    return sandbox.control("GET", "/__control/atlassian-state").toObject()["issues"].toArray();
}

}  // namespace quibbet::test
