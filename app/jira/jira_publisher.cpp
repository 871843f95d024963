#include "jira_publisher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QUuid>

#include "atlassian_manager.h"
#include "attachments/report_store.h"
#include "attachments/sendable_file.h"
#include "attachments/user_directory.h"
#include "core/async.h"
#include "core/file_io.h"
#include "core/json.h"
#include "core/logging.h"
#include "core/safe_names.h"
#include "core/upload_progress.h"
#include "jira_services.h"
#include "persistence/general_app_data.h"

namespace quibbet {
namespace {

constexpr std::chrono::milliseconds kUploadsFinishedDelay{1000};

QString systemName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::prettyProductName();
#endif
}

QString errorText(const std::exception& error) {
    if (const auto* network = dynamic_cast<const NetworkException*>(&error)) {
        return network->errorMessage();
    }
    return QString::fromUtf8(error.what());
}

bool succeeded(int status) {
    return status >= 200 && status <= 299;
}

// The name a file has in the draft: attachments live in the workspace folder.
QString attachmentName(const QString& file) {
    return QFileInfo(file).isAbsolute() ? QFileInfo(file).fileName() : file;
}

// The file sent for a listed name (attachments/sendable_file.h); nothing for
// a name that is neither a full path nor a plain file name.
std::optional<SendableFile> fileToSend(const QString& workspace, const QString& file) {
    if (QFileInfo(file).isAbsolute()) {
        return sendableFile(file);
    }
    if (!isPlainFileName(file)) {
        return std::nullopt;  // a crafted draft: never joined to the folder
    }
    return sendableFile(workspace + QLatin1Char('/') + file);
}

// The draft that holds the report while it is published. The first write
// hands the report over; a later write that fails leaves the draft as it
// last was, which the recovery on the next try copes with (the issue found
// by its report id, a file found among the issue's attachments).
struct Outbox {
    QString name;
    QString path;
    Draft draft;
    // This publication wrote the draft, or it was on disk before.
    bool written = false;
    QString lastError;

    Publication& publication() { return *draft.publishing; }
    // Keeps the draft as it is now. The file is written and synced on a
    // worker: on a slow disk that takes longer than a frame, and the
    // publication waits for it anyway.
    QCoro::Task<bool> save() {
        const QByteArray bytes = draft.toJson();
        try {
            QCoro::Task<void> writing = writeFileAtomicallyOffThread(path, bytes);
            co_await writing;
            written = true;
            co_return true;
        } catch (const std::exception& error) {
            noteFailure(error);
        }
        co_return false;
    }
    // The same, there and then: for the last word of a publication that stops.
    bool saveNow() {
        try {
            writeFileAtomically(path, draft.toJson());
            written = true;
            return true;
        } catch (const std::exception& error) {
            noteFailure(error);
        }
        return false;
    }
    void noteFailure(const std::exception& error) {
        lastError = QString::fromUtf8(error.what());
        qCWarning(lcBackend).noquote() << "The report being published could not be kept as a draft:"
                                       << error.what();
    }
    // Whether the draft on disk holds the report, perhaps as it was a step ago.
    bool holdsReport() const { return written && QFileInfo::exists(path); }
    [[noreturn]] void stop(const QString& message, const QString& reason, PublishingStop stop = {}) {
        publication().error = reason;
        saveNow();
        stop.draftName = name;
        stop.keptInDraft = holdsReport();
        throw PublishingStopped(message, reason, std::move(stop));
    }
    // Refused before the report was handed over; the draft it came from keeps the reason.
    [[noreturn]] void refuse(const QString& reason) {
        PublishingStop refusal;
        refusal.stage = PublishingStop::Stage::Refused;
        stop(reason, reason, std::move(refusal));
    }
};

// Refused before the report was handed over: nothing sent, nothing written.
[[noreturn]] void refuse(const QString& reason, const QString& draftName) {
    PublishingStop stop;
    stop.stage = PublishingStop::Stage::Refused;
    stop.draftName = draftName;
    throw PublishingStopped(reason, reason, std::move(stop));
}

QString notWrittenReason(const QString& error) {
    return QObject::tr("It could not be written to disk: %1").arg(error);
}

std::optional<Draft> readDraftFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    try {
        return Draft::fromJson(json::parseObject(readWholeFile(path)));
    } catch (const std::exception& error) {
        qCWarning(lcBackend) << "Draft being published is unreadable:" << error.what();
    }
    return std::nullopt;
}

