#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "core/records/draft.h"
#include "core/records/stored_records.h"
#include "jira/create_screen.h"
#include "jira/jira_records.h"
#include "jira/jira_services.h"

class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace quibbet {

namespace ui {
class EnvironmentInput;
class JiraButton;
class JiraLabelInput;
class JiraTextInput;
}  // namespace ui

class JiraPrioritiesSelector;
class SimilarIssuesPanel;
class JiraProjectSelector;
class ScreenFieldsPanel;

struct JiraFormHandlers {
    // The report screen's publish handler: answers true once the report is
    // handed over (kept as the publication's draft), false when it was
    // refused and stays with the form.
    // With `addTo`, the report goes to that existing issue as a comment.
    std::function<QCoro::Task<bool>(Issue issue, std::optional<Sprint> sprint, std::optional<IssueTarget> addTo)>
        publish;
    // The report screen's save handler: answers whether the draft was written.
    std::function<QCoro::Task<bool>(Draft draft, bool canSubmit)> save;
};

// The site's projects as the Jira form last read them, shared by every form.
QList<JiraProject>& jiraProjects();

// Labels compared as sets: trimmed, empty ones dropped; case counts.
bool listEqualsAsSet(const QStringList& a, const QStringList& b);

// The Jira details of the report being composed: loads the choices from the
// site, keeps the buttons in step with the mandatory fields, reports whether
// anything changed since it finished loading, and hands on an issue to
// publish or a draft to save.
class TicketJiraDetails : public QWidget {
    Q_OBJECT
public:
    TicketJiraDetails(JiraWorkspace workspace, JiraFormHandlers handlers,
                      std::optional<IssueFields> draftFields = std::nullopt,
                      std::optional<QString> draftName = std::nullopt,
                      std::optional<Sprint> draftSprint = std::nullopt, QWidget* parent = nullptr);
    ~TicketJiraDetails() override;

    Issue createIssue(bool includeOTTInDescription = true) const;
    Draft createDraft() const;
    // Passes with a project, an issue type and a summary; otherwise shows
    // "Missing mandatory fields" naming those missing. Enough for a draft.
    bool validateForm();
    // What publishing needs besides: every field Jira requires filled in, and
    // none required that cannot be set from here.
    bool validateForPublishing();
    // The names of the fields publishing still needs, in the form's order.
    QStringList missingFields(bool forPublishing) const;
    // Fields Jira requires that cannot be set from here: publishing is off.
    QStringList unsettableFields() const;
    // Jira's word on the fields (by field id), shown under each; from a
    // draft whose publication Jira refused.
    void setFieldErrors(const QJsonObject& errors);
    QJsonObject fieldErrors() const { return m_fieldErrors; }

