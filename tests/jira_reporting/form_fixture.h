/*
 * Sets up what a test of the Jira report form needs: a running sandbox, stored tokens, a navigator
 * with a page, and a record of the form's change events. A test calls start() once, then reset()
 * before open(), since open() places the form on the page that reset() pushed. settled() tells
 * when the form has finished loading, and child() finds its widgets by the name a user would be
 * told.
 */
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "../auth_screens/screen_test_kit.h"
#include "attachments/controller.h"
#include "await.h"
#include "core/app_events.h"
#include "core/event_bus.h"
#include "core/route_names.h"
#include "jira/atlassian_manager.h"
#include "jira_reporting/jira_selectors.h"
#include "jira_reporting/ticket_jira_details.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"
#include "ui/image_loader.h"
#include "ui/toast_host.h"

namespace quibbet::test {

// Seed ids of the sandbox's Atlassian side.
inline const QString kAcme = QStringLiteral("a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c");
inline const QString kEmptyCo = QStringLiteral("e7f8a9b0-c1d2-4e3f-9a4b-5c6d7e8f9a0b");
inline const QString kDana = QStringLiteral("60a1b2c3d4e5f60718293a4b");
// Together with the site id this selects the stored preferred project, so reset() and preferred()
// must pass the same one.
inline const QString kClientId = QString::fromLatin1(SandboxProcess::kOAuthClientId);

// A signed-in Jira user with a selected site, a shown navigator with a
// stand-in "dashboard" and a toast host, and the form change channel heard.
struct JiraFormFixture {
    // Declared first and therefore destroyed last, after the navigator.
    SandboxProcess sandbox;
    NavigatorFixture nav;
    QObject listener;
    QList<bool> changes;
    JiraWorkspace acme{kAcme, QStringLiteral("Acme"), QStringLiteral("https://acme.atlassian.net"), {}};
    JiraWorkspace emptyCo{
        kEmptyCo, QStringLiteral("Empty Co"), QStringLiteral("https://empty-co.atlassian.net"), {}};

    // On false nothing has been signed in or subscribed, and the other methods must not be used.
    bool start() {
        if (!sandbox.start()) {
            return false;
        }
        sandbox.useForAppWithAtlassian();
        const QJsonObject tokens = sandbox.control("POST", "/__control/issue-atlassian-tokens").toObject();
        await(SessionManagerWrapper().setToken(tokens["access_token"].toString()));
        await(SecureStorageManager::instance().setRefreshToken(tokens["refresh_token"].toString()));
        AccountService::instance().setSignInEmail(QStringLiteral("tester@example.com"));
        // The lambda holds a pointer to this fixture, which must therefore stay in place; its
        // QObject member already rules out copying.
        eventBus().subscribe<JiraFormChangeEvent>(
            &listener, [this](const JiraFormChangeEvent& event) { changes.append(event.hasChanges); });
        return true;
    }

    void reset(const JiraWorkspace& site, const std::optional<QString>& preferred) {
        sandbox.control("POST", "/__control/clear-injections");
        sandbox.clearRequests();
        await(AtlassianManager::instance().setSelectedWorkspace(site));
        // No preference is written as an empty string, which overwrites what an earlier test
        // stored.
        await(SecureStorageManager::instance().setPrefProject(preferred.value_or(QString()), kClientId,
                                                              site.id));
        Controller::instance().reset();
        nav.start({routes::kDashboard});
        nav.nav->pushNamed(routes::kDashboard);
        new ui::ToastHost(nav.nav.get());
        // Emptied last, so that events raised during the reset do not count as the test's own.
        changes.clear();
    }

    std::optional<QString> preferred(const QString& site = kAcme) {
        return await(SecureStorageManager::instance().getPrefProject(kClientId, site));
    }

    // A form inside the navigator's top page, as the report screen holds it.
    TicketJiraDetails* open(const JiraWorkspace& site, JiraFormHandlers handlers = {},
                            std::optional<IssueFields> draft = std::nullopt,
                            std::optional<QString> name = std::nullopt,
                            std::optional<Sprint> sprint = std::nullopt) {
        // The page is the form's parent and deletes it, so the returned pointer must not outlive
        // the page.
        QWidget* page = nav.nav->currentRoute()->page();
        auto* form = new TicketJiraDetails(site, std::move(handlers), draft, name, sprint, page);
        form->setGeometry(0, 0, 520, 700);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        form->show();
        return form;
    }
};

// Loaded, the priority of the chosen type in, and the projects filtered.
inline bool settled(const TicketJiraDetails* form) {
    // A form without a project selector has nothing to filter, so isSettled() alone decides.
    const auto* selector = form->findChild<JiraProjectSelector*>();
    return form->isSettled() && (!selector || !selector->isFiltering());
}

template <typename T>
T* child(QWidget* form, const QString& accessibleName) {
    // Searches all descendants and returns the first match, or null. A button labelled "Save" with
    // no accessible name is found as "Save"; once it has one, its text no longer matches.
    for (T* widget : form->findChildren<T*>()) {
        QString name = widget->accessibleName();
        if (name.isEmpty()) {
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                name = button->text();  // what assistive technology reads for a button
            }
        }
        // isVisibleTo asks whether the widget would show if the form did, so hidden namesakes are
        // skipped even while the form itself is off screen.
        if (name == accessibleName && widget->isVisibleTo(form)) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace quibbet::test