// The create body: the issue and, as an issue property, the report id it
// can be found by when the answer is lost.
// The entity property a published issue or comment carries: the report id.
QByteArray reportProperties(const QString& reportId) {
    const QByteArray property = json::ObjectWriter()
                                    .add("key", JiraPublisher::reportPropertyKey())
                                    .addRaw("value", json::ObjectWriter().add("reportId", reportId).toJson())
                                    .toJson();
    return json::arrayOfRaw({property});
}

QByteArray createBody(const Issue& issue, const QString& reportId) {
    return json::ObjectWriter()
        .addRaw("fields", issue.issueFields.requestJson())
        .addRaw("properties", reportProperties(reportId))
        .toJson();
}

// The user's issues in the project created since `since`. Only a project id
// or key of plain letters and digits and a date we format go into it, so
// nothing needs quoting; none for any other project reference.
std::optional<QString> ownIssuesSinceJql(const QString& project, const QDateTime& since) {
    static const QRegularExpression plain(QStringLiteral("^(?:[0-9]+|[A-Z][A-Z0-9_]*)$"));
    if (!plain.match(project).hasMatch() || !since.isValid()) {
        return std::nullopt;
    }
    // JQL reads a date in the searching user's own time zone (UTC-12 to
    // UTC+14), and this computer's clock is not Jira's: a day earlier covers
    // both. Every issue found is checked by its report id anyway.
    const QString from = since.toUTC().addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return QStringLiteral("project = %1 AND creator = currentUser() AND created >= \"%2\"")
        .arg(project, from);
}

// The issue an earlier attempt made for this report, if Jira made one.
QCoro::Task<std::optional<CreatedIssue>> findCreatedIssue(QString siteId, QString project,
                                                          Publication publication) {
    const std::optional<QString> jql = ownIssuesSinceJql(
        project, QDateTime::fromString(publication.createSentAt.value_or(QString()), Qt::ISODateWithMs));
    if (!jql) {
        throw NetworkException(QStringLiteral("Cannot look for the issue of project ") + project);
    }
    IssuesService issues;
    const QString key = JiraPublisher::reportPropertyKey();
    QCoro::Task<QList<FoundIssue>> searching = issues.searchIssues(siteId, *jql, key);
    const QList<FoundIssue> found = co_await searching;
    for (const FoundIssue& issue : found) {
        if (issue.property.toObject().value(QStringLiteral("reportId")).toString() == publication.reportId) {
            co_return CreatedIssue{issue.id, issue.key};
        }
    }
    co_return std::nullopt;
}

// The comment body: the report's description (notes and footer included)
// and, as a comment property, the report id it can be found by.
QByteArray commentBody(const Issue& issue, const QString& reportId) {
    return json::ObjectWriter()
        .addRaw("body", issue.issueFields.description.toJson())
        .addRaw("properties", reportProperties(reportId))
        .toJson();
}

// Adds the report to `target` as one comment: one whose answer was lost is
// found by its report id, never made again. The issue is the publication's
// once the comment is there.
QCoro::Task<void> commentOnce(Outbox& outbox, QString siteId, IssueTarget target, Issue toSend) {
    Publication& publication = outbox.publication();
    const auto fail = [&](const QString& doing, const std::exception& error) {
        const QString text = errorText(error);
        PublishingStop stop;
        stop.creationFailed = true;
        stop.noAnswer = isNoAnswer(error);
        stop.addingTo = target.key;
        outbox.stop(doing + text, text, std::move(stop));
    };
    IssuesService issues;
    if (!publication.commentId && publication.commentSentAt) {
        try {
            QCoro::Task<QList<FoundComment>> reading =
                issues.getComments(siteId, target.id, JiraPublisher::reportPropertyKey());
            const QList<FoundComment> comments = co_await reading;
            for (const FoundComment& comment : comments) {
                if (comment.property.toObject().value(QStringLiteral("reportId")).toString() ==
                    publication.reportId) {
                    publication.commentId = comment.id;
                    break;
                }
            }
        } catch (const std::exception& error) {
            fail(QStringLiteral("Failed to look for the comment made before: "), error);
        }
    }
    if (!publication.commentId) {
        // Written before the request goes, as for a new issue.
        const std::optional<QString> earlier = publication.commentSentAt;
        publication.commentSentAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        const bool kept = co_await outbox.save();
        if (!kept) {
            publication.commentSentAt = earlier;
            const QString reason = notWrittenReason(outbox.lastError);
            outbox.stop(reason, reason);
        }
        try {
            QCoro::Task<QString> adding = issues.addComment(siteId, target.id, commentBody(toSend, *publication.reportId));
            publication.commentId = co_await adding;
        } catch (const std::exception& error) {
            fail(QStringLiteral("Failed to add the comment: "), error);
        }
    }
    publication.issueId = target.id;
    publication.issueKey = target.key;
    co_await outbox.save();
}

