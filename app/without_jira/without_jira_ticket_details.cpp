/*
 * Shows and runs the form for a report made without Jira, in a mail mode and a board mode that
 * share most fields. Each edit is written straight into a member, and the buttons and visible
 * fields are derived from those members. A press goes through runButton(), validation and then one
 * of the injected actions, which gets a copy of the report and a callback that empties the form
 * once the report is kept. Attachments and marker notes come from the Controller singleton, whose
 * signals refresh the form. The form may be destroyed during any wait, so coroutines check a
 * QPointer before they touch members again.
 */
#include "without_jira_ticket_details.h"

#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "attachments/controller.h"
#include "backend/quibbet_api_managers.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "ui/dialogs.h"
#include "ui/environment_input.h"
#include "ui/fonts.h"
#include "ui/form_controls.h"
#include "ui/palette.h"

namespace quibbet {

namespace {

// An action of the form's buttons: what it throws is logged after `what`, and
// the form carries on as it is.
template <typename T>
QCoro::Task<void> logIfThrown(QCoro::Task<T> action, const char* what) {
    // The action is taken by value and lives in this coroutine until it finishes. Catching here
    // lets the callers clear their busy flags after a failure as after a success.
    try {
        co_await action;
    } catch (const std::exception& error) {
        qCWarning(lcWithoutJira).noquote() << what << error.what();
    }
}

}  // namespace
namespace {

// Gives a field a new text without reporting it as an edit.
void replaceText(ui::JiraTextInput* input, const QString& text) {
    input->setInitialText(std::nullopt);
    input->setInitialText(text);
}

}  // namespace

bool WithoutJiraTicketDetails::isValidEmail(const QString& text) {
    // The name part takes the characters of an RFC 5322 atom and dots (so
    // name+tag@example.com passes); the domain needs a dot before its last part.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]+@[A-Za-z0-9_.-]+\\.[A-Za-z0-9_]+$"));
    return pattern.match(text.trimmed()).hasMatch();
}

WithoutJiraTicketDetails::WithoutJiraTicketDetails(WithoutJiraActions actions,
                                                   std::optional<IssueDetails> draft, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    // Copied before build(), which takes the initial text of the inputs from these members.
    if (draft) {
        m_project = draft->project;
        m_email = draft->email;
        m_title = draft->title;
        m_description = draft->description;
        m_expectedResult = draft->expectedResult;
        m_actualResult = draft->actualResult;
        // An empty type stays absent: canSubmit() tests has_value(), and an optional holding ""
        // would count as a chosen type.
        if (!draft->type.isEmpty()) {
            m_type = draft->type;
        }
    }
    // A draft keeps the environment it was saved with, or stays without one.
    startEnvironment(draft ? draft->environment : std::optional<QString>(freshEnvironment()), !draft);
    build();

    Controller& controller = Controller::instance();
    // Rebuilding replaces the text of the notes field, including what the user typed there, with
    // the notes of the markers. The connections use `this` as context and so end with the form,
    // though the controller lives on.
    connect(&controller, &Controller::notesChanged, this, [this] {
        if (isVisible()) {
            rebuildAnnotationNotes();
        } else {
            m_notesStale = true;  // taken when the form is shown again
        }
    });
    connect(&controller, &Controller::changes, this, [this] {
        rebuildAttachmentList();
        refreshEnvironment();  // a capture names the application under it once it is added
    });
    connect(&controller, &Controller::reportReplaced, this, [this] { rebuildAttachmentList(); });
    // These read the widgets and must come after build().
    updateVisibility();
    updateButtons();
    rebuildAttachmentList();
}

WithoutJiraTicketDetails::~WithoutJiraTicketDetails() = default;

// Creates an input whose edits land in `target`. The callback keeps that pointer, so it must
// outlive the input; the callers pass members of this form. The input has no parent until the
// caller adds it to a layout.
ui::JiraTextInput* WithoutJiraTicketDetails::addTextInput(const QString& label, const QString& initial,
                                                          bool required, int lines, QString* target) {
    ui::JiraTextInput::Options options;
    options.label = label;
    options.initialText = initial;
    options.required = required;
    options.maxLines = lines;
    options.hint = QString();
    // An address is not to be capitalised, so the e-mail field is told apart by its target.
    options.capitalize = target != &m_email;
    auto* input = new ui::JiraTextInput(options, [this, target](const std::optional<QString>& text) {
        *target = text.value_or(QString());
        updateButtons();
    });
    input->field()->setAccessibleName(label);
    return input;
}

// Creates the fields of both modes at once. updateVisibility() later hides those that do not
// belong, so switching modes loses no input.
void WithoutJiraTicketDetails::build() {
    ui::makeLightPanel(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("withoutJiraContent"));
    content->setStyleSheet(QStringLiteral("#withoutJiraContent { background: white; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* heading = new QLabel(tr("Add details without Jira"), content);
    heading->setFont(ui::Fonts::font(22, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(ui::textOnLight().name()));
    column->addWidget(heading);

    m_modeSelector = new ModeSelector(m_mode, content);
    connect(m_modeSelector, &ModeSelector::chosen, this, [this](SubmissionMode mode) { setMode(mode); });
    column->addWidget(m_modeSelector);

    // The free-text project belongs to the mail mode; the drop-down below it fills
    // m_boardProjectId for the board mode. The two are separate values and do not follow each
    // other.
    m_projectInput = addTextInput(tr("Project"), m_project, true, 1, &m_project);
    column->addWidget(m_projectInput);
    m_projectDropdown = new ProjectDropdown(content);
    connect(m_projectDropdown, &ProjectDropdown::selected, this, [this](const QString& id) {
        m_boardProjectId = id;
        updateButtons();
    });
    column->addWidget(m_projectDropdown);
    m_prioritySelector = new QuibbetPrioritySelector(m_priority, content);
    connect(m_prioritySelector, &QuibbetPrioritySelector::changed, this,
            [this](QuibbetTicketPriority priority) { m_priority = priority; });
    column->addWidget(m_prioritySelector);
    m_typeDropdown = new TypeDropdown(m_type, content);
    connect(m_typeDropdown, &TypeDropdown::changed, this, [this](const QString& type) {
        m_type = type;
        updateButtons();
    });
    column->addWidget(m_typeDropdown);
    m_emailInput = addTextInput(tr("Email address"), m_email, false, 1, &m_email);
    column->addWidget(m_emailInput);
    m_titleInput = addTextInput(tr("Title"), m_title, true, 1, &m_title);
    column->addWidget(m_titleInput);
    m_descriptionInput = addTextInput(tr("Description"), m_description, false, 5, &m_description);
    column->addWidget(m_descriptionInput);
    m_expectedInput = addTextInput(tr("Expected result"), m_expectedResult, false, 3, &m_expectedResult);
    column->addWidget(m_expectedInput);
    m_actualInput = addTextInput(tr("Actual result"), m_actualResult, false, 3, &m_actualResult);
    column->addWidget(m_actualInput);

    ui::JiraTextInput::Options notesOptions;
    notesOptions.label = tr("Annotation notes");
    notesOptions.maxLines = 5;
    notesOptions.hint = QString();
    // Typing here changes the stored notes, and the field is visible only while they are not
    // empty, hence the visibility update instead of one for the buttons.
    m_notesInput = new ui::JiraTextInput(notesOptions, [this](const std::optional<QString>& text) {
        m_annotationNotes = text.value_or(QString());
        updateVisibility();
    });
    m_notesInput->field()->setAccessibleName(notesOptions.label);
    column->addWidget(m_notesInput);
    m_environmentInput = makeEnvironmentInput(content);
    column->addWidget(m_environmentInput);

    // The form holds the list and hands it back to the input, so what is shown is what will be
    // sent.
    m_labelInput = new ui::JiraLabelInput(m_labels, {}, [this](const QStringList& labels) {
        m_labels = labels;
        m_labelInput->setLabels(labels);
    });
    m_labelInput->field()->setAccessibleName(tr("Labels"));
    column->addWidget(m_labelInput);

    m_attachments = new QWidget(content);
    m_attachments->setAccessibleName(tr("Attachments"));
    auto* attachmentColumn = new QVBoxLayout(m_attachments);
    attachmentColumn->setContentsMargins(0, 0, 0, 0);
    attachmentColumn->setSpacing(6);
    attachmentColumn->addWidget(new ui::SectionTitle(tr("Attachments"), false, m_attachments));
    m_attachmentLines = new QLabel(m_attachments);
    m_attachmentLines->setTextFormat(Qt::PlainText);  // file names are never markup
    m_attachmentLines->setFont(ui::Fonts::font(14));
    m_attachmentLines->setStyleSheet(QStringLiteral("color: %1;").arg(ui::textOnLight().name()));
    m_attachmentLines->setWordWrap(true);
    attachmentColumn->addWidget(m_attachmentLines);
    column->addWidget(m_attachments);

    // Both callbacks lead to runButton(), which decides by canSubmit() itself: a press with fields
    // missing gets the explanation, a press with a complete form the action. runDetached() starts
    // the coroutine from a callback that cannot wait.
    m_primary = new ui::JiraPrimaryButton(
        tr("Send issue"), false,
        [this] { runDetached(runButton(true), QStringLiteral("Submit"), lcWithoutJira()); },
        [this] { runDetached(runButton(true), QStringLiteral("Submit"), lcWithoutJira()); }, content);
    m_secondary = new ui::JiraSecondaryButton(
        tr("Save to drafts"), false,
        [this] { runDetached(runButton(false), QStringLiteral("Save to drafts"), lcWithoutJira()); },
        [this] { runDetached(runButton(false), QStringLiteral("Save to drafts"), lcWithoutJira()); },
        content);
    m_secondary->setAccessibleName(tr("Save to drafts"));
    column->addSpacing(8);
    column->addWidget(m_primary, 0, Qt::AlignHCenter);
    column->addWidget(m_secondary, 0, Qt::AlignHCenter);
    column->addStretch(1);

    scroll->setWidget(content);
    outer->addWidget(scroll);

    // The keyboard walks the fields top to bottom, as they are shown.
    const QList<QWidget*> order{m_modeSelector->segment(SubmissionMode::email),
                                m_modeSelector->segment(SubmissionMode::quibbetBoard),
                                m_projectInput->field(),
                                m_projectDropdown->comboBox(),
                                m_prioritySelector->comboBox(),
                                m_typeDropdown->comboBox(),
                                m_emailInput->field(),
                                m_titleInput->field(),
                                m_descriptionInput->field(),
                                m_expectedInput->field(),
                                m_actualInput->field(),
                                m_notesInput->field(),
                                m_environmentInput->field(),
                                m_environmentInput->button(),
                                m_labelInput->field(),
                                m_primary,
                                m_secondary};
    // Links the 17 widgets pair by pair. Tab passes over hidden widgets, so one chain serves both
    // modes; a new field must be put into the list at its place on screen.
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    m_overlay = new SendingOverlay(this);
}

// Can be called by the selector or by code. If code asks for the board while the mail segment is
// checked, setChecked() makes the selector emit chosen(), which calls this method again with the
// selector in step; that inner call does the work and the outer one returns.
void WithoutJiraTicketDetails::setMode(SubmissionMode mode) {
    m_mode = mode;
    if (m_modeSelector->mode() != mode) {
        m_modeSelector->segment(mode)->setChecked(true);  // keeps the segments in step; comes back here
        return;
    }
    updateVisibility();
    updateButtons();
    if (mode == SubmissionMode::quibbetBoard) {
        // Started on each switch to the board; loadBoardProjects() returns at once when the list
        // is there or on its way.
        runDetached(loadBoardProjects(), QStringLiteral("Loading the board projects"), lcWithoutJira());
    }
}

// Title, description, results, environment and attachments are left alone here, since both modes
// use them. The notes depend on their text and not on the mode.
void WithoutJiraTicketDetails::updateVisibility() {
    const bool email = m_mode == SubmissionMode::email;
    m_projectInput->setVisible(email);
    m_typeDropdown->setVisible(email);
    m_emailInput->setVisible(email);
    m_projectDropdown->setVisible(!email);
    m_prioritySelector->setVisible(!email);
    m_labelInput->setVisible(!email);
    m_notesInput->setVisible(m_annotationNotes && !m_annotationNotes->isEmpty());
    const QString label = email ? tr("Send issue") : tr("Publish to Quibbet board");
    m_primary->setText(label);
    m_primary->setAccessibleName(label);
}

// The mandatory fields of the current mode. Blanks do not count: a title of three spaces is empty.
// For the board, true also guarantees that m_boardProjectId has a value, which submit() relies on
// when it dereferences it.
bool WithoutJiraTicketDetails::canSubmit() const {
    if (m_mode == SubmissionMode::quibbetBoard) {
        return m_boardProjectId.has_value() && !m_title.trimmed().isEmpty();
    }
    return !m_project.trimmed().isEmpty() && m_type.has_value() && !m_title.trimmed().isEmpty();
}

// Saving a draft has the same requirements as sending, so the two buttons change together.
void WithoutJiraTicketDetails::updateButtons() {
    const bool enabled = canSubmit();
    m_primary->setActive(enabled);
    m_secondary->setActive(enabled);
}

// A snapshot of the form at the time of the call, with the texts untrimmed and the attachments
// read from the controller. The board's project id, priority and labels are not part of it;
// submit() passes them separately.
IssueDetails WithoutJiraTicketDetails::details() const {
    IssueDetails record;
    record.project = m_project;
    record.type = m_type.value_or(QString());
    record.email = m_email;
    record.title = m_title;
    record.description = m_description;
    record.expectedResult = m_expectedResult;
    record.actualResult = m_actualResult;
    // File names from the current attachment set, the same source as the list on screen.
    record.attachments = Controller::current().getFilePaths();
    record.annotationNotes = m_annotationNotes;
    record.environment = m_environment;
    return record;
}

// Answers true when the report may go out; otherwise it shows one dialog and answers false after
// that is closed. Missing fields are reported before a malformed address.
QCoro::Task<bool> WithoutJiraTicketDetails::validate() {
    QString title;
    QString message;
    if (m_mode == SubmissionMode::quibbetBoard) {
        if (!canSubmit()) {
            title = tr("Missing mandatory fields");
            message = tr("Please select a Project and fill in the Title.");
        }
    } else if (!canSubmit()) {
        title = tr("Missing mandatory fields");
        message = tr("Please fill in Project, Type, and Title.");
    } else if (!m_email.trimmed().isEmpty() && !isValidEmail(m_email)) {
        title = tr("Invalid email");
        message = tr("Please enter a valid email address.");
    }
    // An empty title means that none of the checks above objected.
    if (title.isEmpty()) {
        co_return true;
    }
    QCoro::Task<void> shown = ui::Dialogs::showMessage(this, title, message, tr("OK"));
    co_await shown;
    co_return false;
}

QCoro::Task<void> WithoutJiraTicketDetails::runButton(bool primary) {
    // m_busy covers validation and saving a draft, m_sending covers sending. Together they keep a
    // second press from starting the same report twice.
    if (m_busy || m_sending) {
        co_return;  // the previous press is still being handled
    }
    if (!canSubmit()) {
        QCoro::Task<bool> checking = validate();  // only shows what is missing
        co_await checking;
        co_return;
    }
    QCoro::Task<void> running = primary ? submit() : saveToDrafts();
    co_await running;
}

// Validates with m_busy set, so presses during the dialog are dropped. The flag is cleared again
// before the answer goes back; the caller sets its own flag for what follows.
QCoro::Task<bool> WithoutJiraTicketDetails::validateWhileBusy() {
    QPointer<WithoutJiraTicketDetails> self(this);
    m_busy = true;
    QCoro::Task<bool> checking = validate();
    const bool valid = co_await checking;
    // The form may have been closed with the dialog open. Its members are gone then, and false
    // stops the caller.
    if (!self) {
        co_return false;
    }
    m_busy = false;
    co_return valid;
}

HandedOver WithoutJiraTicketDetails::resetWhenHandedOver() {
    // The form lets go of the report only once the action has kept it (in a
    // draft); a refusal before that leaves the form as it is.
    return [self = QPointer<WithoutJiraTicketDetails>(this)] {
        if (self) {
            self->reset();
        }
    };
}

QCoro::Task<void> WithoutJiraTicketDetails::submit() {
    QPointer<WithoutJiraTicketDetails> self(this);
    QCoro::Task<bool> checking = validateWhileBusy();
    const bool valid = co_await checking;
    // `self` is tested first, before anything else of the form is used.
    if (!self || !valid) {
        co_return;
    }
    // Copied before the action starts, because reset() may empty the members while the action is
    // still running.
    const IssueDetails record = details();
    m_sending = true;
    // On the board the form is emptied early, when the draft is written, but the overlay stays
    // until the publication ends; reset() leaves m_sending alone for that reason.
    m_overlay->setSending(true);
    if (m_mode == SubmissionMode::email) {
        QCoro::Task<void> sending =
            logIfThrown(m_actions.sendByEmail(record, resetWhenHandedOver()), "Sending the report failed:");
        co_await sending;
    } else {
        QCoro::Task<void> publishing = logIfThrown(
            m_actions.publishToBoard(record, *m_boardProjectId, m_priority, m_labels, resetWhenHandedOver()),
            "Sending the report failed:");
        co_await publishing;
    }
    // The wait may have outlived the form; there is no overlay or flag left to restore then.
    if (!self) {
        co_return;
    }
    m_sending = false;
    m_overlay->setSending(false);
}

QCoro::Task<void> WithoutJiraTicketDetails::saveToDrafts() {
    QPointer<WithoutJiraTicketDetails> self(this);
    QCoro::Task<bool> checking = validateWhileBusy();
    const bool valid = co_await checking;
    if (!self || !valid) {
        co_return;
    }
    // Only a written draft empties the form: a failed save keeps the report.
    m_busy = true;
    QCoro::Task<void> saving =
        logIfThrown(m_actions.saveDraft(details(), resetWhenHandedOver()), "Saving the draft failed:");
    co_await saving;
    if (self) {
        m_busy = false;
    }
}

// Turns the form into an empty one for the next report. The mode and the loaded board projects
// stay, so a user who publishes several reports need not choose the board again.
void WithoutJiraTicketDetails::reset() {
    for (ui::JiraTextInput* input : {m_projectInput, m_emailInput, m_titleInput, m_descriptionInput,
                                     m_expectedInput, m_actualInput, m_notesInput}) {
        input->clear();
        input->setInitialText(std::nullopt);
    }
    // Emptied after the inputs, so the members end up empty whether or not clearing an input runs
    // its callback.
    m_project.clear();
    m_email.clear();
    m_title.clear();
    m_description.clear();
    m_expectedResult.clear();
    m_actualResult.clear();
    m_type.reset();
    m_boardProjectId.reset();
    // Set before the selector is updated from it below; a new report starts at medium.
    m_priority = QuibbetTicketPriority::medium;
    m_labels.clear();
    m_annotationNotes.reset();
    m_typeDropdown->setType(std::nullopt);
    m_projectDropdown->setSelectedId(std::nullopt);
    m_prioritySelector->setPriority(m_priority);
    m_labelInput->setLabels(m_labels);
    // Must come before rebuildAttachmentList(), which reads the attachment set from the controller
    // again.
    Controller::instance().letGo();
    // The next report is made now, on this machine as it is then.
    startEnvironment(freshEnvironment(), true);
    m_environmentInput->setText(m_environment);
    rebuildAttachmentList();
    updateVisibility();
    updateButtons();
}

// Fetches the project list for the drop-down. A successful load is kept in m_boardProjects and not
// repeated; after a failure that stays absent, so the next switch to the board tries again.
// m_loadingBoardProjects stops a second fetch while the first is running.
QCoro::Task<void> WithoutJiraTicketDetails::loadBoardProjects() {
    if (m_boardProjects || m_loadingBoardProjects) {
        co_return;
    }
    QPointer<WithoutJiraTicketDetails> self(this);
    m_loadingBoardProjects = true;
    m_projectDropdown->setLoading(true);
    // Declared outside the try block: its being absent afterwards marks the failure, and the
    // dialog can then be awaited, which a catch block does not allow.
    std::optional<QList<QuibbetProject>> loaded;
    try {
        // Lives in the coroutine, and so stays valid during the fetch.
        QuibbetApiManager board;
        QCoro::Task<QList<QuibbetProject>> fetching = board.fetchQuibbetProjects();
        loaded = co_await fetching;
    } catch (const std::exception& error) {
        qCWarning(lcWithoutJira).noquote() << "Board projects not loaded:" << error.what();
    }
    // Checked before the flag and the spinner are touched, on success and failure alike.
    if (!self) {
        co_return;
    }
    m_loadingBoardProjects = false;
    m_projectDropdown->setLoading(false);
    if (loaded) {
        qCDebug(lcWithoutJira) << "Board projects loaded:" << loaded->size();
        m_boardProjects = loaded;
        m_projectDropdown->setProjects(*loaded);
        // After setProjects(), which drops the selection.
        m_projectDropdown->setSelectedId(m_boardProjectId);
        co_return;
    }
    // Told after the spinner has gone from the screen; choosing the board
    // again tries once more.
    QTimer redraw;
    // A zero timeout fires on the next pass of the event loop, which gives the hidden spinner a
    // chance to be repainted before the dialog opens.
    redraw.setSingleShot(true);
    redraw.start(0);
    co_await redraw;
    // Checked again after the extra wait; a form that is closed or hidden by now shows no dialog.
    if (!self || !isVisible()) {
        co_return;
    }
    QCoro::Task<void> shown =
        ui::Dialogs::showMessage(this, tr("No Projects Available"),
                                 tr("You don't have any projects on your Quibbet board. Please create a "
                                    "project first on the Quibbet web "
                                    "dashboard."),
                                 tr("OK"));
    co_await shown;
}

// One line per file: "a.png" and "b.log" give "• a.png" above "• b.log". With no files the whole
// section goes, its title included.
void WithoutJiraTicketDetails::rebuildAttachmentList() {
    QStringList lines;
    for (const QString& name : Controller::current().getFilePaths()) {
        lines.append(QStringLiteral("• ") + name);
    }
    m_attachmentLines->setText(lines.join(QLatin1Char('\n')));
    m_attachments->setVisible(!lines.isEmpty());
}

void WithoutJiraTicketDetails::rebuildAnnotationNotes() {
    // Set here directly, because replaceText() does not report an edit and the field's callback
    // would not store the text. The visibility update below is needed for the same reason.
    m_annotationNotes = withoutJiraAnnotationNotesText(Controller::current().markerNotes());
    replaceText(m_notesInput, *m_annotationNotes);
    m_notesStale = false;
    updateVisibility();
}

void WithoutJiraTicketDetails::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The attachments are read again on each showing, the notes only when they changed while the
    // form was hidden. That way text typed into the notes survives hiding and showing the form.
    rebuildAttachmentList();
    if (m_notesStale) {
        rebuildAnnotationNotes();
    }
}

}  // namespace quibbet
