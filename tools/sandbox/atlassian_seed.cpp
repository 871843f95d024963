// The example Atlassian content every new data folder starts with. Tests of
// the app may rely on these ids:
//
// Sites (cloud ids), both accessible to the signed-in user:
//   Acme      a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c  https://acme.atlassian.net
//   Empty Co  e7f8a9b0-c1d2-4e3f-9a4b-5c6d7e8f9a0b  https://empty-co.atlassian.net (no projects, no boards)
// Users (shared by both sites):
//   712020:3f6e2b1a-8c4d-4f0e-9b7a-2d5c1e8f6a90  Robin Reporter, robin@acme.example: "myself",
//                                                the account the authorize page signs in as
//   60a1b2c3d4e5f60718293a4b  Dana Developer, dana@acme.example
//   60a1b2c3d4e5f60718293a4c  Sam Tester: no emailAddress, timeZone or locale; avatarUrls without "24x24"
// Projects in Acme:
//   "10000" WEB  Web Storefront  priority on the create screen; verUrl property as a JSON object
//   "10001" MOB  Mobile App      no priority on the create screen; verUrl property as a JSON text
//                                whose "enabled" is the text "true"
//   "10002" (no "key" member; issues get RES-n)  Research Notes  priority on the screen; no verUrl
//   "10003" OPS  Operations Desk company-managed: its Bug screen has 60 fields (Components, "Severity",
//                                "Affected customers" and "Due date" required; a cascading "Platform",
//                                number, URL, versions, ... optional), so createmeta takes two pages; its
//                                priority scheme allows "2" High, "3" Medium (the default), "4" Low; no
//                                verUrl
// Issue types (every Acme project): "10004" Bug, "10005" Task (level 0), "10006" Epic (level 1)
// Priorities: "1" Highest, "2" High, "3" Medium, "4" Low, "5" Lowest
// Labels: "2024", "backend", "crash", "regression", "ui" (always strings)
// Boards in Acme: 1 "WEB board" (scrum, WEB), 2 "WEB release board" (scrum, WEB), 3 "MOB board" (kanban,
//   MOB: no sprints, its sprint list is a 400)
// Sprints:
//   board 1: 11 closed, 12 active, 13 future, 30 future (shared)
//   board 2: 20 closed, 21 "CLOSED" (capitals, so not closed to a strict client), 22 active, 30 (shared)
// Statuses (every project): "10000" To Do (category 2 "new"), "3" In Progress (4 "indeterminate"),
//   "10001" Done (3 "done")
// Issues someone else reported earlier, with ids below "10000" (Dana "D", Sam "S"; created, updated):
//   "9001" WEB-1  Checkout fails with an expired card               To Do        D 2024-04-09, 04-18
//   "9002" WEB-2  Checkout button does nothing on Safari            In Progress  S 2024-04-08, 04-23;
//                 a comment by Dana, "9001"
//   "9003" WEB-3  Checkout page crashes after coupon                Done         D 2024-03-11, 03-27;
//                 a comment by Sam, "9002"
//   "9004" WEB-4  Überweisung fehlt als Zahlungsart                 To Do        S 2024-04-15, 04-15
//   "9005" WEB-5  Product images load slowly on the category page   To Do        D 2024-04-19, 04-25;
//                 its description holds quotes and a backslash
//   "9006" WEB-6  Newsletter sign-up accepts an empty e-mail address Done        S 2024-02-20, 03-01
//   "9007" OPS-1  Checkout service alerts fire every night          In Progress  D 2024-04-12, 04-24
//   GET /__control/atlassian-state lists them apart, under "seededIssues".
// Created issues get ids from "10000" up and the project's next key (WEB-7, MOB-1, ...), in To Do;
// attachments and comments ids from "10000" up.
#include "atlassian_seed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include "sql_util.h"

