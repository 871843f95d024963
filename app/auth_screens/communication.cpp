#include "communication.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "auth_screen_parts.h"
#include "backend/network_errors.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "jira/auth_manager.h"
#include "tray/system_tray_manager.h"
#include "ui/controls.h"
#include "ui/progress_spinner.h"

namespace quibbet {

Communication::Communication(CommunicationLoaderArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    const QString title = m_args.title.isEmpty() ? tr("Authenticating") : m_args.title;
    const QString message =
        m_args.message.isEmpty() ? tr("Please keep your application open...") : m_args.message;
    layout->addWidget(auth::headingLabel(title, this));
    layout->addWidget(ui::verticalSpacer(28, this));
    layout->addWidget(new ui::ProgressSpinner(44, Qt::white, this), 0, Qt::AlignHCenter);
    layout->addWidget(ui::verticalSpacer(28, this));
    layout->addWidget(auth::bodyLabel(message, this));
    layout->addStretch(1);
    // Starts once the page is in place, from the event loop rather than from
    // inside the navigator's push (which a quick failure would re-enter). It
    // does not wait for the window to be shown: the browser may hand the
    // answer back while the app sits hidden behind its tray icon.
    QTimer::singleShot(0, this, [this] {
        runDetached(exchange(), QStringLiteral("Error during auth: "), lcUi());
        consolePrint(QStringLiteral("🎯 after auth2()"));
    });
}

CommunicationLoaderArgs Communication::argsFrom(const QVariant& argument) {
    return argument.value<CommunicationLoaderArgs>();
}

QCoro::Task<void> Communication::exchange() {
    QPointer<QWidget> self(this);
    // The sign-in itself is the account's; this page only shows that it runs.
    QString failure;
    try {
        co_await AuthManager::instance().completeAtlassianAuthorization(m_args.code, m_args.state);
    } catch (const std::exception& error) {
        failure = auth::errorText(error);
    }
    if (failure.isNull()) {
        if (auth::isStillShown(self)) {
            if (Navigator* navigator = auth::navigatorFor(this)) {
                navigator->pushNamedAndRemoveUntil(routes::kWorkspaceSelection, {}, nullptr);
            }
            SystemTrayManager::instance().showLoggedInBehavior();
        }
        co_return;
    }
    qCDebug(lcUi).noquote() << "Error during auth: " + failure;
    SystemTrayManager::instance().showLoggedOutBehavior();
    if (Navigator* navigator = navigatorKey().currentState()) {
        navigator->pushNamedAndRemoveUntil(routes::kLanding, {}, nullptr);
    }
}

}  // namespace quibbet