// "attachment3_clip.mov" as uploaded: "clip.mov". The number depends on the
// order files went in, so it is not part of what makes two files the same.
QString uploadedFileName(const QString& name) {
    static const QRegularExpression numbered(QStringLiteral("^attachment[0-9]+_(.+)$"));
    const QRegularExpressionMatch match = numbered.match(name);
    return match.hasMatch() ? match.captured(1) : name;
}

}  // namespace

QSet<QString>& JiraPublisher::running() {
    static QSet<QString> names;
    return names;
}

bool JiraPublisher::isRunning(const QString& draftName) {
    return running().contains(draftName);
}

QString JiraPublisher::footerText() {
    return QStringLiteral("\n\nReported from: ") + systemName() + QStringLiteral("\nQuibbet ") +
           GeneralAppData::quibbetVersion() + QLatin1Char('\n') + GeneralAppData::deviceInfo();
}

Issue JiraPublisher::sendable(Issue issue) {
    IssueDescription& description = issue.issueFields.description;
    description.content.append(IssueDescriptionContent::fromText(footerText()));
    for (IssueDescriptionContent& paragraph : description.content) {
        paragraph.content.removeIf([](const QJsonObject& node) {
            return node.value(QStringLiteral("type")).toString() == QLatin1String("text") &&
                   node.value(QStringLiteral("text")).toString().isEmpty();
        });
    }
    return issue;
}

QUrl JiraPublisher::browseLink(const QUrl& siteUrl, const QString& key) {
    if (key.isEmpty() || siteUrl.isEmpty()) {
        return {};
    }
    QUrl url(siteUrl);
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QStringLiteral("/browse/") + key);
    return url;
}

QString JiraPublisher::reportPropertyKey() {
    return QStringLiteral("quibbet.report");
}

