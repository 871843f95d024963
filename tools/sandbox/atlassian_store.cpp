/*
 * Keeps the sandbox's Atlassian data in SQLite tables and turns their rows into the structs the
 * callers work with. prepare() has to run first: it creates the tables, brings older ones up to
 * date and seeds the examples, and the other methods query those tables without checking that they
 * exist. Reads pair a column list with a reader that picks values by position, so the two have to
 * change together. Lookups of a single row answer an empty optional when nothing matches, while
 * lists come back empty. Writes that take a new id or touch several rows mostly run inside one
 * sql::Transaction, and OAuth codes and refresh tokens are spent by a guarded UPDATE whose row
 * count tells whether this call was the one that spent them.
 */
#include "atlassian_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QVariant>

#include "atlassian_seed.h"
#include "sandbox_context.h"
#include "sql_util.h"

namespace quibbet::sandbox {

using sql::exec;
using sql::listText;
using sql::textList;

namespace {

// Keeps SQL NULL apart from an empty text: NULL becomes nullopt, "" stays a value. Sam Tester's
// email, for instance, is stored as NULL and so comes out absent rather than blank.
std::optional<QString> optionalText(const QSqlQuery& query, int index) {
    return query.isNull(index) ? std::nullopt : std::optional(query.value(index).toString());
}

// The numbers are positions in kSiteColumns. Scopes are one text column holding a list, which
// textList() splits again.
AtlassianSite readSite(const QSqlQuery& q) {
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
            textList(q.value(3).toString())};
}

// Positions follow kUserColumns. Email, time zone and locale may be NULL; the avatar sizes are a
// list text and NOT NULL.
AtlassianUser readUser(const QSqlQuery& q) {
    return {q.value(0).toString(), q.value(1).toString(), optionalText(q, 2),
            optionalText(q, 3),    optionalText(q, 4),    textList(q.value(5).toString())};
}

// Positions follow kProjectColumns. SQLite has no boolean type, so key_shown and priority_field
// are stored as 0 or 1 and converted here.
JiraProject readProject(const QSqlQuery& q) {
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
            q.value(3).toBool(),   q.value(4).toString(), q.value(5).toBool()};
}

JiraBoard readBoard(const QSqlQuery& q) {
    return {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toString()};
}

// Positions follow kSprintColumns. The three dates and the goal are nullable, since a future
// sprint such as 13 has none of them; the dates stay texts and are not parsed.
JiraSprint readSprint(const QSqlQuery& q) {
    return {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), optionalText(q, 3),
            optionalText(q, 4),      optionalText(q, 5),    optionalText(q, 6),    q.value(7).toLongLong()};
}

// Each of these constants ends with its FROM clause, so a query adds just WHERE, JOIN or ORDER BY.
// A column inserted in the middle shifts the positions its reader uses; a new one belongs before
// FROM and after the last column.
const QString kSiteColumns = "id, name, url, scopes FROM atlassian_sites";
const QString kUserColumns =
    "account_id, display_name, email, time_zone, locale, avatar_sizes FROM atlassian_users";
const QString kProjectColumns = "id, site_id, key, key_shown, name, priority_field FROM jira_projects";
const QString kBoardColumns = "id, site_id, project_id, name, type FROM jira_boards";
// The alias s is part of the contract: sprints() joins on s.id and sprint() refers to it from
// inside a subquery.
const QString kSprintColumns =
    "s.id, s.name, s.state, s.start_date, s.end_date, s.complete_date, s.goal, s.origin_board_id FROM "
    "jira_sprints s";
// readIssue() reads these eleven columns as 0 to 10, with seeded last.
const QString kIssueColumns =
    "id, site_id, project_id, key, fields, sprint_id, created, creator_id, status_id, updated, seeded FROM "
    "jira_issues";
// The status a new issue starts in, and the one readIssue() assumes for a row whose status_id is
// NULL. It is also the id of the first entry in statuses().
const QString kToDo = "10000";

// Any JSON value as one column: a one-element list keeps a bare text or number a valid document.
QString wrappedJson(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// Undoes wrappedJson(): the stored text ["true"] gives back the string "true", and [5] the number
// 5. Text that doesn't parse gives an empty array, whose at(0) is an undefined value.
QJsonValue unwrappedJson(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).array().at(0);
}

}  // namespace

