#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "account_service.h"
#include "core/records/stored_records.h"

namespace quibbet {

// The session values in the keychain: access tokens, the signed-in user's
// address and the session's site, by their names. Thin names over the one
// keychain front (KeychainFront), with its rule: a failure is logged and the
// default answered. The state of the run is AccountService's; this holds
// none, so create one where needed.
class SessionManagerWrapper {
public:
    // Answers absent, without reading, while a Jira sign-out is in progress.
    QCoro::Task<std::optional<QString>> token() const;
    QCoro::Task<bool> setToken(QString token) const;
    QCoro::Task<void> clearToken() const;

    QCoro::Task<std::optional<QString>> appToken() const;
    QCoro::Task<bool> setAppToken(QString token) const;

    QCoro::Task<std::optional<QString>> userEmail() const;
    QCoro::Task<bool> setUserEmail(QString email) const;

    // Read once a session (AccountService::sessionWorkspace).
    QCoro::Task<std::optional<JiraWorkspace>> selectedWorkspace() const;
    QCoro::Task<void> clearSelectedWorkspace() const;
    QCoro::Task<void> clearJiraWorkspaces() const;

    // Account sign-out: every session key, one after the other, and the
    // remembered sign-in address.
    QCoro::Task<void> clear() const;
};

}  // namespace quibbet
