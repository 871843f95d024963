/*
 * Reads, writes and removes the session's tokens and user address through KeychainFront, each
 * under a fixed key. Two things come from AccountService instead: whether a sign-out is running,
 * which makes the token read answer absent, and the session's workspace. A full clear removes the
 * items one by one and finishes by resetting the sign-in address held there.
 */
#include "session_manager_wrapper.h"

#include "core/logging.h"
#include "keychain_front.h"

namespace quibbet {
namespace {

namespace key {
// These names differ from those SecureStorageManager uses: "mJiraWorkspaces" here and
// "jira_workspaces" there are separate items, so clearing one leaves the other in place.
const QString token = QStringLiteral("mToken");
const QString appToken = QStringLiteral("app_mToken");
const QString userEmail = QStringLiteral("mUserEmail");
const QString jiraWorkspaces = QStringLiteral("mJiraWorkspaces");
const QString projectId = QStringLiteral("mProjectId");
const QString verUrl = QStringLiteral("mVerUrl");
const QString signInEmail = QStringLiteral("mSignInEmail");
}  // namespace key

// Puts the key's name, not its value, into the log text; "mToken" gives "... the session value
// mToken: ", and the front adds the error after it.
QString clearingText(const QString& name) {
    return QStringLiteral("An error has occurred while clearing the session value ") + name +
           QStringLiteral(": ");
}

}  // namespace

QCoro::Task<std::optional<QString>> SessionManagerWrapper::token() const {
    // Checked before the keychain is touched, so a request made during sign-out does not pick up a
    // token that is about to be removed. Only this getter has the check; appToken reads
    // regardless.
    if (AccountService::instance().signOutInProgress()) {
        consolePrint(QStringLiteral("🚀 SessionManager: Logout u toku, vraćam null odmah!"));
        co_return std::nullopt;
    }
    std::optional<QString> value = co_await KeychainFront::read(
        key::token, QStringLiteral("An error has occurred while reading the session token: "));
    co_return value;
}

QCoro::Task<bool> SessionManagerWrapper::setToken(QString token) const {
    return KeychainFront::write(key::token, std::move(token),
                                QStringLiteral("An error has occurred while setting the session token: "));
}

QCoro::Task<void> SessionManagerWrapper::clearToken() const {
    co_await KeychainFront::remove(key::token, clearingText(key::token));
}

QCoro::Task<std::optional<QString>> SessionManagerWrapper::appToken() const {
    return KeychainFront::read(key::appToken,
                               QStringLiteral("An error has occurred while reading the app token: "));
}

QCoro::Task<bool> SessionManagerWrapper::setAppToken(QString token) const {
    return KeychainFront::write(key::appToken, std::move(token),
                                QStringLiteral("An error has occurred while setting the app token: "));
}

QCoro::Task<std::optional<QString>> SessionManagerWrapper::userEmail() const {
    return KeychainFront::read(key::userEmail,
                               QStringLiteral("An error has occurred while reading the user e-mail: "));
}

QCoro::Task<bool> SessionManagerWrapper::setUserEmail(QString email) const {
    return KeychainFront::write(key::userEmail, std::move(email),
                                QStringLiteral("An error has occurred while setting the user e-mail: "));
}

QCoro::Task<std::optional<JiraWorkspace>> SessionManagerWrapper::selectedWorkspace() const {
    // Forwarded to AccountService, which is why no workspace key appears in the list above.
    return AccountService::instance().sessionWorkspace();
}

QCoro::Task<void> SessionManagerWrapper::clearSelectedWorkspace() const {
    return AccountService::instance().clearSessionWorkspace();
}

QCoro::Task<void> SessionManagerWrapper::clearJiraWorkspaces() const {
    co_await KeychainFront::remove(key::jiraWorkspaces, clearingText(key::jiraWorkspaces));
}

QCoro::Task<void> SessionManagerWrapper::clear() const {
    // Each removal is awaited before the next starts, and a failure is only logged, so the
    // remaining keys are still tried. A new session key must be added to one of these two loops to
    // be cleared.
    for (const QString& name : {key::token, key::appToken, key::userEmail, key::projectId, key::verUrl}) {
        co_await KeychainFront::remove(name, clearingText(name));
    }
    co_await clearSelectedWorkspace();
    for (const QString& name : {key::jiraWorkspaces, key::signInEmail}) {
        co_await KeychainFront::remove(name, clearingText(name));
    }
    // The empty address replaces the remembered one after the stored item's removal has been
    // tried, whether or not that succeeded.
    AccountService::instance().setSignInEmail(QString());
}

}  // namespace quibbet
