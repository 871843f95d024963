// The report's "Environment" on the without-Jira form: made for a new
// report, kept from a draft, editable and removable.
#include "attachments/controller.h"
#include "core/report_environment.h"
#include "persistence/general_app_data.h"
#include "ui/environment_input.h"
#include "without_jira_ticket_details.h"

namespace quibbet {

QString WithoutJiraTicketDetails::freshEnvironment() {
    return environmentText(EnvironmentFacts::current(GeneralAppData::quibbetVersion(),
                                                     Controller::current().capturedApplication()));
}

ui::EnvironmentInput* WithoutJiraTicketDetails::makeEnvironmentInput(QWidget* parent) {
    return new ui::EnvironmentInput(
        m_environment, [this] { return m_environmentRemoved.value_or(freshEnvironment()); },
        [this](const std::optional<QString>& text) {
            // Runs before m_environment is overwritten, and only on the change from a text to
            // nothing, so a second empty report leaves the remembered text alone.
            if (!text && m_environment) {
                m_environmentRemoved = m_environment;
            }
            m_environment = text;
        },
        parent);
}

void WithoutJiraTicketDetails::startEnvironment(std::optional<QString> text, bool generated) {
    m_environment = std::move(text);
    m_environmentGenerated = generated ? m_environment : std::nullopt;
    m_environmentRemoved.reset();
}

void WithoutJiraTicketDetails::refreshEnvironment() {
    // Contents are compared, so a text edited and then typed back counts as untouched again, while
    // a removed one differs from the generated copy and stays removed.
    if (!m_environmentGenerated || m_environment != m_environmentGenerated) {
        return;  // the user's text, or a draft's
    }
    const QString fresh = freshEnvironment();
    if (fresh != *m_environmentGenerated) {
        // Both copies move to the new text together; changing m_environment alone would make the
        // next refresh take it for the user's.
        startEnvironment(fresh, true);
        m_environmentInput->setText(m_environment);
    }
}

}  // namespace quibbet