// Can run on a new or an existing folder: tables are created if absent, columns are added if
// absent, and each seed runs once under its own settings flag. The settings table has to exist
// before this is called. The order matters, because even a new jira_issues table is created with
// its six first columns and gets the rest below, and seedJiraIssues() writes to those added
// columns.
void AtlassianStore::prepare() {
    const QStringList statements = {
        "CREATE TABLE IF NOT EXISTS atlassian_sites (id TEXT PRIMARY KEY, name TEXT NOT NULL, url TEXT NOT "
        "NULL,"
        " scopes TEXT NOT NULL, position INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS atlassian_users (account_id TEXT PRIMARY KEY, display_name TEXT NOT NULL,"
        " email TEXT, time_zone TEXT, locale TEXT, avatar_sizes TEXT NOT NULL, myself INTEGER NOT NULL,"
        " position INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS jira_projects (id TEXT PRIMARY KEY,"
        " site_id TEXT NOT NULL REFERENCES atlassian_sites(id), key TEXT NOT NULL, key_shown INTEGER NOT "
        "NULL,"
        " name TEXT NOT NULL, priority_field INTEGER NOT NULL, issue_count INTEGER NOT NULL DEFAULT 0,"
        " UNIQUE (site_id, key))",
        "CREATE TABLE IF NOT EXISTS jira_project_properties (project_id TEXT NOT NULL REFERENCES "
        "jira_projects(id),"
        " key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (project_id, key))",
        "CREATE TABLE IF NOT EXISTS jira_issue_types (id TEXT PRIMARY KEY, name TEXT NOT NULL,"
        " description TEXT NOT NULL, hierarchy_level INTEGER NOT NULL, avatar_id INTEGER NOT NULL,"
        " position INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS jira_priorities (id TEXT PRIMARY KEY, name TEXT NOT NULL,"
        " description TEXT NOT NULL, status_color TEXT NOT NULL, position INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS jira_labels (name TEXT PRIMARY KEY)",
        "CREATE TABLE IF NOT EXISTS jira_boards (id INTEGER PRIMARY KEY,"
        " site_id TEXT NOT NULL REFERENCES atlassian_sites(id), project_id TEXT NOT NULL REFERENCES"
        " jira_projects(id), name TEXT NOT NULL, type TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS jira_sprints (id INTEGER PRIMARY KEY, name TEXT NOT NULL, state TEXT NOT "
        "NULL,"
        " start_date TEXT, end_date TEXT, complete_date TEXT, goal TEXT, origin_board_id INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS jira_board_sprints (board_id INTEGER NOT NULL REFERENCES jira_boards(id),"
        " sprint_id INTEGER NOT NULL REFERENCES jira_sprints(id), position INTEGER NOT NULL,"
        " PRIMARY KEY (board_id, sprint_id))",
        "CREATE TABLE IF NOT EXISTS jira_issues (id INTEGER PRIMARY KEY, site_id TEXT NOT NULL,"
        " project_id TEXT NOT NULL REFERENCES jira_projects(id), key TEXT NOT NULL, fields TEXT NOT NULL,"
        " sprint_id INTEGER REFERENCES jira_sprints(id), UNIQUE (site_id, key))",
        "CREATE TABLE IF NOT EXISTS jira_issue_properties (issue_id INTEGER NOT NULL REFERENCES"
        " jira_issues(id), key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (issue_id, key))",
        "CREATE TABLE IF NOT EXISTS jira_attachments (id INTEGER PRIMARY KEY,"
        " issue_id INTEGER NOT NULL REFERENCES jira_issues(id), filename TEXT NOT NULL, mime_type TEXT NOT "
        "NULL,"
        " size INTEGER NOT NULL, created TEXT NOT NULL, author_id TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS jira_comments (id INTEGER PRIMARY KEY,"
        " issue_id INTEGER NOT NULL REFERENCES jira_issues(id), body TEXT NOT NULL, author_id TEXT NOT NULL,"
        " created TEXT NOT NULL, updated TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS jira_comment_properties (comment_id INTEGER NOT NULL REFERENCES"
        " jira_comments(id), key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (comment_id, key))",
        "CREATE TABLE IF NOT EXISTS oauth_codes (code TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
        " client_id TEXT NOT NULL, redirect_uri TEXT NOT NULL, scope TEXT NOT NULL, expires INTEGER NOT NULL,"
        " used INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS oauth_refresh_tokens (token TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
        " client_id TEXT NOT NULL, scope TEXT NOT NULL, used INTEGER NOT NULL DEFAULT 0)",
    };
    for (const QString& statement : statements) {
        exec(db(), statement);
    }
    // Data folders from before issues kept when and by whom they were made, their status and
    // their last change, and which were examples.
    QStringList issueColumns;
    for (QSqlQuery columns = exec(db(), "PRAGMA table_info(jira_issues)"); columns.next();) {
        issueColumns << columns.value(1).toString();
    }
    // SQLite refuses to add a NOT NULL column without a non-null default. The text columns are
    // therefore nullable, and readIssue() fills in for NULL, while seeded defaults to 0 so that
    // existing rows count as not being examples.
    const QList<QPair<QString, QString>> added = {{"created", "TEXT"},
                                                  {"creator_id", "TEXT"},
                                                  {"status_id", "TEXT"},
                                                  {"updated", "TEXT"},
                                                  {"seeded", "INTEGER NOT NULL DEFAULT 0"}};
    // Identifiers can't be bound as parameters, so the statement is put together from the fixed
    // names and types above.
    for (const auto& [column, type] : added) {
        if (!issueColumns.contains(column)) {
            exec(db(), "ALTER TABLE jira_issues ADD COLUMN " + column + " " + type);
        }
    }
    // Folders made before the Atlassian side, or before its example issues, get them on their next start.
    const QList<QPair<QString, void (*)(const QSqlDatabase&)>> seeds = {
        {"atlassian_seeded", seedAtlassian}, {"jira_issues_seeded", seedJiraIssues}};
    // The order of the list counts: seedJiraIssues() raises issue_count on the projects
    // seedAtlassian() inserted and reads their keys. With separate flags, a folder that has the
    // sites but no example issues gets just the issues. Their keys continue the project's counter,
    // so where WEB already counts 2 issues the first example becomes WEB-3.
    for (const auto& [setting, seed] : seeds) {
        if (exec(db(), "SELECT 1 FROM settings WHERE key = ?", {setting}).next()) {
            continue;
        }
        // The rows and their flag are committed together. If the rows were kept without the flag,
        // the next run would insert the same fixed ids again and hit the primary keys.
        sql::Transaction transaction(db());
        seed(db());
        exec(db(), "INSERT INTO settings (key, value) VALUES (?, '1')", {setting});
        transaction.commit();
    }
}

