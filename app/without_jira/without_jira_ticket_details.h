#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "backend/backend_records.h"
#include "core/records/issue_details.h"
#include "without_jira_form_parts.h"

class QLabel;
class QScrollArea;

namespace quibbet {

namespace ui {
class EnvironmentInput;
class JiraButton;
class JiraLabelInput;
class JiraTextInput;
}  // namespace ui

// The form's part of a hand-over: the report is kept on disk now, so the form
// lets go of it. Called at most once, and never when the report was refused
// or could not be kept.
using HandedOver = std::function<void()>;

// What the report screen does with the form's report. Each way out first
// keeps the report in a draft, then hands it over.
struct WithoutJiraActions {
    std::function<QCoro::Task<void>(IssueDetails, HandedOver)>
        sendByEmail;  // the report screen's e-mail action
    std::function<QCoro::Task<bool>(IssueDetails, HandedOver)> saveDraft;  // true when the draft was written
    std::function<QCoro::Task<bool>(IssueDetails, QString boardProjectId, QuibbetTicketPriority priority,
                                    QStringList labels, HandedOver)>
        publishToBoard;  // true when published
};

// The report screen's details panel for a user without Jira: the issue's
// fields, sent by e-mail or published to the board, or saved as a draft. It
// validates and builds the record; the actions do the rest.
class WithoutJiraTicketDetails : public QWidget {
    Q_OBJECT
public:
    WithoutJiraTicketDetails(WithoutJiraActions actions, std::optional<IssueDetails> draft = std::nullopt,
                             QWidget* parent = nullptr);
    ~WithoutJiraTicketDetails() override;

    SubmissionMode mode() const { return m_mode; }
    void setMode(SubmissionMode mode);
    // Whether both buttons are enabled: the mandatory fields of the mode are filled.
    bool canSubmit() const;
    // The record as the buttons would pass it on.
    IssueDetails details() const;
    std::optional<QString> boardProjectId() const { return m_boardProjectId; }
    QuibbetTicketPriority priority() const { return m_priority; }
    QStringList labels() const { return m_labels; }
    std::optional<QString> annotationNotes() const { return m_annotationNotes; }
    // The "Environment" text as it goes with the report; nothing once removed.
    std::optional<QString> environment() const { return m_environment; }
    bool isSending() const { return m_sending; }
    bool boardProjectsLoaded() const { return m_boardProjects.has_value(); }

    // Runs the validation; shows what is missing and answers false.
    QCoro::Task<bool> validate();
    // The two buttons' actions (also run by the keyboard).
    QCoro::Task<void> submit();
    QCoro::Task<void> saveToDrafts();
    // Checks the fields with the form busy; false when one is missing or the
    // form is gone.
    QCoro::Task<bool> validateWhileBusy();
    HandedOver resetWhenHandedOver();
    // Empties every field and lets go of the report (Controller::letGo); the
    // mode and the loaded board projects stay.
    void reset();

    // Whether `text` (trimmed) reads as an e-mail address.
    static bool isValidEmail(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    ui::JiraTextInput* addTextInput(const QString& label, const QString& initial, bool required, int lines,
                                    QString* target);
    void updateVisibility();
    void updateButtons();
    void rebuildAttachmentList();
    void rebuildAnnotationNotes();
    // The environment (without_jira_ticket_environment.cpp).
    static QString freshEnvironment();
    ui::EnvironmentInput* makeEnvironmentInput(QWidget* parent);
    void startEnvironment(std::optional<QString> text, bool generated);
    void refreshEnvironment();
    QCoro::Task<void> loadBoardProjects();
    QCoro::Task<void> runButton(bool primary);

    WithoutJiraActions m_actions;

    SubmissionMode m_mode = SubmissionMode::email;
    QString m_project;
    QString m_email;
    QString m_title;
    QString m_description;
    QString m_expectedResult;
    QString m_actualResult;
    std::optional<QString> m_type;
    std::optional<QList<QuibbetProject>> m_boardProjects;
    bool m_loadingBoardProjects = false;
    std::optional<QString> m_boardProjectId;
    QuibbetTicketPriority m_priority = QuibbetTicketPriority::medium;
    QStringList m_labels;
    std::optional<QString> m_annotationNotes;
    std::optional<QString> m_environment;
    // The text the form made itself, while it shows it untouched: it follows
    // the report's captures. Nothing for a draft's own text.
    std::optional<QString> m_environmentGenerated;
    // What "Add environment" brings back: the text last removed.
    std::optional<QString> m_environmentRemoved;
    // The marker notes changed while the form was hidden.
    bool m_notesStale = false;
    bool m_sending = false;
    bool m_busy = false;  // a button's sequence is running

    ModeSelector* m_modeSelector = nullptr;
    ui::JiraTextInput* m_projectInput = nullptr;
    ProjectDropdown* m_projectDropdown = nullptr;
    QuibbetPrioritySelector* m_prioritySelector = nullptr;
    TypeDropdown* m_typeDropdown = nullptr;
    ui::JiraTextInput* m_emailInput = nullptr;
    ui::JiraTextInput* m_titleInput = nullptr;
    ui::JiraTextInput* m_descriptionInput = nullptr;
    ui::JiraTextInput* m_expectedInput = nullptr;
    ui::JiraTextInput* m_actualInput = nullptr;
    ui::JiraTextInput* m_notesInput = nullptr;
    ui::EnvironmentInput* m_environmentInput = nullptr;
    ui::JiraLabelInput* m_labelInput = nullptr;
    QWidget* m_attachments = nullptr;
    QLabel* m_attachmentLines = nullptr;
    ui::JiraButton* m_primary = nullptr;
    ui::JiraButton* m_secondary = nullptr;
    SendingOverlay* m_overlay = nullptr;
};

}  // namespace quibbet
