/*
 * Holds the values of the Jira form, reads the choices Jira offers for them and tells whether the
 * user changed anything. The constructor starts readProjects, which waits for initialize, picks a
 * project and ends in loadProjectData; that runs the reads of types, labels, members, priorities
 * and sprints side by side. The reading coroutines keep a QPointer to the form and test it after
 * waiting, and generation counters discard answers that a newer read has overtaken. Edits come in
 * through the on... methods, which store the value and recompute the change state against a
 * snapshot taken when the first load ends.
 */
#include "ticket_jira_details.h"

#include <QTimer>

#include <QApplication>
#include <QCoroTimer>
#include <QScrollArea>
#include <QSet>
#include <vector>

#include "attachments/controller.h"
#include "backend/jwt.h"
#include "backend/network_errors.h"
#include "core/app_events.h"
#include "core/detached_task.h"
#include "core/event_bus.h"
#include "core/window_manager.h"
#include "jira/atlassian_manager.h"
#include "jira/jira_services.h"
#include "jira_functions.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "screen_field_inputs.h"

namespace quibbet {
namespace {

// How long readProjects leaves the form without a project before it stores the new list and
// choice.
constexpr std::chrono::milliseconds kProjectsSettleDelay{50};

// Trimmed; nothing when empty.
std::optional<QString> norm(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Trims, drops blank labels and merges duplicates; upper and lower case stay different.
QSet<QString> labelSet(const QStringList& labels) {
    QSet<QString> set;
    for (const QString& label : labels) {
        const QString trimmed = label.trimmed();
        if (!trimmed.isEmpty()) {
            set.insert(trimmed);
        }
    }
    return set;
}

}  // namespace

// One list for the whole process, created at the first call and handed out by reference, so a
// change through it is seen by all callers. readProjects empties it at its start and fills it once
// the answer is in.
QList<JiraProject>& jiraProjects() {
    static QList<JiraProject> projects;
    return projects;
}

// Order, repeats and surrounding spaces do not matter: {"ui", " ui ", ""} equals {"ui"}.
bool listEqualsAsSet(const QStringList& a, const QStringList& b) {
    return labelSet(a) == labelSet(b);
}

// The members taken from the arguments must be set before readProjects is started below: a QCoro
// task runs at once up to its first suspension, so it already uses the workspace inside this
// constructor.
TicketJiraDetails::TicketJiraDetails(JiraWorkspace workspace, JiraFormHandlers handlers,
                                     std::optional<IssueFields> draftFields, std::optional<QString> draftName,
                                     std::optional<Sprint> draftSprint, QWidget* parent)
    : QWidget(parent),
      m_workspace(std::move(workspace)),
      m_handlers(std::move(handlers)),
      m_draftFields(std::move(draftFields)),
      m_draftName(std::move(draftName)),
      m_draftSprint(std::move(draftSprint)) {
    m_similarTimer = new QTimer(this);
    m_similarTimer->setSingleShot(true);
    m_similarTimer->setInterval(kSimilarSearchPause);
    connect(m_similarTimer, &QTimer::timeout, this, [this] {
        // The answer goes to whatever search is newest when it comes.
        const std::optional<QString> jql =
            m_project && m_project->id ? IssuesService::similarIssuesJql(*m_project->id, m_summaryShown)
                                       : std::nullopt;
        // Counted up even when there is nothing to search for, so that a search still under way
        // holds an older number than m_similarAsked.
        const quint64 asked = ++m_similarAsked;
        if (!jql) {
            m_similar.clear();
            showSimilar();
            return;
        }
        runDetached(searchSimilar(asked, *jql), QStringLiteral("Looking for similar issues failed:"),
                    lcJiraReporting());
    });
    buildFrame();
    // A draft keeps the environment it was saved with, or stays without one.
    m_environment = m_draftFields ? m_draftFields->environment : std::optional<QString>(freshEnvironment());
    // Only a text the form made itself is remembered as generated; one that came with a draft is
    // not.
    if (!m_draftFields) {
        m_environmentGenerated = m_environment;
    }
    // The notes go in before the snapshot is taken, so they belong to the starting values and do
    // not count as a change.
    addOneTwoThreeDescription();
    runDetached(readProjects(), QStringLiteral("Reading the Jira projects failed:"), lcJiraReporting());
    connect(&Controller::instance(), &Controller::notesChanged, this,
            &TicketJiraDetails::addOneTwoThreeDescription);
    // A capture names the application under it only once it is added.
    connect(&Controller::instance(), &Controller::changes, this, &TicketJiraDetails::refreshEnvironment);
    // The field that takes the keyboard (by Tab, by a screen reader, by a
    // field error) comes into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal covers the whole application, and the new widget is null when the focus
        // leaves it. Only widgets inside this form's scrolled content are followed, with a margin
        // of 16 pixels at the sides and 48 above and below.
        if (now && m_scroll && m_scroll->widget() && m_scroll->widget()->isAncestorOf(now)) {
            m_scroll->ensureWidgetVisible(now, 16, 48);
        }
    });
}

