#pragma once

#include <QCoroTask>

namespace quibbet {

// Waits until the screen where this app's windows were hidden has been drawn
// again by whoever owns that area. Hiding a window only sends the request: a
// window manager unmaps its frame when it gets round to it, and the windows
// underneath repaint after that. Reading the screen before then would put our
// own window, or the hole it leaves, into the capture or the recording.
// Bounded by a time limit, after which the capture goes ahead with a log
// line. Returns at once when nothing of ours is on its way off the screen,
// and when there is no X11 display.
QCoro::Task<void> waitUntilHiddenWindowsAreGone();

// Starts noting when the app hides one of its windows (once per process;
// the services that read the screen call it when they are made).
void watchForHiddenWindows();

}  // namespace quibbet
