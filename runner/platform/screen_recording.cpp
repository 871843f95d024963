/*
 * Checks the target path of a recording before anything is started, and writes the cleaned path to
 * the caller only on success.
 */
#include "screen_recording.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace quibbet::recording {

std::optional<MethodReply> checkTarget(const QVariant& arguments, QString& path) {
    const QVariant value = arguments.toMap().value(QStringLiteral("path"));
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) {
        return MethodReply::error(QStringLiteral("BAD_ARGS"), QStringLiteral("A path is required"), arguments);
    }
    const QString cleaned = QDir::cleanPath(value.toString());
    // Only the parent folder must exist; the file itself need not. For /home/u/a.mp4 that is
    // /home/u.
    if (!QFileInfo(cleaned).isAbsolute() || !QFileInfo(QFileInfo(cleaned).absolutePath()).isDir()) {
        return MethodReply::error(QStringLiteral("BAD_ARGS"), QStringLiteral("No such folder for ") + cleaned);
    }
    path = cleaned;
    return std::nullopt;
}

}  // namespace quibbet::recording
