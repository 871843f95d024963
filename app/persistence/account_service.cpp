/*
 * Holds the sign-in state of a run in one shared object and passes its lasting parts on to the
 * stores. Tokens and the customer go through SessionManagerWrapper and SecureStorageManager, while
 * the sign-in address and the session site use KeychainFront directly. A browser sign-in goes from
 * startAuthorization through acceptCallback to storeAtlassianSignIn. The without-Jira flag and the
 * session site are read on first request and then answered from memory.
 */
#include "account_service.h"

#include <QRandomGenerator>

#include "core/async.h"
#include "core/logging.h"
#include "keychain_front.h"
#include "secure_storage_manager.h"
#include "session_manager_wrapper.h"

namespace quibbet {
namespace {

namespace key {
// These names identify records that outlast a run. With a changed name, a value kept by an earlier
// run would no longer be found.
const QString selectedWorkspace = QStringLiteral("mSelectedWorkspace");
const QString signInEmail = QStringLiteral("mSignInEmail");
}  // namespace key

}  // namespace

AccountService& AccountService::instance() {
    // Made on the first call and kept until the program ends, so the returned reference can be
    // held; reset() changes the content, not the object.
    static AccountService service;
    return service;
}

// The address typed at sign-in -------------------------------------------------

QCoro::Task<void> AccountService::rememberSignInEmail(QString email) {
    // Set before the write, so signInEmail() answers with the new address while the keychain is
    // still busy, and also if the write fails.
    setSignInEmail(email);
    co_await KeychainFront::write(key::signInEmail, email,
                                  QStringLiteral("Could not keep the sign-in address: "));
}

QCoro::Task<void> AccountService::restoreSignInEmail() {
    const std::optional<QString> stored = co_await KeychainFront::read(
        key::signInEmail, QStringLiteral("Could not read the sign-in address: "));
    // When nothing is stored, the address in memory is left alone and not replaced by an empty
    // one.
    if (stored) {
        setSignInEmail(*stored);
    }
}

// Tokens -------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AccountService::atlassianToken() {
    return SessionManagerWrapper().token();
}

QCoro::Task<std::optional<QString>> AccountService::appToken() {
    return SessionManagerWrapper().appToken();
}

QCoro::Task<void> AccountService::storeAtlassianRenewal(QString accessToken,
                                                        std::optional<QString> refreshToken) {
    co_await SessionManagerWrapper().setToken(accessToken);
    if (refreshToken) {
        co_await SecureStorageManager::instance().setRefreshToken(*refreshToken);
    }
}

QCoro::Task<void> AccountService::storeAppRenewal(QString accessToken, QString refreshToken) {
    co_await SessionManagerWrapper().setAppToken(accessToken);
    co_await SecureStorageManager::instance().setAppRefreshToken(refreshToken);
}

// The browser authorization --------------------------------------------------------

QString AccountService::startAuthorization() {
    m_signOutInProgress = false;
    QByteArray bytes(32, Qt::Uninitialized);
    // fillRange counts in 32-bit words, so the 32 bytes are filled as 8 words; the size has to
    // stay a multiple of 4 or the last bytes would remain uninitialized. Encoded without padding,
    // they give a state of 43 characters. Each new authorization replaces the pending state, so a
    // callback for an earlier one no longer matches.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    m_pendingState =
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return *m_pendingState;
}

bool AccountService::acceptCallback(const QString& state) {
    // A mismatch leaves the pending state in place, so a stray callback does not end an
    // authorization still under way. A match uses it up: the same callback arriving twice is
    // refused the second time.
    if (!m_pendingState || *m_pendingState != state) {
        return false;
    }
    m_pendingState.reset();
    return true;
}

// Sign-ins -------------------------------------------------------------------------

QCoro::Task<std::optional<Customer>> AccountService::loadCustomer() {
    // Replaces the customer in memory with whatever the store answers, including none.
    m_customer = co_await SecureStorageManager::instance().getCustomer();
    std::optional<Customer> customer = m_customer;
    co_return customer;
}

// Writes to the store alone; customer() keeps its earlier answer until loadCustomer or
// storeAtlassianSignIn sets it.
QCoro::Task<void> AccountService::storeCustomer(Customer customer) {
    co_await SecureStorageManager::instance().setCustomer(customer);
}

