/*
 * Writes a finished sign-in straight into the app's stores, without going through its sign-in
 * flow. The old entries are cleared first, then the sandbox issues tokens, and the app's managers
 * save these along with the user and site.
 */
#include "signed_in_session.h"

#include <QJsonObject>
#include <QProcess>

#include "await.h"
#include "jira/atlassian_manager.h"
#include "persistence/keychain_store.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"

namespace quibbet::test {

void seedSignedInJiraSession(SandboxProcess& sandbox, const QString& email, const QString& siteId) {
    // Removes the entries whose "server" attribute is the app's service name. execute() blocks
    // until the tool ends, so the clearing cannot overtake the writes below.
    QProcess::execute(QStringLiteral("secret-tool"),
                      {QStringLiteral("clear"), QStringLiteral("server"), KeychainStore::kServiceName});
    const QJsonObject tokens = sandbox.control("POST", "/__control/issue-atlassian-tokens").toObject();
    await(SessionManagerWrapper().setToken(tokens["access_token"].toString()));
    await(SecureStorageManager::instance().setRefreshToken(tokens["refresh_token"].toString()));
    await(SessionManagerWrapper().setUserEmail(email));
    await(AccountService::instance().rememberSignInEmail(email));
    await(SecureStorageManager::instance().setShowingFirstTime());
    await(SecureStorageManager::instance().setJiraUser(
        {"712020:3f6e2b1a-8c4d-4f0e-9b7a-2d5c1e8f6a90", "robin@acme.example", "Robin Reporter", {}}));
    // The site is put together here, not fetched, so `siteId` is stored as given, without a
    // lookup.
    await(AtlassianManager::instance().setSelectedWorkspace(
        {siteId, "Acme", "https://acme.atlassian.net", std::nullopt}));
}

}  // namespace quibbet::test
