/*
 * Starts one sandbox child process for the run and checks its Jira answers over HTTP: shapes,
 * seeded data, creating issues, uploading to them, moving and searching them. Gateway calls act as
 * a client would, while control calls read the sandbox's state and request log or plant injected
 * answers. The process keeps its issues from case to case, so checks on growth take a count first
 * and compare with it later in the same case. Qt Test runs the slots in declaration order and
 * calls cleanup() after each data row, which moves the request log into `sent`. The last case
 * checks that collection against the API documents, so a new case belongs above it.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>

#include "atlassian_cases.h"
#include "atlassian_support.h"
#include "jira_conformance.h"
#include "test_main.h"

using namespace sandbox_test;

// The sandbox's Jira Cloud and Jira Software answers: their shapes against
// published examples, the seed data, and issues created, uploaded to and
// moved as Jira would take them.
class TestSandboxJira : public QObject {
    Q_OBJECT
    QTemporaryDir dataDir;
    // Order of members matters here: destruction runs in reverse, so the harness stops the process
    // before dataDir deletes the directory the process was started on. The client below is built
    // from this harness and must stay after it.
    SandboxHarness sandbox;
    AtlassianClient client{sandbox};
    QJsonArray sent;  // every case's logged calls with their answers, in order

private Q_SLOTS:
    // A failed check here makes Qt Test skip the cases, which is wanted because they need the
    // running process and the token. The token can be asked for only after start() has succeeded.
    void initTestCase() {
        QVERIFY(dataDir.isValid());
        QVERIFY2(sandbox.start(dataDir.path(), kClient), qPrintable("first line: " + sandbox.firstLine()));
        client.token = client.issueTokens()["access_token"].toString();
        QVERIFY(!client.token.isEmpty());
    }

    // Runs before each data row as well as each plain case, so an injection left unused by a case
    // that failed halfway cannot answer a call of the next one.
    void init() { QCOMPARE(sandbox.control("POST", "clear-injections").status, 200); }

    // Each case's calls, kept for the last case; the log starts empty for the next.
    void cleanup() {
        // Read before the clearing below, which would lose the entries. Qt Test calls this after a
        // failed case too, so calls of a failed case are also collected.
        for (const QJsonValue& entry : sandbox.control("GET", "requests").array()) {
            sent.append(entry);
        }
        // Without this the next cleanup would read the same entries again and append them to
        // `sent` a second time.
        QCOMPARE(sandbox.control("POST", "clear-requests").status, 200);
    }

    // Every answer against a published example of the same call.
    void answerShapes_data() { addShapeRows(); }

    // Sends the row's call, then makes two checks: the members named in `required` must be
    // present, and the types must agree with the example. Values may differ from the example as
    // far as typeMismatches lets them.
    void answerShapes() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, fixture);
        QFETCH(QStringList, required);
        // Rows are built before any token exists for them, so they carry a placeholder. A fresh
        // refresh token is issued for each row; a body without the placeholder stays as it is.
        body.replace("{refresh}", client.issueTokens()["refresh_token"].toString().toLatin1());
        // Posts to the token endpoint go out directly with just a content type. The method is
        // tested as well because GET /oauth/token/accessible-resources has the same prefix but
        // goes through the gateway.
        const HttpResult result =
            path.startsWith("/oauth/token") && method == "POST"
                ? sandbox.send(method, path, body, {{"Content-Type", "application/json"}})
                : client.gateway(method, path, body);
        // Refusals from 400 to 499 pass, so a row can hold an error's shape to its example. A 5xx
        // fails, and so does 0, which the harness uses for no answer at all.
        QVERIFY2(result.status >= 200 && result.status < 500, result.body);
        const QJsonValue answer = parse(result.body);
        for (const QString& member : required) {
            QVERIFY2(!at(answer, member).isUndefined(), qPrintable(member + " missing in " + result.body));
        }
        // The leading :: is needed: the fetched QString named `fixture` hides the function of that
        // name in this scope.
        const QJsonValue example = ::fixture(fixture);
        QVERIFY(!example.isUndefined());
        const QStringList mismatches = typeMismatches(answer, example);
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join('\n')));
    }

    // What client code must cope with, as the seed data promises it.
    void seededContent() {
        const QJsonArray sites = client.gateway("GET", "/oauth/token/accessible-resources").array();
        QCOMPARE(sites.size(), 2);
        QCOMPARE(sites[0]["id"].toString(), kAcme);
        QCOMPARE(sites[1]["url"].toString(), "https://empty-co.atlassian.net");
        const QJsonObject empty =
            client.gateway("GET", "/ex/jira/" + kEmptyCo + "/rest/api/3/project/search").object();
        // The default of -1 makes a missing `total` fail; a default of 0 would pass as an empty
        // site.
        QCOMPARE(empty["total"].toInteger(-1), 0);
        QCOMPARE(empty["values"].toArray(), QJsonArray());

        const QJsonArray projects = client.gateway("GET", "{api}project/search").object()["values"].toArray();
        QCOMPARE(projects.size(), 4);
        QCOMPARE(projects[1]["key"].toString(), "MOB");
        // The third project comes without a key, so client code has to manage with the id alone.
        QVERIFY(!projects[2].toObject().contains("key"));
        // Index 1 of the four projects is 10001. One entry was asked for, so the next page starts
        // at 1 + 1 = 2 and isLast must be false.
        const QJsonObject page = client.gateway("GET", "{api}project/search?startAt=1&maxResults=1").object();
        QCOMPARE(page["values"][0]["id"].toString(), "10001");
        QCOMPARE(page["isLast"].toBool(), false);
        QVERIFY(page["nextPage"].toString().endsWith("startAt=2"));

        QStringList levelZero;
        for (const QJsonValue& type :
             client.gateway("GET", "{api}issuetype/project?projectId=10000&level=0").array()) {
            levelZero << type["name"].toString();
        }
        QCOMPARE(levelZero, (QStringList{"Bug", "Task"}));
        // An unknown project must give exactly one error message, not an empty list of types.
        QCOMPARE(client.gateway("GET", "{api}issuetype/project?projectId=99999&level=0")
                     .object()["errorMessages"]
                     .toArray()
                     .size(),
                 1);

        // Collects the field keys of one project's create screen for issue type 10004. It is
        // called by project id to compare two screens for the same type.
        auto screen = [&](const QString& project) {
            QStringList keys;
            for (const QJsonValue& field :
                 client.gateway("GET", "{api}issue/createmeta/" + project + "/issuetypes/10004")
                     .object()["fields"]
                     .toArray()) {
                keys << field["key"].toString();
            }
            return keys;
        };
        QVERIFY(screen("10000").contains("priority"));
        QVERIFY(!screen("10001").contains("priority"));
        // Guards the check above: a failed call would give an empty list, which lacks priority as
        // well. Finding summary shows that the screen was really read.
        QVERIFY(screen("10001").contains("summary"));

        QStringList priorities;
        for (const QJsonValue& priority : client.gateway("GET", "{api}priority").array()) {
            priorities << priority["name"].toString();
        }
        QVERIFY(priorities.contains("Medium"));
        const QJsonArray users =
            client.gateway("GET", "{api}user/assignable/search?query=&project=10000").array();
        QCOMPARE(users.size(), 3);
        // Exactly one user must have an avatarUrls object that lacks the 24x24 size. The
        // isObject() test comes first so that a user with no avatarUrls object is not counted.
        QCOMPARE(std::count_if(users.begin(), users.end(),
                               [](const QJsonValue& u) {
                                   return u["avatarUrls"].isObject() &&
                                          !u["avatarUrls"].toObject().contains("24x24");
                               }),
                 1);
        // The project is given by key here and by id above; both forms must work. Leaving it out,
        // as in the next call, is a 400 even though a query is present.
        QCOMPARE(client.gateway("GET", "{api}user/assignable/search?query=dana&project=WEB").array().size(),
                 1);
        QCOMPARE(client.gateway("GET", "{api}user/assignable/search?query=").status, 400);
        // The expected value is a JSON string. A label sent as the number 2024 would not compare
        // equal, so this pins the type as well as the text.
        QVERIFY(
            client.gateway("GET", "{api}label").object()["values"].toArray().contains(QJsonValue("2024")));

        const QJsonArray boards =
            client.gateway("GET", "{agile}board?projectKeyOrId=10000").object()["values"].toArray();
        QCOMPARE(boards.size(), 2);
        QVERIFY(boards[0].isObject() && !boards[0].toObject().contains("location"));
        // Keyed by sprint id, with one state appended for each board that lists the sprint. A
        // sprint shown on two boards therefore ends with two entries, as sprint 30 does below.
        QHash<qint64, QStringList> sprintStates;
        for (const QJsonValue& board : boards) {
            const QJsonObject sprints =
                client.gateway("GET", "{agile}board/" + QString::number(board["id"].toInteger()) + "/sprint")
                    .object();
            // Client code cannot count on a total when it pages through sprints.
            QVERIFY(!sprints.contains("total"));
            for (const QJsonValue& sprint : sprints["values"].toArray()) {
                sprintStates[sprint["id"].toInteger()] << sprint["state"].toString();
            }
        }
        QCOMPARE(sprintStates.value(30),
                 (QStringList{"future", "future"}));  // the same sprint on both boards
        QCOMPARE(sprintStates.value(11), QStringList{"closed"});
        // One seeded state is in capitals. Client code that compares states with exact case would
        // treat sprint 21 as not closed.
        QCOMPARE(sprintStates.value(21), QStringList{"CLOSED"});
        QCOMPARE(sprintStates.value(12), QStringList{"active"});
        const QJsonArray open =
            client.gateway("GET", "{agile}board/1/sprint?state=active,future").object()["values"].toArray();
        // The state parameter takes a comma-separated list, and a sprint matching either state is
        // returned.
        QCOMPARE(open.size(), 3);
        QCOMPARE(client.gateway("GET", "{agile}board/3/sprint").status, 400);  // a kanban board
        QCOMPARE(client.gateway("GET", "{agile}board/77/sprint").status, 404);
    }

    // The company project's bug screen takes two pages; its priorities are its scheme's.
    void companyCreateScreen() {
        // No maxResults is sent, so this also pins the default page of 50. The second request
        // starts at 50 and must bring the remaining 60 - 50 = 10 fields. It names the project by
        // id 10003 where this one uses the key OPS, and both must reach the same screen.
        const QJsonObject first =
            client.gateway("GET", "{api}issue/createmeta/OPS/issuetypes/10004").object();
        QCOMPARE(first["total"].toInteger(), 60);
        QCOMPARE(first["maxResults"].toInteger(), 50);
        QCOMPARE(first["fields"].toArray().size(), 50);
        const QJsonObject second =
            client.gateway("GET", "{api}issue/createmeta/10003/issuetypes/10004?startAt=50").object();
        QCOMPARE(second["startAt"].toInteger(), 50);
        QCOMPARE(second["fields"].toArray().size(), 10);
        QStringList required;
        QJsonObject priority;
        for (const QJsonValue& field : first["fields"].toArray()) {
            // A field that is required but has a default can be left out by a client, so just
            // those without one are gathered. The list compared below is ordered, so the order of
            // fields on the screen counts too.
            if (field["required"].toBool() && !field["hasDefaultValue"].toBool()) {
                required << field["key"].toString();
            }
            if (field["key"] == QJsonValue("priority")) {
                priority = field.toObject();
            }
        }
        QCOMPARE(required, (QStringList{"summary", "issuetype", "project", "components", "customfield_10040",
                                        "customfield_10041", "duedate"}));
        QStringList allowed;
        for (const QJsonValue& value : priority["allowedValues"].toArray()) {
            allowed << value["name"].toString();
        }
        QCOMPARE(allowed, (QStringList{"High", "Medium", "Low"}));
        QCOMPARE(priority["defaultValue"].toObject()["id"].toString(), "3");
        // Other types of the project keep the plain screen.
        QCOMPARE(
            client.gateway("GET", "{api}issue/createmeta/OPS/issuetypes/10005").object()["total"].toInteger(),
            8);
        const QJsonArray found = client.gateway("GET", "{api}user/search?query=dan").array();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0]["accountId"].toString(), "60a1b2c3d4e5f60718293a4b");
        QCOMPARE(client.gateway("GET", "{api}user/search").status, 400);
    }

    void verUrlProperty_data() { addVerUrlRows(); }

    void verUrlProperty() {
        QFETCH(QString, project);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const HttpResult result = client.gateway("GET", "{api}project/" + project + "/properties/verUrl");
        QCOMPARE(result.status, status);
        // An empty `body` in a row means that the status alone is checked. Otherwise both sides
        // are parsed first, so spacing and member order make no difference.
        if (!body.isEmpty()) {
            QCOMPARE(parse(result.body), parse(body));
        }
    }

    void createIssue_data() { addCreateIssueRows(); }

    void createIssue() {
        QFETCH(QByteArray, fields);
        QFETCH(int, status);
        QFETCH(QString, errorField);
        QFETCH(QByteArray, exactBody);
        // This local hides the class member `sent`, the log of calls; nothing in this case touches
        // the log.
        const QJsonObject sent = parse(fields).toObject();
        // A row is normally the bare fields object and gets wrapped here: {"summary":"x"} becomes
        // {"fields":{"summary":"x"}}. A row with an "update" member is already a whole body and
        // goes out untouched. The success path compares the stored fields with the entire row, so
        // it suits bare rows.
        const QByteArray body = sent.contains("update") ? fields : R"({"fields":)" + fields + "}";
        // Taken before the request, so that a refusal can be shown to have stored nothing. Earlier
        // cases leave issues behind, so a fixed number would not do.
        const qsizetype before =
            sandbox.control("GET", "atlassian-state").object()["issues"].toArray().size();
        const HttpResult result = client.gateway("POST", "{api}issue", body);
        QVERIFY2(result.status == status, result.body);
        if (status != 201) {
            QVERIFY(result.object()["errorMessages"].isArray());
            QVERIFY(result.object()["errors"].isObject());
            // Rows without an errorField expect the refusal in the general errorMessages list.
            // Rows with one expect a non-empty text under that field in `errors`.
            if (errorField.isEmpty()) {
                QVERIFY(!result.object()["errorMessages"].toArray().isEmpty());
            } else {
                QVERIFY2(!result.object()["errors"][errorField].toString().isEmpty(), result.body);
            }
            if (!exactBody.isEmpty()) {
                QCOMPARE(parse(result.body), parse(exactBody));
            }
            QCOMPARE(sandbox.control("GET", "atlassian-state").object()["issues"].toArray().size(), before);
            return;
        }
        const QString id = result.object()["id"].toString();
        QVERIFY(QRegularExpression("^\\d+$").match(id).hasMatch());
        QVERIFY(result.object()["self"].toString().endsWith("/ex/jira/" + kAcme + "/rest/api/3/issue/" + id));
        const QJsonObject stored = client.stateOf(id);
        QCOMPARE(stored["fields"].toObject(), sent);
        QCOMPARE(stored["key"].toString(), result.object()["key"].toString());
        // The member must be present and null: a missing one would read as undefined, which is not
        // equal to null.
        QCOMPARE(stored["sprintId"], QJsonValue(QJsonValue::Null));
        // Ties the new key to the project the issue landed in. An issue stored under project 10000
        // must have a key such as WEB-12.
        const QHash<QString, QString> keys{
            {"10000", "WEB"}, {"10001", "MOB"}, {"10002", "RES"}, {"10003", "OPS"}};
        QVERIFY(QRegularExpression("^" + keys.value(stored["projectId"].toString(), "?") + "-\\d+$")
                    .match(stored["key"].toString())
                    .hasMatch());
    }

    void attachmentUpload() {
        const QString id = client.newIssue();
        // The literal has 13 bytes, and the length of 14 takes in its closing zero byte; repeated
        // 200 times that gives 2800 bytes. Line breaks, zero bytes and lines that look like a
        // multipart boundary are all inside, so a parser that splits on text or stops at zero
        // would corrupt the file.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n--x\r\n", 14).repeated(200);
        const HttpResult result = sandbox.uploadParts(
            kApi + "issue/" + id + "/attachments", "file",
            {{"../../shot.png", "image/png", png}, {"log.txt", "text/plain", "log\n"}},
            {{"Authorization", "Bearer " + client.token.toLatin1()}, {"X-Atlassian-Token", "no-check"}});
        QCOMPARE(result.status, 200);
        const QJsonArray list = result.array();
        QCOMPARE(list.size(), 2);
        // The file was sent as ../../shot.png. The directory part must be dropped, both here and
        // on disk, where the file is read below from the issue's own directory.
        QCOMPARE(list[0]["filename"].toString(), "shot.png");
        QCOMPARE(list[0]["size"].toInteger(), png.size());
        QCOMPARE(list[0]["mimeType"].toString(), "image/png");
        QCOMPARE(list[0]["author"]["accountId"].toString(), kMyself);
        QVERIFY(list[0].toObject().contains("thumbnail"));
        QVERIFY(!list[1].toObject().contains("thumbnail"));  // only images have one
        // The +0000 is matched as literal text, so a time ending in Z or +00:00 fails. Exactly
        // three digits of milliseconds are expected before it.
        QVERIFY(
            QDateTime::fromString(list[1]["created"].toString(), "yyyy-MM-ddTHH:mm:ss.zzz+0000").isValid());
        const QStringList mismatches = typeMismatches(
            list, fixture("issue-attachments--response-200.atlassian-openapi-2022-string-created.json"));
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join('\n')));
        QCOMPARE(client.stateOf(id)["attachments"].toArray(), (QJsonArray{"shot.png", "log.txt"}));
        QFile file(dataDir.filePath("jira-attachments/" + id + "/shot.png"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Comparing the bytes on disk goes further than the size in the answer: it would also
        // catch changed line breaks or content cut and padded to the same length.
        QCOMPARE(file.readAll(), png);
        // By key too, and a second file of the same name is kept beside the first.
        const QString key = client.stateOf(id)["key"].toString();
        // The issue already holds log.txt from the first upload, so this one must come back under
        // a new name, log (2).txt.
        const HttpResult again = sandbox.uploadParts(
            kApi + "issue/" + key + "/attachments", "file", {{"log.txt", "text/plain", "2"}},
            {{"Authorization", "Bearer " + client.token.toLatin1()}, {"X-Atlassian-Token", "no-check"}});
        QCOMPARE(again.array()[0]["filename"].toString(), "log (2).txt");
    }

    void attachmentRefusals_data() { addAttachmentRefusalRows(); }

    void attachmentRefusals() {
        QFETCH(QString, issue);
        QFETCH(QString, partName);
        QFETCH(QByteArray, xsrf);
        QFETCH(int, status);
        const QString id = client.newIssue();
        QHash<QByteArray, QByteArray> headers{{"Authorization", "Bearer " + client.token.toLatin1()}};
        // Null and empty differ here: a null value leaves the header out, while an empty one is
        // sent as an empty header.
        if (!xsrf.isNull()) {
            headers.insert("X-Atlassian-Token", xsrf);
        }
        const HttpResult result =
            sandbox.uploadParts(kApi + "issue/" + issue.replace("{issue}", id) + "/attachments", partName,
                                {{"a.txt", "text/plain", "a"}}, headers);
        QCOMPARE(result.status, status);
        // The XSRF refusal has a body of its own, a single message, and not the errorMessages list
        // of the other refusals.
        if (status == 403) {
            QCOMPARE(result.object(), (QJsonObject{{"message", "XSRF check failed"}}));
        } else {
            QVERIFY(!result.object()["errorMessages"].toArray().isEmpty());
        }
        // A refusal must leave no trace on the new issue: neither an attachment in its state nor a
        // directory on disk. The sandbox therefore may not create the directory before it has
        // accepted the upload.
        QCOMPARE(client.stateOf(id)["attachments"].toArray(), QJsonArray());
        QVERIFY(!QDir(dataDir.filePath("jira-attachments/" + id)).exists());
    }

    void sprintMove_data() { addSprintMoveRows(); }

    void sprintMove() {
        QFETCH(QString, sprint);
        QFETCH(QByteArray, issues);
        QFETCH(int, status);
        const QString id = client.newIssue();
        // The row's JSON list can name the new issue by key or by id. QByteArray::replace changes
        // the array in place and returns it, so both placeholders are filled in one chain.
        issues.replace("{key}", client.stateOf(id)["key"].toString().toLatin1())
            .replace("{id}", id.toLatin1());
        const HttpResult result =
            client.gateway("POST", "{agile}sprint/" + sprint + "/issue", R"({"issues":)" + issues + "}");
        QCOMPARE(result.status, status);
        if (status == 204) {
            QVERIFY(result.body.isEmpty());
            QCOMPARE(client.stateOf(id)["sprintId"].toInteger(), sprint.toLongLong());
        } else {
            QVERIFY(!result.object()["errorMessages"].toArray().isEmpty());
            // A new issue starts with a null sprint. If a row lists this issue beside one that is
            // invalid, the refusal must not have moved it either.
            QVERIFY(client.stateOf(id)["sprintId"].isNull());
        }
    }

    // Issue properties given at creation are kept, as the EntityProperty rules allow them.
    void issuePropertiesAtCreation_data() {
        QTest::addColumn<QByteArray>("properties");
        QTest::addColumn<int>("status");
        QTest::newRow("one property")
            << QByteArray(R"([{"key":"quibbet.report","value":{"reportId":"r-1"}}])") << 201;
        QTest::newRow("a bare value") << QByteArray(R"([{"key":"n","value":7}])") << 201;
        QTest::newRow("not a list") << QByteArray(R"({"key":"a","value":1})") << 400;
        QTest::newRow("no value") << QByteArray(R"([{"key":"a"}])") << 400;
        QTest::newRow("another member") << QByteArray(R"([{"key":"a","value":1,"self":"x"}])") << 400;
        QTest::newRow("empty key") << QByteArray(R"([{"key":"","value":1}])") << 400;
        QTest::newRow("key of 256") << "[{\"key\":\"" + QByteArray(256, 'k') + "\",\"value\":1}]" << 400;
        // The letters alone make 32768 characters, and the two quotes of the JSON string bring the
        // value to 32770. The row is over the limit because the serialized value is measured, not
        // just the text.
        QTest::newRow("value over 32768")
            << "[{\"key\":\"a\",\"value\":\"" + QByteArray(32768, 'v') + "\"}]" << 400;
    }
    void issuePropertiesAtCreation() {
        QFETCH(QByteArray, properties);
        QFETCH(int, status);
        const qsizetype before =
            sandbox.control("GET", "atlassian-state").object()["issues"].toArray().size();
        // The row's text is pasted into the body unparsed, so malformed rows such as a plain
        // object in place of the list reach the sandbox as written.
        const HttpResult result = client.gateway(
            "POST", "{api}issue",
            R"({"fields":{"project":{"id":"10000"},"issuetype":{"id":"10004"},"summary":"With a property"},)"
            R"("properties":)" +
                properties + "}");
        QVERIFY2(result.status == status, result.body);
        if (status != 201) {
            QVERIFY(!result.object()["errorMessages"].toArray().isEmpty());
            QCOMPARE(sandbox.control("GET", "atlassian-state").object()["issues"].toArray().size(), before);
            return;
        }
        const QJsonObject sent = parse(properties).toArray()[0].toObject();
        // The list sent is stored as one object keyed by property name: [{"key":"n","value":7}]
        // becomes {"n":7}. Just the first entry is compared, so a successful row must hold exactly
        // one property.
        QCOMPARE(client.stateOf(result.object()["id"].toString())["properties"].toObject(),
                 (QJsonObject{{sent["key"].toString(), sent["value"]}}));
    }

    // The enhanced search, for the JQL the app sends: the caller's issues in a
    // project since a date (read in the caller's own time zone), with the
    // properties asked for, page by page.
    void jqlSearch() {
        // Issues made by earlier cases have the same creator and can be in the same project. The
        // unique marker, stored as a property, tells this case's three apart from them.
        const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QStringList made;
        for (int i = 0; i < 3; ++i) {
            const HttpResult created = client.gateway(
                "POST", "{api}issue",
                R"({"fields":{"project":{"id":"10001"},"issuetype":{"id":"10004"},"summary":"Found )" +
                    QByteArray::number(i) +
                    R"("},"properties":[{"key":"quibbet.report","value":{"reportId":")" + marker.toLatin1() +
                    R"("}}]})");
            QCOMPARE(created.status, 201);
            made << created.object()["id"].toString();
        }
        // The JQL is percent-encoded but `extra` is appended as it stands, so it has to begin with
        // & and be valid in a URL.
        auto search = [&](const QString& jql, const QString& extra = {}) {
            return client.gateway("GET", "{api}search/jql?jql=" + QUrl::toPercentEncoding(jql) + extra);
        };
        const QString own = "project = 10001 AND creator = currentUser() AND created >= ";
        // Robin's clock is Berlin's: half an hour after now in UTC is earlier than now there.
        const QString soonInUtc = QDateTime::currentDateTimeUtc().addSecs(1800).toString("yyyy-MM-dd HH:mm");
        const HttpResult all =
            search(own + "\"" + soonInUtc + "\"", "&fields=summary&properties=quibbet.report");
        QCOMPARE(all.status, 200);
        QCOMPARE(all.object()["isLast"].toBool(), true);
        QVERIFY(!all.object().contains("nextPageToken"));  // left out on the last page, as Jira does
        QStringList found;
        QStringList marked;
        for (const QJsonValue& issue : all.object()["issues"].toArray()) {
            found << issue["id"].toString();
            if (issue["properties"]["quibbet.report"]["reportId"].toString() == marker) {
                marked << issue["id"].toString();
            }
            QVERIFY(issue["fields"].toObject().contains("summary"));
            QVERIFY(!issue["fields"].toObject().contains("description"));
        }
        // Without ORDER BY the most recently updated come first.
        std::reverse(made.begin(), made.end());
        QCOMPARE(marked, made);
        QCOMPARE(search(own + "\"2999/01/01\"").object()["issues"].toArray().size(), 0);
        // Uses the project key, an unquoted date and no creator. The equal count holds as long as
        // the project's issues are all this user's and recent enough for the first search, which
        // reaches back just half an hour when Berlin is on winter time.
        QCOMPARE(search("project = MOB AND created >= 2000-01-01").object()["issues"].toArray().size(),
                 found.size());
        // No property asked for, none shown; only ids without fields.
        const QJsonObject bare = search(own + "\"2000-01-01 00:00\"").object()["issues"][0].toObject();
        QVERIFY(!bare.contains("properties") && !bare.contains("fields") && bare.contains("id"));

        QStringList paged;
        QString token;
        // Asks for one issue per page, so there must be exactly as many pages as issues found.
        // Each token leads to the next page, and a missing one reads as an empty string, which may
        // happen on the last page only. The final comparison shows that paging neither skips,
        // repeats nor reorders.
        for (qsizetype page = 0; page < found.size(); ++page) {
            const QJsonObject answer =
                search(own + "\"2000-01-01 00:00\"",
                       "&maxResults=1" + (token.isEmpty() ? QString() : "&nextPageToken=" + token))
                    .object();
            paged << answer["issues"][0]["id"].toString();
            const bool last = page == found.size() - 1;
            QCOMPARE(answer["isLast"].toBool(), last);
            token = answer["nextPageToken"].toString();
            QCOMPARE(token.isEmpty(), last);
        }
        QCOMPARE(paged, found);
    }

    // Anything past what the sandbox reads is refused as Jira refuses JQL it cannot run.
    void jqlSearchRefusals_data() {
        QTest::addColumn<QString>("query");
        // Encoding lets characters such as % and quotes arrive intact, so a row is refused for its
        // JQL and not for a broken URL: % travels as %25.
        auto jql = [](const char* text) -> QString {
            return "jql=" + QString::fromLatin1(QUrl::toPercentEncoding(text));
        };
        QTest::newRow("no JQL") << QString();
        QTest::newRow("unbounded") << jql("creator = currentUser()");
        QTest::newRow("order by, no direction") << jql("project = 10000 ORDER BY created");
        QTest::newRow("order by another field") << jql("project = 10000 ORDER BY priority DESC");
        QTest::newRow("order by, then a clause") << jql("project = 10000 ORDER BY updated DESC AND text ~ a");
        QTest::newRow("order by, dangling comma") << jql("project = 10000 ORDER BY updated DESC,");
        QTest::newRow("or") << jql("project = 10000 OR project = 10001");
        QTest::newRow("summary search") << jql("project = 10000 AND summary ~ crash");
        QTest::newRow("text with =") << jql("project = 10000 AND text = crash");
        QTest::newRow("empty text") << jql("project = 10000 AND text ~ \"\"");
        QTest::newRow("text of no words") << jql("project = 10000 AND text ~ \"?!\"");
        QTest::newRow("two text clauses") << jql("project = 10000 AND text ~ a AND text ~ b");
        QTest::newRow("illegal escape") << jql("project = 10000 AND text ~ \"a\\qb\"");
        QTest::newRow("short unicode escape") << jql("project = 10000 AND text ~ \"\\u00e\"");
        // What arrives is "crash\" with the backslash escaping the last quote, so the string never
        // closes.
        QTest::newRow("quote escaped to the end") << jql("project = 10000 AND text ~ \"crash\\\"");
        QTest::newRow("unknown status category") << jql("project = 10000 AND statusCategory = Closed");
        QTest::newRow("status category with ~") << jql("project = 10000 AND statusCategory ~ Done");
        QTest::newRow("creator by id") << jql("project = 10000 AND creator = x");
        QTest::newRow("malformed date") << jql("project = 10000 AND created >= \"May 1\"");
        QTest::newRow("unknown project") << jql("project = NOPE");
        QTest::newRow("reserved character") << jql("project = 10000 AND created >= %");
        QTest::newRow("open quote") << jql("project = \"10000");
        QTest::newRow("six properties") << jql("project = 10000") + "&properties=a,b,c,d,e,f";
        QTest::newRow("foreign page token") << jql("project = 10000") + "&nextPageToken=EgQIlMIC";
    }
    void jqlSearchRefusals() {
        QFETCH(QString, query);
        const HttpResult result = client.gateway("GET", "{api}search/jql?" + query);
        QCOMPARE(result.status, 400);
        QVERIFY2(!result.object()["errorMessages"].toArray().isEmpty(), result.body);
    }

    // GET issue with fields=attachment lists what was uploaded, in Jira's attachment shape.
    void issueAttachmentsAreRead() {
        const QString id = client.newIssue();
        QCOMPARE(sandbox
                     .uploadParts(kApi + "issue/" + id + "/attachments", "file",
                                  {{"attachment1_log.txt", "text/plain", "log\n"}},
                                  {{"Authorization", "Bearer " + client.token.toLatin1()},
                                   {"X-Atlassian-Token", "no-check"}})
                     .status,
                 200);
        const HttpResult result = client.gateway("GET", "{api}issue/" + id + "?fields=attachment");
        QCOMPARE(result.status, 200);
        QCOMPARE(result.object()["id"].toString(), id);
        const QJsonObject fields = result.object()["fields"].toObject();
        // Comparing the complete key list shows that fields=attachment limits the answer, as a
        // contains() check would not.
        QCOMPARE(fields.keys(), QStringList{"attachment"});
        const QJsonArray attachments = fields["attachment"].toArray();
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments[0]["filename"].toString(), "attachment1_log.txt");
        QCOMPARE(attachments[0]["size"].toInteger(), 4);
        const QStringList mismatches = typeMismatches(
            attachments,
            fixture("issue-attachments--response-200.atlassian-openapi-2022-string-created.json"));
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join('\n')));
        QCOMPARE(client.gateway("GET", "{api}issue/99999?fields=attachment").status, 404);
    }

    // A held answer: Jira does the work at once, the client hears of it only on release.
    void heldAnswerIsMadeAtOnceAndSentOnRelease() {
        // The injection has to be in place before the request goes out. The request then uses
        // start(), since send() waits for an answer that is not coming until the release.
        QCOMPARE(
            sandbox.control("POST", "inject", {{"path", QString(kApi + "issue")}, {"hold", true}}).status,
            200);
        const qsizetype before =
            sandbox.control("GET", "atlassian-state").object()["issues"].toArray().size();
        QNetworkReply* held = sandbox.start(
            "POST", kApi + "issue",
            R"({"fields":{"project":{"id":"10000"},"issuetype":{"id":"10004"},"summary":"Held"}})",
            {{"Authorization", "Bearer " + client.token.toLatin1()}, {"Content-Type", "application/json"}});
        // Polls because the request is still under way when start() returns. Once the count has
        // grown while the reply is unfinished, the work is shown to come before the answer.
        QTRY_COMPARE(sandbox.control("GET", "atlassian-state").object()["issues"].toArray().size(),
                     before + 1);
        QVERIFY(!held->isFinished());
        QCOMPARE(sandbox.control("POST", "release-held").object()["released"].toInt(), 1);
        const HttpResult answer = SandboxHarness::finish(held);
        QCOMPARE(answer.status, 201);
        const QJsonObject stored = client.stateOf(answer.object()["id"].toString());
        QCOMPARE(stored["fields"]["summary"].toString(), QString("Held"));
        // Holding an answer and hanging up exclude each other, so the combination is refused when
        // it is injected.
        QCOMPARE(
            sandbox.control("POST", "inject", QJsonObject{{"path", "/x"}, {"hold", true}, {"hangUp", true}})
                .status,
            400);
    }

    void injectionsAndLogCoverAtlassianPaths() {
        const QString path = kApi + "issue";
        QCOMPARE(
            sandbox
                .control("POST", "inject",
                         {{"path", path}, {"status", 429}, {"headers", QJsonObject{{"Retry-After", "3"}}}})
                .status,
            200);
        // The log indexes below count from here.
        QCOMPARE(sandbox.control("POST", "clear-requests").status, 200);
        const HttpResult limited = client.gateway("POST", "{api}issue", "{}");
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.headers.value("retry-after"), QByteArray("3"));
        // The same call now gets the sandbox's own refusal of an empty body, which shows that an
        // injection serves one request.
        QCOMPARE(client.gateway("POST", "{api}issue", "{}").status, 400);  // the injection is used up
        // On a raw connection: a client library may send again what met a hang-up.
        QCOMPARE(sandbox.control("POST", "inject", {{"path", path}, {"hangUp", true}}).status, 200);
        const QByteArray request = "POST " + path.toLatin1() +
                                   " HTTP/1.1\r\nHost: sandbox\r\nContent-Type: application/json\r\n"
                                   "Content-Length: 2\r\n\r\n{}";
        // With expectClose set, the exchange reads until the server closes or goes quiet, so
        // `closed` reports the hang-up itself.
        QVERIFY(sandbox.raw({request}, 1, true).closed);
        const QJsonArray log = sandbox.control("GET", "requests").array();
        // The three are the canned 429, the real 400 and the hang-up. The inject call made between
        // them is absent, so control calls are not logged.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0]["path"].toString(), path);
        QCOMPARE(log[0]["headers"]["authorization"].toString(), "Bearer " + client.token);
        // Each with its answer; those a test made up or cut short are marked as not the sandbox's Jira.
        QCOMPARE(log[0]["status"].toInt(), 429);
        QCOMPARE(log[0]["answerUnchecked"].toString(), "canned");
        QCOMPARE(log[1]["status"].toInt(), 400);
        QVERIFY(!log[1].toObject().contains("answerUnchecked"));
        QVERIFY(parse(log[1]["answer"].toString().toUtf8())["errors"].isObject());
        // No answer was sent, so there is no status to log. In the last case such an entry reads
        // as status 0 and falls outside the 2xx check.
        QVERIFY(!log[2].toObject().contains("status"));
        QCOMPARE(log[2]["answerUnchecked"].toString(), "hang-up");
    }

    // Run last. Every call the cases above sent that the sandbox took (a 2xx
    // answer), with the answer, is held against Atlassian's OpenAPI documents:
    // what the sandbox accepts must be a call Jira documents, and its answers
    // the shapes Jira documents. The refusals above are left out on purpose.
    void acceptedCallsAndAnswersAreDocumented() {
        // Nothing to check would pass too: every success but 204 must carry its answer.
        QVERIFY(!sent.isEmpty());
        // `sent` is filled by cleanup() after earlier cases, so running this case alone fails on
        // the emptiness check above.
        for (const QJsonValue& entry : sent) {
            const int status = entry["status"].toInt();
            QVERIFY2(status < 200 || status >= 300 || status == 204 || entry["answer"].isString(),
                     qPrintable(entry["path"].toString()));
        }
        // The sandbox still serves the old priority list, which the cases above read; the app
        // takes priorities from the create screen instead.
        const QStringList problems = quibbet::test::jiraConformanceProblems(
            sent, {"--only-success", "--allow-deprecated", "GET /rest/api/3/priority"});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the generated .moc has to be included below,
// after the class; without it the meta-object code would be missing at link time.
QUIBBET_TEST_MAIN(TestSandboxJira)
#include "tst_sandbox_jira.moc"