QCoro::Task<void> AccountService::storeAtlassianSignIn(AtlassianSignIn signIn) {
    // Kept in memory before the first await, so customer() is already right while the writes below
    // are still running.
    m_customer = signIn.customer;
    const SessionManagerWrapper session;
    SecureStorageManager& store = SecureStorageManager::instance();
    co_await session.setToken(signIn.accessToken);
    co_await store.setRefreshToken(signIn.refreshToken);
    // The app's tokens are written as a pair or not at all. With just one of them present, neither
    // is written, so a new token never ends up beside an old partner.
    if (signIn.appAccessToken && signIn.appRefreshToken) {
        co_await session.setAppToken(*signIn.appAccessToken);
        co_await store.setAppRefreshToken(*signIn.appRefreshToken);
    }
    co_await session.setUserEmail(signIn.customer.email);
    co_await store.setCustomer(signIn.customer);
    invalidateWithoutJira();
}

QCoro::Task<void> AccountService::storeWithoutJiraSignIn(QString appAccessToken, QString appRefreshToken) {
    co_await SessionManagerWrapper().setAppToken(appAccessToken);
    SecureStorageManager& store = SecureStorageManager::instance();
    co_await store.setAppRefreshToken(appRefreshToken);
    co_await store.setIsWithoutJira();
    // Dropped after the flag has been written: done earlier, a call to isWithoutJira during the
    // writes could read the old value and keep it.
    invalidateWithoutJira();
}

// Sign-outs ------------------------------------------------------------------------

QCoro::Task<void> AccountService::signOut() {
    co_await SessionManagerWrapper().clear();
    co_await SecureStorageManager::instance().clearUserData();
    invalidateWithoutJira();
    // The customer in memory goes last, so customer() still answers while the stores are being
    // cleared.
    m_customer.reset();
}

QCoro::Task<void> AccountService::signOutOfJira() {
    // On before the first await: a Jira call that starts while the data is
    // being cleared already finds no token.
    m_signOutInProgress = true;
    co_await SecureStorageManager::instance().clearLogouJiraData();
    const SessionManagerWrapper session;
    co_await session.clearJiraWorkspaces();
    co_await session.clearSelectedWorkspace();
    co_await session.clearToken();
}

// Cached session facts -----------------------------------------------------------

QCoro::Task<bool> AccountService::isWithoutJira() {
    // An empty optional means not read yet, which differs from a stored false. Both true and false
    // are kept, so the store is not asked again until invalidateWithoutJira.
    if (!m_withoutJira) {
        const bool stored = co_await SecureStorageManager::instance().getIsWithoutJira();
        m_withoutJira = stored;
    }
    const bool withoutJira = *m_withoutJira;
    co_return withoutJira;
}

QCoro::Task<std::optional<JiraWorkspace>> AccountService::sessionWorkspace() {
    if (!m_sessionWorkspace) {
        std::optional<JiraWorkspace> stored = co_await KeychainFront::readRecord<JiraWorkspace>(
            key::selectedWorkspace, QStringLiteral("Error while getting the session workspace: "));
        // Assigning the inner optional fills the outer one even when no site was found. That
        // absence is remembered too, and the next call does not go to the keychain again.
        m_sessionWorkspace = stored;
    } else {
        // Answered from the event loop even when kept, as the keychain read
        // was: the folder lookups start from clicks and navigator pushes,
        // which must not have the rest of their sequence run inside them.
        co_await sleepFor(std::chrono::milliseconds(0));
    }
    // A copy: co_return moves from what it is given, and the cache must stay.
    std::optional<JiraWorkspace> workspace = *m_sessionWorkspace;
    co_return workspace;
}

QCoro::Task<QString> AccountService::workspaceFolderName() {
    const std::optional<JiraWorkspace> workspace = co_await sessionWorkspace();
    // A site with the id "abc" gives the folder "abc". No site and a site with an empty id both
    // give the default folder, so the name is never empty.
    if (workspace && !workspace->id.isEmpty()) {
        co_return workspace->id;
    }
    co_return QString::fromLatin1(kDefaultWorkspaceFolder);
}

QCoro::Task<void> AccountService::clearSessionWorkspace() {
    m_sessionWorkspace.reset();
    co_await KeychainFront::remove(
        key::selectedWorkspace,
        QStringLiteral("An error has occurred while clearing the session workspace: "));
    // Cleared a second time because a sessionWorkspace() call made while the removal was pending
    // may have read the old record and cached it again.
    m_sessionWorkspace.reset();
}

// Assigns a newly made object, so each member returns to its initial value without being listed
// here. The stores are not touched, and references from instance() stay valid.
void AccountService::reset() {
    *this = AccountService();
}

}  // namespace quibbet
