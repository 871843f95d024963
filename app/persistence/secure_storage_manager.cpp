/*
 * Keeps settings, tokens and account records as text in the keychain, each under a fixed key or
 * one built from a user, client or site. Most operations pass through small helpers to
 * KeychainFront, which logs a failure and answers the default. Those that decode a flag or a list,
 * word their own log line or handle two items in one step call KeychainStore directly and catch
 * for themselves. Records travel as JSON, flags as the words true and false. The object holds no
 * values of its own, so getters go back to the keychain.
 */
#include "secure_storage_manager.h"

#include "core/json.h"
#include "core/logging.h"
#include "keychain_front.h"
#include "keychain_store.h"

namespace quibbet {
namespace {

namespace key {
// These texts are the item names in the credential store. Changing one makes values saved by
// earlier runs unreachable under the new name, and the clear methods would no longer remove them.
const QString refreshToken = QStringLiteral("refresh_token");
const QString appRefreshToken = QStringLiteral("app_refresh_token");
const QString currentJiraUser = QStringLiteral("_current_jira_user");
const QString customerData = QStringLiteral("customer_data");
const QString loginWithoutJira = QStringLiteral("login_without_jira");
const QString jiraWorkspaces = QStringLiteral("jira_workspaces");
const QString selectedWorkspace = QStringLiteral("selected_workspace");
const QString previousUser = QStringLiteral("previous_user");
const QString firstTime = QStringLiteral("first_time");
// One item per client and site pair: client "acme" with site "s1" gives "pref_project_acme_s1".
// Getter and setter must pass the two in the same order to meet at the same item.
QString prefProject(const QString& client, const QString& site) {
    return QStringLiteral("pref_project_") + client + QLatin1Char('_') + site;
}
// Acceptance is kept per user, so a second user on the same machine is asked separately.
QString termsAccepted(const QString& user) {
    return QStringLiteral("terms_accepted_user_") + user;
}
QString termsVersion(const QString& user) {
    return QStringLiteral("terms_version_user_") + user;
}
}  // namespace key

QString describe(const std::exception& error) {
    return KeychainFront::describe(error);
}

void logFailure(const QString& text, const std::exception& error) {
    KeychainFront::logFailure(text, error);
}

// Flags are stored as "true" / "false"; any other text is unreadable.
bool parseFlag(const QString& text) {
    // The match is exact and case-sensitive: "True", "1" and an empty text all fall through to the
    // throw.
    if (text == QLatin1String("true")) {
        return true;
    }
    if (text == QLatin1String("false")) {
        return false;
    }
    // Throwing instead of guessing lets each caller's catch block log the odd text and pick its
    // own default.
    throw JsonReadError(QStringLiteral("not a flag: \"%1\"").arg(text));
}

QCoro::Task<std::optional<QString>> readText(QString name, QString failureText) {
    return KeychainFront::read(std::move(name), std::move(failureText));
}

QCoro::Task<bool> writeText(QString name, QString value, QString failureText) {
    return KeychainFront::write(std::move(name), std::move(value), std::move(failureText));
}

// A coroutine rather than a plain forward, because the front answers a bool and the clear methods
// promise nothing. The outcome is dropped here, so a failed removal shows only in the log and a
// sequence of clears carries on.
QCoro::Task<void> removeKey(QString name, QString failureText) {
    co_await KeychainFront::remove(std::move(name), std::move(failureText));
}

template <typename Record>
QCoro::Task<std::optional<Record>> readRecord(QString name, QString failureText) {
    return KeychainFront::readRecord<Record>(std::move(name), std::move(failureText));
}

}  // namespace

// Created on the first call and shared from then on; the private constructor leaves this as the
// way to get one.
SecureStorageManager& SecureStorageManager::instance() {
    static SecureStorageManager manager;
    return manager;
}

// Tokens ----------------------------------------------------------------------

QCoro::Task<std::optional<QString>> SecureStorageManager::getRefreshToken() {
    return readText(key::refreshToken,
                    QStringLiteral("An error has occurred while fetching the refresh token: "));
}

QCoro::Task<bool> SecureStorageManager::setRefreshToken(QString token) {
    // Awaited here instead of forwarded, so that the success line is logged only once the store
    // has confirmed the write. A false answer means the front has already logged the failure.
    const bool written = co_await writeText(
        key::refreshToken, token, QStringLiteral("An error has occured when setting the refresh token: "));
    if (written) {
        qCInfo(lcPersistence) << "Token set succesfully";
    }
    co_return written;
}

QCoro::Task<void> SecureStorageManager::clearRefreshToken() {
    return removeKey(key::refreshToken,
                     QStringLiteral("An error has occurred while clearing refresh token: "));
}

// Stored under its own key, so setting or clearing this token leaves the one under "refresh_token"
// alone.
QCoro::Task<std::optional<QString>> SecureStorageManager::getAppRefreshToken() {
    return readText(key::appRefreshToken,
                    QStringLiteral("An error has occurred while fetching the app refresh token: "));
}

QCoro::Task<bool> SecureStorageManager::setAppRefreshToken(QString token) {
    const bool written = co_await writeText(
        key::appRefreshToken, token, QStringLiteral("An error has occured when setting the refresh token: "));
    if (written) {
        qCInfo(lcPersistence) << "Token set succesfully";
    }
    co_return written;
}

QCoro::Task<void> SecureStorageManager::clearAppRefreshToken() {
    return removeKey(key::appRefreshToken,
                     QStringLiteral("An error has occurred while clearing app refresh token: "));
}

// Account records ---------------------------------------------------------------

QCoro::Task<std::optional<JiraUser>> SecureStorageManager::getJiraUser() {
    return readRecord<JiraUser>(key::currentJiraUser,
                                QStringLiteral("An error has occurred while fetching Jira user data: "));
}

QCoro::Task<bool> SecureStorageManager::setJiraUser(JiraUser user) {
    // The whole record is replaced; nothing is merged with what was stored. The text must stay
    // readable by JiraUser::fromJson, which getJiraUser uses on the way back.
    return writeText(key::currentJiraUser, QString::fromUtf8(user.toJson()),
                     QStringLiteral("An error has occurred while setting Jira user data: "));
}

QCoro::Task<void> SecureStorageManager::clearJiraUser() {
    return removeKey(key::currentJiraUser,
                     QStringLiteral("An error has occurred while clearing Jira user: "));
}

QCoro::Task<std::optional<Customer>> SecureStorageManager::getCustomer() {
    // The empty failure text is what silences readRecord. An unreadable record therefore looks
    // exactly like a missing one, with no trace in the log.
    return readRecord<Customer>(key::customerData, QString());  // no log line for the customer
}

QCoro::Task<bool> SecureStorageManager::setCustomer(Customer customer) {
    return writeText(key::customerData, QString::fromUtf8(customer.toJson()),
                     QStringLiteral("An error has occurred while setting customer data: "));
}

QCoro::Task<void> SecureStorageManager::clearCustomer() {
    return removeKey(key::customerData,
                     QStringLiteral("An error has occurred while clearing customer data: "));
}

QCoro::Task<QList<JiraWorkspace>> SecureStorageManager::getJiraWorkspaces() {
    try {
        const std::optional<QString> text = co_await KeychainStore::read(key::jiraWorkspaces);
        // A missing item and an empty text are normal states, so they give an empty list without a
        // warning and never reach the parser.
        if (!text || text->isEmpty()) {
            qCDebug(lcPersistence) << "DEBUG: Storage je prazan za ključ: jira_workspaces";
            co_return QList<JiraWorkspace>{};
        }
        qCDebug(lcPersistence).noquote() << "DEBUG: Raw data iz storage-a: " + *text;
        // Decoding sits inside the try block as well, so text that fails to parse ends in the same
        // warning and empty list as a store failure.
        QList<JiraWorkspace> list =
            json::readList(json::parseArray(text->toUtf8()), &JiraWorkspace::fromJson);
        co_return list;
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Error while getting Jira workspaces: "), error);
    }
    co_return QList<JiraWorkspace>{};
}

QCoro::Task<bool> SecureStorageManager::setJiraWorkspaces(QList<JiraWorkspace> workspaces) {
    QList<QByteArray> elements;
    for (const JiraWorkspace& workspace : workspaces) {
        // Each workspace is turned into JSON on its own, and the finished pieces are then joined
        // into one array. List order is kept, and getJiraWorkspaces reads the same array form.
        elements.append(workspace.toJson());
    }
    return writeText(key::jiraWorkspaces, QString::fromUtf8(json::arrayOfRaw(elements)),
                     QStringLiteral("Error while setting Jira workspaces: "));
}

QCoro::Task<void> SecureStorageManager::clearJiraWorkspaces() {
    return removeKey(key::jiraWorkspaces,
                     QStringLiteral("An error has occurred while clearing Jira workspaces: "));
}

QCoro::Task<std::optional<JiraWorkspace>> SecureStorageManager::getSelectedWorkspace() {
    return readRecord<JiraWorkspace>(key::selectedWorkspace,
                                     QStringLiteral("Error while getting selected workspace: "));
}

QCoro::Task<bool> SecureStorageManager::setSelectedWorkspace(JiraWorkspace workspace) {
    return writeText(key::selectedWorkspace, QString::fromUtf8(workspace.toJson()),
                     QStringLiteral("Error while setting selected workspace: "));
}

QCoro::Task<void> SecureStorageManager::clearSelectedWorkspace() {
    return removeKey(key::selectedWorkspace,
                     QStringLiteral("An error has occurred while clearing selected workspace: "));
}

// Flags and small settings ------------------------------------------------------

QCoro::Task<bool> SecureStorageManager::getIsWithoutJira() {
    try {
        const std::optional<QString> text = co_await KeychainStore::read(key::loginWithoutJira);
        // A missing item means the flag was never set or has been cleared, hence false. Stored
        // "true" gives true; any text parseFlag rejects is logged below and also ends as false.
        co_return text ? parseFlag(*text) : false;
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("An error has occurred while getting is without Jira: "), error);
    }
    co_return false;
}

