/*
 * Holds one site's projects and issue types in memory and mirrors them to a JSON file. The
 * constructor derives the path from the site id and loads the file once; after that, each setter
 * changes its part in memory and rewrites the whole file from both parts. An empty m_path means
 * memory only. Failures to read or write the file are logged and not passed on, so callers just
 * see fewer cached answers.
 */
#include "jira_answer_cache.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "core/file_io.h"
#include "core/json.h"
#include "core/logging.h"
#include "core/safe_names.h"

namespace quibbet {
namespace {

// Raised when the file's layout changes; a file of another version is
// dropped like a corrupt one and rewritten at Jira's next answer.
constexpr qint64 kVersion = 1;

// An issue type in the members Jira sends, so the file reads back with the
// same reader as Jira's answer.
QByteArray issueTypeJson(const IssueType& type) {
    return json::ObjectWriter()
        .add("id", type.id)
        .add("name", type.name)
        .add("iconUrl", type.iconUrl)
        .toJson();
}

}  // namespace

JiraAnswerCache::JiraAnswerCache(const QString& siteId) {
    const QString name = safeFolderName(siteId) + QStringLiteral(".json");
    // The id is tested for emptiness by itself, since the name always carries the .json ending and
    // is never empty.
    if (siteId.isEmpty() || !isPlainFileName(name)) {
        qCWarning(lcBackend).noquote()
            << "A Jira site id that cannot name a cache file was refused:" << siteId;
        // Leaves m_path empty, which write() takes as the sign to skip the disk.
        return;
    }
    m_path = folder() + QLatin1Char('/') + name;
    read();
}

QString JiraAnswerCache::folder() {
    // The generic cache location is shared between applications, so the path adds its own folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/quibbet/jira-answers");
}

std::optional<JiraProject> JiraAnswerCache::project(const QString& projectId) const {
    for (const JiraProject& project : m_projects) {
        // Projects without an id are passed over; if two share an id, the first one wins.
        if (project.id && *project.id == projectId) {
            return project;
        }
    }
    return std::nullopt;
}

std::optional<QList<IssueType>> JiraAnswerCache::issueTypes(const QString& projectId) const {
    const auto found = m_issueTypes.constFind(projectId);
    // A project stored with no types gives an empty list, which is not the same as nothing.
    return found == m_issueTypes.cend() ? std::nullopt : std::optional<QList<IssueType>>(*found);
}

void JiraAnswerCache::setProjects(const QList<JiraProject>& projects) {
    // Issue types of projects missing from the new list are kept, in memory and in the file.
    m_projects = projects;
    write();
}

void JiraAnswerCache::setIssueTypes(const QString& projectId, const QList<IssueType>& types) {
    m_issueTypes.insert(projectId, types);
    write();
}

void JiraAnswerCache::read() {
    const QFileInfo file(m_path);
    if (!file.exists()) {
        return;
    }
    try {
        // Checked before the file is loaded. Exactly 4194304 bytes still passes, the same limit
        // write() applies, so a file written here is not refused for its size.
        if (file.size() > kMaxBytes) {
            throw JsonReadError(QStringLiteral("%1 bytes, more than a cache holds").arg(file.size()));
        }
        const QJsonObject root = json::parseObject(readWholeFile(m_path));
        // A file marked 2 throws here, and the catch below then ignores it whole.
        if (json::requireWhole(root.value(QStringLiteral("version")), QStringLiteral("version"), 0, 1000) !=
            kVersion) {
            throw JsonReadError(QStringLiteral("member \"version\": not %1").arg(kVersion));
        }
        const QJsonValue projects = root.value(QStringLiteral("projects"));
        if (!projects.isArray()) {
            throw JsonReadError(QStringLiteral("member \"projects\": expected a list"));
        }
        // Read whole before anything is kept: a file is taken entirely or not at all.
        const QList<JiraProject> readProjects = json::readList(projects.toArray(), &JiraProject::fromJson);
        QHash<QString, QList<IssueType>> readTypes;
        const QJsonObject types =
            json::asObject(root.value(QStringLiteral("issueTypes")), QStringLiteral("issueTypes"));
        // The object maps a project id to its list of types; one value that is not a list rejects
        // the entire file.
        for (auto it = types.begin(); it != types.end(); ++it) {
            if (!it.value().isArray()) {
                throw JsonReadError(
                    QStringLiteral("member \"issueTypes\".\"%1\": expected a list").arg(it.key()));
            }
            readTypes.insert(it.key(), json::readList(it.value().toArray(), &IssueType::fromJson));
        }
        // Assigned only after the last step that can throw. As read() runs only from the
        // constructor, a rejected file leaves both members empty.
        m_projects = readProjects;
        m_issueTypes = readTypes;
    } catch (const std::exception& error) {
        qCWarning(lcBackend).noquote()
            << "The Jira answer cache" << m_path << "is unreadable and was ignored:" << error.what();
    }
}

void JiraAnswerCache::write() const {
    if (m_path.isEmpty()) {
        return;
    }
    QList<QByteArray> projects;
    for (const JiraProject& project : m_projects) {
        projects.append(project.toJson());
    }
    json::ObjectWriter types;
    // QHash has no fixed order, so the same answers may be written in a different order; reading
    // goes by key and does not depend on it.
    for (auto it = m_issueTypes.cbegin(); it != m_issueTypes.cend(); ++it) {
        QList<QByteArray> list;
        for (const IssueType& type : it.value()) {
            list.append(issueTypeJson(type));
        }
        types.addRaw(it.key(), json::arrayOfRaw(list));
    }
    const QByteArray text = json::ObjectWriter()
                                .add("version", QJsonValue(kVersion))
                                .addRaw("projects", json::arrayOfRaw(projects))
                                .addRaw("issueTypes", types.toJson())
                                .toJson();
    if (text.size() > kMaxBytes) {
        // What could not be read back is not written; the memory copy serves this run.
        qCWarning(lcBackend).noquote()
            << "The Jira answers of" << m_path << "are too large to keep:" << text.size() << "bytes";
        // The earlier file stays in place, so the next run starts from those older answers.
        return;
    }
    try {
        // The folder has to exist before the file can be written into it.
        ensureFolder(folder());
        writeFileAtomically(m_path, text);
    } catch (const std::exception& error) {
        qCWarning(lcBackend).noquote() << "The Jira answer cache could not be written:" << error.what();
    }
}

}  // namespace quibbet
