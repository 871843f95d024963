#include "without_jira_draft_manager.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>

#include "core/file_io.h"
#include "core/json.h"
#include "core/logging.h"
#include "core/safe_names.h"
#include "persistence/session_manager_wrapper.h"

namespace quibbet {
namespace {

QString fileOf(const QString& id) {
    const QString name = id + QStringLiteral(".json");
    if (!isPlainFileName(name)) {
        throw FileError(QStringLiteral("Not a draft name: %1").arg(id));
    }
    return WithoutJiraDraftManager::draftsFolder() + QLatin1Char('/') + name;
}

// A member that must be a text when present; missing or null gives "".
QString textOrEmpty(const QJsonObject& o, const char* key) {
    const QJsonValue value = o.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    if (!value.isString()) {
        throw JsonReadError(QStringLiteral("member \"%1\": expected a text").arg(QLatin1String(key)));
    }
    return value.toString();
}

std::optional<WithoutJiraLoadedDraft> readDraft(const QString& path, const QString& id) {
    try {
        return WithoutJiraDraftManager::parseDraft(readWholeFile(path), id);
    } catch (const std::exception&) {
        return std::nullopt;  // skipped without a message
    }
}

}  // namespace

QString WithoutJiraDraftManager::draftsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return ensureFolder(joinPath({documents, QStringLiteral("quibbet_without_jira_drafts"),
                                  safeFolderName(Session::signInEmail().trimmed())}));
}

QString WithoutJiraDraftManager::formatCreatedAt(const QDateTime& time, int microsecondsOfMillisecond) {
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (microsecondsOfMillisecond != 0) {
        text += QStringLiteral("%1").arg(microsecondsOfMillisecond, 3, 10, QLatin1Char('0'));
    }
    return text;
}

std::optional<WithoutJiraLoadedDraft> WithoutJiraDraftManager::parseDraft(const QByteArray& text,
                                                                          const QString& id) {
    try {
        const QJsonObject o = json::parseObject(text);
        WithoutJiraLoadedDraft draft;
        draft.id = id;
        draft.details.project = textOrEmpty(o, "project");
        draft.details.type = textOrEmpty(o, "type");
        draft.details.email = textOrEmpty(o, "email");
        draft.details.title = textOrEmpty(o, "title");
        draft.details.description = textOrEmpty(o, "description");
        draft.details.expectedResult = textOrEmpty(o, "expectedResult");
        draft.details.actualResult = textOrEmpty(o, "actualResult");
        const QJsonValue attachments = o.value(QStringLiteral("attachments"));
        if (attachments.isArray()) {
            for (const QJsonValue& item : attachments.toArray()) {
                draft.details.attachments.append(item.isString() ? item.toString()
                                                                 : item.toVariant().toString());
            }
        } else if (!attachments.isUndefined() && !attachments.isNull()) {
            throw JsonReadError(QStringLiteral("member \"attachments\": expected a list"));
        }
        const QString createdAt = textOrEmpty(o, "createdAt");
        draft.createdAt = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
        if (!draft.createdAt.isValid()) {
            draft.createdAt = QDateTime::currentDateTime();
        }
        return draft;
    } catch (const JsonReadError&) {
        return std::nullopt;  // skipped without a message
    }
}

QString WithoutJiraDraftManager::saveDraft(const IssueDetails& details, const std::optional<QString>& id) {
    const qint64 now = nowMicroseconds();
    const QString draftId = id.value_or(QString::number(now));
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(now / 1000);
    QList<QByteArray> attachments;
    for (const QString& name : details.attachments) {
        attachments.append(json::encodeValue(name));
    }
    const QByteArray text = json::ObjectWriter()
                                .add("id", draftId)
                                .add("project", details.project)
                                .add("type", details.type)
                                .add("email", details.email)
                                .add("title", details.title)
                                .add("description", details.description)
                                .add("expectedResult", details.expectedResult)
                                .add("actualResult", details.actualResult)
                                .addRaw("attachments", json::arrayOfRaw(attachments))
                                .add("createdAt", formatCreatedAt(created, static_cast<int>(now % 1000)))
                                .toJson();
    writeFileAtomically(fileOf(draftId), text);
    return draftId;
}

QList<WithoutJiraLoadedDraft> WithoutJiraDraftManager::listDrafts() {
    QList<WithoutJiraLoadedDraft> drafts;
    const QDir folder(draftsFolder());
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (!entry.filePath().endsWith(QLatin1String(".json"))) {
            continue;
        }
        if (auto draft = readDraft(entry.filePath(), entry.completeBaseName())) {
            drafts.append(std::move(*draft));
        }
    }
    std::stable_sort(drafts.begin(), drafts.end(),
                     [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    return drafts;
}

void WithoutJiraDraftManager::deleteDraft(const QString& id) {
    try {
        QFile::remove(fileOf(id));
    } catch (const FileError& error) {
        qCWarning(lcCore).noquote() << error.message();
    }
}

}  // namespace quibbet
