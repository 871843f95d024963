#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/records/draft.h"
#include "core/records/issue_details.h"
#include "jira/jira_records.h"

class QLabel;
class QScrollArea;

namespace quibbet {

class DraftItem;
class DraftSectionHeader;
class JiraAnswerCache;
namespace ui {
class ProgressSpinner;
}

// The Drafts tab: the saved drafts of the signed-in user, grouped by Jira
// project (or one flat list without Jira), to edit, delete or publish.
//
// The list comes from disk alone, so it is there without a connection; what
// Jira adds (project names and avatars, issue-type icons) is shown from its
// last answers kept on disk, then brought up to date in place when Jira
// answers. Without Jira and without those answers a group is headed by its
// project id. A Jira failure is a quiet line above the list.
class DraftsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DraftsScreen(QWidget* parent = nullptr);
    ~DraftsScreen() override;

    // Every ".json" file of the drafts folder, as the folder lists them.
    static QCoro::Task<QStringList> listOfDrafts();
    // The Jira-app check for a project: false (after its dialog) when the
    // product's app is switched off there.
    static QCoro::Task<bool> isEnableOnForge(QPointer<QWidget> parent, QString projectId);

    bool isLoaded() const { return m_loaded; }
    // Every entry of the last redraw is made (they are made a page per turn).
    bool isDrawn() const { return m_pending.isEmpty(); }
    // Project ids of the groups, in the order shown.
    QStringList groupOrder() const;
    const QList<QPair<QString, QList<LoadedDrafts>>>& groups() const { return m_groups; }
    QList<DraftItem*> items() const;
    int issueTypeRequests() const { return m_issueTypeRequestsMade; }
    // The quiet line's text: the empty text while Jira answers.
    QString jiraProblem() const { return m_jiraProblem; }

    // Asks Jira for the projects, then for the issue types of every project
    // listed, and updates the list in place (focus and scroll position stay).
    // Runs after the first drawing and again, while Jira does not answer,
    // after a pause that grows each time.
    QCoro::Task<void> refreshFromJira();

    QCoro::Task<void> editDraft(LoadedDrafts draft);
    QCoro::Task<void> onDeleteDraft(LoadedDrafts draft);
    QCoro::Task<void> publishToJira(LoadedDrafts draft, QString projectId);
    QCoro::Task<void> editWithoutJiraDraft(WithoutJiraLoadedDraft draft);
    void deleteWithoutJiraDraft(const WithoutJiraLoadedDraft& draft);

Q_SIGNALS:
    // After every redraw, once all its entries are made; `loaded` is set
    // from the first one on.
    void redrawn();
    // After every round of questions to Jira, answered or not.
    void jiraRefreshed();

private:
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> initBackground();
    void redraw();
    void drawPending(int generation);
    static void append(QWidget* list, QWidget* page);
    // A list with its title: the empty text when empty, else a stretch before
    // which entries are appended.
    QWidget* emptyOrOpenList(bool empty);
    QWidget* buildJiraList();
    QWidget* buildWithoutJiraList();
    DraftItem* makeJiraItem(QWidget* page, const LoadedDrafts& draft, const QString& projectId);
    void showIssueType(DraftItem* item, const QString& projectId, const QString& issueTypeId) const;
    // The project's heading: name and avatar as Jira last gave them, or its id.
    void showProject(DraftSectionHeader* header, const QString& projectId) const;
    // One project's issue types; the failure in the user's words, or the empty text.
    QCoro::Task<QString> refreshIssueTypes(QString siteId, QString projectId);
    void showJiraProblem(const QString& problem);

    struct Shown {
        QPointer<DraftItem> item;
        QString projectId;
        QString issueTypeId;
    };

    bool m_loaded = false;
    bool m_withoutJira = false;
    std::optional<JiraWorkspace> m_workspace;
    QList<QPair<QString, QList<LoadedDrafts>>> m_groups;
    // Loads of the Jira drafts started, and the one whose groups are installed.
    int m_loadsStarted = 0;
    int m_loadInstalled = 0;
    // Jira's last answers for the selected site; none without a site.
    std::unique_ptr<JiraAnswerCache> m_answers;
    // Projects whose issue types are being asked for right now.
    QSet<QString> m_typesAsked;
    int m_issueTypeRequestsMade = 0;
    bool m_refreshing = false;
    QString m_jiraProblem;
    QTimer m_retry;
    std::chrono::seconds m_retryPause;
    QList<WithoutJiraLoadedDraft> m_withoutJiraDrafts;

    // Entries still to be made for the list on screen, each into the page given.
    QList<std::function<QWidget*(QWidget* page)>> m_pending;
    int m_generation = 0;
    QPointer<QWidget> m_list;
    // What the list on screen shows, to update in place.
    QHash<QString, QPointer<DraftSectionHeader>> m_headers;
    QList<Shown> m_shown;
    QPointer<QLabel> m_problemLine;

    ui::ProgressSpinner* m_spinner;
    QScrollArea* m_scroll;
};

}  // namespace quibbet
