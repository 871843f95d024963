#include "atlassian_manager.h"

#include "atlassian_authorization.h"
#include "core/logging.h"
#include "core/url_launcher.h"
#include "persistence/account_service.h"
#include "persistence/secure_storage_manager.h"

namespace quibbet {

AtlassianManager& AtlassianManager::instance() {
    static AtlassianManager manager;
    return manager;
}

QCoro::Task<QList<JiraWorkspace>> AtlassianManager::jiraWorkspaces() {
    return SecureStorageManager::instance().getJiraWorkspaces();
}

QCoro::Task<std::optional<JiraWorkspace>> AtlassianManager::selectedWorkspace() {
    return SecureStorageManager::instance().getSelectedWorkspace();
}

QCoro::Task<std::optional<JiraUser>> AtlassianManager::currentJiraUser() {
    return SecureStorageManager::instance().getJiraUser();
}

QCoro::Task<QList<JiraWorkspace>> AtlassianManager::fetchJiraWorkspaces() {
    QList<JiraWorkspace> sites = co_await m_api.fetchJiraWorkspaces();
    // Stored before it is returned: if the write throws, the caller gets the exception and not the
    // list.
    co_await SecureStorageManager::instance().setJiraWorkspaces(sites);
    co_return sites;
}

// The id is taken by value so that it lives in the coroutine while the request is under way.
QCoro::Task<JiraUser> AtlassianManager::fetchCurrentJiraUserData(QString cloudId) {
    JiraUser user = co_await m_api.getCurrentUser(cloudId);
    co_await SecureStorageManager::instance().setJiraUser(user);
    co_return user;
}

QCoro::Task<void> AtlassianManager::setSelectedWorkspace(JiraWorkspace workspace) {
    co_await SecureStorageManager::instance().setSelectedWorkspace(workspace);
}

QCoro::Task<JiraProperty> AtlassianManager::fetchForgeApp(QString cloudId, QString projectId) {
    // Passed straight on from the API; unlike the sites and the user, it isn't stored here.
    return m_api.fetchForgeApp(cloudId, projectId);
}

QCoro::Task<void> AtlassianManager::logoutFromJira() {
    try {
        co_await AccountService::instance().signOutOfJira();
        consolePrint(QStringLiteral("Removed data from storage."));
    } catch (const std::exception& error) {
        consolePrint(QStringLiteral("Failed: ") + QString::fromUtf8(error.what()));
        throw;
    }
}

bool AtlassianManager::launchAtlassianOauth() {
    const QString state = AccountService::instance().startAuthorization();
    return UrlLauncher::launchUrl(AtlassianAuthorization::atlassianOauthUri(state));
}

}  // namespace quibbet
