#include "workspace_selection.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "auth_screen_parts.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "jira/atlassian_manager.h"
#include "jira/jira_services.h"
#include "ui/busy_overlay.h"
#include "ui/controls.h"
#include "ui/fonts.h"
#include "ui/form_controls.h"
#include "ui/notice_bar.h"
#include "ui/palette.h"

namespace quibbet {

WorkspaceSelection::WorkspaceSelection(QWidget* parent) : QWidget(parent) {
    const auth::ScreenSkeleton skeleton = auth::buildSkeleton(this, 560);
    m_back = skeleton.back;
    m_column = skeleton.column;
    connect(m_back, &QAbstractButton::clicked, this,
            [this] { runDetached(signOutOfJira(), QStringLiteral("Signing out of Jira failed:"), lcUi()); });

    m_column->addWidget(auth::logoLabel(96, false, this), 0, Qt::AlignHCenter);
    m_column->addWidget(ui::verticalSpacer(28, this));
    m_column->addWidget(auth::headingLabel(tr("Select your workspace"), this));
    m_column->addWidget(ui::verticalSpacer(12, this));
    m_column->addWidget(auth::bodyLabel(tr("Hint: This can be changed at any time."), this));
    m_column->addWidget(ui::verticalSpacer(32, this));

    m_overlay = new ui::BusyOverlay(this);

    runDetached(load(), QStringLiteral("Reading the workspaces failed:"), lcUi());
}

QString WorkspaceSelection::busyText() const {
    return m_overlay->text();
}

QCoro::Task<void> WorkspaceSelection::load() {
    QPointer<QWidget> self(this);
    AtlassianManager& jira = AtlassianManager::instance();
    const QList<JiraWorkspace> sites = co_await jira.jiraWorkspaces();
    if (!self) {
        co_return;
    }
    const std::optional<JiraWorkspace> stored = co_await jira.selectedWorkspace();
    if (!self) {
        co_return;
    }
    // Must be set before the two calls below: buildContent() fills the chooser from it and
    // setSelected() searches it.
    m_sites = sites;
    // The stored choice when it is still one of the sites, else the first site.
    // Not checked for projects: it was checked when it was chosen.
    std::optional<JiraWorkspace> initial;
    if (stored && !stored->id.isEmpty()) {
        for (const JiraWorkspace& site : sites) {
            if (site.id == stored->id) {
                // Takes the freshly loaded site rather than the stored copy, so details such as
                // the name are those of the current list.
                initial = site;
                break;
            }
        }
    }
    if (!initial && !sites.isEmpty()) {
        initial = sites.first();
    }
    buildContent();
    // Follows buildContent() because it updates the widgets made there. With no sites there is
    // neither a chooser nor a select button, and the selection stays empty.
    setSelected(initial);
    m_loaded = true;
}

void WorkspaceSelection::buildContent() {
    if (m_sites.isEmpty()) {
        m_column->addWidget(auth::bodyLabel(tr("No workspaces found."), this));
        m_column->addWidget(ui::verticalSpacer(24, this));
        m_logout =
            new ui::StyledButton(tr("Logout from Jira account"), ui::StyledButton::Style::PrimaryLight, this);
        connect(m_logout, &QPushButton::clicked, this, [this] {
            runDetached(signOutOfJira(), QStringLiteral("Signing out of Jira failed:"), lcUi());
        });
        m_column->addWidget(m_logout, 0, Qt::AlignHCenter);
        return;
    }
    m_chooser = new QComboBox(this);
    m_chooser->setPlaceholderText(tr("Choose Workspace"));
    ui::setHintColor(m_chooser);
    m_chooser->setFixedSize(360, 48);
    m_chooser->setFont(ui::Fonts::font(16));
    m_chooser->setCursor(Qt::PointingHandCursor);
    m_chooser->setStyleSheet(QStringLiteral("QComboBox { background: white; color: %2; border-radius: 8px;"
                                            " padding: 0 16px; }"
                                            "QComboBox::drop-down { border: none; width: 36px; }"
                                            "QComboBox::down-arrow { image: url(:/assets/ic_arrow_down.svg);"
                                            " width: 14px; height: 14px; }"
                                            "QComboBox QAbstractItemView { background: white; color: %2;"
                                            " selection-background-color: %1; selection-color: white; }")
                                 .arg(ui::brandColor().name(), ui::textOnLight().name()));
    for (const JiraWorkspace& site : m_sites) {
        m_chooser->addItem(site.name, site.id);
    }
    connect(m_chooser, &QComboBox::activated, this, [this](int index) {
        runDetached(chooseSite(index), QStringLiteral("Choosing a site failed:"), lcUi());
    });
    m_column->addWidget(m_chooser, 0, Qt::AlignHCenter);
    m_column->addWidget(ui::verticalSpacer(24, this));
    m_select = new ui::StyledButton(tr("Select workspace"), ui::StyledButton::Style::PrimaryLight, this);
    connect(m_select, &QPushButton::clicked, this, [this] {
        runDetached(selectWorkspace(), QStringLiteral("Selecting the workspace failed:"), lcUi());
    });
    m_column->addWidget(m_select, 0, Qt::AlignHCenter);
}

void WorkspaceSelection::setSelected(const std::optional<JiraWorkspace>& site) {
    m_selected = site;
    if (m_chooser) {
        // Stays -1 for an empty selection or an id that is not in the list; the loop does not run
        // at all when no site is given.
        int index = -1;
        for (int i = 0; site && i < m_sites.size(); ++i) {
            if (m_sites[i].id == site->id) {
                index = i;
                break;
            }
        }
        m_chooser->setCurrentIndex(index);
    }
    if (m_select) {
        // The button is active only while there is a site to save.
        m_select->setActive(m_selected.has_value());
    }
}

void WorkspaceSelection::setBusy(const QString& text) {
    m_busy = true;
    m_overlay->showBusy(text);
}

void WorkspaceSelection::clearBusy() {
    m_busy = false;
    m_overlay->hideBusy();
}

QCoro::Task<void> WorkspaceSelection::chooseSite(int index) {
    if (index < 0 || index >= m_sites.size()) {
        co_return;
    }
    // A copy, since it is needed again after the wait, independent of the list it came from.
    const JiraWorkspace site = m_sites[index];
    // The drop-down keeps showing the current selection until the check ends.
    setSelected(m_selected);
    QPointer<QWidget> self(this);
    setBusy(tr("Checking projects..."));
    // Remains empty if the check throws, so a failed check and an empty project list take the same
    // path below.
    std::optional<QList<JiraProject>> projects;
    try {
        ReadProjectsService service;
        projects = co_await service.getProjects(site.id);
    } catch (const std::exception& error) {
        qCDebug(lcUi).noquote() << "Project check failed: " + auth::errorText(error);
    }
    if (!self) {
        co_return;
    }
    clearBusy();
    if (projects && !projects->isEmpty()) {
        setSelected(site);
        co_return;
    }
    // Drops the earlier selection too: the chooser shows its placeholder and the select button
    // goes inactive until another site passes the check.
    setSelected(std::nullopt);
    if (auth::isStillShown(self)) {
        ui::NoticeBar::showOn(this, tr("This workspace has no projects and cannot be selected."));
    }
}

QCoro::Task<void> WorkspaceSelection::selectWorkspace() {
    if (!m_selected) {
        co_return;
    }
    const JiraWorkspace site = *m_selected;
    QPointer<QWidget> self(this);
    setBusy(tr("Updating workspace..."));
    QString failure;
    QString step;
    try {
        AtlassianManager& jira = AtlassianManager::instance();
        step = QStringLiteral("storing the selected site");
        co_await jira.setSelectedWorkspace(site);
        step = QStringLiteral("fetching the current Jira user of site ") + site.id;
        co_await jira.fetchCurrentJiraUserData(site.id);
    } catch (const std::exception& error) {
        failure = auth::errorText(error);
    }
    if (failure.isNull()) {
        if (auth::isStillShown(self)) {
            if (Navigator* navigator = auth::navigatorFor(this)) {
                navigator->pushReplacementNamed(routes::kDashboard);
            }
        }
    } else {
        qCDebug(lcUi).noquote() << "CRITICAL Save changes failed: " + failure;
        qCDebug(lcUi).noquote() << "  while " + step;
        if (auth::isStillShown(self)) {
            ui::NoticeBar::showOn(this, tr("Failed to save changes."));
        }
    }
    if (auth::isStillShown(self)) {
        clearBusy();
    }
}

QCoro::Task<void> WorkspaceSelection::signOutOfJira() {
    QPointer<QWidget> self(this);
    if (!auth::isStillShown(self)) {
        co_return;
    }
    try {
        co_await AtlassianManager::instance().logoutFromJira();
    } catch (const std::exception&) {
        // Already printed by the sign-out; the page stays as it is.
        co_return;
    }
    if (!auth::isStillShown(self)) {
        co_return;
    }
    if (Navigator* navigator = auth::navigatorFor(this)) {
        navigator->pushNamedAndRemoveUntil(routes::kJiraLoginChoice, {}, nullptr, SlideFrom::Left);
    }
}

}  // namespace quibbet
