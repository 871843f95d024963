// What the Jira form shows: "Fetching data" while it loads, otherwise the
// fields in their fixed order and the three buttons.
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "attachments/controller.h"
#include "jira_selectors.h"
#include "screen_field_inputs.h"
#include "similar_issues.h"
#include "ticket_jira_details.h"
#include "ui/environment_input.h"
#include "ui/fonts.h"
#include "ui/form_controls.h"
#include "ui/palette.h"
#include "ui/progress_spinner.h"

namespace quibbet {
namespace {

// The first three limits are handed to the text inputs made in renderFields. The summary and the
// description share the minimum length, while the notes pass 0 instead and so have no minimum of
// their own. The line count is shared by the description and the notes.
constexpr int kSummaryMaxLength = 255;  // Jira Cloud refuses longer summaries
constexpr int kNotesMaxLength = 301;
constexpr int kMinimumTextLength = 3;
constexpr int kDescriptionLines = 5;

}  // namespace

// Builds the parts that live as long as the form: a stack of two pages and the scroll area whose
// content renderFields replaces. It has to run before setLoading and renderFields, which use
// m_pages and m_fieldsLayout without checking them.
void TicketJiraDetails::buildFrame() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    auto* loadingPage = new QWidget(m_pages);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addStretch();
    auto* fetching = new QLabel(tr("Fetching data"), loadingPage);
    fetching->setAlignment(Qt::AlignCenter);
    fetching->setFont(ui::Fonts::font(16, QFont::Medium));
    loadingLayout->addWidget(fetching);
    loadingLayout->addWidget(new ui::ProgressSpinner(32, ui::brandColor(), loadingPage), 0, Qt::AlignHCenter);
    loadingLayout->addStretch();
    // The order of the two addWidget calls on m_pages is what setLoading relies on: this page gets
    // index 0, the scroll area gets index 1.
    m_pages->addWidget(loadingPage);

    m_scroll = new QScrollArea(m_pages);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_fields = new QWidget();
    // The name lets the style sheet below select this one widget; a rule without a selector would
    // be passed on to all the inputs inside it.
    m_fields->setObjectName(QStringLiteral("jiraFields"));
    m_fields->setStyleSheet(QStringLiteral("#jiraFields { background: transparent; }"));
    m_fieldsLayout = new QVBoxLayout(m_fields);
    m_fieldsLayout->setSpacing(16);
    // The scroll area takes ownership here, which is why m_fields was made without a parent. The
    // layout is installed first because a layout added after setWidget would leave the content
    // unsized.
    m_scroll->setWidget(m_fields);
    m_pages->addWidget(m_scroll);
    m_pages->setCurrentIndex(0);
}

// Switches the page and nothing else: the fields behind the loading page are neither rebuilt nor
// cleared, so their content is still there when loading ends.
void TicketJiraDetails::setLoading(bool loading) {
    m_loading = loading;
    m_pages->setCurrentIndex(loading ? 0 : 1);
}