QCoro::Task<void> SecureStorageManager::setIsWithoutJira() {
    // Only "true" is ever written here. The flag is switched off by removing the item, which
    // getIsWithoutJira reads as false.
    co_await writeText(key::loginWithoutJira, QStringLiteral("true"),
                       QStringLiteral("An error has occurred while setting is without Jira: "));
}

QCoro::Task<void> SecureStorageManager::clearIsWithoutJira() {
    return removeKey(key::loginWithoutJira,
                     QStringLiteral("An error has occurred while clearing is without jira: "));
}

QCoro::Task<std::optional<QString>> SecureStorageManager::getPrefProject(QString client, QString site) {
    return readText(key::prefProject(client, site),
                    QStringLiteral("An error has occurred while fetching preferred project : "));
}

QCoro::Task<bool> SecureStorageManager::setPrefProject(QString projectId, QString client, QString site) {
    try {
        co_await KeychainStore::write(key::prefProject(client, site), projectId);
        co_return true;
    } catch (const std::exception& error) {
        // Logged directly rather than through logFailure because this line carries a space after
        // the error description.
        qCWarning(lcPersistence).noquote()
            << "An error has occured while setting the preferred project : " + describe(error) + " ";
    }
    co_return false;
}

QCoro::Task<bool> SecureStorageManager::setPreviousUser(QString email) {
    return writeText(key::previousUser, email, QStringLiteral("An error has occured: "));
}

