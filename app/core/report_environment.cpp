/*
 * Gathers facts about the machine and turns them into the plain text of a report's environment
 * section. One step snapshots the platform's device facts, Qt's platform name and the screens; a
 * second formats that snapshot, one line per known fact; a third wraps the text, as the form holds
 * it, into a description paragraph. Formatting reads only the snapshot it is given, so it can run
 * on hand-filled facts. A blank fact drops its line instead of leaving an empty label.
 */
#include "report_environment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <cmath>

namespace quibbet {
namespace {

QString translated(const char* text) {
    return QCoreApplication::translate("ReportEnvironment", text);
}

// The session as Qt's platform plugin names it, when the session does not say.
QString sessionOfPlatform(const QString& platform) {
    if (platform == QLatin1String("xcb")) {
        return QStringLiteral("X11");
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        return QStringLiteral("Wayland");
    }
    // Empty means the platform implies no session, as with "offscreen"; the caller then names the
    // platform itself.
    return {};
}

// "X11", "Wayland, through XWayland", "X11, Qt platform offscreen": the Qt
// platform is named only where it is not the session's own, since that is
// when a bug may be ours rather than the desktop's.
QString sessionText(const EnvironmentFacts& facts) {
    const QString platform = facts.qtPlatform.trimmed();
    const QString ownSession = sessionOfPlatform(platform);
    QString session = facts.sessionType.trimmed();
    if (session.isEmpty()) {
        session = ownSession;
    }
    // The comparison is case-sensitive, so the session type has to arrive spelled "X11" or
    // "Wayland". With "X11" and "xcb" the result is just "X11"; a session of "x11" would give
    // "x11, Qt platform xcb".
    if (platform.isEmpty() || (!ownSession.isEmpty() && ownSession == session)) {
        return session;
    }
    if (session == QLatin1String("Wayland") && platform == QLatin1String("xcb")) {
        return translated("Wayland, through XWayland");
    }
    const QString named = translated("Qt platform %1").arg(platform);
    return session.isEmpty() ? named : session + QStringLiteral(", ") + named;
}

QString screenText(const ScreenFacts& screen) {
    // Rounding keeps floating-point noise out of the percentage: a scale of 1.25 prints as 125.
    return translated("%1 × %2 at %3 %")
        .arg(screen.pixels.width())
        .arg(screen.pixels.height())
        .arg(std::lround(screen.scale * 100));
}

}  // namespace

EnvironmentFacts EnvironmentFacts::current(QString appVersion, std::optional<WindowApplication> captured) {
    EnvironmentFacts facts;
    // Without a registered service these three facts stay empty, and the session can still be
    // derived from Qt's platform name.
    if (const DeviceInfoService* device = PlatformServices::instance().deviceInfoService()) {
        facts.operatingSystem = device->osVersion();
        facts.desktop = device->desktopName();
        facts.sessionType = device->sessionType();
    }
    facts.qtPlatform = QGuiApplication::platformName();
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Qt counts a screen in logical pixels; the user knows it by its real ones.
        const qreal ratio = screen->devicePixelRatio();
        // A 1280 × 720 logical screen at ratio 1.5 is recorded as 1920 × 1080; toSize() rounds to
        // whole pixels.
        facts.screens.append({(QSizeF(screen->geometry().size()) * ratio).toSize(), ratio});
    }
    facts.appVersion = std::move(appVersion);
    facts.capturedApplication = std::move(captured);
    return facts;
}

QString environmentText(const EnvironmentFacts& facts) {
    QStringList lines;
    if (!facts.operatingSystem.trimmed().isEmpty()) {
        lines.append(translated("Operating system: %1").arg(facts.operatingSystem.trimmed()));
    }
    const QString desktop = facts.desktop.trimmed();
    const QString session = sessionText(facts);
    if (!desktop.isEmpty() && !session.isEmpty()) {
        // Both values go in through one arg() call, so a "%1" or "%2" inside the desktop name is
        // not taken for a placeholder.
        lines.append(translated("Desktop: %1 (%2)").arg(desktop, session));
    } else if (!desktop.isEmpty() || !session.isEmpty()) {
        lines.append(translated("Desktop: %1").arg(desktop.isEmpty() ? session : desktop));
    }
    if (!facts.screens.isEmpty()) {
        QStringList screens;
        for (const ScreenFacts& screen : facts.screens) {
            screens.append(screenText(screen));
        }
        lines.append(
            translated("Screens: %1 — %2").arg(facts.screens.size()).arg(screens.join(QStringLiteral(", "))));
    }
    if (!facts.appVersion.trimmed().isEmpty()) {
        lines.append(translated("Quibbet: %1").arg(facts.appVersion.trimmed()));
    }
    if (facts.capturedApplication) {
        const QString program = facts.capturedApplication->program.trimmed();
        const QString title = facts.capturedApplication->title.trimmed();
        const QString quoted = title.isEmpty() ? QString() : QStringLiteral("\"%1\"").arg(title);
        // With one part blank, joining the two yields the other alone, without a dash; with both
        // blank it yields nothing and the line is skipped.
        const QString named = program.isEmpty() || quoted.isEmpty()
                                  ? QString(program + quoted)
                                  : QString(program + QStringLiteral(" — ") + quoted);
        if (!named.isEmpty()) {
            lines.append(translated("Captured application: %1").arg(named));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<IssueDescriptionContent> environmentParagraph(const std::optional<QString>& environment) {
    // A removed section and one holding only whitespace are treated alike.
    const QString text = environment.value_or(QString()).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return IssueDescriptionContent::fromText(translated("Environment:") + QLatin1Char('\n') + text);
}

}  // namespace quibbet