// The close lock belongs to the window manager, not to the form, so it would outlast the form if
// it were not lifted here.
TicketJiraDetails::~TicketJiraDetails() {
    WindowManager::instance().setPreventClose(false);
}

// Rebuilds the notes from the markers of the current capture, at construction and after each
// notesChanged. An empty text is stored as no notes at all, while m_notesShown keeps the plain
// string.
void TicketJiraDetails::addOneTwoThreeDescription() {
    const QString text = annotationNotesText(Controller::current().markerNotes());
    m_notes = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    m_notesShown = text;
    updateNotesField();
    updateDirtyState();
}

// Reads the stored token and the selected site, then puts the draft's values into the form. A
// token that cannot be read is logged and leaves m_clientId empty; the form still works, but no
// preferred project is read or stored. readProjects waits for this before it chooses a project,
// since that choice needs both the client and the site.
QCoro::Task<void> TicketJiraDetails::initialize() {
    QPointer<TicketJiraDetails> self(this);
    std::optional<QString> token;
    try {
        token = co_await SessionManagerWrapper().token();
    } catch (const std::exception& error) {
        qCWarning(lcJiraReporting).noquote() << "The Jira token could not be read:" << error.what();
    }
    const std::optional<JiraWorkspace> site = co_await AtlassianManager::instance().selectedWorkspace();
    // Up to here only locals were written, so one check after both waits is enough before the
    // members are touched.
    if (!self) {
        co_return;
    }
    m_clientId = token ? jwtTextClaim(*token, QStringLiteral("client_id")) : std::nullopt;
    m_site = site;
    WindowManager::instance().setPreventClose(false);
    m_labels = m_draftFields ? m_draftFields->labels : QStringList();
    if (m_draftFields && !m_draftFields->extra.isEmpty()) {
        m_extra = m_draftFields->extra;
        // A publication's draft carries the environment where Jira took it
        // too; the form has its own field for it.
        m_extra.remove(QStringLiteral("environment"));
        // Tells applyScreen that the draft's values have yet to be held against a screen, so that
        // those without a place are named.
        m_draftExtraPending = true;
    }
    std::optional<QString> summary, description;
    if (m_draftFields) {
        summary = m_draftFields->summary;
        const QList<IssueDescriptionContent>& paragraphs = m_draftFields->description.content;
        // first() needs a non-empty list, so a draft without paragraphs gives an empty text.
        description = paragraphs.isEmpty() ? QString() : paragraphs.first().text();
    }
    // Set before the change handlers run, because the timer for similar issues builds its query
    // from m_summaryShown, not from m_summary.
    m_summaryShown = summary.value_or(QString());
    m_descriptionShown = description.value_or(QString());
    onSummaryTextChanged(summary);
    onDescriptionTextChanged(description);
    m_initialized = true;
}

