/*
 * Puts typed coroutine accessors over the keychain entries and keeps a few sign-in facts in memory
 * for the whole process. The wrapper methods let store errors travel to whoever awaits them, while
 * the two Session functions that keep and restore the sign-in address log standard exceptions
 * instead. The halves meet in token(), which consults the sign-out flag before reading, and in
 * clear(), which empties the address in memory after removing its stored copy.
 */
#include "session_manager_wrapper.h"

#include "core/json.h"
#include "core/logging.h"
#include "keychain_store.h"
#include "secure_storage_manager.h"

namespace quibbet {
namespace {

namespace key {
// These names address values already stored: after a change to one, the old value is no longer
// found, read or removed.
const QString token = QStringLiteral("mToken");
const QString appToken = QStringLiteral("app_mToken");
const QString userEmail = QStringLiteral("mUserEmail");
const QString selectedWorkspace = QStringLiteral("mSelectedWorkspace");
const QString jiraWorkspaces = QStringLiteral("mJiraWorkspaces");
const QString projectId = QStringLiteral("mProjectId");
const QString verUrl = QStringLiteral("mVerUrl");
const QString signInEmail = QStringLiteral("mSignInEmail");
}  // namespace key

struct SessionFacts {
    bool signOutInProgress = false;
    QString signInEmail;
    // Empty means not asked yet; a stored false is a cached answer like true.
    std::optional<bool> withoutJira;
};

// The record is built on first call, so it does not depend on the initialization order of other
// statics.
SessionFacts& facts() {
    static SessionFacts state;
    return state;
}

}  // namespace

QCoro::Task<std::optional<QString>> SessionManagerWrapper::token() const {
    if (Session::signOutInProgress()) {
        consolePrint(QStringLiteral("🚀 SessionManager: Logout u toku, vraćam null odmah!"));
        co_return std::nullopt;
    }
    std::optional<QString> value = co_await KeychainStore::read(key::token);
    co_return value;
}

QCoro::Task<void> SessionManagerWrapper::setToken(QString token) const {
    return KeychainStore::write(key::token, token);
}

QCoro::Task<void> SessionManagerWrapper::clearToken() const {
    return KeychainStore::remove(key::token);
}

QCoro::Task<std::optional<QString>> SessionManagerWrapper::appToken() const {
    return KeychainStore::read(key::appToken);
}

QCoro::Task<void> SessionManagerWrapper::setAppToken(QString token) const {
    return KeychainStore::write(key::appToken, token);
}

QCoro::Task<std::optional<QString>> SessionManagerWrapper::userEmail() const {
    return KeychainStore::read(key::userEmail);
}

QCoro::Task<void> SessionManagerWrapper::setUserEmail(QString email) const {
    return KeychainStore::write(key::userEmail, email);
}

QCoro::Task<std::optional<JiraWorkspace>> SessionManagerWrapper::selectedWorkspace() const {
    const std::optional<QString> text = co_await KeychainStore::read(key::selectedWorkspace);
    // Absent and empty text both mean no selection; any other text goes to the parser, whose
    // errors reach the caller.
    if (!text || text->isEmpty()) {
        co_return std::nullopt;
    }
    std::optional<JiraWorkspace> workspace = JiraWorkspace::fromJson(json::parseObject(text->toUtf8()));
    co_return workspace;
}

QCoro::Task<void> SessionManagerWrapper::clearSelectedWorkspace() const {
    return KeychainStore::remove(key::selectedWorkspace);
}

QCoro::Task<void> SessionManagerWrapper::clearJiraWorkspaces() const {
    return KeychainStore::remove(key::jiraWorkspaces);
}

QCoro::Task<void> SessionManagerWrapper::clear() const {
    // A removal that throws ends the loop: the later names and the address in memory then stay as
    // they were.
    for (const QString& name : {key::token, key::appToken, key::userEmail, key::projectId, key::verUrl,
                                key::selectedWorkspace, key::jiraWorkspaces, key::signInEmail}) {
        co_await KeychainStore::remove(name);
    }
    Session::setSignInEmail(QString());
}

bool Session::signOutInProgress() {
    return facts().signOutInProgress;
}
void Session::setSignOutInProgress(bool on) {
    facts().signOutInProgress = on;
}
QString Session::signInEmail() {
    return facts().signInEmail;
}
void Session::setSignInEmail(const QString& email) {
    facts().signInEmail = email;
}

QCoro::Task<void> Session::rememberSignInEmail(QString email) {
    // Memory comes first, so this run has the address even when the keychain write fails.
    setSignInEmail(email);
    try {
        co_await KeychainStore::write(key::signInEmail, email);
    } catch (const std::exception& error) {
        qCWarning(lcPersistence) << "Could not keep the sign-in address:" << error.what();
    }
}

QCoro::Task<void> Session::restoreSignInEmail() {
    try {
        const std::optional<QString> stored = co_await KeychainStore::read(key::signInEmail);
        // With nothing stored, the address already in memory is left alone.
        if (stored) {
            setSignInEmail(*stored);
        }
    } catch (const std::exception& error) {
        qCWarning(lcPersistence) << "Could not read the sign-in address:" << error.what();
    }
}

QCoro::Task<bool> Session::isWithoutJira() {
    if (!facts().withoutJira) {
        const bool stored = co_await SecureStorageManager::instance().getIsWithoutJira();
        facts().withoutJira = stored;
    }
    // Nothing suspends between the assignment above and this read, so the optional is filled even
    // if it was invalidated during the await.
    co_return *facts().withoutJira;
}

void Session::invalidateWithoutJira() {
    facts().withoutJira.reset();
}

// Replaces the whole record, including the sign-out flag and the cached answer; the keychain is
// not touched.
void Session::reset() {
    facts() = SessionFacts();
}

}  // namespace quibbet
