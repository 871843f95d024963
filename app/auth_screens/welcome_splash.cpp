#include "welcome_splash.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "auth_screen_parts.h"
#include "backend/network_errors.h"
#include "core/async.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "jira/atlassian_manager.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "tray/system_tray_manager.h"
#include "ui/palette.h"
#include "ui/toast_host.h"
#include "welcome_animation.h"

namespace quibbet {
namespace {

constexpr std::chrono::milliseconds kUnreachableToast{4000};

using auth::navigatorFor;

bool shown(const QPointer<WelcomeSplash>& screen) {
    // The shared check takes a guarded QWidget pointer; a screen that has been destroyed arrives
    // there as null.
    return auth::isStillShown(QPointer<QWidget>(screen.data()));
}

}  // namespace

WelcomeSplash::WelcomeSplash(std::chrono::milliseconds delay, std::chrono::milliseconds siteFetchLimit,
                             QWidget* parent)
    : QWidget(parent),
      m_animation(new WelcomeAnimation(this)),
      m_timer(new QTimer(this)),
      m_siteFetchLimit(siteFetchLimit) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::brandColor());
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_animation, 0, Qt::AlignCenter);
    layout->addStretch(1);

    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_decided) {
            m_decided = true;
            runDetached(decide(), QStringLiteral("Start-up routing failed:"), lcAuthScreens());
        }
    });
    m_timer->start(delay);
}

void WelcomeSplash::replaceWith(const QString& route) {
    // Without a navigator the request is dropped and the splash stays.
    if (Navigator* navigator = navigatorFor(this)) {
        navigator->pushReplacementNamed(route);
    }
}

void WelcomeSplash::signOutToLanding() {
    SystemTrayManager::instance().showLoggedOutBehavior();
    // Not waited for: the landing screen does not need the store to be empty.
    runDetached(SecureStorageManager::instance().clearUserData(),
                QStringLiteral("Clearing the user data failed:"), lcAuthScreens());
    replaceWith(routes::kLanding);
}

QCoro::Task<WelcomeSplash::SiteFetch> WelcomeSplash::fetchSites() {
    try {
        auto fetch = AtlassianManager::instance().fetchJiraWorkspaces();
        auto bounded = withTimeout(std::move(fetch), m_siteFetchLimit);
        co_await bounded;
        co_return SiteFetch::Fetched;
    } catch (const NetworkException& error) {
        // Only Atlassian saying no, after the token renewal has had its go,
        // ends the session; a service that is down or unreachable does not.
        const int status = error.status();
        qCDebug(lcAuthScreens).noquote() << "Start-up site fetch failed: " + error.errorMessage();
        co_return status == 401 || status == 403 ? SiteFetch::Refused : SiteFetch::Unreachable;
    } catch (const std::exception& error) {
        qCDebug(lcAuthScreens).noquote() << "Start-up site fetch failed: " + QString::fromUtf8(error.what());
    }
    co_return SiteFetch::Unreachable;
}

QCoro::Task<void> WelcomeSplash::decide() {
    QPointer<WelcomeSplash> self(this);

    // Read from the store, as a sign-out may have changed it, and kept for the
    // screens that follow.
    AccountService::instance().invalidateWithoutJira();
    const bool withoutJira = co_await AccountService::instance().isWithoutJira();
    if (!shown(self)) {
        co_return;
    }
    if (withoutJira) {
        co_await AccountService::instance().restoreSignInEmail();
        if (shown(self)) {
            self->replaceWith(routes::kDashboard);
        }
        co_return;
    }

    std::optional<QString> email;
    std::optional<JiraUser> jiraUser;
    try {
        const SessionManagerWrapper session;
        email = co_await session.userEmail();
        jiraUser = co_await AtlassianManager::instance().currentJiraUser();
    } catch (const std::exception& error) {
        qCDebug(lcAuthScreens).noquote() << "Start-up session unreadable: " + QString::fromUtf8(error.what());
        if (shown(self)) {
            self->signOutToLanding();
        }
        co_return;
    }
    if (!shown(self)) {
        co_return;
    }
    if (email && !email->isEmpty() && !jiraUser) {
        co_await AccountService::instance().restoreSignInEmail();
        if (Navigator* navigator = shown(self) ? navigatorFor(self) : nullptr) {
            navigator->pushNamedAndRemoveUntil(routes::kJiraLoginChoice, {}, nullptr);
        }
        co_return;
    }

    const SiteFetch fetched = co_await fetchSites();
    if (!shown(self)) {
        co_return;
    }
    // Without a connected Jira user there is no session to keep, whatever
    // kept the answer away.
    if (fetched == SiteFetch::Refused || (fetched == SiteFetch::Unreachable && !jiraUser)) {
        self->signOutToLanding();
        co_return;
    }

    const std::optional<JiraWorkspace> selected = co_await AtlassianManager::instance().selectedWorkspace();
    co_await AccountService::instance().restoreSignInEmail();
    if (!shown(self)) {
        co_return;
    }
    self->replaceWith(selected ? routes::kDashboard : routes::kSettings);
    SystemTrayManager::instance().showLoggedInBehavior();
    if (fetched == SiteFetch::Unreachable) {
        ui::showToast(tr("Jira could not be reached. Working with your saved workspaces."),
                      kUnreachableToast);
    }
}

}  // namespace quibbet