    // What the form holds (read by the report screen and tests).
    bool isLoading() const { return m_loading; }
    std::optional<QString> projectsFailure() const { return m_projectsFailure; }
    // Reads the site's projects again, after they could not be read.
    void retryProjects();
    // Loaded, and no priorities read is still under way (the one an issue
    // type starts can end after the load).
    bool isSettled() const { return !m_loading && m_priorityReadsRunning == 0; }
    bool canPublish() const { return m_canPublish; }
    bool canSave() const { return m_canSave; }
    bool hasChanges() const { return m_changed; }
    bool priorityApplies() const { return m_priorityApplies; }
    bool isDefaultProject() const { return m_defaultProject; }
    std::optional<JiraProject> selectedProject() const { return m_project; }
    std::optional<IssueType> selectedIssueType() const { return m_issueType; }
    std::optional<IssuePriority> selectedPriority() const { return m_priority; }
    std::optional<Actor> selectedAssignee() const { return m_assignee; }
    std::optional<Sprint> selectedSprint() const { return m_sprint; }
    QStringList labels() const { return m_labels; }
    QStringList labelSuggestions() const { return m_labelSuggestions; }
    QList<IssueType> issueTypes() const { return m_issueTypes; }
    QList<IssuePriority> priorities() const { return m_priorities; }
    QList<Actor> members() const { return m_members; }
    QList<Sprint> sprints() const { return m_sprints; }
    std::optional<QString> annotationNotes() const { return m_notes; }
    // The "Environment" text as it goes with the report; nothing once removed.
    std::optional<QString> environment() const { return m_environment; }
    // Every field of the selected project and type's create screen.
    QList<CreateScreenField> screenFields() const { return m_screen; }
    // The fields beyond the form's own, as shown.
    QList<CreateScreenField> extraFields() const;
    QJsonObject extraValues() const { return m_extra; }
    // Draft values that no longer fit the screen and were left out, by field name.
    QStringList droppedDraftValues() const { return m_droppedValues; }
    ScreenFieldsPanel* extraFieldsPanel() const;
    // The existing issue the report goes to as a comment, when the user
    // chose one of the similar issues (or the draft had).
    const std::optional<IssueTarget>& addTo() const { return m_addTo; }
    void setAddTo(std::optional<IssueTarget> target);
    // The open issues like the summary, as last found for it.
    const QList<SimilarIssue>& similarIssues() const { return m_similar; }
    SimilarIssuesPanel* similarIssuesPanel() const;
    // How long typing pauses before the similar issues are looked for.
    static constexpr std::chrono::milliseconds kSimilarSearchPause{500};

    // The handlers of the selectors and fields.
    void onSelectProject(const JiraProject& project);
    void onDefaultCheckUpdated(bool checked);
    void onIssueTypeChanged(const IssueType& type);
    void onSummaryTextChanged(const std::optional<QString>& text);
    void onDescriptionTextChanged(const std::optional<QString>& text);
    void onAnnotationNotesTextChanged(const std::optional<QString>& text);
    void onEnvironmentChanged(const std::optional<QString>& text);
    void onPriorityChanged(const IssuePriority& priority);
    void onSelectActor(const std::optional<Actor>& actor);
    void onLabelListUpdated(const QStringList& labels);
    void onSprintSelected(const std::optional<Sprint>& sprint);
    void onExtraFieldChanged(const QString& key, const QJsonValue& value);

    // The three buttons' actions.
    void onPublish();
    void onSaveToDrafts();
    void onDiscard();

Q_SIGNALS:
    // The choices of the selected project have been read and the fields are shown.
    void projectDataLoaded();
    // A create-screen read (priorities and extra fields) has been applied.
    void prioritiesRead();
    // A save has ended; true when the draft was written.
    void saveFinished(bool saved);

private:
    struct Snapshot {
        std::optional<QString> summary, description, notes, environment;
        std::optional<QString> projectId, issueTypeId, priorityId, assigneeId, sprintId;
        QStringList labels;
        QJsonObject extra;
    };

    void addOneTwoThreeDescription();
    // The environment (ticket_jira_details_environment.cpp).
    QString freshEnvironment() const;
    void refreshEnvironment();
    bool screenTakesEnvironment() const;
    void addEnvironment(IssueFields& fields, bool forPublishing) const;
    QCoro::Task<void> initialize();
    QCoro::Task<void> readProjects();
    QCoro::Task<void> loadProjectData();
    QCoro::Task<void> readIssueTypes(int generation);
    QCoro::Task<void> readLabels(int generation);
    QCoro::Task<void> readActors(int generation);
    QCoro::Task<void> readIssuePriorities(std::optional<int> startedByLoad);
    QCoro::Task<void> readBoards(int generation);
    QCoro::Task<void> setDefaultPreset();
    QCoro::Task<void> publish();
    QCoro::Task<void> saveToDrafts();
    Snapshot currentValues() const;
    void captureInitialSnapshot();
    void updateDirtyState();
    void updateButtonVisibility();
    void setLoading(bool loading);

