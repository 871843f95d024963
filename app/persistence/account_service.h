#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "core/records/stored_records.h"

namespace quibbet {

// The tokens of one Atlassian sign-in, as the code exchange hands them out.
struct AtlassianSignIn {
    QString accessToken;
    QString refreshToken;
    // The backend's pair, when the exchange carried one.
    std::optional<QString> appAccessToken;
    std::optional<QString> appRefreshToken;
    Customer customer;
};

// The sign-in state of this run, in one place: the address typed at sign-in,
// the customer of a code exchange, the pending browser authorization, the
// Jira sign-out switch, the without-Jira flag and the session's site, over
// the one keychain front (KeychainFront). Every stored step of a sign-in or
// a sign-out is one operation here, so the two stores never disagree about
// who is signed in. The sign-in flows that talk to the backend and to
// Atlassian (AuthManager, AtlassianManager) run their remote steps and hand
// the results to this service; the token handlers read and renew through it.
//
// Store failures follow the front's rule: logged, default answered.
class AccountService {
public:
    // The report folder of a run without a session site: where every report
    // and draft is kept, since no step of the app stores a session site.
    static constexpr const char* kDefaultWorkspaceFolder = "default";

    static AccountService& instance();

    // --- The address typed at sign-in -----------------------------------
    // Exactly as typed when the last code was requested; empty in a run that
    // started from a remembered sign-in until restoreSignInEmail().
    QString signInEmail() const { return m_signInEmail; }
    void setSignInEmail(const QString& email) { m_signInEmail = email; }
    // The sign-in screen sets the address this way: it is also kept in the
    // keychain, so a later run that starts from the remembered session finds
    // the same report folders. The account sign-out removes it.
    QCoro::Task<void> rememberSignInEmail(QString email);
    QCoro::Task<void> restoreSignInEmail();

    // --- Tokens --------------------------------------------------------------
    // The Atlassian access token; absent, without reading, from the start of
    // a Jira sign-out until the next authorization starts.
    QCoro::Task<std::optional<QString>> atlassianToken();
    QCoro::Task<std::optional<QString>> appToken();
    // A renewal's answer. Atlassian may leave the refresh token out: the one
    // we hold then stays valid and is kept.
    QCoro::Task<void> storeAtlassianRenewal(QString accessToken, std::optional<QString> refreshToken);
    QCoro::Task<void> storeAppRenewal(QString accessToken, QString refreshToken);

    // --- The browser authorization ------------------------------------------
    // Ends a Jira sign-out and makes a fresh unguessable state (256 random
    // bits, URL-safe) that the next callback must carry.
    QString startAuthorization();
    // Whether a callback may be exchanged: an authorization is pending and
    // its state equals `state`. The pending state is dropped once accepted.
    bool acceptCallback(const QString& state);
    std::optional<QString> pendingState() const { return m_pendingState; }
    bool signOutInProgress() const { return m_signOutInProgress; }

    // --- Sign-ins ------------------------------------------------------------
    // The customer the code request stored, read and kept for the exchange.
    QCoro::Task<std::optional<Customer>> loadCustomer();
    std::optional<Customer> customer() const { return m_customer; }
    QCoro::Task<void> storeCustomer(Customer customer);
    // The exchange's tokens, the customer's address as the session's user
    // and the customer again; the without-Jira flag is read anew afterwards.
    QCoro::Task<void> storeAtlassianSignIn(AtlassianSignIn signIn);
    QCoro::Task<void> storeWithoutJiraSignIn(QString appAccessToken, QString appRefreshToken);

    // --- Sign-outs -----------------------------------------------------------
    // The account sign-out: the session keys, then the user data; the cached
    // flag, site and address go with them.
    QCoro::Task<void> signOut();
    // The Jira sign-out: the switch goes on (the access token reads as absent
    // until the next authorization), then the Jira data, the session's site
    // lists and the access token go. The site list and the selection stay.
    QCoro::Task<void> signOutOfJira();

    // --- Cached session facts -----------------------------------------------
    // Whether the user works without Jira: read on first request, kept until
    // invalidated.
    QCoro::Task<bool> isWithoutJira();
    void invalidateWithoutJira() { m_withoutJira.reset(); }
    // The session's site ("mSelectedWorkspace"): read once a session and
    // kept; dropped when it is cleared and at every sign-out.
    QCoro::Task<std::optional<JiraWorkspace>> sessionWorkspace();
    // The report folder's name: the session site's id, or
    // kDefaultWorkspaceFolder when there is none or it has no id.
    QCoro::Task<QString> workspaceFolderName();
    QCoro::Task<void> clearSessionWorkspace();

    // Forgets everything held in memory (a new run, for tests).
    void reset();

private:
    AccountService() = default;

    QString m_signInEmail;
    std::optional<Customer> m_customer;
    std::optional<QString> m_pendingState;
    bool m_signOutInProgress = false;
    std::optional<bool> m_withoutJira;
    // Outer: whether the session site was read; inner: what it held.
    std::optional<std::optional<JiraWorkspace>> m_sessionWorkspace;
};

}  // namespace quibbet
