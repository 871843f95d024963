#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

#include "platform_services.h"
#include "records/draft.h"

namespace quibbet {

// One screen as a report describes it.
struct ScreenFacts {
    QSize pixels;     // real pixels
    qreal scale = 1;  // the device pixel ratio: 1.5 is 150 %
};

// What a report's "Environment" section says; each fact empty when unknown.
struct EnvironmentFacts {
    QString operatingSystem;
    QString desktop;      // "GNOME"
    QString sessionType;  // "X11", "Wayland"
    QString qtPlatform;   // Qt's platform plugin: "xcb", "wayland", "offscreen"
    QList<ScreenFacts> screens;
    QString appVersion;
    std::optional<WindowApplication> capturedApplication;

    // This machine now: the device facts the platform registered, Qt's
    // platform and screens.
    static EnvironmentFacts current(QString appVersion, std::optional<WindowApplication> captured);
};

// One fact a line, e.g.
//   Operating system: Debian GNU/Linux 12 (bookworm)
//   Desktop: GNOME (X11)
//   Screens: 2 — 1920 × 1080 at 100 %, 2560 × 1440 at 150 %
//   Quibbet: 1.0.0
//   Captured application: Firefox — "Checkout – Acme Shop"
// The line of a fact nobody knows is left out.
QString environmentText(const EnvironmentFacts& facts);

// The paragraph a description ends with (before the footer) when the
// project has no field of its own for the environment; nothing for an
// empty or removed one.
std::optional<IssueDescriptionContent> environmentParagraph(const std::optional<QString>& environment);

}  // namespace quibbet
