/*
 * Resolves both base folders through one helper that reads the environment afresh on each call.
 */
#include "xdg_paths.h"

#include <QDir>

namespace quibbet {
namespace {

QString baseFolder(const char* variable, const QString& defaultUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        // Cleaning drops a trailing slash: "/data/cfg/" becomes "/data/cfg", ready for callers to
        // append to.
        return QDir::cleanPath(value);
    }
    return QDir::homePath() + u'/' + defaultUnderHome;
}

}  // namespace

QString xdgConfigHome() {
    return baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString xdgStateHome() {
    return baseFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

}  // namespace quibbet
