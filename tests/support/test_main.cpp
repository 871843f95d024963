/*
 * Gives a test program a home of its own: prepareEnvironment() makes a temporary folder and points
 * HOME, the XDG variables and the runtime folder into it, and testHome() hands out its path. A
 * function-local static holds the folder, so it lasts until the program's statics are destroyed.
 */
#include "test_main.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace quibbet::test {
namespace {
std::unique_ptr<QTemporaryDir>& home() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
}  // namespace

void prepareEnvironment() {
    home() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quibbet-test-XXXXXX"));
    const QString path = home()->path();
    QDir(path).mkpath(QStringLiteral("run"));
    // The XDG rules want a runtime folder that only its owner can use: read, write and enter, mode
    // 0700.
    QFile::setPermissions(path + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The compositor's socket is named relative to the runtime folder, which
    // moves below: keep reaching it by its full path.
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    // Read before XDG_RUNTIME_DIR is replaced below: "wayland-1" under "/run/user/1000" becomes
    // "/run/user/1000/wayland-1".
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!wayland.isEmpty() && !wayland.startsWith(QLatin1Char('/')) && !runtime.isEmpty()) {
        qputenv("WAYLAND_DISPLAY", (runtime + QLatin1Char('/') + wayland).toUtf8());
    }
    qputenv("HOME", path.toUtf8());
    qputenv("XDG_CONFIG_HOME", (path + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (path + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (path + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_STATE_HOME", (path + QStringLiteral("/.local/state")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (path + QStringLiteral("/run")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

QString testHome() {
    // Empty until prepareEnvironment() has run.
    return home() ? home()->path() : QString();
}

QString buildDir() {
    const QString fromEnv = qEnvironmentVariable("QUIBBET_BUILD_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(QUIBBET_DEFAULT_BUILD_DIR) : fromEnv;
}

}  // namespace quibbet::test