QCoro::Task<bool> SecureStorageManager::getShowingFirstTime() {
    try {
        const std::optional<QString> stored = co_await KeychainStore::read(key::firstTime);
        // No item yet means the app has not recorded a first showing, so absence counts as "true".
        // After setShowingFirstTime the item holds "false" and the answer turns false.
        const QString text = stored.value_or(QStringLiteral("true"));
        qCDebug(lcPersistence).noquote() << "this is the value: " + text;
        co_return parseFlag(text);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("An error has ocurre while getting the first time show: "), error);
    }
    // A failure gives the opposite of a missing item: with an unreachable keychain the answer is
    // false, while an absent entry answers true.
    co_return false;
}

// Stores "false" despite the name: it records that the first showing is over. clearUserData does
// not touch this key, so signing out does not bring it back.
QCoro::Task<void> SecureStorageManager::setShowingFirstTime() {
    co_await writeText(key::firstTime, QStringLiteral("false"),
                       QStringLiteral("An error has occured while setting first time show: "));
}

// Terms -----------------------------------------------------------------------

QCoro::Task<bool> SecureStorageManager::needToShowTerms(QString user) {
    try {
        // Both items are read before either is judged, so a failure in either read leads to the
        // catch block and the answer true.
        const std::optional<QString> accepted = co_await KeychainStore::read(key::termsAccepted(user));
        const std::optional<QString> version = co_await KeychainStore::read(key::termsVersion(user));
        // An absent optional compares unequal to "true", so a user with no entry is asked without
        // a separate check.
        if (accepted != QStringLiteral("true")) {
            co_return true;
        }
        // Compared for equality, not order: with kTermsVersion at "1.11", a stored "1.10" and a
        // stored "1.12" both ask again, as does a missing version.
        co_return version.value_or(QString()) != QLatin1String(kTermsVersion);
    } catch (const std::exception& error) {
        qCWarning(lcPersistence).noquote()
            << "Error in needToShowTerms for user " + user + ": " + describe(error);
    }
    // When the state cannot be read, the user is asked again rather than taken to have accepted.
    co_return true;
}

QCoro::Task<bool> SecureStorageManager::acceptTerms(QString user) {
    try {
        // Two separate writes, with no rollback. If the second fails, the flag is already "true"
        // but the version is still missing or old, so false is returned here and needToShowTerms
        // still answers true unless the current version was stored before.
        co_await KeychainStore::write(key::termsAccepted(user), QStringLiteral("true"));
        co_await KeychainStore::write(key::termsVersion(user), QString::fromLatin1(kTermsVersion));
        co_return true;
    } catch (const std::exception& error) {
        qCWarning(lcPersistence).noquote()
            << "Error in acceptTerms for user " + user + ": " + describe(error);
    }
    co_return false;
}

// Clears ------------------------------------------------------------------------

QCoro::Task<void> SecureStorageManager::clearUserData() {
    // The removals run one after another, and a failed one is logged without stopping the rest. A
    // new key holding account data needs its own line here, or it survives sign-out.
    co_await clearRefreshToken();
    co_await clearAppRefreshToken();
    co_await clearJiraUser();
    co_await clearCustomer();
    co_await clearIsWithoutJira();
    co_await clearJiraWorkspaces();
    co_await clearSelectedWorkspace();
}

// Narrower than clearUserData: the app refresh token, the customer, the workspace list and the
// selected workspace stay stored.
QCoro::Task<void> SecureStorageManager::clearLogouJiraData() {
    co_await clearJiraUser();
    co_await clearIsWithoutJira();
    co_await clearRefreshToken();
}

}  // namespace quibbet
