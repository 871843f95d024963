#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "core/records/stored_records.h"

namespace quibbet {

// The session values in front of the keychain: access tokens, the signed-in
// user's address and the session's site. Unlike SecureStorageManager, store
// failures reach the caller (KeychainError, JsonReadError). Holds no state;
// create one where needed.
class SessionManagerWrapper {
public:
    // Answers absent, without reading, while a Jira sign-out is in progress.
    QCoro::Task<std::optional<QString>> token() const;
    QCoro::Task<void> setToken(QString token) const;
    QCoro::Task<void> clearToken() const;

    QCoro::Task<std::optional<QString>> appToken() const;
    QCoro::Task<void> setAppToken(QString token) const;

    QCoro::Task<std::optional<QString>> userEmail() const;
    QCoro::Task<void> setUserEmail(QString email) const;

    QCoro::Task<std::optional<JiraWorkspace>> selectedWorkspace() const;
    QCoro::Task<void> clearSelectedWorkspace() const;
    QCoro::Task<void> clearJiraWorkspaces() const;

    // Account sign-out: every session key, one after the other, and the
    // remembered sign-in address.
    QCoro::Task<void> clear() const;
};

// Process-wide session facts that are never stored.
class Session {
public:
    // On from the start of a Jira sign-out until an Atlassian authorization starts.
    static bool signOutInProgress();
    static void setSignOutInProgress(bool on);

    // The address exactly as typed when the last sign-in code was requested;
    // empty in a run that started from a remembered sign-in.
    static QString signInEmail();
    static void setSignInEmail(const QString& email);
    // The sign-in screen sets the address this way: it is also kept in the
    // keychain, so a later run that starts from the remembered session finds
    // the same report folders. The account sign-out (clear()) removes it.
    static QCoro::Task<void> rememberSignInEmail(QString email);
    // At start-up, with a remembered session: the address kept above.
    static QCoro::Task<void> restoreSignInEmail();

    // Whether the user works without Jira: read from the keychain on first
    // request and kept until invalidated.
    static QCoro::Task<bool> isWithoutJira();
    static void invalidateWithoutJira();

    static void reset();
};

}  // namespace quibbet
