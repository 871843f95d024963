/*
 * Picks the file to send for an attachment, or a refusal, by looking for the edited image and then
 * the editor state beside it.
 */
#include "sendable_file.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "annotation/redaction.h"

namespace quibbet {

QString redactedImageMissingMessage() {
    return QCoreApplication::translate(
        "SendableFile",
        "This screenshot has redacted areas but its edited image is missing. Open it in the editor and press "
        "Done, then publish again.");
}

SendableFile sendableFile(const QString& listedPath) {
    const QFileInfo listed(listedPath);
    if (listed.suffix() != QLatin1String("png")) {
        return {listedPath, {}};
    }
    // "/w/3.png" gives the stem "/w/3", hence "/w/3_edited.png" and "/w/3.json".
    const QString stem = listed.path() + QLatin1Char('/') + listed.completeBaseName();
    const QString edited = stem + QStringLiteral("_edited.png");
    if (QFileInfo::exists(edited)) {
        return {edited, {}};
    }
    // Nothing unedited would go out when the screenshot itself is gone either.
    if (listed.exists() && annotation::stateFileHasRedaction(stem + QStringLiteral(".json"))) {
        return {{},
                redactedImageMissingMessage() + QStringLiteral(" (") + listed.fileName() + QLatin1Char(')')};
    }
    // Also reached when the screenshot is gone, so the returned path may name no file.
    return {listedPath, {}};
}

}  // namespace quibbet
