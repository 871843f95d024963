#include "routes.h"

#include "auth_screens/landing.h"
#include "auth_screens/onboarding_screen.h"
#include "auth_screens/settings.h"
#include "auth_screens/terms_of_service.h"
#include "auth_screens/welcome_splash.h"

namespace quibbet {

RouteTable buildRouteTable() {
    RouteTable table;
    // Each screen adds its entry here as it joins the app, e.g.
    //   table.add("dashboard", ..., /*transitionMs=*/0);
    table.add("/", [](const RouteSettings&) { return new WelcomeSplash; });
    table.add("landing", [](const RouteSettings&) { return new Landing; });
    table.add("onboarding", [](const RouteSettings&) { return new OnboardingScreen; });
    table.add("terms", [](const RouteSettings&) { return new TermsOfService; });
    table.add("settings", [](const RouteSettings&) { return new Settings; });
    return table;
}

}  // namespace quibbet
