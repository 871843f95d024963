#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSqlQuery>
#include <QStringList>
#include <optional>

#include "sandbox_store.h"

namespace quibbet::sandbox {

struct AtlassianSite {
    QString id;  // the cloud id
    QString name;
    QString url;
    QStringList scopes;
};

struct AtlassianUser {
    QString accountId;
    QString displayName;
    std::optional<QString> email;  // hidden by the user's privacy settings when missing
    std::optional<QString> timeZone;
    std::optional<QString> locale;
    QStringList avatarSizes;  // e.g. "48x48"; real answers sometimes lack some
};

struct JiraProject {
    QString id;
    QString siteId;
    QString key;
    bool keyShown = true;  // false: answers leave "key" out
    QString name;
    bool priorityField = false;  // "priority" is on the create screen
};

struct JiraIssueType {
    QString id;
    QString name;
    QString description;
    int hierarchyLevel = 0;
    qint64 avatarId = 0;
};

struct JiraPriority {
    QString id;
    QString name;
    QString description;
    QString statusColor;
};

struct JiraBoard {
    qint64 id = 0;
    QString siteId;
    QString projectId;
    QString name;
    QString type;  // scrum or kanban
};

struct JiraSprint {
    qint64 id = 0;
    QString name;
    QString state;  // as stored, not normalised: clients must cope with odd values
    std::optional<QString> startDate;
    std::optional<QString> endDate;
    std::optional<QString> completeDate;
    std::optional<QString> goal;
    qint64 originBoardId = 0;
};

// A workflow status with its category, as every project's workflow has them.
struct JiraStatus {
    QString id;
    QString name;
    QString description;
    qint64 categoryId = 0;
    QString categoryKey;  // "new", "indeterminate" or "done"
    QString categoryColor;
    QString categoryName;
};

struct JiraIssue {
    QString id;  // numeric text
    QString siteId;
    QString projectId;
    QString key;
    QJsonObject fields;  // as the create request gave them
    QStringList attachments;
    std::optional<qint64> sprintId;
    QDateTime created;  // invalid for issues made before the sandbox kept it
    QString creatorId;
    QJsonObject properties;  // issue property key -> value
    QString statusId;
    QDateTime updated;    // the creation time until something changes
    bool seeded = false;  // one of the examples, not made through the API
};

struct JiraComment {
    QString id;  // numeric text
    QString issueId;
    QString authorId;
    QJsonObject body;  // an ADF document
    QDateTime created;
    QDateTime updated;
    QJsonObject properties;  // comment property key -> value
};

struct JiraAttachment {
    QString id;
    QString filename;
    QString mimeType;
    qint64 size = 0;
    QDateTime created;
    QString authorId;
};

// Who an authorization code or refresh token was granted to, and for what.
struct AtlassianGrant {
    QString accountId;
    QString clientId;
    QString scope;
    QString redirectUri;  // codes only
};

// The Atlassian side's state, in the sandbox's database. Every method throws
// StoreError when the database fails.
class AtlassianStore {
public:
    explicit AtlassianStore(SandboxStore& store) : m_store(store) {}

    // Creates the tables and, the first time, the example sites and their content.
    void prepare();

    QList<AtlassianSite> sites();
    std::optional<AtlassianSite> site(const QString& cloudId);

    QList<AtlassianUser> users();
    std::optional<AtlassianUser> user(const QString& accountId);
    // The account the authorize page signs in as.
    QString myselfId();

    QList<JiraProject> projects(const QString& siteId);
    // By id, or by key as Jira allows wherever it says "projectIdOrKey".
    std::optional<JiraProject> project(const QString& siteId, const QString& idOrKey);
    // The raw JSON text of a project property's value.
    std::optional<QString> projectProperty(const QString& projectId, const QString& key);
    // Adds a project after the existing ones, with its "verUrl" property's raw
    // JSON value when one is given (tests shape sites this way).
    void addProject(const JiraProject& project, const std::optional<QString>& verUrl);

    QList<JiraIssueType> issueTypes();
    QList<JiraPriority> priorities();
    // To Do, In Progress and Done: the statuses every project's workflow has.
    static const QList<JiraStatus>& statuses();
    // The status of that id; To Do for an unknown one.
    static JiraStatus status(const QString& id);
    QStringList labels();

    QList<JiraBoard> boards(const QString& siteId, const std::optional<QString>& projectId);
    std::optional<JiraBoard> board(const QString& siteId, qint64 id);
    QList<JiraSprint> sprints(qint64 boardId);
    std::optional<JiraSprint> sprint(const QString& siteId, qint64 id);

    // Gives the issue its id and the project's next key, in To Do; new labels join the label list.
    JiraIssue createIssue(const QString& siteId, const JiraProject& project, const QJsonObject& fields,
                          const QString& creatorId, const QJsonObject& properties = {});
    std::optional<JiraIssue> issue(const QString& siteId, const QString& idOrKey);
    QList<JiraIssue> allIssues();
    QList<JiraAttachment> attachments(const QString& issueId);
    JiraAttachment addAttachment(const QString& issueId, const QString& filename, const QString& mimeType,
                                 qint64 size, const QString& authorId);
    void moveToSprint(const QStringList& issueIds, qint64 sprintId);
    // In the order they were made.
    QList<JiraComment> comments(const QString& issueId);
    // Gives the comment its id and the issue a new "updated" time.
    JiraComment addComment(const QString& issueId, const QJsonObject& body, const QString& authorId,
                           const QJsonObject& properties);

    void addAuthorizationCode(const QString& code, const AtlassianGrant& grant, const QDateTime& expires);
    // An unused, unexpired code's grant, leaving the code as it is.
    std::optional<AtlassianGrant> authorizationCode(const QString& code);
    // Marks an unused, unexpired code used; false when it was not.
    bool useAuthorizationCode(const QString& code);
    void addRefreshToken(const QString& token, const AtlassianGrant& grant);
    // Marks an unused refresh token used and gives its grant.
    std::optional<AtlassianGrant> useRefreshToken(const QString& token);

private:
    QSqlDatabase db() const { return m_store.database(); }
    QStringList attachmentNames(const QString& issueId);
    // A row read with the issue columns, its properties and attachment names added.
    JiraIssue readIssue(const QSqlQuery& query);

    SandboxStore& m_store;
};

}  // namespace quibbet::sandbox
