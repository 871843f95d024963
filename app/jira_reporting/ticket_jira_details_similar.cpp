// The Jira form's similar issues: looked for while the summary is typed, and
// the choice of one of them as the issue the report is added to.
#include <QTimer>

#include "core/detached_task.h"
#include "jira/jira_services.h"
#include "jira_functions.h"
#include "similar_issues.h"
#include "ticket_jira_details.h"

namespace quibbet {

void TicketJiraDetails::scheduleSimilarSearch() {
    // Typing restarts the pause; what was shown stays until a newer answer.
    m_similarTimer->start();
}

QCoro::Task<void> TicketJiraDetails::searchSimilar(quint64 asked, QString jql) {
    QPointer<TicketJiraDetails> self(this);
    const QString siteId = m_workspace.id;
    QList<SimilarIssue> found;
    bool answered = false;
    try {
        IssuesService issues;
        QCoro::Task<QList<SimilarIssue>> searching = issues.searchSimilarIssues(siteId, jql);
        found = co_await searching;
        answered = true;
    } catch (const std::exception& error) {
        // Never in the way: the form works on without suggestions.
        qCWarning(lcJiraReporting) << "The similar issues could not be looked for:" << error.what();
    }
    if (!self) {
        co_return;
    }
    if (asked != m_similarAsked) {
        // A newer search was asked for meanwhile: its answer is the one shown.
        if (m_similarPanel) {
            Q_EMIT m_similarPanel->searchEnded(false);
        }
        co_return;
    }
    m_similar = answered ? found : QList<SimilarIssue>{};
    showSimilar();
    if (m_similarPanel) {
        Q_EMIT m_similarPanel->searchEnded(answered);
    }
}

void TicketJiraDetails::showSimilar() {
    if (m_similarPanel) {
        m_similarPanel->showIssues(m_similar, m_addTo);
    }
}

SimilarIssuesPanel* TicketJiraDetails::similarIssuesPanel() const {
    return m_similarPanel;
}

void TicketJiraDetails::setAddTo(std::optional<IssueTarget> target) {
    m_addTo = std::move(target);
    showSimilar();
    updateDirtyState();
}

}  // namespace quibbet