QList<AtlassianSite> AtlassianStore::sites() {
    QSqlQuery q = exec(db(), "SELECT " + kSiteColumns + " ORDER BY position");
    QList<AtlassianSite> list;
    while (q.next()) {
        list << readSite(q);
    }
    return list;
}

// An unknown cloud id gives nullopt.
std::optional<AtlassianSite> AtlassianStore::site(const QString& cloudId) {
    QSqlQuery q = exec(db(), "SELECT " + kSiteColumns + " WHERE id = ?", {cloudId});
    return q.next() ? std::optional(readSite(q)) : std::nullopt;
}

QList<AtlassianUser> AtlassianStore::users() {
    QSqlQuery q = exec(db(), "SELECT " + kUserColumns + " ORDER BY position");
    QList<AtlassianUser> list;
    while (q.next()) {
        list << readUser(q);
    }
    return list;
}

// Users have no site column, so an account found here counts for both example sites.
std::optional<AtlassianUser> AtlassianStore::user(const QString& accountId) {
    QSqlQuery q = exec(db(), "SELECT " + kUserColumns + " WHERE account_id = ?", {accountId});
    return q.next() ? std::optional(readUser(q)) : std::nullopt;
}

// The account whose row has myself = 1, which is Robin Reporter in the seed. Without such a row
// the result is a null QString, not an error.
QString AtlassianStore::myselfId() {
    QSqlQuery q = exec(db(), "SELECT account_id FROM atlassian_users WHERE myself = 1");
    return q.next() ? q.value(0).toString() : QString();
}

// The primary key is a text, so the table keeps SQLite's implicit rowid; ordering by it lists
// projects as they were inserted, with later additions after the seeded ones.
QList<JiraProject> AtlassianStore::projects(const QString& siteId) {
    QSqlQuery q = exec(db(), "SELECT " + kProjectColumns + " WHERE site_id = ? ORDER BY rowid", {siteId});
    QList<JiraProject> list;
    while (q.next()) {
        list << readProject(q);
    }
    return list;
}

