/*
 * Carries out the sign-in flows and the sign-out: each request goes to the guest API, and what
 * comes back is split between the session wrapper (access token, app token, e-mail) and secure
 * storage (refresh tokens, customer). Secure storage links the steps: requestAuthCode leaves the
 * customer there, and loginWithAtlassianCode throws when it finds none.
 * Session::invalidateWithoutJira is called only after the stores have been changed.
 */
#include "auth_manager.h"

#include <QDir>
#include <QStandardPaths>

#include "atlassian_manager.h"
#include "backend/network_errors.h"
#include "core/logging.h"
#include "core/safe_names.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"

namespace quibbet {

AuthManager& AuthManager::instance() {
    static AuthManager manager;
    return manager;
}

QCoro::Task<AuthCodeResponse> AuthManager::requestAuthCode(QString email) {
    AuthCodeResponse answer = co_await m_guest.requestAuthCode(email.trimmed());
    // Goes to secure storage and not to m_customer, so customer() does not change until
    // loginWithAtlassianCode reads it back.
    co_await SecureStorageManager::instance().setCustomer(answer.data);
    co_return answer;
}

QCoro::Task<RegisterCustomerResponse> AuthManager::registerCustomer(QString email) {
    RegisterCustomerResponse answer = co_await m_guest.createCustomer(email);
    // Reached only when the account was created; a request that throws leaves the folders alone.
    deleteDraftDirectories(email);
    co_return answer;
}

void AuthManager::deleteDraftDirectories(std::optional<QString> forEmail) {
    // The sign-in address stands in only for nullopt. A given address of blanks trims to empty and
    // removes nothing.
    const QString address = forEmail.value_or(Session::signInEmail()).trimmed();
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
        // A folder that is not there is no error, and one that cannot be emptied does not keep the
        // loop from the next.
        if (folder.exists() && !folder.removeRecursively()) {
            qCWarning(lcCore) << "Could not remove every file of" << folder.path();
        }
    }
}

bool AuthManager::launchAtlassianOauth() {
    Session::setSignOutInProgress(false);
    return AtlassianManager::instance().launchAtlassianOauth();
}

QCoro::Task<LoginWithAtlassianCodeResponse> AuthManager::loginWithAtlassianCode(QString code) {
    SecureStorageManager& store = SecureStorageManager::instance();
    // Overwrites the member even when nothing is stored; the exchange then ends before any request
    // is sent.
    m_customer = co_await store.getCustomer();
    if (!m_customer) {
        throw NetworkException(QStringLiteral("Customer must be registered before exchanging code."));
    }
    // A copy, because another call may replace m_customer while this coroutine is suspended.
    const Customer customer = *m_customer;
    LoginWithAtlassianCodeResponse answer = co_await m_guest.loginWithAtlassianCode(code, customer.email);
    const SessionManagerWrapper session;
    co_await session.setToken(answer.data.accessToken);
    co_await store.setRefreshToken(answer.data.refreshToken);
    // An answer without app tokens leaves the stored ones as they were.
    if (answer.authData) {
        co_await session.setAppToken(answer.authData->appAccessToken);
        co_await store.setAppRefreshToken(answer.authData->appRefreshToken);
    }
    co_await session.setUserEmail(customer.email);
    co_await store.setCustomer(customer);
    Session::invalidateWithoutJira();
    co_return answer;
}

QCoro::Task<LoginWithoutJiraResponse> AuthManager::loginWithoutJira() {
    const SessionManagerWrapper session;
    const std::optional<QString> email = co_await session.userEmail();
    // With no stored e-mail the request still goes out, with an empty address.
    LoginWithoutJiraResponse answer = co_await m_guest.loginWithoutJira(email.value_or(QString()).trimmed());
    // Without authData nothing is stored and nothing is thrown, so the caller has to look at the
    // answer.
    if (answer.authData) {
        co_await session.setAppToken(answer.authData->appAccessToken);
        co_await SecureStorageManager::instance().setAppRefreshToken(answer.authData->appRefreshToken);
        co_await SecureStorageManager::instance().setIsWithoutJira();
        Session::invalidateWithoutJira();
    }
    co_return answer;
}

QCoro::Task<void> AuthManager::logout() {
    co_await SessionManagerWrapper().clear();
    co_await SecureStorageManager::instance().clearUserData();
    Session::invalidateWithoutJira();
}

}  // namespace quibbet
