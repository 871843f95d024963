#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace quibbet {

// One attachment as it goes out: its name in the report and the file sent.
struct ReportFile {
    QString name;
    QString path;
};

// A report's files, in attachment order, as sendableFile() chooses them: a
// screenshot that was edited is sent as its "_edited.png" copy, every other
// file as itself. Names that are not plain file names are left out with a log
// line. Throws AttachmentRefused for a redacted screenshot whose edited image
// is missing.
QList<ReportFile> reportFiles(const QString& workspaceFolder, const QStringList& fileNames);
// The same, in the user's current workspace folder.
QCoro::Task<QList<ReportFile>> reportFiles(QStringList fileNames);
// Only the paths.
QStringList reportFilePaths(const QString& workspaceFolder, const QStringList& fileNames);

}  // namespace quibbet
