#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "backend/backend_records.h"
#include "backend/quibbet_api_managers.h"

namespace quibbet {

// The one sign-in coordinator: e-mail code, account creation, the Atlassian
// code exchange, the sign-in without Jira and the account sign-out.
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
    QCoro::Task<LoginWithoutJiraResponse> loginWithoutJira();
    QCoro::Task<void> logout();

    std::optional<Customer> customer() const { return m_customer; }

private:
    AuthManager() = default;
    QuibbetGuestApiManager m_guest;
    std::optional<Customer> m_customer;
};

}  // namespace quibbet
