#pragma once

#include "core/platform_services.h"

namespace quibbet {

// The top-level windows of an X11 desktop, read over a connection of its own
// (so a capture may ask from a worker thread while its overlays open). With a
// window manager that publishes its stacking order, the managed windows with
// their frames; without one, the mapped children of the root window.
class X11WindowList : public WindowListService {
public:
    QList<QRect> topLevelWindows() override;
};

}  // namespace quibbet