// Picks the project in this order: the draft's, if Jira still lists it, then the stored
// preference, then none. A failed read does not end the method: it goes on with an empty list, so
// that loadProjectData still runs and takes the form out of its loading state.
QCoro::Task<void> TicketJiraDetails::readProjects() {
    QPointer<TicketJiraDetails> self(this);
    jiraProjects().clear();
    ReadProjectsService service;
    // The projects are asked for while the stored token and site are read.
    QCoro::Task<std::optional<QList<JiraProject>>> request = service.getProjects(m_workspace.id);
    co_await initialize();
    std::optional<QList<JiraProject>> fetched;
    std::optional<QString> failure;
    try {
        fetched = co_await request;
        // No list at all means that Jira refused; an empty list is a valid answer and sets no
        // failure. Exceptions are told apart below into no connection and an error answer.
        if (!fetched) {
            failure = tr("Jira refused to list the projects of %1.").arg(m_workspace.name);
        }
    } catch (const std::exception& error) {
        qCWarning(lcJiraReporting).noquote() << "The Jira projects could not be read:" << error.what();
        failure = isNoAnswer(error) ? tr("No connection to Jira. Check your network.")
                                    : tr("Jira answered with an error.");
    }
    if (!self) {
        co_return;
    }
    m_projectsFailure = failure;
    const QList<JiraProject> projects = fetched.value_or(QList<JiraProject>());
    // A project without an id matches nothing, and an unknown id gives an empty result.
    auto projectWithId = [&projects](const QString& id) -> std::optional<JiraProject> {
        for (const JiraProject& project : projects) {
            if (project.id == id) {
                return project;
            }
        }
        return std::nullopt;
    };
    std::optional<JiraProject> found;
    if (m_draftFields) {
        found = projectWithId(m_draftFields->projectId);
    }
    // The preference is stored per client and site, so without both there is nothing to look up.
    if (m_clientId && m_site) {
        const std::optional<QString> preferred =
            co_await SecureStorageManager::instance().getPrefProject(*m_clientId, m_site->id);
        if (!self) {
            co_return;
        }
        // With the draft on project 10 and a preference of 10, the project counts as the default.
        // With a preference of 20 the draft keeps 10 and the flag is left alone. Without a usable
        // draft project, 20 is chosen and flagged if it is in the list. An empty preference is
        // what setDefaultPreset stores when the box is unticked, so it selects nothing.
        if (found && preferred && found->id == *preferred) {
            m_defaultProject = true;
        } else if (!found && preferred && !preferred->isEmpty()) {
            found = projectWithId(*preferred);
            m_defaultProject = found.has_value();
        }
    }
    m_project.reset();
    co_await QCoro::sleepFor(kProjectsSettleDelay);
    if (!self) {
        co_return;
    }
    // Written only after the last check, so a form that was closed meanwhile does not fill the
    // shared list.
    jiraProjects() = projects;
    m_project = found;
    // Priority and type are chosen anew by the reads that loadProjectData starts.
    m_priority.reset();
    m_issueType.reset();
    m_projectsRead = true;
    co_await loadProjectData();
}

// Clears the old failure and shows the loading state at once; the loadProjectData at the end of
// readProjects takes it away again.
void TicketJiraDetails::retryProjects() {
    m_projectsFailure.reset();
    setLoading(true);
    runDetached(readProjects(), QStringLiteral("Reading the Jira projects failed:"), lcJiraReporting());
}

// Reads all choices of m_project and ends the loading state when the newest load is done. If
// project A loads as generation 1 and B is picked meanwhile, B gets 2; A's reads then see that
// their number is old and store nothing, and A's load returns without touching the form.
QCoro::Task<void> TicketJiraDetails::loadProjectData() {
    QPointer<TicketJiraDetails> self(this);
    const int generation = ++m_loadGeneration;
    qCDebug(lcJiraReporting).noquote()
        << "Loading the choices of project" << (m_project ? m_project->id.value_or(QString()) : QString())
        << generation;
    setLoading(true);
    // The five reads run at the same time; the form waits for all of them.
    std::vector<QCoro::Task<void>> reads;
    // Each call starts its read immediately; the loop further down only waits for them, so the
    // order here does not make one read wait for another.
    reads.push_back(readIssueTypes(generation));
    reads.push_back(readLabels(generation));
    reads.push_back(readActors(generation));
    // Without an issue type this just empties the list. readIssueTypes starts another read after
    // picking a type, and that one's higher m_priorityGeneration discards an answer still on its
    // way to this one.
    reads.push_back(readIssuePriorities(std::nullopt));
    reads.push_back(readBoards(generation));
    for (QCoro::Task<void>& read : reads) {
        // Each read has its own try, so one that fails leaves its choices out but does not keep
        // the others from being awaited.
        try {
            co_await read;
        } catch (const std::exception& error) {
            qCWarning(lcJiraReporting).noquote() << "A read of the project's choices failed:" << error.what();
        }
    }
    if (!self || generation != m_loadGeneration) {
        co_return;
    }
    m_canSave = false;
    setLoading(false);
    updateButtonVisibility();
    // The snapshot is taken once, after the first load. Later loads compare with it, so moving to
    // another project counts as a change.
    if (m_snapshotTaken) {
        updateDirtyState();
    } else {
        // Remembers which load the snapshot belongs to, so that the priority read started by that
        // load may still add its automatic choices.
        m_snapshotLoad = generation;
        captureInitialSnapshot();
    }
    renderFields();
    Q_EMIT projectDataLoaded();
}