    // The view (ticket_jira_details_view.cpp).
    void buildFrame();
    void renderFields();
    void updatePrioritySelector();
    void updateNotesField();
    void applyButtons();
    void renderExtraFields();
    // Takes the screen just read: the priorities it allows, and the extra
    // values that still fit it (defaults where nothing was chosen).
    void applyScreen(const std::optional<QList<CreateScreenField>>& screen);
    QString moreFieldsKey() const;

    JiraWorkspace m_workspace;
    JiraFormHandlers m_handlers;
    std::optional<IssueFields> m_draftFields;
    std::optional<QString> m_draftName;
    std::optional<Sprint> m_draftSprint;

    std::optional<QString> m_clientId;
    std::optional<JiraWorkspace> m_site;
    QList<IssueType> m_issueTypes;
    QList<IssuePriority> m_priorities;
    QList<Actor> m_members;
    QStringList m_labelSuggestions;
    QList<Sprint> m_sprints;
    std::optional<JiraProject> m_project;
    std::optional<IssueType> m_issueType;
    std::optional<IssuePriority> m_priority;
    std::optional<Actor> m_assignee;
    std::optional<Sprint> m_sprint;
    QStringList m_labels;
    QList<CreateScreenField> m_screen;
    QJsonObject m_extra;
    QJsonObject m_fieldErrors;
    QStringList m_droppedValues;
    // The draft's extra values wait for the first screen read to be sorted.
    bool m_draftExtraPending = false;
    // Errors given with the draft: the first field at fault takes the keyboard.
    bool m_revealErrors = false;
    std::optional<QString> m_summary, m_description, m_notes;
    std::optional<QString> m_environment;
    // The text the form made itself, while it shows it untouched: it follows
    // the report's captures. Nothing for a draft's own text.
    std::optional<QString> m_environmentGenerated;
    // What "Add environment" brings back: the text last removed.
    std::optional<QString> m_environmentRemoved;
    bool m_loading = true;
    bool m_priorityApplies = false;
    bool m_defaultProject = false;
    bool m_canPublish = false;
    bool m_canSave = false;
    bool m_snapshotTaken = false;
    bool m_changed = false;
    bool m_busy = false;  // a publish or save is under way
    Snapshot m_snapshot;
    int m_loadGeneration = 0;
    int m_priorityGeneration = 0;
    int m_priorityReadsRunning = 0;
    int m_snapshotLoad = 0;  // the load whose values the snapshot holds
    bool m_initialized = false;
    bool m_projectsRead = false;
    // Why the site's projects could not be read, shown with "Retry"; nothing
    // once they were.
    std::optional<QString> m_projectsFailure;

    QStackedWidget* m_pages = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_fields = nullptr;
    QVBoxLayout* m_fieldsLayout = nullptr;
    QPointer<JiraProjectSelector> m_projectSelector;
    QPointer<JiraPrioritiesSelector> m_prioritySelector;
    QPointer<ui::JiraTextInput> m_summaryInput, m_descriptionInput, m_notesInput;
    // Similar issues: the newest search asked for wins, whatever order the
    // answers come back in.
    void scheduleSimilarSearch();
    QCoro::Task<void> searchSimilar(quint64 asked, QString jql);
    void showSimilar();
    QTimer* m_similarTimer = nullptr;
    quint64 m_similarAsked = 0;
    QList<SimilarIssue> m_similar;
    std::optional<IssueTarget> m_addTo;
    QPointer<SimilarIssuesPanel> m_similarPanel;
    QPointer<ui::EnvironmentInput> m_environmentInput;
    QPointer<ui::JiraLabelInput> m_labelInput;
    QPointer<QWidget> m_notesHolder;
    QPointer<QWidget> m_extraHolder;
    QPointer<ScreenFieldsPanel> m_extraPanel;
    QPointer<ui::JiraButton> m_publishButton, m_saveButton;
    // Field texts as typed (a short summary is reported as nothing but stays shown).
    QString m_summaryShown, m_descriptionShown, m_notesShown;
};

}  // namespace quibbet
