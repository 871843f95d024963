/*
 * Maps each route name to a function that builds its screen. Filling the table creates no widget;
 * a screen comes into being when its function is called. Screens either stand alone, sit in a
 * plain frame, or sit in a frame with the tab bar.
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
#include "core/route_names.h"
#include "frame/main_frame.h"
#include "report/dashboard.h"
#include "report/drafts_screen.h"

namespace quibbet {
namespace {

// A screen in the application frame without the tab bar, on the brand colour.
QWidget* framed(QWidget* screen) {
    // The empty name stands for no tab, since these screens belong to none.
    return new MainFrame(screen, QString(), false);
}

}  // namespace

RouteTable buildRouteTable() {
    RouteTable table;
    // The report screen replaces whatever was there at once: it is where every
    // capture, recording and chosen file lands.
    table.add(
        routes::kDashboard,
        [](const RouteSettings& settings) {
            // The dashboard takes the route arguments as they come. The code login and
            // communication routes convert theirs first, through flowFrom and argsFrom.
            return new MainFrame(new Dashboard(settings.arguments), routes::kDashboard, true);
        },
        /*transitionMs=*/0);
    table.add(routes::kRecording, [](const RouteSettings&) { return new RecordingScreen; });
    table.add(routes::kCodeLogin, [](const RouteSettings& settings) {
        return framed(new LoginViaCode(LoginViaCode::flowFrom(settings.arguments)));
    });
    table.add(routes::kJiraLoginChoice, [](const RouteSettings&) { return framed(new JiraLoginChoice); });
    // handleReceivedUrl pushes this route with CommunicationLoaderArgs wrapped in a QVariant, so a
    // change to that type has to be made on both sides.
    table.add(routes::kCommunication, [](const RouteSettings& settings) {
        return framed(new Communication(Communication::argsFrom(settings.arguments)));
    });
    table.add(routes::kWorkspaceSelection,
              [](const RouteSettings&) { return framed(new WorkspaceSelection); });
    table.add(routes::kWelcome, [](const RouteSettings&) { return new WelcomeSplash; });
    table.add(routes::kLanding, [](const RouteSettings&) { return new Landing; });
    table.add(routes::kOnboarding, [](const RouteSettings&) { return new OnboardingScreen; });
    table.add(routes::kTerms, [](const RouteSettings&) { return new TermsOfService; });
    table.add(routes::kSettings, [](const RouteSettings&) { return new Settings; });
    // Like the dashboard, drafts hands its own route name to the frame, but it gives no transition
    // time and so takes the default of add().
    table.add(routes::kDrafts,
              [](const RouteSettings&) { return new MainFrame(new DraftsScreen, routes::kDrafts, true); });
    return table;
}

}  // namespace quibbet
