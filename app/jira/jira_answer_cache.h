#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "jira_records.h"

namespace quibbet {

// What Jira last answered for one site: its projects (names, avatars) and
// each project's issue types (icons). Screens that list saved reports show
// them from here while Jira is out of reach, and keep it current when Jira
// answers. One file per site under the cache folder; it is only ever a copy
// of Jira's answers, so an unreadable one is dropped (with a log line), never
// trusted in part.
class JiraAnswerCache {
public:
    // Far above a real site's answers (a few kilobytes per project); a file
    // beyond it was not written by us and is not read.
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

    // Reads the site's file, if there is one; `siteId` is checked before it
    // becomes a file name (a refused id keeps the answers in memory only).
    explicit JiraAnswerCache(const QString& siteId);

    static QString folder();
    // The site's file, or the empty text when the id cannot name a file.
    QString path() const { return m_path; }

    const QList<JiraProject>& projects() const { return m_projects; }
    std::optional<JiraProject> project(const QString& projectId) const;
    // Nothing when Jira has never answered for this project.
    std::optional<QList<IssueType>> issueTypes(const QString& projectId) const;

    // Keep a fresh answer, in memory and on disk (written whole, so a crash
    // leaves the previous file). A failed write is logged; the memory copy
    // still serves this run.
    void setProjects(const QList<JiraProject>& projects);
    void setIssueTypes(const QString& projectId, const QList<IssueType>& types);

private:
    void read();
    void write() const;

    QString m_path;
    QList<JiraProject> m_projects;
    QHash<QString, QList<IssueType>> m_issueTypes;
};

}  // namespace quibbet
