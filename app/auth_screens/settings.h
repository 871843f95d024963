#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "core/records/stored_records.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace quibbet {

namespace ui {
class BusyOverlay;
class StyledButton;
}  // namespace ui

// The settings screen ("settings", the Settings tab): who is signed in to
// Quibbet and to Jira, the choice of the Jira site, both sign-outs and the
// deletion of the account.
class Settings : public QWidget {
    Q_OBJECT
public:
    explicit Settings(QWidget* parent = nullptr);

    // What the screen shows, for the keyboard-less among us (tests).
    QString accountEmail() const { return m_accountEmail; }
    QString jiraEmail() const { return m_jiraEmail; }
    bool isWithoutJira() const { return m_withoutJira; }
    QList<JiraWorkspace> workspaces() const { return m_sites; }
    std::optional<JiraWorkspace> selectedWorkspace() const { return m_selected; }
    // Whether the four start loads have all ended.
    bool isLoaded() const { return m_pendingLoads == 0; }
    ui::BusyOverlay* busyOverlay() const { return m_busy; }

    // The user picked the site at `index` of the drop-down.
    QCoro::Task<void> chooseWorkspace(int index);
    QCoro::Task<void> saveWorkspace();
    QCoro::Task<void> logoutFromJira();
    QCoro::Task<void> logout();
    QCoro::Task<void> deleteAccount();

private:
    void buildUi();
    QWidget* buildAccountCard();
    QWidget* buildJiraCard();
    void refresh();
    void loadDone();
    QCoro::Task<void> loadEmails();
    QCoro::Task<void> loadWithoutJira();
    QCoro::Task<void> loadWorkspaces();
    void setBusy(const QString& text);
    void clearBusy();
    void replaceEverythingWith(const QString& route);

    QString m_accountEmail = QStringLiteral("/");
    QString m_jiraEmail = QStringLiteral("/");
    bool m_withoutJira = false;
    QList<JiraWorkspace> m_sites;
    std::optional<JiraWorkspace> m_selected;
    QString m_version;
    int m_pendingLoads = 0;

    QLabel* m_accountLabel = nullptr;
    QLabel* m_jiraLabel = nullptr;
    QLabel* m_notConnected = nullptr;
    QLabel* m_noSites = nullptr;
    QComboBox* m_sitesBox = nullptr;
    ui::StyledButton* m_selectButton = nullptr;
    QPushButton* m_logoutFromJira = nullptr;
    QPushButton* m_logout = nullptr;
    QLabel* m_versionLabel = nullptr;
    ui::BusyOverlay* m_busy = nullptr;
};

}  // namespace quibbet