// One text is tried as both id and key, so "10002" and "RES" find the same project, even though
// its key is flagged as not shown. A project of another site is not found.
std::optional<JiraProject> AtlassianStore::project(const QString& siteId, const QString& idOrKey) {
    QSqlQuery q = exec(db(), "SELECT " + kProjectColumns + " WHERE site_id = ? AND (id = ? OR key = ?)",
                       {siteId, idOrKey, idOrKey});
    return q.next() ? std::optional(readProject(q)) : std::nullopt;
}

// Returns the stored text unparsed. Unlike issue and comment properties, it is not wrapped in a
// list: project 10000 holds a bare JSON object and 10001 a JSON string that itself contains an
// object.
std::optional<QString> AtlassianStore::projectProperty(const QString& projectId, const QString& key) {
    QSqlQuery q = exec(db(), "SELECT value FROM jira_project_properties WHERE project_id = ? AND key = ?",
                       {projectId, key});
    return q.next() ? std::optional(q.value(0).toString()) : std::nullopt;
}

// issue_count is left to its default of 0, so the first issue created in the project gets number
// 1. The id has to be new, and the key has to be new within the site, or the table's constraints
// reject the row.
void AtlassianStore::addProject(const JiraProject& project, const std::optional<QString>& verUrl) {
    exec(db(),
         "INSERT INTO jira_projects (id, site_id, key, key_shown, name, priority_field) VALUES (?, ?, ?, ?, "
         "?, ?)",
         {project.id, project.siteId, project.key, project.keyShown ? 1 : 0, project.name,
          project.priorityField ? 1 : 0});
    // verUrl is stored exactly as passed, so it should already be the JSON text projectProperty()
    // is to return. Without it no row is made, and the property reads as absent rather than empty.
    if (verUrl) {
        exec(db(), "INSERT INTO jira_project_properties (project_id, key, value) VALUES (?, 'verUrl', ?)",
             {project.id, *verUrl});
    }
}

QList<JiraIssueType> AtlassianStore::issueTypes() {
    QSqlQuery q = exec(db(),
                       "SELECT id, name, description, hierarchy_level, avatar_id FROM jira_issue_types"
                       " ORDER BY position");
    QList<JiraIssueType> list;
    while (q.next()) {
        list << JiraIssueType{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toInt(), q.value(4).toLongLong()};
    }
    return list;
}

QList<JiraPriority> AtlassianStore::priorities() {
    QSqlQuery q =
        exec(db(), "SELECT id, name, description, status_color FROM jira_priorities ORDER BY position");
    QList<JiraPriority> list;
    while (q.next()) {
        list << JiraPriority{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString()};
    }
    return list;
}

// Statuses live in code and have no table; issues store just the id. To Do has to stay first,
// because status() falls back to the first entry. The list is built on the first call and lasts
// until the program ends, so the reference stays valid.
const QList<JiraStatus>& AtlassianStore::statuses() {
    // Jira Cloud's own: category ids, keys and colours are fixed, status ids are the site's.
    static const QList<JiraStatus> list = {
        {kToDo, "To Do", "", 2, "new", "blue-gray", "To Do"},
        {"3", "In Progress", "This issue is being actively worked on at the moment by the assignee.", 4,
         "indeterminate", "yellow", "In Progress"},
        {"10001", "Done", "", 3, "done", "green", "Done"}};
    return list;
}

// Falls back to To Do for an id that is not in the list: "3" gives In Progress, while an unknown
// "77" gives To Do. Callers thus get a usable status in either case, but can't tell the two apart.
JiraStatus AtlassianStore::status(const QString& id) {
    for (const JiraStatus& status : statuses()) {
        if (status.id == id) {
            return status;
        }
    }
    return statuses().first();
}

// SQLite compares these names byte by byte, so digits come before letters and capitals before
// small letters: "2024" is listed ahead of "backend", and a label "Zoo" would be too.
// createIssue() adds new labels to this table.
QStringList AtlassianStore::labels() {
    QSqlQuery q = exec(db(), "SELECT name FROM jira_labels ORDER BY name");
    QStringList list;
    while (q.next()) {
        list << q.value(0).toString();
    }
    return list;
}

