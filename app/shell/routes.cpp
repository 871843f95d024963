#include "routes.h"

namespace quibbet {

RouteTable buildRouteTable() {
    RouteTable table;
    // Each screen adds its entry here as it joins the app, e.g.
    //   table.add("codelogin", [](const RouteSettings&) { return new LoginViaCode; });
    //   table.add("dashboard", ..., /*transitionMs=*/0);
    return table;
}

}  // namespace quibbet