QCoro::Task<PublishOutcome> JiraPublisher::publishToJira(Issue issue, QStringList files,
                                                         PublishActions actions, std::optional<Sprint> sprint,
                                                         std::optional<QString> draftName,
                                                         std::optional<MarkerNotes> notes,
                                                         std::optional<IssueTarget> addTo) {
    PublishOutcome outcome;
    if (issue.issueFields.summary.size() < 3) {
        co_return outcome;
    }
    // Everything up to the first co_await runs at the call: the files are
    // held and the draft claimed before anyone else can clean or publish.
    QStringList names;
    for (const QString& file : files) {
        names.append(attachmentName(file));
    }
    const QString name = draftName.value_or(QString::number(nowMicroseconds()));
    const FileHold hold = ReportStore::instance().hold(QStringLiteral("publication:") + name, names);
    if (!isPlainFileName(name + QStringLiteral(".json"))) {
        refuse(QStringLiteral("Not a draft name: ") + name, QString());
    }
    if (isRunning(name)) {
        refuse(QObject::tr("This report is already being published."), name);
    }
    running().insert(name);
    const auto release = qScopeGuard([name] { running().remove(name); });

    QString draftsFolder;
    QString workspace;
    try {
        draftsFolder = co_await UserDirectory::getDraftsDirectory();
        workspace = co_await UserDirectory::getWorkspaceDirectory();
    } catch (const FileError& error) {
        refuse(notWrittenReason(error.message()), name);
    }

    Outbox outbox{name, draftsFolder + QLatin1Char('/') + name + QStringLiteral(".json"), {}, false, {}};
    const std::optional<Draft> previous = readDraftFile(outbox.path);
    outbox.written = previous.has_value();
    outbox.draft = Draft{true, issue.issueFields, names, notes, sprint, std::nullopt, addTo};
    if (addTo) {
        sprint.reset();  // the issue is someone's already: its sprint stays theirs
        outbox.draft.sprint.reset();
    }
    outbox.draft.publishing = previous && previous->publishing ? *previous->publishing : Publication{};
    Publication& publication = outbox.publication();
    publication.error.reset();
    publication.fieldErrors = {};

    // Refused before anything is made: no issue without the redacted
    // screenshot, and a report that has a draft keeps the reason in it.
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (publication.uploaded.contains(names.at(i)) || publication.missing.contains(names.at(i))) {
            continue;
        }
        const std::optional<SendableFile> sendable = fileToSend(workspace, files.at(i));
        if (sendable && sendable->refused()) {
            if (previous) {
                outbox.refuse(sendable->refusal);
            }
            refuse(sendable->refusal, name);
        }
    }

    QCoro::Task<std::optional<JiraWorkspace>> reading = AtlassianManager::instance().selectedWorkspace();
    const std::optional<JiraWorkspace> site = co_await reading;
    if (!site) {
        const QString reason = QStringLiteral("No selected workspace found.");
        if (previous) {
            outbox.refuse(reason);
        }
        refuse(reason, name);
    }
    if (!publication.siteId.isEmpty() && publication.siteId != site->id) {
        outbox.refuse(QObject::tr("This report was being published to another Jira site."));
    }
    publication.siteId = site->id;
    if (!publication.reportId) {
        publication.reportId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    // The hand-over: once this write is on disk the draft holds the report.
    const bool kept = co_await outbox.save();
    if (!kept) {
        PublishingStop stop;
        stop.stage = PublishingStop::Stage::Refused;
        stop.draftName = name;
        stop.keptInDraft = outbox.holdsReport();
        const QString reason = notWrittenReason(outbox.lastError);
        throw PublishingStopped(reason, reason, std::move(stop));
    }
    if (actions.handedOver) {
        actions.handedOver();
    }

    const Issue toSend = sendable(issue);
    if (actions.dataReady) {
        actions.dataReady();
    }

    // An issue this publication did not make may hold some files already.
    // Added to an issue: a retry after the comment was asked for may find
    // some of the files there already.
    bool issueMadeEarlier = publication.issueId.has_value() || (addTo && publication.commentSentAt);
    if (addTo) {
        QCoro::Task<void> commenting = commentOnce(outbox, site->id, *addTo, toSend);
        co_await commenting;
    } else {
        if (!publication.issueId && publication.createSentAt && publication.reportId) {
            // An earlier creation may have worked with its answer lost.
            try {
                QCoro::Task<std::optional<CreatedIssue>> finding =
                    findCreatedIssue(site->id, issue.issueFields.projectId, publication);
                const std::optional<CreatedIssue> found = co_await finding;
                if (found) {
                    publication.issueId = found->id;
                    publication.issueKey = found->key;
                    issueMadeEarlier = true;
                    co_await outbox.save();
                }
            } catch (const std::exception& error) {
                const QString text = errorText(error);
                PublishingStop stop;
                stop.creationFailed = true;
                stop.noAnswer = isNoAnswer(error);
                outbox.stop(QStringLiteral("Failed to look for the issue made before: ") + text, text,
                            std::move(stop));
            }
        }
        if (!publication.issueId) {
            // Written before the request goes: if the answer is lost, the next
            // attempt knows Jira may have made the issue and looks for it.
            const std::optional<QString> earlier = publication.createSentAt;
            publication.createSentAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
            const bool kept = co_await outbox.save();
            if (!kept) {
                publication.createSentAt = earlier;
                const QString reason = notWrittenReason(outbox.lastError);
                outbox.stop(reason, reason);
            }
            try {
                AtlassianApiManager api;
                const QByteArray body = createBody(toSend, *publication.reportId);
                const QString siteId = site->id;
                QCoro::Task<CreatedIssue> creating = api.createIssue(body, siteId);
                const CreatedIssue created = co_await creating;
                publication.issueId = created.id;
                publication.issueKey = created.key;
            } catch (const std::exception& error) {
                QString text = errorText(error);
                PublishingStop stop;
                stop.creationFailed = true;
                stop.noAnswer = isNoAnswer(error);
                if (const auto* refused = dynamic_cast<const IssueRefused*>(&error)) {
                    // Jira said what is wrong with which field: the draft keeps
                    // it for the form, and Jira's own words are the reason.
                    publication.fieldErrors = refused->fieldErrors();
                    stop.fieldErrors = refused->fieldErrors();
                    stop.jiraMessages = refused->messages();
                    text = refused->jiraText();
                }
                outbox.stop(QStringLiteral("Failed to create issue: ") + text, text, std::move(stop));
            }
            co_await outbox.save();
        }
    }
    const QString issueId = *publication.issueId;
    const QString key = publication.issueKey.value_or(QString());
    outcome.published = true;
    outcome.issue = {issueId, key, JiraPublisher::browseLink(QUrl(site->url), key), addTo.has_value()};
    if (actions.issueCreated) {
        actions.issueCreated(!files.isEmpty(), outcome.issue);
    }

    auto unmarked = [&](qsizetype i) {
        return !publication.uploaded.contains(names.at(i)) && !publication.missing.contains(names.at(i));
    };
    // A file whose upload Jira took but whose mark never reached the draft
    // is in the issue already: found by name and size, it is marked, not sent.
    std::optional<QString> attachmentsUnknown;
    bool anyUnmarked = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        anyUnmarked = anyUnmarked || unmarked(i);
    }
    if (issueMadeEarlier && anyUnmarked) {
        try {
            IssuesService issues;
            const QString siteId = site->id;
            QCoro::Task<QList<IssueAttachment>> reading = issues.getIssueAttachments(siteId, issueId);
            QList<IssueAttachment> there = co_await reading;
            bool marked = false;
            for (qsizetype i = 0; i < files.size(); ++i) {
                const std::optional<SendableFile> file = fileToSend(workspace, files.at(i));
                if (!unmarked(i) || !file || file->refused() || !QFileInfo(file->path).isFile()) {
                    continue;
                }
                const QString sentName = QFileInfo(file->path).fileName();
                const qint64 size = QFileInfo(file->path).size();
                const auto same = std::find_if(there.begin(), there.end(), [&](const IssueAttachment& a) {
                    return uploadedFileName(a.filename) == sentName && a.size == size;
                });
                if (same != there.end()) {
                    there.erase(same);  // one attachment stands for one file only
                    publication.uploaded.append(names.at(i));
                    marked = true;
                }
            }
            if (marked) {
                co_await outbox.save();
            }
        } catch (const std::exception& error) {
            attachmentsUnknown = errorText(error);
            qCWarning(lcBackend).noquote()
                << "The issue's attachments could not be read:" << *attachmentsUnknown;
        }
    }
    QStringList failures;
    int filesNotAttached = 0;
    bool everyFailureUnanswered = true;
    int counter = static_cast<int>(publication.uploaded.size()) + 1;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& listed = names.at(i);
        if (!unmarked(i)) {
            continue;
        }
        const std::optional<SendableFile> sendable = fileToSend(workspace, files.at(i));
        if (sendable && sendable->refused()) {
            // The edited image went while the earlier files were uploading.
            failures.append(listed + QStringLiteral(" (") + sendable->refusal + QLatin1Char(')'));
            ++filesNotAttached;
            everyFailureUnanswered = false;
            continue;
        }
        const std::optional<QString> path = sendable ? std::optional<QString>(sendable->path) : std::nullopt;
        if (!path || !QFileInfo(*path).isFile()) {
            qCWarning(lcBackend).noquote() << QStringLiteral("an error has ocurred while uploading files: ") +
                                                  QStringLiteral("File not found: ") + listed;
            publication.missing.append(listed);
            outcome.missingFiles.append(listed);
            co_await outbox.save();
            continue;
        }
        if (attachmentsUnknown) {
            // Sending it might send it twice: it waits for the next attempt.
            failures.append(listed + QStringLiteral(" (") + *attachmentsUnknown + QLatin1Char(')'));
            ++filesNotAttached;
            continue;
        }
        const QString sentName = QFileInfo(*path).fileName();
        const UploadStatus status{
            true, key, static_cast<int>(i) + 1, static_cast<int>(files.size()), 0, QFileInfo(*path).size()};
        UploadProgress::instance().update(status);
        try {
            IssuesService issues;
            const QString siteId = site->id;
            QCoro::Task<HttpResponse> uploading = issues.uploadFileToJira(
                *path, issueId, siteId, counter, sentName, [status](qint64 sent, qint64 total) {
                    UploadStatus now = status;
                    now.bytesSent = std::min(sent, now.bytesTotal);
                    if (total > 0 && sent >= total) {
                        now.bytesSent = now.bytesTotal;
                    }
                    UploadProgress::instance().update(now);
                });
            const HttpResponse response = co_await uploading;
            if (!succeeded(response.status)) {
                throw NetworkException(
                    QStringLiteral("Upload refused with status code: ") + QString::number(response.status),
                    response.status);
            }
            publication.uploaded.append(listed);
            co_await outbox.save();
            ++counter;
        } catch (const std::exception& error) {
            const QString text = errorText(error);
            qCWarning(lcBackend).noquote()
                << QStringLiteral("an error has ocurred while uploading files: ") + text;
            failures.append(listed + QStringLiteral(" (") + text + QLatin1Char(')'));
            ++filesNotAttached;
            everyFailureUnanswered = everyFailureUnanswered && isNoAnswer(error);
        }
    }
    if (attachmentsUnknown && filesNotAttached > 0) {
        everyFailureUnanswered = false;
    }
    UploadProgress::instance().finish();
    if (!files.isEmpty() && failures.isEmpty() && !publication.uploaded.isEmpty()) {
        co_await sleepFor(kUploadsFinishedDelay);
        if (actions.uploadsFinished) {
            actions.uploadsFinished();
        }
    }

    const QString shownKey = key.isEmpty() ? QObject::tr("the issue") : key;
    QString sprintNotMovedTo;
    if (sprint && !publication.sprintMoved) {
        try {
            ReadBoardsService boards;
            const QString siteId = site->id;
            QCoro::Task<HttpResponse> moving = boards.moveIssueToSprint(siteId, sprint->id, issueId);
            const HttpResponse response = co_await moving;
            if (!succeeded(response.status)) {
                throw NetworkException(QStringLiteral("Failed to move issue to sprint with status code: ") +
                                           QString::number(response.status),
                                       response.status);
            }
            publication.sprintMoved = true;
            co_await outbox.save();
        } catch (const std::exception& error) {
            failures.append(
                QObject::tr("moving %1 to %2 (%3)").arg(shownKey, sprint->name, errorText(error)));
            sprintNotMovedTo = sprint->name;
            everyFailureUnanswered = everyFailureUnanswered && isNoAnswer(error);
        }
    }
    if (!failures.isEmpty()) {
        const QString reason =
            QObject::tr("%1 is not complete: %2").arg(shownKey, failures.join(QStringLiteral(", ")));
        PublishingStop stop;
        stop.stage = PublishingStop::Stage::Incomplete;
        stop.noAnswer = everyFailureUnanswered;
        stop.issue = outcome.issue;
        stop.filesNotAttached = filesNotAttached;
        stop.sprintNotMovedTo = sprintNotMovedTo;
        outbox.stop(reason, reason, std::move(stop));
    }

    if (QFile::exists(outbox.path) && !QFile::remove(outbox.path)) {
        // Everything is in Jira; only the draft stays behind.
        PublishingStop stop;
        stop.stage = PublishingStop::Stage::Incomplete;
        stop.draftName = name;
        stop.keptInDraft = true;
        stop.issue = outcome.issue;
        const QString message = QStringLiteral("Failed to delete draft ") + name;
        throw PublishingStopped(message, message, std::move(stop));
    }
    co_return outcome;
}

