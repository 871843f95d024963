#pragma once

#include <QString>

namespace quibbet::test {

class SandboxProcess;

// What a finished sign-in with Jira leaves in the keychain, the keychain
// cleared first: tokens the sandbox issued, `email` signed in and remembered,
// the sandbox's Jira user and `siteId` (the Acme site) as the chosen site.
void seedSignedInJiraSession(SandboxProcess& sandbox, const QString& email, const QString& siteId);

}  // namespace quibbet::test
