#pragma once

#include <functional>

class QObject;
class QWidget;

namespace quibbet {

// Runs `work` once `window` has drawn its first picture, so that start-up work
// the first screen does not need does not hold that picture back. A window
// that is not shown (the app starting in the tray) or already drawn runs it on
// the next turn of the event loop; one the display server never exposes, a
// second after being shown. Nothing runs once `context` is gone.
void afterFirstPaint(QWidget* window, QObject* context, std::function<void()> work);

}  // namespace quibbet
