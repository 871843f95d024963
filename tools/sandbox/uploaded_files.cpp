#include "uploaded_files.h"

#include <QFile>
#include <QFileInfo>

namespace quibbet::sandbox {

namespace {

// The last path segment of an uploaded file's name, so no name can point
// outside its folder, whatever separators or ".." it holds.
QString safeFileName(const QString& filename) {
    QString name = filename.mid(qMax(filename.lastIndexOf('/'), filename.lastIndexOf('\\')) + 1);
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    name = name.trimmed();
    if (name.isEmpty() || name == "." || name == "..") {
        name = "file";
    }
    return name;
}

// A second file of the same name becomes "name (2).ext" instead of replacing the first.
QString unusedFileName(const QDir& folder, const QString& name, const QStringList& taken) {
    QString candidate = name;
    const QFileInfo info(name);
    const QString suffix = info.completeSuffix().isEmpty() ? QString() : "." + info.completeSuffix();
    for (int n = 2; taken.contains(candidate) || folder.exists(candidate); ++n) {
        candidate = info.baseName() + " (" + QString::number(n) + ")" + suffix;
    }
    return candidate;
}

}  // namespace

std::optional<QString> storeUpload(const QDir& folder, const MultipartPart& part, const QStringList& taken,
                                   UploadProblem* problem) {
    if (!folder.mkpath(".")) {
        *problem = {500, "Cannot create " + folder.path()};
        return std::nullopt;
    }
    const QString name = unusedFileName(folder, safeFileName(part.filename), taken);
    QFile file(folder.filePath(name));
    if (QFileInfo(file).absolutePath() != folder.absolutePath()) {
        *problem = {400, "Unusable file name: " + part.filename};
        return std::nullopt;
    }
    if (!file.open(QIODevice::WriteOnly) || file.write(part.data) != part.data.size() || !file.flush()) {
        *problem = {500, "Cannot store " + name + ": " + file.errorString()};
        return std::nullopt;
    }
    return name;
}

}  // namespace quibbet::sandbox