QCoro::Task<PublishOutcome> JiraPublisher::resume(LoadedDrafts draft, PublishActions actions) {
    Issue issue{draft.draft.issueFields};
    QCoro::Task<PublishOutcome> publishing =
        publishToJira(issue, draft.draft.attachments, std::move(actions), draft.draft.sprint, draft.name,
                      draft.draft.oneTwoThreeEntries, draft.draft.addTo);
    PublishOutcome outcome = co_await publishing;
    co_return outcome;
}

std::optional<LoadedDrafts> JiraPublisher::interruptedPublication(const QString& draftsFolder,
                                                                  const QString& name) {
    if (!isPlainFileName(name + QStringLiteral(".json")) || isRunning(name)) {
        return std::nullopt;
    }
    const std::optional<Draft> draft =
        readDraftFile(draftsFolder + QLatin1Char('/') + name + QStringLiteral(".json"));
    if (!draft || !draft->publishing || (draft->publishing->error && !draft->publishing->issueId)) {
        return std::nullopt;
    }
    return LoadedDrafts{name, *draft};
}

QCoro::Task<QList<LoadedDrafts>> JiraPublisher::interruptedPublications() {
    const QString folder = co_await UserDirectory::getDraftsDirectory();
    QList<LoadedDrafts> drafts;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        if (std::optional<LoadedDrafts> draft = interruptedPublication(folder, entry.completeBaseName())) {
            drafts.append(std::move(*draft));
        }
    }
    co_return drafts;
}

}  // namespace quibbet
