#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "core/records/stored_records.h"

namespace quibbet {

// The one front of the keychain for settings, tokens and cached account
// records. No operation throws: a store or decoding failure is logged with
// the operation's text and its default comes back instead.
class SecureStorageManager {
public:
    // The terms a user must have accepted; a different stored version asks again.
    static constexpr const char* kTermsVersion = "1.11";

    static SecureStorageManager& instance();

    QCoro::Task<std::optional<QString>> getRefreshToken();
    QCoro::Task<bool> setRefreshToken(QString token);
    QCoro::Task<void> clearRefreshToken();

    QCoro::Task<std::optional<QString>> getAppRefreshToken();
    QCoro::Task<bool> setAppRefreshToken(QString token);
    QCoro::Task<void> clearAppRefreshToken();

    QCoro::Task<std::optional<JiraUser>> getJiraUser();
    QCoro::Task<bool> setJiraUser(JiraUser user);
    QCoro::Task<void> clearJiraUser();

    QCoro::Task<std::optional<Customer>> getCustomer();
    QCoro::Task<bool> setCustomer(Customer customer);
    QCoro::Task<void> clearCustomer();

    QCoro::Task<bool> getIsWithoutJira();
    QCoro::Task<void> setIsWithoutJira();
    QCoro::Task<void> clearIsWithoutJira();

    QCoro::Task<QList<JiraWorkspace>> getJiraWorkspaces();
    QCoro::Task<bool> setJiraWorkspaces(QList<JiraWorkspace> workspaces);
    QCoro::Task<void> clearJiraWorkspaces();

    QCoro::Task<std::optional<JiraWorkspace>> getSelectedWorkspace();
    QCoro::Task<bool> setSelectedWorkspace(JiraWorkspace workspace);
    QCoro::Task<void> clearSelectedWorkspace();

    QCoro::Task<std::optional<QString>> getPrefProject(QString client, QString site);
    QCoro::Task<bool> setPrefProject(QString projectId, QString client, QString site);

    QCoro::Task<bool> setPreviousUser(QString email);

    QCoro::Task<bool> getShowingFirstTime();
    QCoro::Task<void> setShowingFirstTime();

    QCoro::Task<bool> needToShowTerms(QString user);
    QCoro::Task<bool> acceptTerms(QString user);

    // Sign-out: tokens, cached account records and the without-Jira flag go;
    // first-start, terms, previous user and preferred projects stay.
    QCoro::Task<void> clearUserData();
    // Jira sign-out: the Jira user, the without-Jira flag and the refresh token.
    QCoro::Task<void> clearLogouJiraData();

private:
    SecureStorageManager() = default;
};

}  // namespace quibbet
