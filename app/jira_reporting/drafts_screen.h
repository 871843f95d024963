#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/records/draft.h"
#include "core/records/issue_details.h"
#include "jira/jira_records.h"

class QScrollArea;

namespace quibbet {

class DraftItem;
namespace ui {
class ProgressSpinner;
}

// One project's issue types, asked once per load of the list; every entry of
// the project waits for the same answer.
class IssueTypesRequest : public QObject {
    Q_OBJECT
public:
    enum class State { Pending, Done, Failed };
    using QObject::QObject;
    State state = State::Pending;
    QList<IssueType> types;
    QString error;
    // The icon address of the type with this id, or the empty text.
    QString iconFor(const QString& issueTypeId) const;

Q_SIGNALS:
    void finished();
};

// The Drafts tab: the saved drafts of the signed-in user, grouped by Jira
// project (or one flat list without Jira), to edit, delete or publish.
class DraftsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DraftsScreen(QWidget* parent = nullptr);

    // Every ".json" file of the drafts folder, as the folder lists them.
    static QCoro::Task<QStringList> listOfDrafts();
    // The Jira-app check for a project: false (after its dialog) when the
    // product's app is switched off there.
    static QCoro::Task<bool> isEnableOnForge(QPointer<QWidget> parent, QString projectId);

    bool isLoaded() const { return m_loaded; }
    // Project ids of the groups, in the order shown.
    QStringList groupOrder() const;
    const QList<QPair<QString, QList<LoadedDrafts>>>& groups() const { return m_groups; }
    QList<DraftItem*> items() const;
    int issueTypeRequests() const { return m_issueTypeRequestsMade; }

    QCoro::Task<void> editDraft(LoadedDrafts draft);
    QCoro::Task<void> onDeleteDraft(LoadedDrafts draft);
    QCoro::Task<void> publishToJira(LoadedDrafts draft, QString projectId);
    QCoro::Task<void> editWithoutJiraDraft(WithoutJiraLoadedDraft draft);
    void deleteWithoutJiraDraft(const WithoutJiraLoadedDraft& draft);

Q_SIGNALS:
    // After every redraw, once all its entries are made; `loaded` is set
    // from the first one on.
    void redrawn();

private:
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> initBackground();
    void redraw();
    void drawPending(int generation);
    static void append(QWidget* list, QWidget* entry);
    // A list with its title: the empty text when empty, else a stretch before
    // which entries are appended.
    QWidget* emptyOrOpenList(bool empty);
    QWidget* buildJiraList();
    QWidget* buildWithoutJiraList();
    IssueTypesRequest* issueTypesFor(const QString& projectId);
    void addJiraItem(QWidget* list, const LoadedDrafts& draft, const QString& projectId);

    bool m_loaded = false;
    bool m_withoutJira = false;
    std::optional<JiraWorkspace> m_workspace;
    QList<QPair<QString, QList<LoadedDrafts>>> m_groups;
    QList<JiraProject> m_projects;
    QHash<QString, QPointer<IssueTypesRequest>> m_issueTypes;
    int m_issueTypeRequestsMade = 0;
    QList<WithoutJiraLoadedDraft> m_withoutJiraDrafts;

    // Entries still to be made for the list on screen.
    QList<std::function<void()>> m_pending;
    int m_generation = 0;

    ui::ProgressSpinner* m_spinner;
    QScrollArea* m_scroll;
};

}  // namespace quibbet