void TicketJiraDetails::renderFields() {
    // Everything but the project selector is made afresh from the form's
    // state, in a new page shown as a whole once complete; the selector keeps
    // its filtered list for the form's lifetime.
    // The control that had the keyboard is made afresh too: the new one takes
    // the keyboard, so choosing a project from the keyboard does not throw
    // the focus back to the top of the window.
    QWidget* focused = QApplication::focusWidget();
    // The name is remembered instead of the pointer, since the widget itself is about to be
    // replaced. It stays empty when the focus is outside this form, and the search at the end is
    // then skipped.
    const QString focusedName = focused && isAncestorOf(focused) ? focused->accessibleName() : QString();
    // The new page stays hidden and outside the layout until every field is in it, so a half-built
    // form is never shown.
    auto* content = new QWidget(m_fields);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 16, 16);
    layout->setSpacing(16);
    if (m_projectSelector) {
        // This must come before the old page is dropped, as the selector is still its child and
        // would be deleted with it. Changing the parent hides a widget, hence the show() after it.
        m_projectSelector->setParent(content);
        m_projectSelector->show();
    }
    // takeAt hands the item over to the caller, so it is deleted here, but its widget is not
    // deleted along with it. The widget goes by deleteLater because the rebuild can start in a
    // callback of a control on that very page, which must survive until the call returns. Hiding
    // it at once keeps the old page from showing beside the new one until then.
    while (QLayoutItem* item = m_fieldsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }

    auto* title = new QLabel(tr("Add Jira details"), content);
    title->setFont(ui::Fonts::font(20, QFont::Bold));
    layout->addWidget(title);

    // Three states are told apart: loading failed, loading succeeded with an empty list, and
    // neither, as while the projects have not been read. The last one gets no message.
    if (m_projectsFailure) {
        // Without projects there is nothing to fill in: say why, and offer to try again.
        auto* heading = new QLabel(tr("Couldn't load your Jira projects"), content);
        heading->setFont(ui::Fonts::font(16, QFont::DemiBold));
        heading->setWordWrap(true);
        layout->addWidget(heading);
        auto* reason = new QLabel(*m_projectsFailure, content);
        // Plain text is set because a label otherwise detects markup by itself, and a message
        // containing tags would be rendered instead of shown as it is.
        reason->setTextFormat(Qt::PlainText);
        reason->setWordWrap(true);
        reason->setFont(ui::Fonts::font(14));
        layout->addWidget(reason);
        auto* retry = new ui::JiraSecondaryButton(
            tr("Retry"), true, [this] { retryProjects(); }, {}, content);
        layout->addWidget(retry, 0, Qt::AlignHCenter);
    } else if (m_projectsRead && jiraProjects().isEmpty()) {
        auto* none = new QLabel(
            tr("There are no projects on %1 that you can report to.").arg(m_workspace.name), content);
        none->setTextFormat(Qt::PlainText);
        none->setWordWrap(true);
        none->setFont(ui::Fonts::font(14));
        layout->addWidget(none);
    }

    if (!jiraProjects().isEmpty()) {
        // Made once, on the first render that has projects. The default project, the current
        // project and the list are passed at that moment; later renders just place the same
        // selector in the new layout.
        if (!m_projectSelector) {
            m_projectSelector = new JiraProjectSelector(
                m_defaultProject, m_project, jiraProjects(),
                [this](const JiraProject& project) { onSelectProject(project); },
                [this](bool checked) { onDefaultCheckUpdated(checked); }, content);
        }
        layout->addWidget(m_projectSelector);
    }

    // Everything down to the extra fields depends on the project. Without one, the page ends up
    // with the title, any message or selector from above, and the buttons.
    if (m_project) {
        if (!m_issueTypes.isEmpty()) {
            layout->addWidget(new IssueTypeSelector(
                m_issueTypes, m_issueType, [this](const IssueType& type) { onIssueTypeChanged(type); },
                content));
        }
        m_summaryInput = new ui::JiraTextInput(
            {tr("Summary"), m_summaryShown, true, 1, true, kMinimumTextLength, kSummaryMaxLength,
             std::nullopt},
            [this](const std::optional<QString>& text) {
                // Keeps what the field really contains, even when the callback brings no text,
                // because the next render fills the new input from m_summaryShown. The null check
                // covers a callback that arrives before the first input has been assigned.
                m_summaryShown = m_summaryInput ? m_summaryInput->text() : text.value_or(QString());
                onSummaryTextChanged(text);
            },
            content);
        layout->addWidget(m_summaryInput);
        m_similarPanel = new SimilarIssuesPanel(QUrl(m_workspace.url), content);
        connect(m_similarPanel, &SimilarIssuesPanel::addToRequested, this, [this](const SimilarIssue& issue) {
            setAddTo(IssueTarget{issue.id, issue.key, issue.summary});
        });
        // Clearing the target turns the report back into a new issue. Both connections end in
        // setAddTo, which also refreshes this panel and the unsaved-changes state.
        connect(m_similarPanel, &SimilarIssuesPanel::newIssueRequested, this, [this] { setAddTo(std::nullopt); });
        layout->addWidget(m_similarPanel);
        // The panel has just been made and is empty; this refills it from m_similar and m_addTo,
        // so the suggestions and the choice survive a rebuild without a new search.
        showSimilar();
        m_descriptionInput = new ui::JiraTextInput(
            {tr("Description"), m_descriptionShown, false, kDescriptionLines, true, kMinimumTextLength,
             std::nullopt, tr("Enter description")},
            [this](const std::optional<QString>& text) {
                m_descriptionShown =
                    m_descriptionInput ? m_descriptionInput->text() : text.value_or(QString());
                onDescriptionTextChanged(text);
            },
            content);
        layout->addWidget(m_descriptionInput);
        m_notesInput = new ui::JiraTextInput(
            {tr("Annotation notes"), m_notes, false, kDescriptionLines, true, 0, kNotesMaxLength, QString()},
            [this](const std::optional<QString>& text) { onAnnotationNotesTextChanged(text); }, content);
        // Holder and input are the same widget here: updateNotesField sets the text through one
        // pointer and the visibility through the other.
        m_notesHolder = m_notesInput;
        layout->addWidget(m_notesInput);
        updateNotesField();
        m_environmentInput = new ui::EnvironmentInput(
            m_environment, [this] { return m_environmentRemoved.value_or(freshEnvironment()); },
            [this](const std::optional<QString>& text) { onEnvironmentChanged(text); }, content);
        layout->addWidget(m_environmentInput);

        m_labelInput = new ui::JiraLabelInput(
            m_labels, m_labelSuggestions,
            [this](const QStringList& labels) {
                onLabelListUpdated(labels);
                // The input does not exist for the form until its constructor has returned, so a
                // callback during the first construction finds a null pointer here.
                if (m_labelInput) {
                    m_labelInput->setLabels(labels);
                }
            },
            content);
        layout->addWidget(m_labelInput);
        if (!m_members.isEmpty()) {
            layout->addWidget(new JiraAssigneeSelector(
                m_assignee, m_members, [this](const std::optional<Actor>& actor) { onSelectActor(actor); },
                content));
        }
        m_prioritySelector = new JiraPrioritiesSelector(
            m_priorities, m_priority, [this](const IssuePriority& priority) { onPriorityChanged(priority); },
            content);
        // Unlike the assignee and the sprint, which are left out when there is nothing to choose,
        // this selector is made in any case and hidden. updatePrioritySelector can then fill and
        // show it without a rebuild of the page.
        m_prioritySelector->setVisible(m_priorityApplies);
        layout->addWidget(m_prioritySelector);
        if (!m_sprints.isEmpty()) {
            layout->addWidget(new JiraSprintSelector(
                m_sprints, m_sprint,
                [this](const std::optional<Sprint>& sprint) { onSprintSelected(sprint); }, content));
        }
        // The project's other fields, as its create screen lists them.
        m_extraHolder = new QWidget(content);
        // With Maximum the holder never grows beyond its size hint, so spare height goes to the
        // stretch at the end of the page and not between the fields.
        m_extraHolder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto* extraLayout = new QVBoxLayout(m_extraHolder);
        extraLayout->setContentsMargins(0, 0, 0, 0);
        extraLayout->setSpacing(16);
        layout->addWidget(m_extraHolder);
        renderExtraFields();
    }

    m_publishButton = new ui::JiraPrimaryButton(
        tr("Publish to Jira"), m_canPublish, [this] { onPublish(); }, [this] { validateForPublishing(); },
        content);
    m_saveButton = new ui::JiraSecondaryButton(
        tr("Save to drafts"), m_canSave, [this] { onSaveToDrafts(); }, [this] { validateForm(); }, content);
    layout->addWidget(m_publishButton, 0, Qt::AlignHCenter);
    layout->addWidget(m_saveButton, 0, Qt::AlignHCenter);
    layout->addWidget(new ui::DestructiveButton(
        tr("Discard"), [this] { onDiscard(); }, content));
    layout->addStretch();
    m_fieldsLayout->addWidget(content);
    content->show();
    // The buttons were made from m_canPublish and m_canSave alone. This call adds m_busy, so a
    // rebuild during a running operation does not make them active again.
    applyButtons();
    if (!focusedName.isEmpty()) {
        // Runs after show(), when the new widgets can take the focus. The first match that accepts
        // focus wins, which passes over labels of the same name. The kept project selector is
        // found this way too, as it lost the focus when it changed parents.
        for (QWidget* widget : content->findChildren<QWidget*>()) {
            if (widget->accessibleName() == focusedName && widget->focusPolicy() != Qt::NoFocus) {
                widget->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

// The settings key under which the opened or closed state of the extra fields is kept, separately
// for each site and project. Site "s1" with project "100" gives "jiraForm/moreFields/s1/100"; a
// project without an id leaves the last part empty. Both values go into one arg() call, so a
// percent sign in the first cannot be taken for a placeholder.
QString TicketJiraDetails::moreFieldsKey() const {
    return QStringLiteral("jiraForm/moreFields/%1/%2")
        .arg(m_workspace.id, m_project ? m_project->id.value_or(QString()) : QString());
}

// Rebuilds the project's extra fields alone, leaving the rest of the page and what is typed there
// untouched. It does nothing until renderFields has made the holder for a chosen project.
void TicketJiraDetails::renderExtraFields() {
    if (!m_extraHolder) {
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    const QString focusedName =
        focused && m_extraHolder->isAncestorOf(focused) ? focused->accessibleName() : QString();
    // The cast is unchecked and relies on renderFields having given the holder a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_extraHolder->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto addNote = [&](const QString& text, const QColor& colour) {
        auto* note = new QLabel(text, m_extraHolder);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setFont(ui::Fonts::font(13, QFont::Medium));
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, colour);
        note->setPalette(palette);
        layout->addWidget(note);
        // A child added to a parent that is already visible stays hidden until it is shown, which
        // is the case when this method runs outside a full render.
        note->show();
    };
    if (!m_droppedValues.isEmpty()) {
        addNote(tr("This project's fields have changed since the draft was saved; these values no longer fit "
                   "and were left out: %1.")
                    .arg(m_droppedValues.join(QStringLiteral(", "))),
                ui::textOnLight());
    }
    // What Jira said of fields that have no place below.
    QStringList elsewhere;
    // With errors for "a" and "b" and a panel that has a field for "a" alone, the message for "b"
    // goes into the note, while "a" is left to the panel.
    for (auto error = m_fieldErrors.begin(); error != m_fieldErrors.end(); ++error) {
        bool shownBelow = false;
        for (const CreateScreenField& field : extraFields()) {
            shownBelow = shownBelow || field.key == error.key();
        }
        if (!shownBelow) {
            elsewhere.append(error.value().toString());
        }
    }
    if (!elsewhere.isEmpty()) {
        addNote(tr("Jira: %1").arg(elsewhere.join(QLatin1Char(' '))), ui::redAccent());
    }
    const QList<CreateScreenField> fields = extraFields();
    // The old panel is already waiting for deletion. If the project has no extra fields the
    // pointer stays null, and the reveal step below is skipped.
    m_extraPanel = nullptr;
    if (!fields.isEmpty()) {
        QSettings settings(QStringLiteral("quibbet"), QStringLiteral("preferences"));
        const QString key = moreFieldsKey();
        m_extraPanel = new ScreenFieldsPanel(
            fields, m_extra, m_fieldErrors, m_workspace.id, settings.value(key, false).toBool(),
            [this](const QString& field, const QJsonValue& value) { onExtraFieldChanged(field, value); },
            [key](bool shown) {
                QSettings preferences(QStringLiteral("quibbet"), QStringLiteral("preferences"));
                preferences.setValue(key, shown);
            },
            m_extraHolder);
        layout->addWidget(m_extraPanel);
        m_extraPanel->show();
    }
    // An empty holder would still take up the page layout's spacing, so it is hidden when there is
    // neither a note nor a panel.
    m_extraHolder->setVisible(layout->count() > 0);
    // Brings the first field with an error into view, once per request. The flag is cleared when
    // such a field is found; if no error has an input here, it stays set for a later render.
    // Returning early keeps the focus step below from moving away from the revealed field.
    if (m_revealErrors && m_extraPanel) {
        for (auto error = m_fieldErrors.begin(); error != m_fieldErrors.end(); ++error) {
            if (m_extraPanel->input(error.key())) {
                m_revealErrors = false;
                m_extraPanel->reveal(error.key());
                return;
            }
        }
    }
    if (!focusedName.isEmpty()) {
        for (QWidget* widget : m_extraHolder->findChildren<QWidget*>()) {
            if (widget->accessibleName() == focusedName && widget->focusPolicy() != Qt::NoFocus) {
                widget->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

// Brings the existing selector up to date in place, so a change of priorities costs no rebuild and
// no loss of focus elsewhere. Before the first render with a project there is no selector, and the
// state is picked up when one is made.
void TicketJiraDetails::updatePrioritySelector() {
    if (!m_prioritySelector) {
        return;
    }
    m_prioritySelector->update(m_priorities, m_priority);
    m_prioritySelector->setVisible(m_priorityApplies && m_project);
}

// Copies m_notes into the field and shows it when the captured markers carry notes. Hiding it
// leaves m_notes as it is.
void TicketJiraDetails::updateNotesField() {
    if (!m_notesInput) {
        return;
    }
    m_notesInput->setInitialText(m_notes);
    m_notesHolder->setVisible(!Controller::current().markerNotes().isEmpty());
}

// Being busy overrides both buttons without changing m_canPublish or m_canSave. If saving is
// allowed and publishing is not, both are inactive while busy, and the next call after that makes
// the save button active again.
void TicketJiraDetails::applyButtons() {
    if (m_publishButton) {
        m_publishButton->setActive(m_canPublish && !m_busy);
    }
    if (m_saveButton) {
        m_saveButton->setActive(m_canSave && !m_busy);
    }
}

}  // namespace quibbet