// Selects the draft's issue type if the project has it, otherwise the first whose name contains
// "bug" in any case, such as "Bug" or "UI bug". If neither exists no type is selected, and the
// form can be neither saved nor published until the user picks one.
QCoro::Task<void> TicketJiraDetails::readIssueTypes(int generation) {
    QPointer<TicketJiraDetails> self(this);
    // Emptied before the early return, so that without a project no types of an earlier one
    // remain.
    m_issueTypes.clear();
    m_screen.clear();  // the new project's screen comes with its issue type
    if (!m_project || !m_project->id) {
        co_return;
    }
    IssuesService service;
    const std::optional<QList<IssueType>> types =
        co_await service.getIssueTypes(*m_project->id, m_workspace.id);
    if (!self || generation != m_loadGeneration) {
        co_return;
    }
    m_issueTypes = types.value_or(QList<IssueType>());
    std::optional<IssueType> selected;
    if (m_draftFields) {
        for (const IssueType& type : m_issueTypes) {
            if (type.id == m_draftFields->issueTypeId) {
                selected = type;
                break;
            }
        }
    }
    if (!selected) {
        for (const IssueType& type : m_issueTypes) {
            if (type.name && type.name->toLower().contains(QLatin1String("bug"))) {
                selected = type;
                break;
            }
        }
    }
    m_issueType = selected;
    // Runs on its own, so the load does not wait for it; the generation passed along lets it tell
    // whether it belongs to the load of the snapshot.
    runDetached(readIssuePriorities(generation), QStringLiteral("Reading the priorities failed:"),
                lcJiraReporting());
}

// The labels are those of the whole workspace; the project only has to exist. Earlier suggestions
// stay until a current answer replaces them.
QCoro::Task<void> TicketJiraDetails::readLabels(int generation) {
    QPointer<TicketJiraDetails> self(this);
    if (!m_project) {
        co_return;
    }
    IssuesService service;
    const QStringList labels = co_await service.getLabels(m_workspace.id);
    if (!self || generation != m_loadGeneration) {
        co_return;
    }
    m_labelSuggestions = labels;
}

QCoro::Task<void> TicketJiraDetails::readActors(int generation) {
    QPointer<TicketJiraDetails> self(this);
    // Emptied before the wait, as the person chosen for an earlier project need not be a member of
    // this one.
    m_assignee.reset();
    if (!m_project || !m_project->id) {
        co_return;
    }
    IssuesService service;
    const QList<Actor> members = co_await service.getProjectMembers(*m_project->id, m_workspace.id);
    if (!self || generation != m_loadGeneration) {
        co_return;
    }
    m_members = members;
    // An optional within an optional: both levels must hold a value before the account id can be
    // compared. A draft's assignee who is no longer a member stays unselected.
    if (m_draftFields && m_draftFields->assigneeId && *m_draftFields->assigneeId) {
        for (const Actor& member : m_members) {
            if (member.accountId == **m_draftFields->assigneeId) {
                m_assignee = member;
                break;
            }
        }
    }
}

