#include "jira_drafts.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

#include "attachments/user_directory.h"
#include "core/file_io.h"
#include "core/json.h"
#include "core/logging.h"

namespace quibbet {
namespace {

// The project id of a draft file: the first member of "fields"."project",
// which must be a text.
QString projectIdOf(const QJsonObject& file) {
    const QJsonObject project =
        file.value(QStringLiteral("fields")).toObject().value(QStringLiteral("project")).toObject();
    const QJsonValue id = project.contains(QStringLiteral("id")) ? project.value(QStringLiteral("id"))
                          : project.isEmpty()                    ? QJsonValue()
                                                                 : *project.begin();
    if (!id.isString()) {
        throw JsonReadError(QStringLiteral("member \"project\": expected a text id"));
    }
    return id.toString();
}

}  // namespace

QStringList JiraDrafts::listFolder(const QString& folder) {
    QStringList paths;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (entry.filePath().endsWith(QLatin1String(".json"))) {
            paths.append(entry.filePath());
        }
    }
    return paths;
}

QCoro::Task<QStringList> JiraDrafts::listOfDrafts() {
    const QString folder = co_await UserDirectory::getDraftsDirectory();
    co_return listFolder(folder);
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

DraftGroups JiraDrafts::readGroups(const QString& folder) {
    DraftGroups read;
    // Project id → its place in `groups`: one look-up per draft, however many projects.
    QHash<QString, qsizetype> places;
    for (const QString& path : listFolder(folder)) {
        try {
            // A file gone since the listing (deleted meanwhile) fails here
            // and is left out like any other unreadable one.
            const QJsonObject file = json::parseObject(readWholeFile(path));
            LoadedDrafts draft{QFileInfo(path).completeBaseName(), Draft::fromJson(file)};
            const QString projectId = projectIdOf(file);
            const auto place = places.constFind(projectId);
            if (place == places.cend()) {
                places.insert(projectId, read.groups.size());
                read.groups.append({projectId, {std::move(draft)}});
            } else {
                read.groups[*place].second.append(std::move(draft));
            }
        } catch (const std::exception& error) {
            read.unreadable.append(QString::fromUtf8(error.what()));
        }
    }
    for (auto& group : read.groups) {
        std::sort(group.second.begin(), group.second.end(),
                  [](const LoadedDrafts& a, const LoadedDrafts& b) { return a.name < b.name; });
    }
    return read;
}

}  // namespace quibbet