// Without a projectId all boards of the site are listed. With one, the site still has to match, so
// a project id from another site gives an empty list.
QList<JiraBoard> AtlassianStore::boards(const QString& siteId, const std::optional<QString>& projectId) {
    QSqlQuery q =
        projectId
            ? exec(db(), "SELECT " + kBoardColumns + " WHERE site_id = ? AND project_id = ? ORDER BY id",
                   {siteId, *projectId})
            : exec(db(), "SELECT " + kBoardColumns + " WHERE site_id = ? ORDER BY id", {siteId});
    QList<JiraBoard> list;
    while (q.next()) {
        list << readBoard(q);
    }
    return list;
}

std::optional<JiraBoard> AtlassianStore::board(const QString& siteId, qint64 id) {
    QSqlQuery q = exec(db(), "SELECT " + kBoardColumns + " WHERE site_id = ? AND id = ?", {siteId, id});
    return q.next() ? std::optional(readBoard(q)) : std::nullopt;
}

// The order is the board's own, taken from jira_board_sprints, not the sprint's id or dates. A
// sprint may be on several boards: 30 is listed last on both board 1 and board 2. No site is
// checked here; board() is the lookup that ties a board id to a site.
QList<JiraSprint> AtlassianStore::sprints(qint64 boardId) {
    QSqlQuery q =
        exec(db(),
             "SELECT " + kSprintColumns +
                 " JOIN jira_board_sprints b ON b.sprint_id = s.id WHERE b.board_id = ? ORDER BY b.position",
             {boardId});
    QList<JiraSprint> list;
    while (q.next()) {
        list << readSprint(q);
    }
    return list;
}

// EXISTS keeps this to one row per sprint; a plain join would return sprint 30 twice, once per
// board. A sprint that is on no board is not found, whatever its origin_board_id says.
std::optional<JiraSprint> AtlassianStore::sprint(const QString& siteId, qint64 id) {
    // A sprint belongs to the site of any board that shows it.
    QSqlQuery q = exec(db(),
                       "SELECT " + kSprintColumns +
                           " WHERE s.id = ? AND EXISTS (SELECT 1 FROM jira_board_sprints b JOIN jira_boards d"
                           " ON d.id = b.board_id WHERE b.sprint_id = s.id AND d.site_id = ?)",
                       {id, siteId});
    return q.next() ? std::optional(readSprint(q)) : std::nullopt;
}

// Draws two separate numbers: the key's number from the project's own counter and the id from a
// sequence shared by all projects. After seeding, WEB has counted 6 issues and the highest id is
// 9007, so the next WEB issue is WEB-7 with id "10000"; a MOB issue after it is MOB-1 with id
// "10001".
JiraIssue AtlassianStore::createIssue(const QString& siteId, const JiraProject& project,
                                      const QJsonObject& fields, const QString& creatorId,
                                      const QJsonObject& properties) {
    // Covers the counter, the id lookup and all the inserts, so a key number is not used up
    // without its issue and no other writer can take the same id in between.
    sql::Transaction transaction(db());
    // Raised first and read back afterwards, so the value read already is this issue's number.
    // Reading it before the update would repeat the previous issue's key and break UNIQUE
    // (site_id, key).
    exec(db(), "UPDATE jira_projects SET issue_count = issue_count + 1 WHERE id = ?", {project.id});
    QSqlQuery count = exec(db(), "SELECT issue_count FROM jira_projects WHERE id = ?", {project.id});
    count.next();
    // The inner MAX(id) is the aggregate, the outer two-argument MAX picks the larger number. An
    // empty table gives 0 + 1 and so 10000, a highest id of 9007 gives 9008 and so 10000, and
    // 10000 gives 10001. Ids below 10000 thus stay with the examples.
    QSqlQuery next = exec(db(), "SELECT MAX(COALESCE((SELECT MAX(id) FROM jira_issues), 0) + 1, 10000)");
    next.next();
    // Filled by position, in the order readIssue() uses: the first {} is the attachment names,
    // nullopt the sprint, the second {} the updated time set just below, and false the seeded
    // mark.
    JiraIssue issue{next.value(0).toString(),
                    siteId,
                    project.id,
                    project.key + "-" + count.value(0).toString(),
                    fields,
                    {},
                    std::nullopt,
                    QDateTime::currentDateTimeUtc(),
                    creatorId,
                    properties,
                    kToDo,
                    {},
                    false};
    issue.updated = issue.created;
    // sprint_id and seeded are left out; their defaults, NULL and 0, match the nullopt and false
    // in the returned struct.
    exec(db(),
         "INSERT INTO jira_issues (id, site_id, project_id, key, fields, created, creator_id, status_id,"
         " updated) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {issue.id.toLongLong(), siteId, project.id, issue.key,
          QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)), isoText(issue.created),
          creatorId, kToDo, isoText(issue.updated)});
    // A property may be any JSON value, so it is wrapped before storing and unwrapped in
    // readIssue(). The keys of a QJsonObject are unique, which satisfies the table's primary key.
    for (auto property = properties.begin(); property != properties.end(); ++property) {
        exec(db(), "INSERT INTO jira_issue_properties (issue_id, key, value) VALUES (?, ?, ?)",
             {issue.id.toLongLong(), property.key(), wrappedJson(property.value())});
    }
    // Makes labels used here show up in labels(). Without a "labels" array the loop has nothing to
    // do, and OR IGNORE skips names already there, including one repeated within the issue.
    for (const QJsonValue& label : fields.value("labels").toArray()) {
        exec(db(), "INSERT OR IGNORE INTO jira_labels (name) VALUES (?)", {label.toString()});
    }
    transaction.commit();
    return issue;
}

