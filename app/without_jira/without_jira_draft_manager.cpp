/*
 * Keeps reports made without Jira as one JSON file per draft, in a folder chosen by the signed-in
 * account. Saving and recording board progress both end in writeDraft(), which writes the whole
 * draft anew; reading is split between parseDraft() for the report and readBoardProgress() for
 * what the board has confirmed. Both writers therefore first fetch the half they do not change
 * from an existing draft and pass it along. Listing skips unreadable drafts, while recording
 * throws on them.
 */
#include "without_jira_draft_manager.h"

#include <QDir>
#include <QFileInfo>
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

// Ids from callers become paths only here, and one that does not make a plain file name throws
// FileError. The folder follows the account signed in at the moment of the call, so the same id
// can lead to another file after a switch.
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

// Catches read failures as well as parse errors, so one bad file does not stop the listing.
std::optional<WithoutJiraLoadedDraft> readDraft(const QString& path, const QString& id) {
    try {
        return WithoutJiraDraftManager::parseDraft(readWholeFile(path), id);
    } catch (const std::exception&) {
        return std::nullopt;  // skipped without a message
    }
}

// The board members are optional: drafts written before them, or by a
// version that does not know them, read as no progress.
BoardProgress readBoardProgress(const QJsonObject& o) {
    BoardProgress progress;
    const QJsonValue ticket = o.value(QStringLiteral("boardTicketId"));
    // An empty text fails this test and is refused in the branch below, as a number would be; only
    // a missing or null member means no ticket.
    if (ticket.isString() && !ticket.toString().isEmpty()) {
        progress.ticketId = ticket.toString();
    } else if (!ticket.isUndefined() && !ticket.isNull()) {
        throw JsonReadError(QStringLiteral("member \"boardTicketId\": expected a text"));
    }
    const QJsonValue files = o.value(QStringLiteral("boardFilesOnTicket"));
    if (files.isArray()) {
        for (const QJsonValue& item : files.toArray()) {
            if (!item.isString()) {
                throw JsonReadError(
                    QStringLiteral("member \"boardFilesOnTicket\": expected a list of texts"));
            }
            progress.filesOnTicket.append(item.toString());
        }
    } else if (!files.isUndefined() && !files.isNull()) {
        throw JsonReadError(QStringLiteral("member \"boardFilesOnTicket\": expected a list of texts"));
    }
    return progress;
}

// `createdAt` arrives as finished text so that recordBoardProgress() can put back the stored one
// unchanged. Members not written here are gone after the next write: a new report field needs a
// line both here and in parseDraft().
void writeDraft(const QString& draftId, const IssueDetails& details, const QString& createdAt,
                const BoardProgress& progress) {
    QList<QByteArray> attachments;
    for (const QString& name : details.attachments) {
        attachments.append(json::encodeValue(name));
    }
    json::ObjectWriter writer;
    writer.add("id", draftId)
        .add("project", details.project)
        .add("type", details.type)
        .add("email", details.email)
        .add("title", details.title)
        .add("description", details.description)
        .add("expectedResult", details.expectedResult)
        .add("actualResult", details.actualResult)
        .addRaw("attachments", json::arrayOfRaw(attachments))
        .add("createdAt", createdAt);
    // Left out when removed, so drafts without one read and write as before.
    if (details.environment) {
        writer.add("environment", *details.environment);
    }
    // Only a draft the board has started on carries these members, so every
    // other draft keeps the format older versions write and read.
    if (progress.ticketId) {
        writer.add("boardTicketId", *progress.ticketId);
        // File names are stored only along with a ticket id; progress without one loses them.
        QList<QByteArray> files;
        for (const QString& name : progress.filesOnTicket) {
            files.append(json::encodeValue(name));
        }
        writer.addRaw("boardFilesOnTicket", json::arrayOfRaw(files));
    }
    writeFileAtomically(fileOf(draftId), writer.toJson());
}

}  // namespace

QString WithoutJiraDraftManager::draftsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return ensureFolder(joinPath({documents, QStringLiteral("quibbet_without_jira_drafts"),
                                  safeFolderName(AccountService::instance().signInEmail().trimmed())}));
}

