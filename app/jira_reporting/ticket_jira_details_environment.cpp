// The report's "Environment" on the Jira form: made for a new report, kept
// from a draft, and sent where the project's create screen takes it.
#include "attachments/controller.h"
#include "core/report_environment.h"
#include "persistence/general_app_data.h"
#include "ticket_jira_details.h"
#include "ui/environment_input.h"

namespace quibbet {

QString TicketJiraDetails::freshEnvironment() const {
    return environmentText(EnvironmentFacts::current(GeneralAppData::quibbetVersion(),
                                                     Controller::current().capturedApplication()));
}

void TicketJiraDetails::refreshEnvironment() {
    if (!m_environmentGenerated || m_environment != m_environmentGenerated) {
        return;  // the user's text, or a draft's
    }
    const QString fresh = freshEnvironment();
    if (fresh == *m_environmentGenerated) {
        return;
    }
    // What the form made is where it starts, not a change of the user's.
    const bool starting = m_snapshotTaken && m_snapshot.environment == currentValues().environment;
    m_environment = fresh;
    m_environmentGenerated = fresh;
    if (starting) {
        m_snapshot.environment = currentValues().environment;
    }
    if (m_environmentInput) {
        m_environmentInput->setText(m_environment);
    }
    updateDirtyState();
}

void TicketJiraDetails::onEnvironmentChanged(const std::optional<QString>& text) {
    if (!text && m_environment) {
        m_environmentRemoved = m_environment;
    }
    m_environment = text;
    updateButtonVisibility();
    updateDirtyState();
}

bool TicketJiraDetails::screenTakesEnvironment() const {
    for (const CreateScreenField& field : m_screen) {
        if (field.key == QLatin1String("environment")) {
            return true;
        }
    }
    return false;
}

void TicketJiraDetails::addEnvironment(IssueFields& fields, bool forPublishing) const {
    fields.environment = m_environment;
    const std::optional<IssueDescriptionContent> paragraph = environmentParagraph(m_environment);
    if (!forPublishing || !paragraph) {
        return;
    }
    // Jira's own field where the project has it; otherwise, and in a comment
    // on an existing issue, at the end of the description (the footer follows).
    if (screenTakesEnvironment() && !m_addTo) {
        fields.extra.insert(QStringLiteral("environment"), paragraphsDocument(m_environment->trimmed()));
    } else {
        fields.description.content.append(*paragraph);
    }
}

}  // namespace quibbet