// Reads the create screen for the current project and issue type and lets applyScreen derive
// priorities and extra fields from it. It has its own counter because a change of issue type
// starts it too, without a new load. startedByLoad is the generation of the load that caused it,
// or empty when its result must not enter the snapshot.
QCoro::Task<void> TicketJiraDetails::readIssuePriorities(std::optional<int> startedByLoad) {
    QPointer<TicketJiraDetails> self(this);
    const int generation = ++m_priorityGeneration;
    m_priorities.clear();
    if (!m_project || !m_project->id || !m_issueType) {
        co_return;
    }
    IssuesService service;
    // The create screen says which priorities the project allows and which
    // other fields it has; the site-wide priority list knows neither.
    QCoro::Task<std::optional<QList<CreateScreenField>>> screenRequest = service.getCreateScreen(
        *m_project->id, m_issueType->id.value_or(QStringLiteral("0")), m_workspace.id);
    // Counts reads in flight. It goes down again on success and on failure, before the check for
    // an overtaken read, so that discarded answers are counted too; if the form is gone there is
    // no counter left to change.
    ++m_priorityReadsRunning;
    std::optional<QList<CreateScreenField>> screen;
    try {
        screen = co_await screenRequest;
    } catch (...) {
        if (self) {
            --m_priorityReadsRunning;
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    --m_priorityReadsRunning;
    if (generation != m_priorityGeneration) {
        co_return;
    }
    applyScreen(screen);
    // The load does not wait for this read; when it ends after the starting
    // values were taken, the automatic choices belong to them, so that they
    // do not count as changes made by the user.
    if (startedByLoad && *startedByLoad == m_snapshotLoad && m_snapshotTaken && !m_loading) {
        // Just the two values that applyScreen picks are rewritten; a summary typed in the
        // meantime still counts as a change.
        m_snapshot.priorityId = m_priority ? m_priority->id : std::nullopt;
        m_snapshot.extra = m_extra;
    }
    // During a load the fields are not drawn here, because loadProjectData renders them all at its
    // end.
    if (!m_loading) {
        updatePrioritySelector();
        renderExtraFields();
    }
    updateButtonVisibility();
    updateDirtyState();
    Q_EMIT prioritiesRead();
}

// Takes over a new create screen: first the allowed priorities and the selected one, then the
// values of the extra fields. An empty screen leaves no priorities and no extra fields.
void TicketJiraDetails::applyScreen(const std::optional<QList<CreateScreenField>>& screen) {
    m_screen = screen.value_or(QList<CreateScreenField>());
    // Points into m_screen, so that list must not change while the pointer is in use.
    const CreateScreenField* priorityField = nullptr;
    for (const CreateScreenField& field : m_screen) {
        if (field.key == QLatin1String("priority")) {
            priorityField = &field;
        }
    }
    m_priorities.clear();
    if (priorityField) {
        for (const QJsonValue& value : priorityField->allowedValues) {
            // One unreadable entry is logged and skipped; the remaining priorities are still
            // offered.
            try {
                m_priorities.append(IssuePriority::fromJson(value.toObject()));
            } catch (const std::exception& error) {
                qCWarning(lcJiraReporting).noquote()
                    << "A priority of the create screen is unreadable:" << error.what();
            }
        }
    }
    m_priorityApplies = priorityField != nullptr;
    // The draft's priority comes first, then the first with "medium" in its name, then the default
    // of the screen. With "High" and "Low" and a default of "Low", "Low" is selected.
    std::optional<IssuePriority> selected;
    if (m_draftFields && m_draftFields->priorityId) {
        for (const IssuePriority& priority : m_priorities) {
            if (priority.id == *m_draftFields->priorityId) {
                selected = priority;
                m_priorityApplies = true;
                break;
            }
        }
    }
    if (!selected) {
        for (const IssuePriority& priority : m_priorities) {
            if (priority.name && priority.name->toLower().contains(QLatin1String("medium"))) {
                selected = priority;
                break;
            }
        }
    }
    if (!selected && priorityField) {
        // A scheme without "Medium": the project's own default.
        const QString id = priorityField->defaultValue.toObject().value(QStringLiteral("id")).toString();
        for (const IssuePriority& priority : m_priorities) {
            if (priority.id == id) {
                selected = priority;
            }
        }
    }
    m_priority = selected;

    // Values chosen for the previous screen (or kept in the draft) stay where
    // they still fit; the rest go, and a draft's are named.
    QJsonObject values;
    // Keys whose earlier value was kept. A default filled in is not entered, so a draft's value
    // that had to give way to a default is still named as dropped.
    QSet<QString> placed;
    for (const CreateScreenField& field : extraFields()) {
        // A missing key gives undefined, which leads to the field's default. With a=1 and b=2
        // chosen and a screen of a and c, where c defaults to 5, the result is a=1 and c=5.
        const QJsonValue chosen = m_extra.value(field.key);
        if (!chosen.isUndefined() && field.accepts(chosen)) {
            values.insert(field.key, chosen);
            placed.insert(field.key);
        } else if (const QJsonValue fallback = field.defaultRequestValue(); !isEmptyFieldValue(fallback)) {
            values.insert(field.key, fallback);
        }
    }
    // Done once per draft, against the first screen actually received; values that fall away at a
    // later change of issue type are not named.
    if (m_draftExtraPending && screen) {
        m_draftExtraPending = false;
        for (auto value = m_extra.begin(); value != m_extra.end(); ++value) {
            if (placed.contains(value.key())) {
                continue;
            }
            // A field that is on the screen but no longer accepts the value is named by its title;
            // one that has left the screen has just its key.
            QString name = value.key();
            for (const CreateScreenField& field : m_screen) {
                name = field.key == value.key() ? field.name : name;
            }
            m_droppedValues.append(name);
        }
    }
    m_extra = values;
}

// Can be null, so test it before use as onExtraFieldChanged does.
ScreenFieldsPanel* TicketJiraDetails::extraFieldsPanel() const {
    return m_extraPanel;
}

// The fields of the screen that need a control of their own, in the screen's order. applyScreen
// keeps values for these alone.
QList<CreateScreenField> TicketJiraDetails::extraFields() const {
    QList<CreateScreenField> fields;
    for (const CreateScreenField& field : m_screen) {
        // The environment has the form's own field, whatever Jira calls it.
        if (!isOwnFormField(field) && field.key != QLatin1String("environment")) {
            fields.append(field);
        }
    }
    return fields;
}

void TicketJiraDetails::onExtraFieldChanged(const QString& key, const QJsonValue& value) {
    // An emptied field loses its key instead of keeping an empty value. Typing "x" into a field
    // that started empty and deleting it again thus brings m_extra back to the snapshot, and the
    // form counts as unchanged.
    if (value.isUndefined() || isEmptyFieldValue(value)) {
        m_extra.remove(key);
    } else {
        m_extra.insert(key, value);
    }
    // What Jira said of the field was said of the value before.
    if (m_fieldErrors.contains(key)) {
        m_fieldErrors.remove(key);
        if (m_extraPanel) {
            m_extraPanel->setErrors(m_fieldErrors);
        }
    }
    updateButtonVisibility();
    updateDirtyState();
}

// Reads the sprints of the project. The selection is emptied before the wait, and the draft's
// sprint is set only once an answer of the current load has arrived.
QCoro::Task<void> TicketJiraDetails::readBoards(int generation) {
    QPointer<TicketJiraDetails> self(this);
    m_sprint.reset();
    if (!m_project || !m_project->id) {
        co_return;
    }
    ReadBoardsService service;
    const QList<Sprint> sprints = co_await service.getSprintsForBoard(*m_project->id, m_workspace.id);
    if (!self || generation != m_loadGeneration) {
        co_return;
    }
    m_sprints = sprints;
    if (m_draftSprint) {
        m_sprint = m_draftSprint;
    }
}

// Brings the form into a comparable shape: texts are trimmed, with blank and missing ones made
// equal, and choices are reduced to their ids. Labels are copied as they are, since
// updateDirtyState compares them as sets.
TicketJiraDetails::Snapshot TicketJiraDetails::currentValues() const {
    Snapshot values;
    values.summary = norm(m_summary);
    values.description = norm(m_description);
    values.notes = norm(m_notes);
    values.environment = norm(m_environment);
    values.projectId = m_project ? m_project->id : std::nullopt;
    values.issueTypeId = m_issueType ? m_issueType->id : std::nullopt;
    values.priorityId = m_priority ? m_priority->id : std::nullopt;
    values.assigneeId = m_assignee ? m_assignee->accountId : std::nullopt;
    values.sprintId = m_sprint ? std::optional<QString>(QString::number(m_sprint->id)) : std::nullopt;
    values.labels = m_labels;
    values.extra = m_extra;
    return values;
}

void TicketJiraDetails::captureInitialSnapshot() {
    m_snapshot = currentValues();
    // Must be set before the call below, which does nothing without a snapshot; the call then
    // reports the form as unchanged.
    m_snapshotTaken = true;
    updateDirtyState();
}

// Compares the current values with the snapshot, so undoing an edit makes the form unchanged
// again. "Crash" against "Crash " is no change, nor is another order of labels. Before the first
// load has ended there is nothing to compare with, and no event is sent.
void TicketJiraDetails::updateDirtyState() {
    if (!m_snapshotTaken) {
        return;
    }
    const Snapshot now = currentValues();
    m_changed = now.summary != m_snapshot.summary || now.description != m_snapshot.description ||
                now.notes != m_snapshot.notes || now.environment != m_snapshot.environment ||
                now.projectId != m_snapshot.projectId || now.issueTypeId != m_snapshot.issueTypeId ||
                now.priorityId != m_snapshot.priorityId || now.assigneeId != m_snapshot.assigneeId ||
                now.sprintId != m_snapshot.sprintId || !listEqualsAsSet(now.labels, m_snapshot.labels) ||
                now.extra != m_snapshot.extra;
    // Sent on each call, also when the result is the same as before.
    eventBus().send(JiraFormChangeEvent{m_changed});
}

// Saving needs a project, an issue type and a summary that is not blank. Publishing also needs
// missingFields and unsettableFields to come back empty, so an incomplete report can still be kept
// as a draft.
void TicketJiraDetails::updateButtonVisibility() {
    const bool complete = m_project && m_issueType && m_summary && !m_summary->trimmed().isEmpty();
    m_canPublish = complete && missingFields(true).isEmpty() && unsettableFields().isEmpty();
    m_canSave = complete;
    applyButtons();
}

void TicketJiraDetails::onSelectProject(const JiraProject& project) {
    // Must be worked out before m_project is replaced. A first choice, with no project before it,
    // does not count as another project.
    const bool otherProject = m_project && m_project->id != project.id;
    m_project = project;
    if (otherProject) {
        // Another project's issues are not this one's: neither the list nor the choice stays.
        m_similar.clear();
        m_addTo.reset();
        showSimilar();
    }
    scheduleSimilarSearch();
    runDetached(setDefaultPreset(), QStringLiteral("Storing the preferred project failed:"),
                lcJiraReporting());
    updateButtonVisibility();
    updateDirtyState();
    // Raises the load generation, which makes reads still running for the former project store
    // nothing.
    runDetached(loadProjectData(), QStringLiteral("Loading the project's choices failed:"),
                lcJiraReporting());
}

// The flag is not part of the snapshot, so ticking the box does not by itself make the form count
// as changed.
void TicketJiraDetails::onDefaultCheckUpdated(bool checked) {
    m_defaultProject = checked;
    runDetached(setDefaultPreset(), QStringLiteral("Storing the preferred project failed:"),
                lcJiraReporting());
    updateDirtyState();
}

// Stores the current project as the preferred one, or an empty id when the box is not ticked,
// which readProjects takes as no preference. Without project, client or site nothing is written.
QCoro::Task<void> TicketJiraDetails::setDefaultPreset() {
    if (!m_project || !m_project->id || !m_clientId || !m_site) {
        co_return;
    }
    const QString projectId = m_defaultProject ? *m_project->id : QString();
    // Copied before the wait, after which no member is used, so the form may be closed while the
    // value is being stored.
    const QString client = *m_clientId;
    const QString site = m_site->id;
    co_await SecureStorageManager::instance().setPrefProject(projectId, client, site);
}

void TicketJiraDetails::onIssueTypeChanged(const IssueType& type) {
    m_issueType = type;
    updateButtonVisibility();
    updateDirtyState();
    // The create screen depends on the issue type, so it is read again. No load is passed, so the
    // priority and field values that follow from the user's choice count as changes.
    runDetached(readIssuePriorities(std::nullopt), QStringLiteral("Reading the priorities failed:"),
                lcJiraReporting());
}

// The summary decides both whether the form can be saved and which similar issues are looked for,
// so both are brought up to date here.
void TicketJiraDetails::onSummaryTextChanged(const std::optional<QString>& text) {
    m_summary = text;
    scheduleSimilarSearch();
    updateButtonVisibility();
    updateDirtyState();
}

void TicketJiraDetails::onDescriptionTextChanged(const std::optional<QString>& text) {
    m_description = text;
    updateButtonVisibility();
    updateDirtyState();
}

void TicketJiraDetails::onAnnotationNotesTextChanged(const std::optional<QString>& text) {
    m_notes = text;
    updateDirtyState();
}

// Takes a choice made in the form; applyScreen sets m_priority itself and does not come through
// here.
void TicketJiraDetails::onPriorityChanged(const IssuePriority& priority) {
    m_priority = priority;
    updateDirtyState();
}

// An empty actor clears the assignee.
void TicketJiraDetails::onSelectActor(const std::optional<Actor>& actor) {
    m_assignee = actor;
    updateDirtyState();
}

// Kept exactly as given; trimming and merging happen only in the comparison with the snapshot.
void TicketJiraDetails::onLabelListUpdated(const QStringList& labels) {
    m_labels = labels;
    updateDirtyState();
}

// An empty sprint takes the issue out of any sprint, which is a change if the snapshot had one.
void TicketJiraDetails::onSprintSelected(const std::optional<Sprint>& sprint) {
    m_sprint = sprint;
    updateDirtyState();
}

}  // namespace quibbet
