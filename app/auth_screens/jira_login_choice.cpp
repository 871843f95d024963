#include "jira_login_choice.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "auth_screen_parts.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "jira/auth_manager.h"
#include "ui/controls.h"

namespace quibbet {
namespace {

// A free function rather than a member, because it may still be running after goBack() has led to
// the removal of the screen; it uses nothing of the widget. The caller drops the task, so a
// failure has to be handled here.
QCoro::Task<void> signOutOfAccount() {
    try {
        co_await AuthManager::instance().logout();
    } catch (const std::exception& error) {
        qCWarning(lcUi).noquote() << "Sign-out failed: " + auth::errorText(error);
    }
}

}  // namespace

JiraLoginChoice::JiraLoginChoice(QWidget* parent) : QWidget(parent) {
    const auth::ScreenSkeleton skeleton = auth::buildSkeleton(this, 560);
    m_back = skeleton.back;
    connect(m_back, &QAbstractButton::clicked, this, &JiraLoginChoice::goBack);
    QVBoxLayout* column = skeleton.column;
    column->addWidget(auth::logoLabel(120, true, this), 0, Qt::AlignHCenter);
    column->addWidget(ui::verticalSpacer(28, this));
    column->addWidget(auth::headingLabel(tr("Connect Quibbet to Jira"), this));
    column->addWidget(ui::verticalSpacer(12, this));
    column->addWidget(
        auth::bodyLabel(tr("To allow reporting bugs via Jira, Quibbet needs to connect with it"), this));
    column->addWidget(ui::verticalSpacer(36, this));

    m_withJira =
        new ui::StyledButton(tr("Log in with Jira account"), ui::StyledButton::Style::PrimaryLight, this);
    connect(m_withJira, &QPushButton::clicked, this, [] {
        // The flow goes on when the browser hands the code back.
        AuthManager::instance().launchAtlassianOauth();
    });
    column->addWidget(m_withJira, 0, Qt::AlignHCenter);
    column->addWidget(ui::verticalSpacer(16, this));
    column->addWidget(auth::bodyLabel(tr("Or"), this));
    column->addWidget(ui::verticalSpacer(16, this));
    m_withoutJira = new ui::StyledButton(tr("Log in without Jira account"),
                                         ui::StyledButton::Style::OutlinedOnBrand, this);
    connect(m_withoutJira, &QPushButton::clicked, this, [this] {
        runDetached(loginWithoutJira(), QStringLiteral("Working without Jira failed:"), lcUi());
    });
    // Wider than the usual 256 so that both labels fit at the button font.
    m_withJira->setFixedWidth(320);
    m_withoutJira->setFixedWidth(320);
    column->addWidget(m_withoutJira, 0, Qt::AlignHCenter);
}

QCoro::Task<void> JiraLoginChoice::loginWithoutJira() {
    QPointer<QWidget> self(this);
    try {
        co_await AuthManager::instance().loginWithoutJira();
    } catch (const std::exception& error) {
        // Refused: the user stays here and may try again.
        qCDebug(lcUi).noquote() << "Login without Jira failed: " + auth::errorText(error);
        co_return;
    }
    if (auth::isStillShown(self)) {
        if (Navigator* navigator = auth::navigatorFor(this)) {
            navigator->pushNamed(routes::kDashboard);
        }
    }
    consolePrint(QStringLiteral("Login without Jira account pressed"));
}

void JiraLoginChoice::goBack() {
    // The account sign-out runs on its own; the landing screen does not wait for it.
    runDetached(signOutOfAccount(), QStringLiteral("Signing out failed:"), lcUi());
    if (Navigator* navigator = auth::navigatorFor(this)) {
        navigator->pushNamedAndRemoveUntil(
            routes::kLanding, {}, [](const Route& route) { return route.name() == routes::kLanding; });
    }
}

}  // namespace quibbet