namespace quibbet::sandbox {

namespace {

const QVariant kNull = QVariant(QMetaType::fromType<QString>());

QString compact(const QJsonValue& value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QJsonObject document(const QStringList& paragraphs) {
    QJsonArray content;
    for (const QString& text : paragraphs) {
        content.append(QJsonObject{{"type", "paragraph"},
                                   {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}});
    }
    return {{"type", "doc"}, {"version", 1}, {"content", content}};
}

struct SeededComment {
    int id;
    const char* authorId;
    const char* text;
    const char* created;
};

struct SeededIssue {
    int id;
    const char* projectId;
    const char* summary;
    QStringList description;
    const char* statusId;
    const char* reporterId;
    const char* created;
    const char* updated;
    QList<SeededComment> comments;
};

const char* const kDana = "60a1b2c3d4e5f60718293a4b";
const char* const kSam = "60a1b2c3d4e5f60718293a4c";

QList<SeededIssue> seededIssues() {
    return {
        {9001,
         "10000",
         "Checkout fails with an expired card",
         {"Paying with a card whose expiry date has passed shows \"Something went wrong\" instead of "
          "asking for another card."},
         "10000",
         kDana,
         "2024-04-09T09:15:00.000Z",
         "2024-04-18T14:02:00.000Z",
         {}},
        {9002,
         "10000",
         "Checkout button does nothing on Safari",
         {"On Safari 17 the \"Place order\" button ignores every click.", "Chrome and Firefox are fine."},
         "3",
         kSam,
         "2024-04-08T11:40:00.000Z",
         "2024-04-23T08:30:00.000Z",
         {{9001, kDana,
           "Reproduced on macOS 14.4: the click handler throws a TypeError before the order is sent.",
           "2024-04-23T08:30:00.000Z"}}},
        {9003,
         "10000",
         "Checkout page crashes after coupon",
         {"Applying the coupon SPRING24 and then changing the quantity crashes the page."},
         "10001",
         kDana,
         "2024-03-11T10:05:00.000Z",
         "2024-03-27T16:45:00.000Z",
         {{9002, kSam, "Fixed in Release 1.0, verified on staging.", "2024-03-27T16:45:00.000Z"}}},
        {9004,
         "10000",
         "Überweisung fehlt als Zahlungsart",
         {"Kunden in Österreich finden die Überweisung nicht mehr im Bezahlschritt."},
         "10000",
         kSam,
         "2024-04-15T07:20:00.000Z",
         "2024-04-15T07:20:00.000Z",
         {}},
        {9005,
         "10000",
         "Product images load slowly on the category page",
         {"The image tags say loading=\"eager\" where they should say loading=\"lazy\".",
          "The build log warns: folder img\\catalog not found."},
         "10000",
         kDana,
         "2024-04-19T13:00:00.000Z",
         "2024-04-25T09:10:00.000Z",
         {}},
        {9006,
         "10000",
         "Newsletter sign-up accepts an empty e-mail address",
         {"The sign-up form in the footer takes an empty address and says \"Thank you\"."},
         "10001",
         kSam,
         "2024-02-20T15:30:00.000Z",
         "2024-03-01T10:00:00.000Z",
         {}},
        {9007,
         "10003",
         "Checkout service alerts fire every night",
         {"The checkout service's latency alert fires at 02:00 while the backups run."},
         "3",
         kDana,
         "2024-04-12T06:50:00.000Z",
         "2024-04-24T12:00:00.000Z",
         {}},
    };
}

}  // namespace

void seedJiraIssues(const QSqlDatabase& db) {
    using sql::exec;
    const QString acme = "a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c";
    for (const SeededIssue& issue : seededIssues()) {
        const QString projectId = QString::fromLatin1(issue.projectId);
        exec(db, "UPDATE jira_projects SET issue_count = issue_count + 1 WHERE id = ?", {projectId});
        QSqlQuery project = exec(db, "SELECT key, issue_count FROM jira_projects WHERE id = ?", {projectId});
        project.next();
        const QJsonObject fields{{"project", QJsonObject{{"id", projectId}}},
                                 {"issuetype", QJsonObject{{"id", "10004"}}},
                                 {"summary", QString::fromUtf8(issue.summary)},
                                 {"description", document(issue.description)},
                                 {"reporter", QJsonObject{{"id", QString::fromLatin1(issue.reporterId)}}}};
        exec(db,
             "INSERT INTO jira_issues (id, site_id, project_id, key, fields, created, creator_id, status_id,"
             " updated, seeded) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
             {issue.id, acme, projectId,
              QString(project.value(0).toString() + "-" + project.value(1).toString()),
              QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)),
              QString::fromLatin1(issue.created), QString::fromLatin1(issue.reporterId),
              QString::fromLatin1(issue.statusId), QString::fromLatin1(issue.updated)});
        for (const SeededComment& comment : issue.comments) {
            exec(db,
                 "INSERT INTO jira_comments (id, issue_id, body, author_id, created, updated)"
                 " VALUES (?, ?, ?, ?, ?, ?)",
                 {comment.id, issue.id,
                  QString::fromUtf8(QJsonDocument(document({QString::fromUtf8(comment.text)}))
                                        .toJson(QJsonDocument::Compact)),
                  QString::fromLatin1(comment.authorId), QString::fromLatin1(comment.created),
                  QString::fromLatin1(comment.created)});
        }
    }
}

