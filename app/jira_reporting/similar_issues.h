#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>
#include <optional>

#include "core/records/draft.h"
#include "jira/jira_services.h"

class QVBoxLayout;

namespace quibbet {

// Under the summary: open issues of the project that read like it, each
// opening in the browser and offering "Add to this issue"; or, once the
// report goes to one of them, which one, with the way back to a new issue.
class SimilarIssuesPanel : public QWidget {
    Q_OBJECT
public:
    // `siteUrl`: the Jira site's address, for the issues' links.
    SimilarIssuesPanel(QUrl siteUrl, QWidget* parent = nullptr);

    void showIssues(const QList<SimilarIssue>& issues, const std::optional<IssueTarget>& target);
    const QList<SimilarIssue>& issues() const { return m_issues; }

Q_SIGNALS:
    void addToRequested(const quibbet::SimilarIssue& issue);
    void newIssueRequested();
    // A search for the form's summary ended; `shown` is false for an answer
    // that came after a newer search was asked for (or for none at all).
    void searchEnded(bool shown);

private:
    void clearRows();

    QUrl m_siteUrl;
    QVBoxLayout* m_layout;
    QList<SimilarIssue> m_issues;
};

}  // namespace quibbet
