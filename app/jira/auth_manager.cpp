/*
 * Runs each sign-in step against the guest API and hands what it returns to AccountService, so
 * this class keeps no account data of its own. The Atlassian path begins with the browser launch;
 * its answer then passes the state check, the code exchange and the site fetch, in that order. The
 * exchange needs a customer that AccountService can already load. A step that throws ends its
 * coroutine, and whatever earlier steps stored stays stored.
 */
#include "auth_manager.h"

#include <QDir>
#include <QStandardPaths>

#include "atlassian_manager.h"
#include "backend/network_errors.h"
#include "core/logging.h"
#include "core/safe_names.h"
#include "persistence/account_service.h"
#include "persistence/session_manager_wrapper.h"

namespace quibbet {

AuthManager& AuthManager::instance() {
    static AuthManager manager;
    return manager;
}

QCoro::Task<AuthCodeResponse> AuthManager::requestAuthCode(QString email) {
    AuthCodeResponse answer = co_await m_guest.requestAuthCode(email.trimmed());
    co_await AccountService::instance().storeCustomer(answer.data);
    co_return answer;
}

QCoro::Task<RegisterCustomerResponse> AuthManager::registerCustomer(QString email) {
    RegisterCustomerResponse answer = co_await m_guest.createCustomer(email);
    // Reached only once the account was created; a request that throws leaves the folders alone.
    deleteDraftDirectories(email);
    co_return answer;
}

void AuthManager::deleteDraftDirectories(std::optional<QString> forEmail) {
    // The sign-in address stands in only when no address was passed: an empty text passed
    // explicitly stays empty and ends the call below.
    const QString address = forEmail.value_or(AccountService::instance().signInEmail()).trimmed();
    if (address.isEmpty()) {
        return;
    }
    // Only a plain folder name directly inside the product folders is removed.
    if (!isPlainFileName(address)) {
        qCWarning(lcCore).noquote() << "Not removing report folders: the address is not a plain folder name";
        return;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (const char* product : {"quibbet", "quibbet_without_jira_drafts"}) {
        QDir folder(documents + QLatin1Char('/') + QLatin1String(product) + QLatin1Char('/') +
                    safeFolderName(address));
        // A folder that does not exist is no failure. One that cannot be wholly removed is logged,
        // and the loop still goes on to the next product.
        if (folder.exists() && !folder.removeRecursively()) {
            qCWarning(lcCore) << "Could not remove every file of" << folder.path();
        }
    }
}

bool AuthManager::launchAtlassianOauth() {
    // Starting the authorization ends a Jira sign-out (AccountService).
    return AtlassianManager::instance().launchAtlassianOauth();
}

std::optional<Customer> AuthManager::customer() const {
    return AccountService::instance().customer();
}

QCoro::Task<LoginWithAtlassianCodeResponse> AuthManager::loginWithAtlassianCode(QString code) {
    AccountService& account = AccountService::instance();
    // Loaded first because the customer's e-mail goes out with the code.
    const std::optional<Customer> customer = co_await account.loadCustomer();
    if (!customer) {
        throw NetworkException(QStringLiteral("Customer must be registered before exchanging code."));
    }
    LoginWithAtlassianCodeResponse answer = co_await m_guest.loginWithAtlassianCode(code, customer->email);
    AtlassianSignIn signIn{answer.data.accessToken, answer.data.refreshToken, {}, {}, *customer};
    // The app tokens are optional in the answer; without them both stay at their empty initial
    // value and only the Atlassian pair is filled.
    if (answer.authData) {
        signIn.appAccessToken = answer.authData->appAccessToken;
        signIn.appRefreshToken = answer.authData->appRefreshToken;
    }
    co_await account.storeAtlassianSignIn(std::move(signIn));
    co_return answer;
}

QCoro::Task<QList<JiraWorkspace>> AuthManager::completeAtlassianAuthorization(QString code, QString state) {
    // Only the answer to the authorization this app started may be exchanged.
    if (!AccountService::instance().acceptCallback(state)) {
        throw NetworkException(QStringLiteral("The authorization answer does not match a pending sign-in"));
    }
    // Must finish before the sites are asked for, since it stores the sign-in. If the fetch then
    // throws, that sign-in is not undone here.
    co_await loginWithAtlassianCode(code);
    QList<JiraWorkspace> sites = co_await AtlassianManager::instance().fetchJiraWorkspaces();
    co_return sites;
}

QCoro::Task<LoginWithoutJiraResponse> AuthManager::loginWithoutJira() {
    // With no e-mail in the session, an empty text is sent.
    const std::optional<QString> email = co_await SessionManagerWrapper().userEmail();
    LoginWithoutJiraResponse answer = co_await m_guest.loginWithoutJira(email.value_or(QString()).trimmed());
    // An answer without tokens stores nothing but is still returned, so the caller has to look at
    // it.
    if (answer.authData) {
        co_await AccountService::instance().storeWithoutJiraSignIn(answer.authData->appAccessToken,
                                                                   answer.authData->appRefreshToken);
    }
    co_return answer;
}

QCoro::Task<void> AuthManager::logout() {
    co_await AccountService::instance().signOut();
}

}  // namespace quibbet
