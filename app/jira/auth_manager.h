#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "backend/backend_records.h"
#include "backend/quibbet_api_managers.h"
#include "core/records/stored_records.h"

namespace quibbet {

// The one sign-in coordinator: e-mail code, account creation, the Atlassian
// code exchange, the sign-in without Jira and the account sign-out. It runs
// the remote steps; what they leave behind is kept by AccountService.
class AuthManager {
public:
    static AuthManager& instance();

    // Trims the address, asks for a code and keeps the answer's customer.
    QCoro::Task<AuthCodeResponse> requestAuthCode(QString email);
    // Creates the account (address as given) and removes old report folders of that address.
    QCoro::Task<RegisterCustomerResponse> registerCustomer(QString email);
    // Removes the report folder and the without-Jira drafts folder of the
    // address (the sign-in address when none is given).
    void deleteDraftDirectories(std::optional<QString> forEmail = std::nullopt);

    // Ends a pending Jira sign-out and opens the authorization page.
    bool launchAtlassianOauth();
    QCoro::Task<LoginWithAtlassianCodeResponse> loginWithAtlassianCode(QString code);
    // The whole answer of the browser: the callback must carry the pending
    // authorization's state, then the code is exchanged and the Jira sites
    // are fetched and stored. Whatever fails is thrown to the caller (the
    // screen showing the progress), nothing is swallowed.
    QCoro::Task<QList<JiraWorkspace>> completeAtlassianAuthorization(QString code, QString state);
    QCoro::Task<LoginWithoutJiraResponse> loginWithoutJira();
    QCoro::Task<void> logout();

    // The customer read by the last code exchange.
    std::optional<Customer> customer() const;

private:
    AuthManager() = default;
    QuibbetGuestApiManager m_guest;
};

}  // namespace quibbet
