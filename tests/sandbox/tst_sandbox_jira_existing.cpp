/*
 * Starts one sandbox on a temporary directory and checks its Jira answers over HTTP, comparing
 * what a client is told with what the control interface says is stored. The cases share that
 * sandbox and its data, so issues made by one case are still there for the next, and expected
 * counts and orders depend on it. After each case the logged calls are moved into one growing
 * list. The last case holds that list against the documented API, which is why it has to stay at
 * the end.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include "atlassian_support.h"
#include "jira_conformance.h"
#include "test_main.h"

using namespace sandbox_test;

namespace {

// Exactly three millisecond digits and a literal +0000 are required, so a time ending in Z or in
// +00:00 fails.
const QRegularExpression kJiraTime("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\+0000$");

// Builds the smallest document that says something: one paragraph holding one text node. An empty
// text is passed through unchanged, and one refusal row uses that to get an invalid document.
QByteArray doc(const QString& text) {
    const QJsonObject paragraph{{"type", "paragraph"},
                                {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}};
    return QJsonDocument(QJsonObject{{"type", "doc"}, {"version", 1}, {"content", QJsonArray{paragraph}}})
        .toJson(QJsonDocument::Compact);
}

// The properties are spliced in as raw JSON, so the caller must pass a complete value. When they
// are empty the member is left out altogether, not sent as null or as an empty list.
QByteArray commentBody(const QString& text, const QByteArray& properties = {}) {
    const QByteArray withProperties = properties.isEmpty() ? QByteArray() : R"(,"properties":)" + properties;
    return R"({"body":)" + doc(text) + withProperties + "}";
}

// The id goes between the quotes unescaped, so it must be Latin-1 without quotes or backslashes,
// as "r-1" and UUIDs are.
QByteArray reportProperty(const QString& reportId) {
    return R"([{"key":"quibbet.report","value":{"reportId":")" + reportId.toLatin1() + R"("}}])";
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
// An item without an id adds an empty string and makes the comparison fail.
QStringList idsOf(const QJsonArray& list) {
    QStringList ids;
    for (const QJsonValue& item : list) {
        ids << item["id"].toString();
    }
    return ids;
}

}  // namespace

// The sandbox's existing issues as a client meets them when it suggests
// similar issues and adds a report to one: their statuses, the text search
// over them, and comments with their properties, kept once even when the
// answer to adding one is lost.
class TestSandboxJiraExisting : public QObject {
    Q_OBJECT
    QTemporaryDir dataDir;
    // Declaration order matters here: the client is built from the sandbox, so it comes after it.
    // Members are destroyed in reverse, so the data directory outlives both.
    SandboxHarness sandbox;
    AtlassianClient client{sandbox};
    // Filled by cleanup() and read by the last case alone.
    QJsonArray sent;  // every case's logged calls with their answers, in order

    // Only the JQL is percent-encoded. The extra part is appended as it stands, so it must start
    // with '&' and be encoded already.
    HttpResult search(const QString& jql, const QString& extra = QString()) {
        return client.gateway("GET", "{api}search/jql?jql=" + QUrl::toPercentEncoding(jql) + extra);
    }
    HttpResult comment(const QString& issue, const QByteArray& body, const QString& query = QString()) {
        return client.gateway("POST", "{api}issue/" + issue + "/comment" + query, body);
    }
    QJsonObject comments(const QString& issue, const QString& query = QString()) {
        return client.gateway("GET", "{api}issue/" + issue + "/comment" + query).object();
    }
    // The control interface's view of the seeded issues, taken before and after a refused call to
    // show that none of them changed.
    QJsonArray seededIssues() {
        return sandbox.control("GET", "atlassian-state").object()["seededIssues"].toArray();
    }

private Q_SLOTS:
    // Qt Test runs this once before the cases and runs none of them if it fails, so they can rely
    // on a started sandbox and a non-empty token.
    void initTestCase() {
        QVERIFY(dataDir.isValid());
        QVERIFY2(sandbox.start(dataDir.path(), kClient), qPrintable("first line: " + sandbox.firstLine()));
        client.token = client.issueTokens()["access_token"].toString();
        QVERIFY(!client.token.isEmpty());
    }

    // Runs before every data row. An injection left over from a row that failed early would
    // otherwise hit a call of the next one.
    void init() { QCOMPARE(sandbox.control("POST", "clear-injections").status, 200); }

    // Runs after every data row, failed ones included. The log is copied first and cleared
    // afterwards; without the clearing, the next row would append the same calls to the list
    // again.
    void cleanup() {
        for (const QJsonValue& entry : sandbox.control("GET", "requests").array()) {
            sent.append(entry);
        }
        QCOMPARE(sandbox.control("POST", "clear-requests").status, 200);
    }

    // Each status in Jira's StatusDetails shape, its category as Jira Cloud's own.
    void statuses_data() {
        QTest::addColumn<QString>("issue");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("categoryId");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("updated");
        QTest::newRow("to do") << "WEB-1"
                               << "To Do"
                               << "new" << 2 << "blue-gray"
                               << "2024-04-18T14:02:00.000+0000";
        QTest::newRow("in progress") << "WEB-2"
                                     << "In Progress"
                                     << "indeterminate" << 4 << "yellow"
                                     << "2024-04-23T08:30:00.000+0000";
        // Addressed by its numeric id where the rows above use keys, so both forms of the path are
        // covered.
        QTest::newRow("done") << "9003"
                              << "Done"
                              << "done" << 3 << "green"
                              << "2024-03-27T16:45:00.000+0000";
        // The braces mark values not known yet when the rows are built: the issue is made in the
        // test function, and its creation time is read from the answer.
        QTest::newRow("made now") << "{new}"
                                  << "To Do"
                                  << "new" << 2 << "blue-gray"
                                  << "{created}";
    }
    void statuses() {
        QFETCH(QString, issue);
        QFETCH(QString, name);
        QFETCH(QString, category);
        QFETCH(int, categoryId);
        QFETCH(QString, color);
        QFETCH(QString, updated);
        // QFETCH gives a local copy, so putting the real id in place of the marker leaves the
        // row's data alone.
        if (issue == "{new}") {
            issue = client.newIssue();
        }
        const QJsonObject fields =
            client.gateway("GET", "{api}issue/" + issue + "?fields=status,updated,created")
                .object()["fields"]
                .toObject();
        const QJsonObject status = fields["status"].toObject();
        QCOMPARE(status["name"].toString(), name);
        // The status id has to be a JSON string, while the category id compared below is a number.
        QVERIFY(status["id"].isString() &&
                status["self"].toString().endsWith("/status/" + status["id"].toString()));
        // Comparing the whole object also catches surplus members. The address in "self" is copied
        // from the answer because its full form isn't fixed here; the check after the comparison
        // covers its ending.
        const QJsonObject expected{{"id", categoryId},
                                   {"key", category},
                                   {"colorName", color},
                                   {"name", name},
                                   {"self", status["statusCategory"]["self"]}};
        QCOMPARE(status["statusCategory"].toObject(), expected);
        QVERIFY(status["statusCategory"]["self"].toString().endsWith("/statuscategory/" +
                                                                     QString::number(categoryId)));
        QVERIFY2(kJiraTime.match(fields["updated"].toString()).hasMatch(),
                 qPrintable(fields["updated"].toString()));
        // A new issue must not look changed: its update time equals its creation time. The seeded
        // issues have fixed times, which the search order relies on.
        QCOMPARE(fields["updated"].toString(),
                 updated == "{created}" ? fields["created"].toString() : updated);
    }

    // The examples stay apart from what a test makes, so that counting and finding what it made still work.
    void seededIssuesAreApart() {
        const QString made = client.newIssue();
        const QJsonObject state = sandbox.control("GET", "atlassian-state").object();
        QStringList seededKeys;
        for (const QJsonValue& issue : state["seededIssues"].toArray()) {
            seededKeys << issue["key"].toString();
        }
        // Exact list in exact order. Another seeded issue means changing it, and for the WEB
        // project also the bound of 6 below.
        QCOMPARE(seededKeys, (QStringList{"WEB-1", "WEB-2", "WEB-3", "WEB-4", "WEB-5", "WEB-6", "OPS-1"}));
        QVERIFY(!idsOf(state["seededIssues"].toArray()).contains(made));
        // Issues made by earlier cases are in this list too, so the new one is looked for at the
        // end, not at the start.
        QCOMPARE(idsOf(state["issues"].toArray()).last(), made);
        const QString key = state["issues"].toArray().last()["key"].toString();
        // Seeded issues take WEB-1 to WEB-6, so the first free key is WEB-7. For that key,
        // section() gives "7"; a part that isn't a number becomes 0 and fails as well.
        QVERIFY2(key.startsWith("WEB-") && key.section('-', 1).toInt() > 6, qPrintable(key));
        QCOMPARE(state["issues"].toArray().last()["status"]["category"].toString(), "new");
        // Index 1 is WEB-2 by the order checked above, the issue that the search for words of a
        // comment expects to find.
        QCOMPARE(state["seededIssues"][1]["comments"].toArray().size(), 1);
    }

    // The text search as the similar-issues suggestion uses it: every word, whole words only, in any case,
    // open ones alone when asked; newest change first unless ordered otherwise.
    void textSearch_data() {
        QTest::addColumn<QString>("jql");
        QTest::addColumn<QStringList>("keys");
        // Lets a row give its keys as a plain braced list. An empty list means the search must
        // succeed and find nothing.
        auto row = [](const char* name, const QString& jql, const QStringList& keys) {
            QTest::newRow(name) << jql << keys;
        };
        // OPS-1 contains "checkout" as well, so without the project clause it would turn up in
        // these results. The lists are exact: a WEB issue made by an earlier case with the same
        // words would break them.
        const QString web = "project = WEB AND ";
        // WEB-3 matches the word but is done, so it drops out. WEB-2 was changed on 23 April and
        // WEB-1 on 18 April, hence WEB-2 first.
        row("open ones", web + "statusCategory != Done AND text ~ \"checkout\"", {"WEB-2", "WEB-1"});
        row("closed ones too without a status clause", web + "text ~ checkout", {"WEB-2", "WEB-1", "WEB-3"});
        row("closed ones only", web + "statusCategory = Done AND text ~ 'checkout'", {"WEB-3"});
        row("category by key, any case", web + "statuscategory = \"DONE\" AND text ~ checkout", {"WEB-3"});
        row("category by name, quoted", web + "statusCategory = 'to do' AND text ~ checkout", {"WEB-1"});
        row("category by id", web + "statusCategory = 4 AND text ~ checkout", {"WEB-2"});
        row("excluded by name", web + "statusCategory != \"To Do\" AND text ~ checkout", {"WEB-2", "WEB-3"});
        row("every word must occur", web + "text ~ \"checkout safari\"", {"WEB-2"});
        // The row above finds WEB-2 with two of these words. One more word that WEB-2 lacks must
        // empty the result, not merely rank it lower.
        row("one word missing", web + "text ~ \"checkout coupon safari\"", {});
        row("any case, any order", web + "text ~ \"SAFARI Checkout\"", {"WEB-2"});
        row("words of the description", web + "text ~ \"expiry date\"", {"WEB-1"});
        row("words of a comment", web + "text ~ \"TypeError macOS\"", {"WEB-2"});
        row("whole words only", web + "text ~ \"check\"", {});
        row("no match", web + "text ~ \"refund\"", {});
        row("non-ASCII, other case", web + "text ~ \"überweisung\"", {"WEB-4"});
        // The umlaut is written as U followed by a combining diaeresis, and must match the same
        // issue as the single-character form. The literal is split because the "be" after \x88
        // would otherwise be read as more hex digits.
        row("non-ASCII, decomposed",
            web + QString::fromUtf8("text ~ \"U\xcc\x88"
                                    "berweisung\""),
            {"WEB-4"});
        // After C++ unescaping the JQL reads "loading=\"lazy\"", so the inner quotes must not end
        // the string.
        row("escaped quotes", web + "text ~ \"loading=\\\"lazy\\\"\"", {"WEB-5"});
        // The JQL ends in two backslashes and a quote. The pair is one literal backslash, so the
        // quote does close the string; a parser looking only at the character before the quote
        // would run past the end.
        row("escaped backslash before the closing quote", web + "text ~ \"catalog img\\\\\"", {"WEB-5"});
        row("AND is a word", web + "text ~ \"Chrome AND Firefox\"", {"WEB-2"});
        // If OR worked as an operator inside the quotes, "Chrome" alone would bring up WEB-2, as
        // the row above shows.
        row("OR is a word", web + "text ~ \"Chrome OR Opera\"", {});
        row("NOT is a word", web + "text ~ \"NOT found\"", {"WEB-5"});
        row("another project", "project = OPS AND text ~ checkout", {"OPS-1"});
        // The project is given by its numeric id here, and the clauses stand in the other order.
        row("text clause first", "text ~ safari AND project = 10000", {"WEB-2"});
        // The result differs from the default order of WEB-2, WEB-1, WEB-3, so a clause that was
        // ignored would show.
        row("order by created", web + "text ~ checkout ORDER BY created DESC", {"WEB-1", "WEB-2", "WEB-3"});
        row("order by updated ascending", web + "text ~ checkout order by updated asc",
            {"WEB-3", "WEB-1", "WEB-2"});
        row("two orders", web + "text ~ checkout ORDER BY updated DESC, created ASC",
            {"WEB-2", "WEB-1", "WEB-3"});
    }
    void textSearch() {
        QFETCH(QString, jql);
        QFETCH(QStringList, keys);
        // Twenty is well above the longest expected list, so every row fits one page and must
        // report it as the last.
        const HttpResult result = search(jql, "&fields=summary,status,updated&maxResults=20");
        QVERIFY2(result.status == 200, result.body);
        QStringList found;
        for (const QJsonValue& issue : result.object()["issues"].toArray()) {
            found << issue["key"].toString();
            // keys() returns the names sorted, so the expected list is alphabetical and not in the
            // order requested. Being exact, it also fails on fields nobody asked for.
            QCOMPARE(issue["fields"].toObject().keys(), (QStringList{"status", "summary", "updated"}));
            // Applies to the "open ones" row alone; the row excluding "To Do" has a quote after
            // the operator and doesn't match.
            if (jql.contains("!= Done")) {
                QVERIFY(issue["fields"]["status"]["statusCategory"]["key"].toString() != "done");
            }
        }
        QCOMPARE(found, keys);
        QCOMPARE(result.object()["isLast"].toBool(), true);
    }

    // Pages of a text search; 5000 ids a page, but at most 100 issues with fields.
    void searchPages() {
        // Three issues match, so pages of two split them into two and one.
        const QString jql = "project = WEB AND text ~ checkout";
        const QJsonObject first = search(jql, "&maxResults=2&fields=summary").object();
        QCOMPARE(first["issues"].toArray().size(), 2);
        QCOMPARE(first["isLast"].toBool(), false);
        const QJsonObject second =
            search(jql, "&maxResults=2&fields=summary&nextPageToken=" + first["nextPageToken"].toString())
                .object();
        QCOMPARE(second["issues"][0]["key"].toString(), "WEB-3");
        QCOMPARE(second["isLast"].toBool(), true);
        // One more than the limit of 100 issues with fields, the smallest number that shows it.
        // The exact counts below need the MOB project to be empty before this loop, so no earlier
        // case may add issues there.
        for (int i = 0; i < 101; ++i) {
            QVERIFY(!client.newIssue("10001").isEmpty());
        }
        const QJsonObject ids = search("project = MOB", "&maxResults=5000").object();
        QCOMPARE(ids["issues"].toArray().size(), 101);
        QCOMPARE(ids["isLast"].toBool(), true);
        QVERIFY(!ids["issues"][0].toObject().contains("fields"));
        // Same page size as before, but asking for a field brings the limit in: 100 of the 101
        // issues come back and one is left for another page.
        const QJsonObject withFields = search("project = MOB", "&maxResults=5000&fields=summary").object();
        QCOMPARE(withFields["issues"].toArray().size(), 100);
        QCOMPARE(withFields["isLast"].toBool(), false);
    }

    // Comments as getComments and the control interface give them back, with the
    // properties a client finds its own comment by.
    void commentsAreAddedAndListed() {
        // Calls below use the id and the key in turn, to show that both reach the same issue.
        const QString id = client.newIssue();
        const QString key = client.stateOf(id)["key"].toString();
        // This format has neither dashes nor braces, so the marker is one unbroken word for the
        // whole-word search near the end.
        const QString marker = QUuid::createUuid().toString(QUuid::Id128);
        const HttpResult first = comment(id, commentBody("Seen again " + marker, reportProperty("r-1")));
        QVERIFY2(first.status == 201, first.body);
        const QJsonObject answer = first.object();
        const QString firstId = answer["id"].toString();
        QVERIFY(QRegularExpression("^\\d+$").match(firstId).hasMatch());
        QVERIFY(answer["self"].toString().endsWith("/rest/api/3/issue/" + id + "/comment/" + firstId));
        QCOMPARE(answer["author"]["accountId"].toString(), kMyself);
        QCOMPARE(answer["updateAuthor"], answer["author"]);
        QVERIFY(!answer["author"].toObject().contains("locale"));  // UserDetails, not User
        QCOMPARE(answer["body"], parse(doc("Seen again " + marker)));
        QVERIFY(kJiraTime.match(answer["created"].toString()).hasMatch());
        QCOMPARE(answer["updated"], answer["created"]);
        QCOMPARE(answer["jsdPublic"].toBool(), true);
        QVERIFY(!answer.contains("properties"));  // only when expanded
        const QString secondId = comment(key, commentBody("No property")).object()["id"].toString();
        // Two properties, one with a list as its value, to check that any JSON value and the given
        // order survive.
        const QByteArray two =
            R"([{"key":"b","value":[1,"x"]},{"key":"quibbet.report","value":{"reportId":"r-3"}}])";
        const QString thirdId =
            comment(id, commentBody("Two", two), "?expand=properties").object()["id"].toString();
        QVERIFY(firstId != secondId && secondId != thirdId && firstId != thirdId);

        const QJsonObject page = comments(key);
        QCOMPARE(page["total"].toInteger(), 3);
        QCOMPARE(page["startAt"].toInteger(), 0);
        QCOMPARE(page["maxResults"].toInteger(), 5000);
        QCOMPARE(idsOf(page["comments"].toArray()), (QStringList{firstId, secondId, thirdId}));
        QVERIFY(!page["comments"][0].toObject().contains("properties"));
        const QJsonArray expanded = comments(id, "?expand=properties")["comments"].toArray();
        QCOMPARE(expanded[0]["properties"].toArray(), parse(reportProperty("r-1")).toArray());
        QCOMPARE(expanded[1]["properties"].toArray(), QJsonArray());
        QCOMPARE(expanded[2]["properties"].toArray(), parse(two).toArray());
        QCOMPARE(idsOf(comments(id, "?orderBy=-created")["comments"].toArray()),
                 (QStringList{thirdId, secondId, firstId}));
        // The plus sign is encoded because a bare one in a query can be read as a space.
        QCOMPARE(idsOf(comments(id, "?orderBy=%2Bcreated")["comments"].toArray()),
                 (QStringList{firstId, secondId, thirdId}));
        // startAt counts from zero, so 1 gives the second comment. The total still counts all
        // three, not just this page.
        const QJsonObject middle = comments(id, "?startAt=1&maxResults=1");
        QCOMPARE(idsOf(middle["comments"].toArray()), QStringList{secondId});
        QCOMPARE(middle["total"].toInteger(), 3);

        const QJsonArray stored = client.stateOf(id)["comments"].toArray();
        QCOMPARE(idsOf(stored), (QStringList{firstId, secondId, thirdId}));
        // The control interface shows properties as an object by key, unlike the list of key and
        // value pairs in the API's answer.
        QCOMPARE(stored[0]["properties"].toObject(),
                 (QJsonObject{{"quibbet.report", QJsonObject{{"reportId", "r-1"}}}}));
        QCOMPARE(stored[0]["body"], answer["body"]);
        QCOMPARE(stored[0]["authorId"].toString(), kMyself);

        // The issue changed, its comment field lists them, and the text search finds their words.
        const QJsonObject fields = client.gateway("GET", "{api}issue/" + id + "?fields=updated,comment")
                                       .object()["fields"]
                                       .toObject();
        // Adding a comment counts as a change of the issue, so its update time is that of the
        // latest comment.
        QCOMPARE(client.stateOf(id)["updated"].toString(), stored[2]["created"].toString());
        QCOMPARE(fields["comment"]["total"].toInteger(), 3);
        QCOMPARE(idsOf(fields["comment"]["comments"].toArray()), (QStringList{firstId, secondId, thirdId}));
        // The words are in another order and case than in the comment. The marker is new on every
        // run, so only this issue can match.
        const QJsonArray found =
            search("project = WEB AND text ~ \"" + marker + " again\"").object()["issues"].toArray();
        QCOMPARE(idsOf(found), QStringList{id});
        // Newest change first: the issue just commented on leads the project's open issues.
        QCOMPARE(search("project = WEB AND statusCategory != Done").object()["issues"][0]["id"].toString(),
                 id);
    }

    // Refused as Jira refuses them, with nothing stored.
    void commentRefusals_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>(
            "message");  // errors.comment, or the one errorMessages entry when it ends in '.'
        const QString own = "{api}issue/{issue}/comment";
        auto row = [](const char* name, const QByteArray& method, const QString& path, const QByteArray& body,
                      int status, const QString& message = {}) {
            QTest::newRow(name) << method << path << body << status << message;
        };
        // Takes raw JSON, so a row can send null, a string or a broken document as the body.
        auto body = [](const QByteArray& value) -> QByteArray {
            return R"({"body":)" + value + "}";
        };
        // The document is valid here, so the added member is the only possible reason for a
        // refusal.
        auto withMember = [](const QByteArray& member) -> QByteArray {
            return R"({"body":)" + doc("x") + "," + member + "}";
        };
        const QByteArray good = commentBody("Fine");
        const QString missing = "Issue does not exist or you do not have permission to see it.";
        row("not JSON", "POST", own, "{\"body\":", 400);
        row("no body", "POST", own, "{}", 400, "Comment body can not be empty!");
        row("null body", "POST", own, body("null"), 400, "Comment body can not be empty!");
        row("body a plain text", "POST", own, body("\"plain\""), 400,
            "Operation value must be an Atlassian Document (see the Atlassian Document Format)");
        row("document version 2", "POST", own, body(R"({"type":"doc","version":2,"content":[]})"), 400,
            "Operation value must be an Atlassian Document (see the Atlassian Document Format)");
        row("empty text node", "POST", own, body(doc("")), 400,
            "Invalid Atlassian Document: doc.content[0].content[0].text: must be a non-empty text");
        row("list item outside a list", "POST", own,
            body(R"({"type":"doc","version":1,"content":[{"type":"listItem","content":[]}]})"), 400,
            "Invalid Atlassian Document: doc.content[0]: a \"listItem\" node is not allowed here");
        // A well-formed document whose paragraph has no content. It gets the same message as a
        // missing body, not the one for an invalid document.
        row("nothing said", "POST", own,
            body(R"({"type":"doc","version":1,"content":[{"type":"paragraph"}]})"), 400,
            "Comment body can not be empty!");
        row("properties not a list", "POST", own, withMember(R"("properties":{"key":"a","value":1})"), 400);
        row("property without a value", "POST", own, commentBody("x", R"([{"key":"a"}])"), 400);
        row("restricted to a role", "POST", own,
            withMember(R"("visibility":{"type":"role","value":"Admins"})"), 400);
        row("unknown issue", "POST", "{api}issue/WEB-99999/comment", good, 404, missing);
        // WEB-1 exists on the client's usual site. Asked for through the other site it must look
        // just like an unknown issue.
        row("issue of another site", "POST", "/ex/jira/" + kEmptyCo + "/rest/api/3/issue/WEB-1/comment", good,
            404, missing);
        row("read, unknown issue", "GET", "{api}issue/99999/comment", {}, 404, missing);
        row("read, ordered by another field", "GET", own + "?orderBy=updated", {}, 400);
        row("read, a page size not a number", "GET", own + "?maxResults=many", {}, 400);
    }
    void commentRefusals() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        // A fresh issue for every row, so the check for no comments at the end can't be upset by
        // another row.
        const QString id = client.newIssue();
        const QJsonArray seededBefore = seededIssues();
        // Rows whose path names an issue themselves have no marker, and replace() leaves them as
        // they are.
        const HttpResult result = client.gateway(method, path.replace("{issue}", id), body);
        QVERIFY2(result.status == status, result.body);
        const QJsonObject error = result.object();
        QVERIFY2(error["errorMessages"].isArray() && error["errors"].isObject(), result.body);
        // The full stop decides where the message is expected: the missing-issue text ends in one
        // and belongs in errorMessages, the others belong under errors.comment. A new row's text
        // has to keep to this.
        if (message.endsWith('.')) {
            QCOMPARE(error["errorMessages"].toArray(), QJsonArray{message});
        } else if (!message.isEmpty()) {
            QCOMPARE(error["errors"].toObject(), (QJsonObject{{"comment", message}}));
        } else {
            // Rows without a message don't fix the wording, only that there is exactly one general
            // error.
            QVERIFY2(error["errorMessages"].toArray().size() == 1, result.body);
        }
        QCOMPARE(client.stateOf(id)["comments"].toArray(), QJsonArray());
        QCOMPARE(seededIssues(), seededBefore);
    }

    // The comment is made, its answer never arrives: a client looking by its
    // property finds it exactly once (or not at all when Jira never got it).
    void lostAnswerStoresTheCommentOnce_data() {
        QTest::addColumn<QJsonObject>("injection");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("logged");
        QTest::newRow("hang-up after handling")
            << QJsonObject{{"hangUp", true}, {"handled", true}} << 1 << "handled, then hang-up";
        QTest::newRow("cut before the body") << QJsonObject{{"cutAfterBytes", 0}} << 1 << "cut";
        QTest::newRow("hang-up before handling") << QJsonObject{{"hangUp", true}} << 0 << "hang-up";
    }
    void lostAnswerStoresTheCommentOnce() {
        QFETCH(QJsonObject, injection);
        QFETCH(int, stored);
        QFETCH(QString, logged);
        const QString id = client.newIssue();
        // The raw request doesn't go through the gateway helper, so the full path is written out
        // instead of the {api} marker.
        const QString path = kApi + "issue/" + id + "/comment";
        // Set up after the issue is made and limited to POST, so of this case's calls only adding
        // a comment can trigger it, not reading them back.
        injection["path"] = QString(kApi + "issue/*/comment");
        injection["method"] = "POST";
        QCOMPARE(sandbox.control("POST", "inject", injection).status, 200);
        // Makes the log start at the comment, so that a size of 1 later proves it was sent once.
        // It also keeps this row's earlier calls out of the list for the last case.
        QCOMPARE(sandbox.control("POST", "clear-requests").status, 200);
        const QString reportId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QByteArray body = commentBody("Lost answer", reportProperty(reportId));
        // A raw connection: a client library may send again what met a hang-up on a kept-alive one.
        const RawExchange exchange =
            sandbox.raw({"POST " + path.toLatin1() + " HTTP/1.1\r\nHost: sandbox\r\nAuthorization: Bearer " +
                         client.token.toLatin1() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body},
                        1, true);
        QVERIFY(exchange.closed);
        QVERIFY(!exchange.received.contains("jsdPublic"));  // no comment came back
        // Read before the comments are fetched, since that call would be logged too.
        const QJsonArray log = sandbox.control("GET", "requests").array();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0]["answerUnchecked"].toString(), logged);

        // Counts matches instead of stopping at the first, so a comment stored twice gives 2 and
        // fails. Properties without a report id compare as an empty string and add nothing.
        int found = 0;
        for (const QJsonValue& entry : comments(id, "?expand=properties")["comments"].toArray()) {
            for (const QJsonValue& property : entry["properties"].toArray()) {
                found += property["value"]["reportId"].toString() == reportId ? 1 : 0;
            }
        }
        QCOMPARE(found, stored);
        QCOMPARE(client.stateOf(id)["comments"].toArray().size(), stored);
        // The injection is used up: the next comment is answered.
        QCOMPARE(comment(id, commentBody("Answered")).status, 201);
    }

    // Run last. The calls the cases above had taken, with the answers, held
    // against Atlassian's OpenAPI documents.
    void acceptedCallsAndAnswersAreDocumented() {
        // Qt Test runs the cases in the order they are declared, so a case added below this one
        // would go unchecked. Run on its own, this case has an empty list and fails on the first
        // operation looked for.
        QStringList operations;
        for (const QJsonValue& entry : sent) {
            const int status = entry["status"].toInt();
            const bool checked = !entry.toObject().contains("answerUnchecked");
            // Only a successful, checked call has to carry its answer as a string: a 404 passes
            // here, a 200 without an answer fails.
            QVERIFY2(!checked || status < 200 || status >= 300 || entry["answer"].isString(),
                     qPrintable(entry["path"].toString()));
            if (checked && status >= 200 && status < 300) {
                // Field 7 is what follows the API prefix:
                // /ex/jira/site/rest/api/3/issue/42/comment gives issue/42/comment, then
                // issue/x/comment, so calls on different issues count as one operation.
                operations << entry["method"].toString() + " " +
                                  entry["path"].toString().section('/', 7).replace(
                                      QRegularExpression("^issue/[^/]+"), "issue/x");
            }
        }
        // Each new call was made and answered at least once.
        for (const char* operation :
             {"POST issue/x/comment", "GET issue/x/comment", "GET search/jql", "GET issue/x"}) {
            QVERIFY2(operations.contains(operation), qPrintable(operation));
        }
        // Gets the whole list, refusals and cut-off answers included. The problems are joined so
        // that one failure shows them all.
        const QStringList problems = quibbet::test::jiraConformanceProblems(sent, {"--only-success"});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
};

// The class is defined in a .cpp file, so the moc output is included below it; without that its
// meta-object, through which Qt Test finds the cases, would be missing.
QUIBBET_TEST_MAIN(TestSandboxJiraExisting)
#include "tst_sandbox_jira_existing.moc"
