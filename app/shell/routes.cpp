/*
 * Builds the table that turns a route name into a new screen widget. Each entry pairs a name with
 * a function that is only stored here, so building the table creates no screen. The functions that
 * need arguments read them from the RouteSettings they receive; the rest ignore it. The names are
 * plain strings shared with the code that pushes them, so both sides must change together.
 */
#include "routes.h"

#include "auth_screens/communication.h"
#include "auth_screens/jira_login_choice.h"
#include "auth_screens/landing.h"
#include "auth_screens/login_via_code.h"
#include "auth_screens/onboarding_screen.h"
#include "auth_screens/settings.h"
#include "auth_screens/terms_of_service.h"
#include "auth_screens/welcome_splash.h"
#include "auth_screens/workspace_selection.h"
#include "capture/recording_screen.h"
#include "frame/main_frame.h"
#include "report/dashboard.h"

namespace quibbet {
namespace {

// A screen in the application frame without the tab bar, on the brand colour.
QWidget* framed(QWidget* screen) {
    return new MainFrame(screen, QString(), false);
}

}  // namespace

RouteTable buildRouteTable() {
    RouteTable table;
    // The report screen replaces whatever was there at once: it is where every
    // capture, recording and chosen file lands.
    table.add(
        "dashboard",
        [](const RouteSettings& settings) {
            return new MainFrame(new Dashboard(settings.arguments), QStringLiteral("dashboard"), true);
        },
        /*transitionMs=*/0);
    table.add(QStringLiteral("recording"), [](const RouteSettings&) { return new RecordingScreen; });
    table.add("codelogin", [](const RouteSettings& settings) {
        return framed(new LoginViaCode(LoginViaCode::flowFrom(settings.arguments)));
    });
    table.add("jiraloginchoice", [](const RouteSettings&) { return framed(new JiraLoginChoice); });
    // handleReceivedUrl pushes this name with a CommunicationLoaderArgs wrapped in a QVariant, so
    // argsFrom has to understand that type.
    table.add("communication", [](const RouteSettings& settings) {
        return framed(new Communication(Communication::argsFrom(settings.arguments)));
    });
    table.add("workspaceselection", [](const RouteSettings&) { return framed(new WorkspaceSelection); });
    // MyApp pushes this name when it is built, and signing out from the tray comes back to it.
    table.add("/", [](const RouteSettings&) { return new WelcomeSplash; });
    table.add("landing", [](const RouteSettings&) { return new Landing; });
    table.add("onboarding", [](const RouteSettings&) { return new OnboardingScreen; });
    table.add("terms", [](const RouteSettings&) { return new TermsOfService; });
    table.add("settings", [](const RouteSettings&) { return new Settings; });
    return table;
}

}  // namespace quibbet
