/*
 * Finds the JSON files in the drafts folder and turns each one that parses into a LoadedDrafts,
 * logging and leaving out those that throw.
 */
#include "jira_drafts.h"

#include <QDir>
#include <QFileInfo>

#include "attachments/user_directory.h"
#include "core/file_io.h"
#include "core/json.h"
#include "core/logging.h"

namespace quibbet {

QCoro::Task<QStringList> JiraDrafts::listOfDrafts() {
    const QString folder = co_await UserDirectory::getDraftsDirectory();
    QStringList paths;
    // QDir::Hidden keeps files whose names start with a dot in the listing on Unix-like systems.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (entry.filePath().endsWith(QLatin1String(".json"))) {
            paths.append(entry.filePath());
        }
    }
    co_return paths;
}

LoadedDrafts JiraDrafts::readDraft(const QString& path) {
    // completeBaseName cuts only the last suffix, so "a.b.json" gives "a.b", and
    // PublishingFeedback::retryDraft can rebuild the path from that name plus ".json".
    return {QFileInfo(path).completeBaseName(), Draft::fromJson(json::parseObject(readWholeFile(path)))};
}

QCoro::Task<QList<LoadedDrafts>> JiraDrafts::loadDrafts() {
    const QStringList paths = co_await listOfDrafts();
    QList<LoadedDrafts> drafts;
    drafts.reserve(paths.size());
    for (const QString& path : paths) {
        try {
            drafts.append(readDraft(path));
        } catch (const std::exception& error) {
            qCWarning(lcCore).noquote() << QStringLiteral("An error has occurred while reading file: ") +
                                               QString::fromUtf8(error.what());
        }
    }
    co_return drafts;
}

}  // namespace quibbet
