#pragma once

#include <QCoroTask>
#include <QWidget>

class QAbstractButton;

namespace quibbet {

namespace ui {
class StyledButton;
}

// Route "jiraloginchoice": report through a Jira Cloud account (Atlassian's
// authorization page opens in the browser; the answer comes back through the
// URL scheme to "communication") or without Jira (straight to the report
// screen). The back arrow signs out of the account and returns to "landing".
class JiraLoginChoice : public QWidget {
    Q_OBJECT
public:
    explicit JiraLoginChoice(QWidget* parent = nullptr);

    ui::StyledButton* withJiraButton() const { return m_withJira; }
    ui::StyledButton* withoutJiraButton() const { return m_withoutJira; }
    QAbstractButton* backButton() const { return m_back; }

private:
    QCoro::Task<void> loginWithoutJira();
    void goBack();

    ui::StyledButton* m_withJira;
    ui::StyledButton* m_withoutJira;
    QAbstractButton* m_back;
};

}  // namespace quibbet
