#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "backend/http_client.h"
#include "backend/network_errors.h"
#include "create_screen.h"
#include "jira_records.h"

namespace quibbet {

// Addresses on the Atlassian API gateway.
class AtlassianUriBuilder {
public:
    // "/ex/jira/" + cloud id + rest, the cloud id kept one path segment.
    static QUrl jira(const QString& cloudId, const QString& rest,
                     const QList<QPair<QString, QString>>& query = {});
    static QUrl accountInfo(const QString& cloudId) {
        return jira(cloudId, QStringLiteral("/rest/api/3/myself"));
    }
    static QUrl fetchJiraWorkspaces();
    static QUrl createIssue(const QString& cloudId) {
        return jira(cloudId, QStringLiteral("/rest/api/3/issue"));
    }
    static QUrl fetchForgeApp(const QString& cloudId, const QString& projectId);
};

// Read calls answer nothing (or an empty list) for a refused status; an
// unreadable answer after a success status throws the reader's error.
class ReadProjectsService {
public:
    QCoro::Task<std::optional<QList<JiraProject>>> getProjects(QString cloudId);
};

// An issue a search found, with the value of the issue property asked for
// (undefined when the issue does not have it).
struct FoundIssue {
    QString id;
    std::optional<QString> key;
    QJsonValue property;
};

// An attachment as the issue lists it.
struct IssueAttachment {
    QString filename;
    qint64 size = 0;
};

// An open issue whose words are like those of a summary being typed.
struct SimilarIssue {
    QString id;
    QString key;
    QString summary;
    QString status;  // its name, as Jira shows it
};

// A comment as the issue lists it, with the property asked for.
struct FoundComment {
    QString id;
    QJsonValue property;  // undefined when the comment has none
};

// The site's attachment settings: whether issues take files, and the largest.
struct AttachmentSettings {
    bool enabled = true;
    qint64 uploadLimit = 0;  // bytes
};

class IssuesService {
public:
    QCoro::Task<std::optional<QList<IssueType>>> getIssueTypes(QString projectId, QString cloudId);
    static constexpr int kCreateScreenPageSize = 50;
    static constexpr int kMaxCreateScreenPages = 20;
    // Every field of the create screen of the project and issue type, every
    // page of it; nothing for a refused status. The priorities the project
    // allows are its "priority" field's allowed values.
    QCoro::Task<std::optional<QList<CreateScreenField>>> getCreateScreen(QString projectId,
                                                                         QString issueTypeId,
                                                                         QString cloudId);
    // Up to ten people whose name or address starts with `query` (user
    // pickers); apps and deactivated accounts left out; empty when refused.
    QCoro::Task<QList<Actor>> searchUsers(QString query, QString cloudId);
    QCoro::Task<QList<Actor>> getProjectMembers(QString projectId, QString cloudId);
    QCoro::Task<QStringList> getLabels(QString cloudId);
    // The site's attachment settings; nothing when they cannot be had (a
    // refused status, no network, an answer without a limit).
    QCoro::Task<std::optional<AttachmentSettings>> getAttachmentSettings(QString cloudId);
    // Streams the file as the part "file" named "attachment" + number + "_" +
    // fileName, once (a token that has expired is renewed before it goes;
    // with none, it is not sent and answers 401); the status is the caller's.
    // `progress` hears the bytes sent of the whole request as they go.
    QCoro::Task<HttpResponse> uploadFileToJira(QString filePath, QString issueId, QString cloudId, int number,
                                               QString fileName, HttpClient::Progress progress = {});
    // Every issue `jql` finds, page after page (the enhanced search), each
    // with its summary and the issue property `propertyKey`. Throws
    // NetworkException for a refused status, the reader's error for an
    // unreadable answer.
    QCoro::Task<QList<FoundIssue>> searchIssues(QString cloudId, QString jql, QString propertyKey);
    // The open issues of the project (by id) whose text has every word of
    // `typed`, as JQL: the words only, lower-cased, so neither quotes nor
    // JQL's reserved words nor the text search's operators reach the query.
    // Nothing when `typed` has no word of three letters or more.
    static std::optional<QString> similarIssuesJql(const QString& projectId, const QString& typed);
    static constexpr int kSimilarIssues = 5;
    // Up to kSimilarIssues issues `jql` finds, with their summary and status.
    // Throws as searchIssues() does.
    QCoro::Task<QList<SimilarIssue>> searchSimilarIssues(QString cloudId, QString jql);
    // Adds a comment (`body`: {"body": ADF, "properties": [...]}) and answers
    // its id. Throws NetworkException for a refused status or no answer.
    QCoro::Task<QString> addComment(QString cloudId, QString issueIdOrKey, QByteArray body);
    // Every comment of the issue, each with the comment property `propertyKey`.
    QCoro::Task<QList<FoundComment>> getComments(QString cloudId, QString issueIdOrKey, QString propertyKey);
    // The files attached to the issue; throws as searchIssues() does.
    QCoro::Task<QList<IssueAttachment>> getIssueAttachments(QString cloudId, QString issueIdOrKey);
};

class ReadBoardsService {
public:
    QCoro::Task<QList<Board>> getBoards(QString projectKeyOrId, QString cloudId);
    // Every board's sprints, in board order, closed ones dropped.
    QCoro::Task<QList<Sprint>> getSprintsForBoard(QString projectKeyOrId, QString cloudId);
    QCoro::Task<HttpResponse> moveIssueToSprint(QString cloudId, qint64 sprintId, QString issueId);
};

// Jira refused to create the issue for what the request holds (400): its
// `errorMessages` and its `errors` by field id.
class IssueRefused : public NetworkException {
public:
    IssueRefused(const QString& message, int status, QStringList messages, QJsonObject fieldErrors)
        : NetworkException(message, status),
          m_messages(std::move(messages)),
          m_fieldErrors(std::move(fieldErrors)) {}
    const QStringList& messages() const { return m_messages; }
    const QJsonObject& fieldErrors() const { return m_fieldErrors; }
    // Jira's own words: the messages, then each field's.
    QString jiraText() const;

private:
    QStringList m_messages;
    QJsonObject m_fieldErrors;
};

// What create-issue answers: the new issue's id and, where Jira sends it, its key.
struct CreatedIssue {
    QString id;
    std::optional<QString> key;
};

// The calls of the account state, issue creation and the project property.
class AtlassianApiManager {
public:
    QCoro::Task<QList<JiraWorkspace>> fetchJiraWorkspaces();
    QCoro::Task<JiraUser> getCurrentUser(QString cloudId);
    // The new issue; NetworkException with the status otherwise.
    QCoro::Task<CreatedIssue> createIssue(QByteArray issueDocument, QString cloudId);
    // Never throws: the fallback property on any failure.
    QCoro::Task<JiraProperty> fetchForgeApp(QString cloudId, QString projectId);
};

}  // namespace quibbet
