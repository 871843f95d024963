#pragma once

#include <QCoroTask>
#include <QList>
#include <optional>

#include "jira_records.h"
#include "jira_services.h"

namespace quibbet {

// The connected Jira account: its sites, the chosen one and the current user,
// kept in the keychain; the Jira sign-out; the browser authorization.
class AtlassianManager {
public:
    static AtlassianManager& instance();

    QCoro::Task<QList<JiraWorkspace>> jiraWorkspaces();
    QCoro::Task<std::optional<JiraWorkspace>> selectedWorkspace();
    QCoro::Task<std::optional<JiraUser>> currentJiraUser();

    // Asks Atlassian and stores the answer; errors reach the caller and store nothing.
    QCoro::Task<QList<JiraWorkspace>> fetchJiraWorkspaces();
    QCoro::Task<JiraUser> fetchCurrentJiraUserData(QString cloudId);
    QCoro::Task<void> setSelectedWorkspace(JiraWorkspace workspace);
    QCoro::Task<JiraProperty> fetchForgeApp(QString cloudId, QString projectId);

    // The Jira sign-out: tokens and the Jira user go, the site list and the
    // selection stay. A failing step is printed and thrown.
    QCoro::Task<void> logoutFromJira();
    // Opens Atlassian's authorization page with a fresh state; false when the
    // browser could not be opened.
    bool launchAtlassianOauth();

private:
    AtlassianManager() = default;
    AtlassianApiManager m_api;
};

}  // namespace quibbet