// Accepts "9001" as well as "WEB-1". The cast makes the id comparison one of texts, so "09001"
// doesn't match 9001, and keys are compared with case, so "web-1" finds nothing.
std::optional<JiraIssue> AtlassianStore::issue(const QString& siteId, const QString& idOrKey) {
    QSqlQuery q =
        exec(db(), "SELECT " + kIssueColumns + " WHERE site_id = ? AND (CAST(id AS TEXT) = ? OR key = ?)",
             {siteId, idOrKey, idOrKey});
    if (!q.next()) {
        return std::nullopt;
    }
    return readIssue(q);
}

// Needs a query already standing on a row of kIssueColumns. Properties and attachment names come
// from two further queries per issue, which is why this is a member function and not a plain
// reader like the ones above.
JiraIssue AtlassianStore::readIssue(const QSqlQuery& q) {
    const QString id = q.value(0).toString();
    QJsonObject properties;
    QSqlQuery values =
        exec(db(), "SELECT key, value FROM jira_issue_properties WHERE issue_id = ? ORDER BY key",
             {id.toLongLong()});
    while (values.next()) {
        properties.insert(values.value(0).toString(), unwrappedJson(values.value(1).toString()));
    }
    // A row from before the created column existed has NULL here and gets an invalid QDateTime.
    // Below, a missing updated takes the created time, so it may be invalid as well, and a missing
    // status becomes To Do.
    const QDateTime created =
        q.isNull(6) ? QDateTime() : QDateTime::fromString(q.value(6).toString(), Qt::ISODateWithMs);
    return JiraIssue{id,
                     q.value(1).toString(),
                     q.value(2).toString(),
                     q.value(3).toString(),
                     QJsonDocument::fromJson(q.value(4).toString().toUtf8()).object(),
                     attachmentNames(id),
                     q.isNull(5) ? std::nullopt : std::optional(q.value(5).toLongLong()),
                     created,
                     q.value(7).toString(),
                     properties,
                     q.isNull(8) ? kToDo : q.value(8).toString(),
                     q.isNull(9) ? created : QDateTime::fromString(q.value(9).toString(), Qt::ISODateWithMs),
                     q.value(10).toBool()};
}

// Ids rise with each addition, so ordering by id gives the order in which files were attached.
// attachmentNames() sorts the same way, which keeps both lists in step.
QList<JiraAttachment> AtlassianStore::attachments(const QString& issueId) {
    QSqlQuery q = exec(db(),
                       "SELECT id, filename, mime_type, size, created, author_id FROM jira_attachments"
                       " WHERE issue_id = ? ORDER BY id",
                       {issueId.toLongLong()});
    QList<JiraAttachment> list;
    while (q.next()) {
        list << JiraAttachment{q.value(0).toString(),
                               q.value(1).toString(),
                               q.value(2).toString(),
                               q.value(3).toLongLong(),
                               QDateTime::fromString(q.value(4).toString(), Qt::ISODateWithMs),
                               q.value(5).toString()};
    }
    return list;
}