// QDateTime stops at milliseconds, so the remaining three digits are added as text, padded with
// zeros: 45 after ".123" gives ".123045". Zero adds nothing and leaves ".123".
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
        // The id comes from the caller; the "id" member in the file is not looked at.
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
                // Unlike the text members above, an item that is not a text is converted, not
                // refused: the number 12 becomes "12".
                draft.details.attachments.append(item.isString() ? item.toString()
                                                                 : item.toVariant().toString());
            }
        } else if (!attachments.isUndefined() && !attachments.isNull()) {
            throw JsonReadError(QStringLiteral("member \"attachments\": expected a list"));
        }
        draft.details.environment = json::optionalString(o, "environment");
        const QString createdAt = textOrEmpty(o, "createdAt");
        draft.createdAt = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
        // A missing or unreadable time does not cost the draft: it counts as created now and so
        // sorts among the newest.
        if (!draft.createdAt.isValid()) {
            draft.createdAt = QDateTime::currentDateTime();
        }
        return draft;
    } catch (const JsonReadError&) {
        return std::nullopt;  // skipped without a message
    }
}

// Lets a caller know the id before the first saveDraft(), which makes the same kind of id when
// given none.
QString WithoutJiraDraftManager::newDraftId() {
    return QString::number(nowMicroseconds());
}

QString WithoutJiraDraftManager::saveDraft(const IssueDetails& details, const std::optional<QString>& id) {
    const qint64 now = nowMicroseconds();
    const QString draftId = id.value_or(QString::number(now));
    // One reading of the clock serves both a new id and the time: 1700000000123045 splits into
    // 1700000000123 ms for QDateTime and 45 microseconds for formatCreatedAt(). The time is taken
    // anew at each save, so a draft saved again moves up in the list.
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(now / 1000);
    // A draft whose ticket is on the board already stays tied to that ticket.
    const BoardProgress progress =
        id && QFileInfo::exists(fileOf(draftId)) ? boardProgress(draftId) : BoardProgress{};
    writeDraft(draftId, details, formatCreatedAt(created, static_cast<int>(now % 1000)), progress);
    return draftId;
}

// A missing draft gives empty progress silently; one with an unusable name or content gives the
// same with a log line.
BoardProgress WithoutJiraDraftManager::boardProgress(const QString& id) {
    try {
        const QString path = fileOf(id);
        if (!QFileInfo::exists(path)) {
            return {};
        }
        return readBoardProgress(json::parseObject(readWholeFile(path)));
    } catch (const std::exception& error) {
        qCWarning(lcCore).noquote() << "Board progress of draft" << id << "not read:" << error.what();
        return {};
    }
}

// Updates an existing draft only: one deleted meanwhile throws and is not created again, and an
// unreadable one throws before anything is written.
void WithoutJiraDraftManager::recordBoardProgress(const QString& id, const BoardProgress& progress) {
    const QString path = fileOf(id);
    if (!QFileInfo::exists(path)) {
        throw FileError(QStringLiteral("The draft %1 is gone").arg(id));
    }
    const QByteArray text = readWholeFile(path);
    // The stored board members are not read here. The caller's `progress` replaces them entirely,
    // so it has to hold the earlier file names too.
    const std::optional<WithoutJiraLoadedDraft> draft = parseDraft(text, id);
    if (!draft) {
        throw FileError(QStringLiteral("The draft %1 cannot be read").arg(id));
    }
    // The creation time is kept as it was written, to the microsecond.
    const QString createdAt = json::parseObject(text).value(QStringLiteral("createdAt")).toString();
    writeDraft(id, draft->details, createdAt, progress);
}

bool WithoutJiraDraftManager::exists(const QString& id) {
    try {
        return QFileInfo::exists(fileOf(id));
    } catch (const FileError&) {
        return false;
    }
}

QList<WithoutJiraLoadedDraft> WithoutJiraDraftManager::listDrafts() {
    return listDraftsIn(draftsFolder());
}

QList<WithoutJiraLoadedDraft> WithoutJiraDraftManager::listDraftsIn(const QString& folderPath) {
    QList<WithoutJiraLoadedDraft> drafts;
    const QDir folder(folderPath);
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (!entry.filePath().endsWith(QLatin1String(".json"))) {
            continue;
        }
        // Only the last suffix is cut off for the id: "a.b.json" gives "a.b", and fileOf() adds
        // the same suffix back.
        if (auto draft = readDraft(entry.filePath(), entry.completeBaseName())) {
            drafts.append(std::move(*draft));
        }
    }
    // Newest first; drafts of the same time stay in the order the folder listing gave them.
    std::stable_sort(drafts.begin(), drafts.end(),
                     [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    return drafts;
}

bool WithoutJiraDraftManager::deleteDraft(const QString& id) {
    try {
        const QString path = fileOf(id);
        // A draft that was already gone counts as deleted; false means the file is still there or
        // the id was refused.
        if (QFile::remove(path) || !QFileInfo::exists(path)) {
            return true;
        }
        qCWarning(lcCore).noquote() << "Cannot remove" << path;
    } catch (const FileError& error) {
        qCWarning(lcCore).noquote() << error.message();
    }
    return false;
}

}  // namespace quibbet
