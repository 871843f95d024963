#pragma once

#include <QCoroTask>
#include <QList>
#include <optional>

#include "jira_publisher.h"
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
    // Publishes a report as a Jira issue (see JiraPublisher: the report stays
    // a draft until it is wholly in Jira).
    QCoro::Task<PublishOutcome> publishToJira(Issue issue, QStringList files, PublishActions actions,
                                              std::optional<Sprint> sprint = std::nullopt,
                                              std::optional<QString> draftName = std::nullopt,
                                              std::optional<MarkerNotes> notes = std::nullopt,
                                              std::optional<IssueTarget> addTo = std::nullopt) {
        return JiraPublisher::publishToJira(std::move(issue), std::move(files), std::move(actions),
                                            std::move(sprint), std::move(draftName), std::move(notes),
                                            std::move(addTo));
    }

    // Opens Atlassian's authorization page with a fresh state; false when the
    // browser could not be opened.
    bool launchAtlassianOauth();

private:
    AtlassianManager() = default;
    AtlassianApiManager m_api;
};

}  // namespace quibbet