void seedAtlassian(const QSqlDatabase& db) {
    using sql::exec;
    const QString scopes = sql::listText({"read:jira-work", "write:jira-work", "read:jira-user",
                                          "read:board-scope:jira-software", "read:project:jira",
                                          "read:sprint:jira-software", "write:sprint:jira-software"});
    const QString acme = "a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c";
    const QString site =
        "INSERT INTO atlassian_sites (id, name, url, scopes, position) VALUES (?, ?, ?, ?, ?)";
    exec(db, site, {acme, "Acme", "https://acme.atlassian.net", scopes, 1});
    exec(db, site,
         {"e7f8a9b0-c1d2-4e3f-9a4b-5c6d7e8f9a0b", "Empty Co", "https://empty-co.atlassian.net", scopes, 2});

    const QString user =
        "INSERT INTO atlassian_users (account_id, display_name, email, time_zone, locale, avatar_sizes, "
        "myself,"
        " position) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    const QString allSizes = sql::listText({"48x48", "24x24", "16x16", "32x32"});
    exec(db, user,
         {"712020:3f6e2b1a-8c4d-4f0e-9b7a-2d5c1e8f6a90", "Robin Reporter", "robin@acme.example",
          "Europe/Berlin", "en_US", allSizes, 1, 1});
    exec(db, user,
         {"60a1b2c3d4e5f60718293a4b", "Dana Developer", "dana@acme.example", "America/New_York", "en_US",
          allSizes, 0, 2});
    exec(db, user,
         {"60a1b2c3d4e5f60718293a4c", "Sam Tester", kNull, kNull, kNull,
          sql::listText({"48x48", "16x16", "32x32"}), 0, 3});

    const QString project =
        "INSERT INTO jira_projects (id, site_id, key, key_shown, name, priority_field) VALUES (?, ?, ?, ?, "
        "?, ?)";
    exec(db, project, {"10000", acme, "WEB", 1, "Web Storefront", 1});
    exec(db, project, {"10001", acme, "MOB", 1, "Mobile App", 0});
    exec(db, project, {"10002", acme, "RES", 0, "Research Notes", 1});
    exec(db, project, {"10003", acme, "OPS", 1, "Operations Desk", 1});
    const QString property =
        "INSERT INTO jira_project_properties (project_id, key, value) VALUES (?, 'verUrl', ?)";
    exec(db, property,
         {"10000",
          compact(QJsonObject{{"url", "https://builds.acme.example/web/version.json"}, {"enabled", true}})});
    // The same setting saved by an older tool: the whole object as a JSON text, "enabled" a text too.
    const QJsonObject asText{{"url", "https://builds.acme.example/mobile/version.json"}, {"enabled", "true"}};
    exec(db, property,
         {"10001", compact(QString::fromUtf8(QJsonDocument(asText).toJson(QJsonDocument::Compact)))});

    const QString type =
        "INSERT INTO jira_issue_types (id, name, description, hierarchy_level, avatar_id, position)"
        " VALUES (?, ?, ?, ?, ?, ?)";
    exec(db, type, {"10004", "Bug", "A problem or error.", 0, 10303, 1});
    exec(db, type, {"10005", "Task", "A small, distinct piece of work.", 0, 10318, 2});
    exec(db, type, {"10006", "Epic", "A collection of related bugs, stories, and tasks.", 1, 10307, 3});

    const QString priority =
        "INSERT INTO jira_priorities (id, name, description, status_color, position) VALUES (?, ?, ?, ?, ?)";
    exec(db, priority, {"1", "Highest", "This problem will block progress.", "#d04437", 1});
    exec(db, priority, {"2", "High", "Serious problem that could block progress.", "#f15C75", 2});
    exec(db, priority, {"3", "Medium", "Has the potential to affect progress.", "#f79232", 3});
    exec(db, priority, {"4", "Low", "Minor problem or easily worked around.", "#707070", 4});
    exec(db, priority,
         {"5", "Lowest", "Trivial problem with little or no impact on progress.", "#999999", 5});

    for (const char* label : {"2024", "backend", "crash", "regression", "ui"}) {
        exec(db, "INSERT INTO jira_labels (name) VALUES (?)", {QString::fromUtf8(label)});
    }

    const QString board =
        "INSERT INTO jira_boards (id, site_id, project_id, name, type) VALUES (?, ?, ?, ?, ?)";
    exec(db, board, {1, acme, "10000", "WEB board", "scrum"});
    exec(db, board, {2, acme, "10000", "WEB release board", "scrum"});
    exec(db, board, {3, acme, "10001", "MOB board", "kanban"});

    const QString sprint =
        "INSERT INTO jira_sprints (id, name, state, start_date, end_date, complete_date, goal, "
        "origin_board_id)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    exec(db, sprint,
         {11, "WEB Sprint 11", "closed", "2024-04-01T08:00:00.000Z", "2024-04-15T08:00:00.000Z",
          "2024-04-15T09:30:00.000Z", kNull, 1});
    exec(db, sprint,
         {12, "WEB Sprint 12", "active", "2024-04-15T08:00:00.000Z", "2024-04-29T08:00:00.000Z", kNull,
          "Checkout fixes", 1});
    exec(db, sprint, {13, "WEB Sprint 13", "future", kNull, kNull, kNull, kNull, 1});
    exec(db, sprint,
         {20, "Release 0.9", "closed", "2024-02-01T08:00:00.000Z", "2024-03-01T08:00:00.000Z",
          "2024-03-01T10:00:00.000Z", kNull, 2});
    exec(db, sprint,
         {21, "Release 1.0", "CLOSED", "2024-03-01T08:00:00.000Z", "2024-04-01T08:00:00.000Z",
          "2024-04-01T10:00:00.000Z", kNull, 2});
    exec(db, sprint,
         {22, "Release 1.1", "active", "2024-04-01T08:00:00.000Z", "2024-05-01T08:00:00.000Z", kNull, kNull,
          2});
    exec(db, sprint, {30, "Hardening", "future", kNull, kNull, kNull, "Shared by both WEB boards", 1});
    const QList<QPair<int, QList<int>>> boardSprints = {{1, {11, 12, 13, 30}}, {2, {20, 21, 22, 30}}};
    for (const auto& [boardId, sprintIds] : boardSprints) {
        for (qsizetype i = 0; i < sprintIds.size(); ++i) {
            exec(db, "INSERT INTO jira_board_sprints (board_id, sprint_id, position) VALUES (?, ?, ?)",
                 {boardId, sprintIds[i], static_cast<int>(i)});
        }
    }
}

}  // namespace quibbet::sandbox
