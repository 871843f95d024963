#include "routes.h"

#include "capture/recording_screen.h"

namespace quibbet {

RouteTable buildRouteTable() {
    RouteTable table;
    // Each screen adds its entry here as it joins the app, e.g.
    //   table.add("codelogin", [](const RouteSettings&) { return new LoginViaCode; });
    //   table.add("dashboard", ..., /*transitionMs=*/0);
    table.add(QStringLiteral("recording"), [](const RouteSettings&) { return new RecordingScreen; });
    return table;
}

}  // namespace quibbet
