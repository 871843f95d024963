// What the Jira form hands on: the issue, the draft, and the actions of its
// three buttons.
#include <QApplication>

#include "attachments/controller.h"
#include "attachments/file_manager.h"
#include "core/detached_task.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "discarded_report.h"
#include "jira_functions.h"
#include "screen_field_inputs.h"
#include "ticket_jira_details.h"
#include "ui/dialogs.h"

namespace quibbet {
namespace {

void openFreshReport() {
    if (Navigator* navigator = navigatorKey().currentState()) {
        navigator->pushNamedAndRemoveUntil(routes::kDashboard, {}, nullptr);
    }
}

}  // namespace

Issue TicketJiraDetails::createIssue(bool includeOTTInDescription) const {
    IssueFields fields;
    fields.projectId = m_project ? m_project->id.value_or(QString()) : QString();
    fields.issueTypeId = m_issueType ? m_issueType->id.value_or(QString()) : QString();
    fields.summary = m_summary.value_or(QString());
    if (m_priorityApplies && m_priority && m_priority->id) {
        fields.priorityId = *m_priority->id;
    }
    fields.labels = m_labels;
    fields.description = IssueDescription::fromText(m_description.value_or(QString()));
    if (includeOTTInDescription) {
        fields.description.content.append(IssueDescriptionContent::fromText(m_notes.value_or(QString())));
    }
    fields.assigneeId =
        std::optional<std::optional<QString>>(m_assignee ? m_assignee->accountId : std::nullopt);
    fields.extra = m_extra;
    addEnvironment(fields, includeOTTInDescription);
    return Issue{fields};
}

Draft TicketJiraDetails::createDraft() const {
    const Report& report = Controller::current();
    Draft draft;
    draft.issueFields = createIssue(false).issueFields;
    draft.oneTwoThreeEntries = report.markerNotes();
    draft.attachments = report.getFilePaths();
    draft.publishable = m_canPublish;
    draft.sprint = m_sprint;
    draft.addTo = m_addTo;
    return draft;
}

QStringList TicketJiraDetails::missingFields(bool forPublishing) const {
    QStringList missing;
    if (!m_project) {
        missing.append(tr("Project"));
    }
    if (!m_issueType) {
        missing.append(tr("Type"));
    }
    if (!m_summary || m_summary->trimmed().isEmpty()) {
        missing.append(tr("Summary"));
    }
    if (forPublishing) {
        for (const CreateScreenField& field : extraFields()) {
            if (field.mustBeFilled() && field.kind != FieldKind::Unsupported &&
                isEmptyFieldValue(m_extra.value(field.key))) {
                missing.append(field.name);
            }
        }
        for (const CreateScreenField& field : m_screen) {
            if (field.key == QLatin1String("environment") && field.mustBeFilled() &&
                m_environment.value_or(QString()).trimmed().isEmpty()) {
                missing.append(field.name);
            }
        }
    }
    return missing;
}

QStringList TicketJiraDetails::unsettableFields() const {
    QStringList names;
    for (const CreateScreenField& field : extraFields()) {
        if (field.mustBeFilled() && field.kind == FieldKind::Unsupported) {
            names.append(field.name);
        }
    }
    return names;
}

namespace {

// "A", "A and B", "A, B and C".
QString spokenList(const QStringList& names) {
    if (names.size() <= 1) {
        return names.join(QString());
    }
    return QObject::tr("%1 and %2")
        .arg(names.mid(0, names.size() - 1).join(QStringLiteral(", ")), names.last());
}

}  // namespace

bool TicketJiraDetails::validateForm() {
    const QStringList missing = missingFields(false);
    if (missing.isEmpty()) {
        return true;
    }
    runDetached(
        ui::Dialogs::showMessage(this, tr("Missing mandatory fields"),
                                 tr("Please complete %1 before submitting.").arg(spokenList(missing))),
        QStringLiteral("The form check dialog failed:"), lcJiraReporting());
    return false;
}

bool TicketJiraDetails::validateForPublishing() {
    const QStringList missing = missingFields(true);
    if (!missing.isEmpty()) {
        // Each empty required field says so where it is, too; once the
        // form's own fields are done, the first of them takes the keyboard.
        QString first;
        for (const CreateScreenField& field : extraFields()) {
            if (missing.contains(field.name)) {
                if (!m_fieldErrors.contains(field.key)) {
                    m_fieldErrors.insert(field.key, tr("%1 is required.").arg(field.name));
                }
                first = first.isEmpty() ? field.key : first;
            }
        }
        if (m_extraPanel) {
            m_extraPanel->setErrors(m_fieldErrors);
            if (!first.isEmpty() && missingFields(false).isEmpty()) {
                m_extraPanel->reveal(first);
            }
        }
        runDetached(
            ui::Dialogs::showMessage(this, tr("Missing mandatory fields"),
                                     tr("Please complete %1 before submitting.").arg(spokenList(missing))),
            QStringLiteral("The form check dialog failed:"), lcJiraReporting());
        return false;
    }
    const QStringList unsettable = unsettableFields();
    if (!unsettable.isEmpty()) {
        runDetached(ui::Dialogs::showMessage(
                        this, tr("Can't publish to this project"),
                        tr("%1 can't be set from Quibbet, and this issue type requires it. Ask your Jira "
                           "administrator to give it a default value or to make it optional.")
                            .arg(spokenList(unsettable))),
                    QStringLiteral("The form check dialog failed:"), lcJiraReporting());
        return false;
    }
    return true;
}

void TicketJiraDetails::setFieldErrors(const QJsonObject& errors) {
    m_fieldErrors = errors;
    m_revealErrors = !errors.isEmpty();  // once the fields are there
    renderExtraFields();
}

void TicketJiraDetails::onPublish() {
    if (!m_busy && validateForPublishing()) {
        runDetached(publish(), QStringLiteral("Publishing failed:"), lcJiraReporting());
    }
}

QCoro::Task<void> TicketJiraDetails::publish() {
    QPointer<TicketJiraDetails> self(this);
    m_busy = true;
    applyButtons();
    const QString projectId = m_project->id.value_or(QString());
    const bool enabled = co_await JiraFunctions::isEnableOnForge(this, projectId);
    if (!self) {
        co_return;
    }
    m_busy = false;
    applyButtons();
    if (!enabled) {
        co_return;
    }
    if (!m_handlers.publish) {
        // Nobody to hand the issue to: the report stays as it is.
        qCWarning(lcJiraReporting) << "No publish handler; the report is kept";
        co_return;
    }
    const Issue issue = createIssue(true);
    const std::optional<Sprint> sprint = m_sprint;
    const std::shared_ptr<Report> report = Controller::instance().share();
    m_busy = true;
    applyButtons();
    QCoro::Task<bool> handingOver = m_handlers.publish(issue, sprint, m_addTo);
    const bool handedOver = co_await handingOver;
    if (handedOver) {
        // The publication's draft holds the report now; a fresh one begins.
        Controller::instance().letGo(*report);
    }
    if (self) {
        m_busy = false;
        applyButtons();
    }
}

void TicketJiraDetails::onSaveToDrafts() {
    if (!m_busy && validateForm()) {
        runDetached(saveToDrafts(), QStringLiteral("Saving the draft failed:"), lcJiraReporting());
    }
}

QCoro::Task<void> TicketJiraDetails::saveToDrafts() {
    QPointer<TicketJiraDetails> self(this);
    m_busy = true;
    applyButtons();
    // A field that still has the keyboard commits what it holds.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
    const Draft draft = createDraft();
    const std::shared_ptr<Report> report = Controller::instance().share();
    const bool canSubmit = m_canPublish;
    bool saved = false;
    if (m_handlers.save) {
        try {
            saved = co_await m_handlers.save(draft, canSubmit);
        } catch (const std::exception& error) {
            qCWarning(lcJiraReporting).noquote() << "Saving the draft failed:" << error.what();
        }
    }
    if (!saved) {
        // Everything stays as it was, ready to be saved again.
        if (self) {
            m_busy = false;
            applyButtons();
            Q_EMIT saveFinished(false);
        }
        co_return;
    }
    if (self) {
        m_notes.reset();
    }
    report->setState(Report::State::Saved);
    Controller::instance().letGo(*report);
    if (!self) {
        co_return;
    }
    Q_EMIT saveFinished(true);
    openFreshReport();
}

void TicketJiraDetails::onDiscard() {
    // A field that still has the keyboard commits what it holds, so Undo
    // brings back the last words typed.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
    // The form goes now; the files wait for the undo time to end.
    DiscardedReport::discard(createDraft(), m_draftName);
}

}  // namespace quibbet
