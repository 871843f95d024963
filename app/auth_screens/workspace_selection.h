#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "core/records/stored_records.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace quibbet {

namespace ui {
class BusyOverlay;
class StyledButton;
}  // namespace ui

// Route "workspaceselection": the user picks the Jira site to report to. Only
// a site with at least one project can be picked; "Select workspace" stores
// it with the current Jira user of that site and opens the report screen. The
// back arrow (and "Logout from Jira account" when there is no site) signs out
// of Jira and returns to the Jira choice.
class WorkspaceSelection : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceSelection(QWidget* parent = nullptr);

    // True once the stored sites have been read and the page shows them.
    bool isLoaded() const { return m_loaded; }
    QList<JiraWorkspace> sites() const { return m_sites; }
    std::optional<JiraWorkspace> selected() const { return m_selected; }
    bool isBusy() const { return m_busy; }
    QString busyText() const;

    QComboBox* siteChooser() const { return m_chooser; }
    ui::StyledButton* selectButton() const { return m_select; }
    ui::StyledButton* logoutButton() const { return m_logout; }
    QAbstractButton* backButton() const { return m_back; }

    // What choosing the site at `index` of the drop-down does.
    QCoro::Task<void> chooseSite(int index);
    // What "Select workspace" does.
    QCoro::Task<void> selectWorkspace();

private:
    QCoro::Task<void> load();
    void buildContent();
    void setSelected(const std::optional<JiraWorkspace>& site);
    void setBusy(const QString& text);
    void clearBusy();
    QCoro::Task<void> signOutOfJira();

    QList<JiraWorkspace> m_sites;
    std::optional<JiraWorkspace> m_selected;
    bool m_loaded = false;
    bool m_busy = false;

    QAbstractButton* m_back = nullptr;
    QVBoxLayout* m_column = nullptr;
    QComboBox* m_chooser = nullptr;
    ui::StyledButton* m_select = nullptr;
    ui::StyledButton* m_logout = nullptr;
    ui::BusyOverlay* m_overlay = nullptr;
};

}  // namespace quibbet
