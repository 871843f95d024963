#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace quibbet {

// Absolute paths of a report's files, in attachment order, as
// sendableFile() chooses them: a screenshot that was edited is sent as its
// "_edited.png" copy, every other file as itself. Names that are not plain
// file names are left out with a log line. Throws AttachmentRefused for a
// redacted screenshot whose edited image is missing.
QStringList reportFilePaths(const QString& workspaceFolder, const QStringList& fileNames);
// The same, in the user's current workspace folder.
QCoro::Task<QStringList> reportFilePaths(QStringList fileNames);

// Empties the attachment set and tells its listeners (the report screen
// redraws); the marker notes stay.
void emptyAttachmentSet();

}  // namespace quibbet
