#pragma once

#include <QString>

// The names of the root's routes, in one place. They are the names the
// navigator and the route observer report (the log's "Route on top: NAME"),
// and code far from the screens compares against them (is the report screen
// on top?), so they stay exactly as they are.
namespace quibbet::routes {

// The first route: the welcome screen, which decides where to go next.
inline const QString kWelcome = QStringLiteral("/");
// The Jira authorization progress screen the browser's answer opens.
inline const QString kCommunication = QStringLiteral("communication");
inline const QString kLanding = QStringLiteral("landing");
inline const QString kCodeLogin = QStringLiteral("codelogin");
inline const QString kOnboarding = QStringLiteral("onboarding");
inline const QString kTerms = QStringLiteral("terms");
inline const QString kJiraLoginChoice = QStringLiteral("jiraloginchoice");
inline const QString kWorkspaceSelection = QStringLiteral("workspaceselection");
inline const QString kRecording = QStringLiteral("recording");
// The three screens of the main frame's tabs; the report screen is shown and
// removed without a transition.
inline const QString kDashboard = QStringLiteral("dashboard");
inline const QString kDrafts = QStringLiteral("drafts");
inline const QString kSettings = QStringLiteral("settings");

}  // namespace quibbet::routes
