#pragma once

#include "core/navigator.h"

namespace quibbet {

// The route table of the root: every screen of the app by name. "/" is the
// first route; "dashboard" is shown and removed without a transition.
RouteTable buildRouteTable();

}  // namespace quibbet
