#pragma once

#include "core/platform_services.h"

namespace quibbet {

// The application of the top-level window at a point of an X11 desktop: the
// window's title (_NET_WM_NAME, else WM_NAME) and its program (the class of
// WM_CLASS, else the process named by _NET_WM_PID when it runs on this
// machine). Read over a connection of its own, so it may be asked from any
// thread.
class X11WindowAtPoint : public WindowAtPointService {
public:
    std::optional<WindowApplication> applicationAt(QPoint point) override;
};

}  // namespace quibbet
