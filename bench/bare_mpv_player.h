#pragma once

#include <QSize>
#include <QString>
#include <optional>

// The floor of the video panel: libmpv alone, started with the player's
// options, opening the same file and drawing its first picture with the same
// software renderer at the same size, on a thread that waits for nothing
// else — no widget, no event loop between libmpv's wake-up and the drawing.
// libmpv is loaded the way the program loads it, on first use.
namespace BareMpvPlayer {

// Milliseconds from creating the player to its first picture drawn (the
// player is ended afterwards); nothing when libmpv could not show the file.
std::optional<double> firstPictureMs(const QString& path, QSize size);

}  // namespace BareMpvPlayer