// Collects site and id first and reads every issue through issue(), so the result has the same
// fallbacks, properties and attachment names as a single lookup. The numeric order puts the
// examples, 9001 to 9007, ahead of created issues.
QList<JiraIssue> AtlassianStore::allIssues() {
    QSqlQuery q = exec(db(), "SELECT site_id, id FROM jira_issues ORDER BY id");
    QList<JiraIssue> list;
    while (q.next()) {
        if (std::optional<JiraIssue> found = issue(q.value(0).toString(), q.value(1).toString())) {
            list << *found;
        }
    }
    return list;
}

QStringList AtlassianStore::attachmentNames(const QString& issueId) {
    QSqlQuery q = exec(db(), "SELECT filename FROM jira_attachments WHERE issue_id = ? ORDER BY id",
                       {issueId.toLongLong()});
    QStringList names;
    while (q.next()) {
        names << q.value(0).toString();
    }
    return names;
}

// Records the file's name, type and size as passed in; the content is not stored in this table.
JiraAttachment AtlassianStore::addAttachment(const QString& issueId, const QString& filename,
                                             const QString& mimeType, qint64 size, const QString& authorId) {
    sql::Transaction transaction(db());
    // The same numbering as in createIssue(), with a sequence of its own: the first attachment in
    // an empty table gets 10000.
    QSqlQuery next = exec(db(), "SELECT MAX(COALESCE((SELECT MAX(id) FROM jira_attachments), 0) + 1, 10000)");
    next.next();
    const JiraAttachment attachment{next.value(0).toString(),        filename, mimeType, size,
                                    QDateTime::currentDateTimeUtc(), authorId};
    exec(db(),
         "INSERT INTO jira_attachments (id, issue_id, filename, mime_type, size, created, author_id)"
         " VALUES (?, ?, ?, ?, ?, ?, ?)",
         {attachment.id.toLongLong(), issueId.toLongLong(), filename, mimeType, size,
          isoText(attachment.created), authorId});
    transaction.commit();
    return attachment;
}

// An issue has a single sprint_id, so moving it replaces the sprint it was in. The ids have to be
// numeric: a key such as "WEB-1" converts to 0, which matches no row and changes nothing, so keys
// need resolving through issue() first. All moves are committed together.
void AtlassianStore::moveToSprint(const QStringList& issueIds, qint64 sprintId) {
    sql::Transaction transaction(db());
    for (const QString& id : issueIds) {
        exec(db(), "UPDATE jira_issues SET sprint_id = ? WHERE id = ?", {sprintId, id.toLongLong()});
    }
    transaction.commit();
}

// Oldest first, as ids rise with each comment. An unknown issue gives an empty list, the same as
// an issue without comments.
QList<JiraComment> AtlassianStore::comments(const QString& issueId) {
    QSqlQuery q = exec(db(),
                       "SELECT id, issue_id, author_id, body, created, updated FROM jira_comments"
                       " WHERE issue_id = ? ORDER BY id",
                       {issueId.toLongLong()});
    QList<JiraComment> list;
    while (q.next()) {
        JiraComment comment{q.value(0).toString(),
                            q.value(1).toString(),
                            q.value(2).toString(),
                            QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object(),
                            QDateTime::fromString(q.value(4).toString(), Qt::ISODateWithMs),
                            QDateTime::fromString(q.value(5).toString(), Qt::ISODateWithMs),
                            {}};
        // A query object of its own, because reusing q would end the walk through the comments
        // after the first one.
        QSqlQuery values =
            exec(db(), "SELECT key, value FROM jira_comment_properties WHERE comment_id = ? ORDER BY key",
                 {comment.id.toLongLong()});
        while (values.next()) {
            comment.properties.insert(values.value(0).toString(), unwrappedJson(values.value(1).toString()));
        }
        list << comment;
    }
    return list;
}

// The clock is read once, so the comment's created and updated and the issue's updated are the
// same instant. After the seeded comments 9001 and 9002 the next id is the larger of 9003 and
// 10000, so "10000".
JiraComment AtlassianStore::addComment(const QString& issueId, const QJsonObject& body,
                                       const QString& authorId, const QJsonObject& properties) {
    sql::Transaction transaction(db());
    QSqlQuery next = exec(db(), "SELECT MAX(COALESCE((SELECT MAX(id) FROM jira_comments), 0) + 1, 10000)");
    next.next();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const JiraComment comment{next.value(0).toString(), issueId, authorId, body, now, now, properties};
    exec(db(),
         "INSERT INTO jira_comments (id, issue_id, body, author_id, created, updated) VALUES (?, ?, ?, ?, ?, "
         "?)",
         {comment.id.toLongLong(), issueId.toLongLong(),
          QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)), authorId, isoText(now),
          isoText(now)});
    for (auto property = properties.begin(); property != properties.end(); ++property) {
        exec(db(), "INSERT INTO jira_comment_properties (comment_id, key, value) VALUES (?, ?, ?)",
             {comment.id.toLongLong(), property.key(), wrappedJson(property.value())});
    }
    // A comment counts as a change to its issue. Being in the same transaction, the new time can't
    // be stored without the comment, nor the comment without it.
    exec(db(), "UPDATE jira_issues SET updated = ? WHERE id = ?", {isoText(now), issueId.toLongLong()});
    transaction.commit();
    return comment;
}

// The expiry is stored in whole seconds since the epoch, so the queries below can compare it with
// the current time as a plain integer. used starts at its default of 0.
void AtlassianStore::addAuthorizationCode(const QString& code, const AtlassianGrant& grant,
                                          const QDateTime& expires) {
    exec(db(),
         "INSERT INTO oauth_codes (code, account_id, client_id, redirect_uri, scope, expires)"
         " VALUES (?, ?, ?, ?, ?, ?)",
         {code, grant.accountId, grant.clientId, grant.redirectUri, grant.scope, expires.toSecsSinceEpoch()});
}

// Looks at a code without spending it, so a caller can compare client and redirect address before
// calling useAuthorizationCode(). Unknown, used and expired codes all give nullopt. The comparison
// is strict: a code that expires at second 1000 is already refused at second 1000. The columns are
// selected in the order of AtlassianGrant's members, which differs from the table's.
std::optional<AtlassianGrant> AtlassianStore::authorizationCode(const QString& code) {
    QSqlQuery q = exec(db(),
                       "SELECT account_id, client_id, scope, redirect_uri FROM oauth_codes"
                       " WHERE code = ? AND used = 0 AND expires > ?",
                       {code, QDateTime::currentSecsSinceEpoch()});
    if (!q.next()) {
        return std::nullopt;
    }
    return AtlassianGrant{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toString()};
}

// Repeats the conditions of authorizationCode(), since the code may have been used or have expired
// since that look. The result has to be checked before issuing tokens.
bool AtlassianStore::useAuthorizationCode(const QString& code) {
    // The guarded update is what makes a code single-use.
    QSqlQuery q = exec(db(), "UPDATE oauth_codes SET used = 1 WHERE code = ? AND used = 0 AND expires > ?",
                       {code, QDateTime::currentSecsSinceEpoch()});
    // code is the primary key, so the count is 1 or 0; of two calls with the same code, at most
    // one gets 1.
    return q.numRowsAffected() == 1;
}

// The redirect address is not kept with a refresh token, so the grant read back by
// useRefreshToken() has it empty.
void AtlassianStore::addRefreshToken(const QString& token, const AtlassianGrant& grant) {
    exec(db(), "INSERT INTO oauth_refresh_tokens (token, account_id, client_id, scope) VALUES (?, ?, ?, ?)",
         {token, grant.accountId, grant.clientId, grant.scope});
}

// Spends the token first and reads its grant afterwards, so a second call with the same token
// changes no row and gets nullopt. A client that is to go on refreshing needs a new token stored
// through addRefreshToken().
std::optional<AtlassianGrant> AtlassianStore::useRefreshToken(const QString& token) {
    QSqlQuery use =
        exec(db(), "UPDATE oauth_refresh_tokens SET used = 1 WHERE token = ? AND used = 0", {token});
    if (use.numRowsAffected() != 1) {
        return std::nullopt;
    }
    // No condition on used here: the update above has just set it to 1, and asking for 0 would
    // find nothing.
    QSqlQuery q =
        exec(db(), "SELECT account_id, client_id, scope FROM oauth_refresh_tokens WHERE token = ?", {token});
    if (!q.next()) {
        return std::nullopt;
    }
    return AtlassianGrant{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), {}};
}

}  // namespace quibbet::sandbox
