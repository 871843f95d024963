/*
 * Fills the QTest data tables that drive the Atlassian cases, one function per table. A function
 * first declares its columns and then appends named rows, whose values must match the columns in
 * order, number and exact type, because QTest checks them as they are added. QTest has a current
 * table only while a data function runs, so these must be called from one. Names in braces, such
 * as {refresh} or {key}, stay in the rows as plain text and have to be replaced before a request
 * is sent. Many rows are a working request with one thing changed, which ties the expected status
 * to that change.
 */
#include "atlassian_cases.h"

#include <QTest>

namespace sandbox_test {

// A bare string literal streamed into a row is stored as a QString, which suits these three
// columns. Tables with QByteArray columns have to wrap their literals or pass them through a typed
// helper.
void addAuthorizeRows() {
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("app scheme") << "quibbet://oauth/callback"
                                << "s1"
                                << "quibbet://oauth/callback?";
    // The redirect already has a query, so the code has to follow an ampersand:
    // "...?from=app&code=...". A second question mark would make the code part of the value of
    // "from".
    QTest::newRow("query kept, joined with &") << "http://127.0.0.1:9/cb?from=app"
                                               << "s2"
                                               << "http://127.0.0.1:9/cb?from=app&";
    // Echoed without escaping, this state would come back changed: the ampersand would start a new
    // parameter, the plus could be read as a space and the hash would begin the fragment.
    QTest::newRow("state with reserved characters") << "quibbet://oauth/callback"
                                                    << "a b+c&d=é/?#%"
                                                    << "quibbet://oauth/callback?";
    // The literal gives an empty QString that is not null, so this row sends a state without a
    // value. The next row uses a null QString to send none. A test has to tell them apart with
    // isNull(), as isEmpty() is true for both.
    QTest::newRow("empty state echoed") << "quibbet://cb"
                                        << ""
                                        << "quibbet://cb?";
    QTest::newRow("no state") << "quibbet://cb" << QString() << "quibbet://cb?";
}

void addAuthorizeRefusalRows() {
    QTest::addColumn<QString>("query");
    QTest::newRow("no redirect_uri") << "client_id=c&response_type=code&state=s";
    QTest::newRow("empty redirect_uri") << "client_id=c&redirect_uri=&response_type=code";
    // Decodes to "/callback", which has neither a scheme nor a host to redirect to.
    QTest::newRow("relative redirect_uri") << "client_id=c&redirect_uri=%2Fcallback&response_type=code";
    QTest::newRow("response_type token") << "client_id=c&redirect_uri=quibbet%3A%2F%2Fcb&response_type=token";
    QTest::newRow("no response_type") << "client_id=c&redirect_uri=quibbet%3A%2F%2Fcb";
}

// The error column tells apart refusals that share a status, such as the several kinds of 400. A
// null fixture name marks rows that have no published example to compare with.
void addTokenRefusalRows() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("fixture");
    const QByteArray json = "application/json";
    // Joins the pieces without JSON escaping, so an argument must not contain a quote or a
    // backslash. "{refresh}" passes through unchanged and is still a placeholder in the finished
    // body.
    auto refresh = [](const char* clientId, const char* secret, const char* token) -> QByteArray {
        return QByteArray(R"({"grant_type":"refresh_token","client_id":")") + clientId +
               R"(","client_secret":")" + secret + R"(","refresh_token":")" + token + R"("})";
    };
    const QString denied = "oauth-token-refresh--error-401-access-denied-bad-secret.jira-js-test.json";
    const QString invalidGrant = "oauth-token-refresh--error-403-invalid-grant.jira-js-test.json";
    // The refresh token is a live one, so the 401 can come only from the client's credentials. The
    // next row does the same with the client id.
    QTest::newRow("wrong secret") << json << refresh("test-client", "nope", "{refresh}") << 401
                                  << "access_denied" << denied;
    QTest::newRow("wrong client id") << json << refresh("sandbox-client-id", "test-secret", "{refresh}")
                                     << 401 << "access_denied" << denied;
    // With the right client the failure moves on to the grant: 403 and invalid_grant instead of
    // 401 and access_denied.
    QTest::newRow("unknown refresh token")
        << json << refresh("test-client", "test-secret", "nope") << 403 << "invalid_grant" << invalidGrant;
    QTest::newRow("malformed JSON") << json << QByteArray(R"({"grant_type":)") << 400 << "invalid_request"
                                    << QString();
    // Well-formed JSON, but not an object, so it has no members to read and counts as an invalid
    // request like the malformed text above.
    QTest::newRow("JSON list") << json << QByteArray("[]") << 400 << "invalid_request" << QString();
    QTest::newRow("no grant_type") << json << QByteArray(R"({"client_id":"test-client"})") << 400
                                   << "invalid_request" << QString();
    // The wrong JSON type is a fault of the request, hence 400 and invalid_request. Converting 5
    // to text would turn this into the unknown token case with its 403.
    QTest::newRow("member a number")
        << json
        << QByteArray(
               R"({"grant_type":"refresh_token","client_id":"test-client","client_secret":"test-secret",)"
               R"("refresh_token":5})")
        << 400 << "invalid_request" << QString();
    QTest::newRow("no refresh_token")
        << json
        << QByteArray(
               R"({"grant_type":"refresh_token","client_id":"test-client","client_secret":"test-secret"})")
        << 400 << "invalid_request" << QString();
    QTest::newRow("password grant")
        << json
        << QByteArray(R"({"grant_type":"password","client_id":"test-client","client_secret":"test-secret"})")
        << 400 << "unsupported_grant_type" << QString();
    // The form encoding has to be understood to get this answer: read as JSON, the body would be
    // malformed and end in invalid_request. Note that an unknown code gives 400, while an unknown
    // refresh token gives 403 with the same error name.
    QTest::newRow("form, unknown code")
        << QByteArray("application/x-www-form-urlencoded")
        << QByteArray(
               "grant_type=authorization_code&client_id=test-client&client_secret=test-secret&code=nope"
               "&redirect_uri=quibbet%3A%2F%2Fcb")
        << 400 << "invalid_grant" << QString();
}

// The token column names a kind of token, and the test has to produce the matching header. There
// is no body column, so the POST rows describe requests that would also fail later checks; their
// 401 shows that the token is looked at first.
void addGatewayAuthRows() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status");
    QTest::newRow("valid") << QByteArray("GET") << "{api}myself"
                           << "valid" << 200;
    // HTTP authentication schemes are case-insensitive, so a lower-case "bearer" has to work as
    // well.
    QTest::newRow("lower-case scheme") << QByteArray("GET") << "/oauth/token/accessible-resources"
                                       << "lower" << 200;
    QTest::newRow("no token") << QByteArray("GET") << "{api}myself"
                              << "none" << 401;
    QTest::newRow("expired") << QByteArray("GET") << "{api}project/search"
                             << "expired" << 401;
    QTest::newRow("expired, resources") << QByteArray("GET") << "/oauth/token/accessible-resources"
                                        << "expired" << 401;
    // A changed expiry must not bring a token back to life, so the answer is the same 401 as for
    // an expired one.
    QTest::newRow("expiry extended") << QByteArray("GET") << "{api}priority"
                                     << "tampered" << 401;
    QTest::newRow("backend token") << QByteArray("GET") << "{api}myself"
                                   << "backend" << 401;
    QTest::newRow("garbage") << QByteArray("GET") << "{agile}board"
                             << "garbage" << 401;
    QTest::newRow("create before body checks") << QByteArray("POST") << "{api}issue"
                                               << "expired" << 401;
    // WEB-99999 is the unknown issue of the other tables, where it leads to 404 or 400. Here the
    // expired token has to win, so the answer does not reveal whether the issue exists.
    QTest::newRow("comment before issue checks") << QByteArray("POST") << "{api}issue/WEB-99999/comment"
                                                 << "expired" << 401;
    QTest::newRow("comments read") << QByteArray("GET") << "{api}issue/WEB-1/comment"
                                   << "garbage" << 401;
    // Sprint 999 gives 404 in the sprint table; without a token the answer has to be 401 instead.
    QTest::newRow("sprint move before sprint checks") << QByteArray("POST") << "{agile}sprint/999/issue"
                                                      << "none" << 401;
    // The path is written out because {api} would insert the Acme site. The token is valid, so the
    // request passes authentication and fails on the site with 404.
    QTest::newRow("unknown site") << QByteArray("GET") << "/ex/jira/no-such-site/rest/api/3/myself"
                                  << "valid" << 404;
}

// The two last columns complement each other. The fixture serves to compare the JSON types of
// members that both sides have, which says nothing about a member the answer lacks; the required
// paths cover that.
void addShapeRows() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("required");
    // The typed parameters turn plain literals into the QByteArray, QString and QStringList that
    // the columns need, and {} into an empty body.
    auto row = [](const char* name, const QByteArray& method, const QString& path, const QByteArray& body,
                  const QString& fixture, const QStringList& required) {
        QTest::newRow(name) << method << path << body << fixture << required;
    };
    // A number in a path is a list index: "0.scopes.0" is the first scope of the first site. Such
    // a path therefore also requires the list to have an item.
    row("accessible resources", "GET", "/oauth/token/accessible-resources", {},
        "oauth-accessible-resources--nango-recorded-granular-scopes.json",
        {"0.id", "0.url", "0.name", "0.scopes.0", "0.avatarUrl"});
    row("token refresh", "POST", "/oauth/token",
        R"({"grant_type":"refresh_token","client_id":"test-client","client_secret":"test-secret",)"
        R"("refresh_token":"{refresh}"})",
        "oauth-token-refresh--success.go-atlassian-test.json",
        {"access_token", "refresh_token", "expires_in", "scope", "token_type"});
    // The dot separates steps, so "avatarUrls.48x48" looks up the member "48x48" inside
    // "avatarUrls".
    row("myself", "GET", "{api}myself", {}, "myself--nango-recorded-3lo.json",
        {"accountId", "accountType", "emailAddress", "displayName", "avatarUrls.48x48", "active",
         "timeZone"});
    row("project search", "GET", "{api}project/search", {},
        "project-search--nango-recorded-3lo-team-managed.json",
        {"self", "maxResults", "startAt", "total", "isLast", "values.0.id", "values.0.key", "values.0.name",
         "values.0.avatarUrls.16x16", "values.0.avatarUrls.24x24", "values.0.avatarUrls.32x32",
         "values.0.avatarUrls.48x48", "values.0.self"});
    row("issue types", "GET", "{api}issuetype/project?projectId=10000&level=0", {},
        "issuetype-project--atlassian-openapi.json",
        {"0.id", "0.name", "0.description", "0.iconUrl", "0.self", "0.subtask", "0.hierarchyLevel"});
    row("create screen", "GET", "{api}issue/createmeta/10000/issuetypes/10004", {},
        "createmeta-issuetype-fields--atlassian-openapi.json",
        {"startAt", "maxResults", "total", "fields.0.fieldId", "fields.0.required", "fields.0.operations"});
    row("priorities", "GET", "{api}priority", {}, "priority--go-atlassian-recorded.json",
        {"0.id", "0.name", "0.description", "0.iconUrl", "0.statusColor", "0.self"});
    row("assignable users", "GET", "{api}user/assignable/search?query=&project=10000", {},
        "user-assignable-search--atlassian-openapi-multiProjectSearch-array.json",
        {"0.accountId", "0.displayName", "0.avatarUrls", "0.active"});
    row("labels", "GET", "{api}label", {}, "label--atlassian-openapi.json",
        {"maxResults", "startAt", "total", "isLast", "values.0"});
    // Depends on project 10000 storing the property as an object. Where the value is JSON in a
    // text, as for MOB in the verUrl table, "value.url" would lead nowhere.
    row("project property", "GET", "{api}project/10000/properties/verUrl", {},
        "project-property--get-200.atlassian-openapi.json", {"key", "value.url", "value.enabled"});
    row("boards", "GET", "{agile}board?projectKeyOrId=WEB", {},
        "agile-board-list--go-jira-testdata-mixed-location.json",
        {"maxResults", "startAt", "isLast", "values.0.id", "values.0.self", "values.0.name",
         "values.0.type"});
    // The dates are required of the first sprint in the list, so both the order of the sprints and
    // the dates of that first one matter here.
    row("sprints", "GET", "{agile}board/1/sprint", {},
        "agile-board-sprints--go-jira-testdata-all-states.json",
        {"maxResults", "startAt", "isLast", "values.0.id", "values.0.self", "values.0.state", "values.0.name",
         "values.0.startDate", "values.0.endDate", "values.0.originBoardId"});
    row("issue created", "POST", "{api}issue",
        R"({"fields":{"project":{"id":"10000"},"issuetype":{"id":"10004"},"summary":"Shape"}})",
        "issue-create--response-201.nango-recorded-3lo.json", {"id", "key", "self"});
    // The body of the row above without its summary. The error has to be filed under the field's
    // name in "errors", while "errorMessages" merely has to be present.
    row("issue refused", "POST", "{api}issue",
        R"({"fields":{"project":{"id":"10000"},"issuetype":{"id":"10004"}}})",
        "issue-create--response-400.gitlab-test-field-error.json", {"errorMessages", "errors.summary"});
}

// Covers the two forms in which the property's value arrives, and the two kinds of 404: a project
// without the property, whose body is given exactly, and a project that does not exist.
void addVerUrlRows() {
    QTest::addColumn<QString>("project");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("object") << "10000" << 200
                            << QByteArray(R"({"key":"verUrl","value":{"enabled":true,)"
                                          R"("url":"https://builds.acme.example/web/version.json"}})");
    // The value is a text that itself holds JSON, so a reader has to parse twice, and "enabled"
    // inside it is the text "true" rather than a boolean. The project is addressed by its key
    // here, by id in the other rows.
    QTest::newRow("JSON text, enabled a text")
        << "MOB" << 200
        << QByteArray(R"({"key":"verUrl","value":"{\"enabled\":\"true\",)"
                      R"(\"url\":\"https://builds.acme.example/mobile/version.json\"}"})");
    QTest::newRow("none") << "10002" << 404
                          << QByteArray(
                                 R"({"errorMessages":["The property with key 'verUrl' does not exist."],)"
                                 R"("errors":{}})");
    QTest::newRow("unknown project") << "99999" << 404 << QByteArray();
}

// The rows are JSON put together from fragments. A fragment leaves out the outer braces, and
// whatever is appended to it begins with a comma; a row supplies the opening and closing brace
// itself.
void addCreateIssueRows() {
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorField");
    QTest::addColumn<QByteArray>("exactBody");
    const QByteArray web = R"("project":{"id":"10000"},"issuetype":{"id":"10004"})";
    const QByteArray mob = R"("project":{"id":"10001"},"issuetype":{"id":"10004"})";
    // Gives a whole "description" member, name included, whose document has version 1. Rows that
    // need another version or a value that is no document write the member out.
    auto doc = [](const QByteArray& content) -> QByteArray {
        return R"("description":{"type":"doc","version":1,"content":)" + content + "}";
    };
    // Without a last argument exactBody is null, which leaves status and errorField as the
    // expectations of the row.
    auto row = [](const char* name, const QByteArray& fields, int status, const QString& field,
                  const QByteArray& exact = {}) {
        QTest::newRow(name) << fields << status << field << exact;
    };
    // One é is a single UTF-16 unit but two bytes in UTF-8, so this text has 255 units and 510
    // bytes. A limit counted in bytes would wrongly refuse it.
    const QString summary255(255, QChar(0x00e9));  // UTF-16 units, as Jira counts them
    row("minimal", "{" + web + R"(,"summary":"Minimal"})", 201, "");
    // These forms have to be accepted together: a paragraph without content, a text with a mark
    // followed by a hard break, a label made of digits and an assignee whose id is null.
    row("everything the app sends",
        "{" + web + R"(,"summary":"Crash on save",)" +
            doc(R"([{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Steps"}]},)"
                R"({"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":)"
                R"([{"type":"text","text":"Save","marks":[{"type":"strong"}]},{"type":"hardBreak"}]}]}]},)"
                R"({"type":"paragraph"},{"type":"codeBlock","content":[{"type":"text","text":"log"}]}])") +
            R"(,"labels":["2024","new-label"],"priority":{"id":"3"},"assignee":{"id":null},)"
            R"("reporter":{"id":"60a1b2c3d4e5f60718293a4b"}})",
        201, "");
    // Uses the project's key and the issue type's name, where most rows use ids.
    row("project by key, assignee",
        R"({"project":{"key":"MOB"},"issuetype":{"name":"Task"},"summary":"By key",)"
        R"("assignee":{"id":"60a1b2c3d4e5f60718293a4c"}})",
        201, "");
    row("project without key", R"({"project":{"id":"10002"},"issuetype":{"id":"10005"},"summary":"Note"})",
        201, "");
    row("summary of 255", "{" + web + R"(,"summary":")" + summary255.toUtf8() + R"("})", 201, "");
    // The added x brings the summary to 256 units, one more than the row above, which is accepted.
    row("summary of 256", "{" + web + R"(,"summary":")" + summary255.toUtf8() + R"(x"})", 400, "summary");
    row("no summary", "{" + web + "}", 400, "summary");
    row("blank summary", "{" + web + R"(,"summary":"  "})", 400, "summary");
    row("summary a number", "{" + web + R"(,"summary":5})", 400, "summary");
    // In a raw string \n stays a backslash and an n, which JSON decodes to a line break. A real
    // line break at this place would make the body malformed and test something else.
    row("summary with line break", "{" + web + R"(,"summary":"a\nb"})", 400, "summary");
    row("empty text node",
        "{" + web + R"(,"summary":"s",)" +
            doc(R"([{"type":"paragraph","content":[{"type":"text","text":""}]}])") + "}",
        400, "description");
    row("description a plain text", "{" + web + R"(,"summary":"s","description":"plain"})", 400,
        "description");
    row("doc of version 2",
        "{" + web + R"(,"summary":"s","description":{"type":"doc","version":2,"content":[]}})", 400,
        "description");
    // In Atlassian's document format text is an inline node, so it needs a block such as a
    // paragraph around it.
    row("text directly in doc",
        "{" + web + R"(,"summary":"s",)" + doc(R"([{"type":"text","text":"t"}])") + "}", 400, "description");
    row("paragraph content an object",
        "{" + web + R"(,"summary":"s",)" + doc(R"([{"type":"paragraph","content":{}}])") + "}", 400,
        "description");
    // Heading levels run from 1 to 6, so 7 is the first one above the range.
    row("heading level 7",
        "{" + web + R"(,"summary":"s",)" + doc(R"([{"type":"heading","attrs":{"level":7}}])") + "}", 400,
        "description");
    row("empty list", "{" + web + R"(,"summary":"s",)" + doc(R"([{"type":"bulletList","content":[]}])") + "}",
        400, "description");
    row("node without type", "{" + web + R"(,"summary":"s",)" + doc(R"([{"content":[]}])") + "}", 400,
        "description");
    row("unknown mark",
        "{" + web + R"(,"summary":"s",)" +
            doc(R"([{"type":"paragraph","content":[{"type":"text","text":"t","marks":[{"type":"blink"}]}]}])") +
            "}",
        400, "description");
    // The same priority id is accepted for the web project above, so the refusal is about the
    // project's screen and not about the value. The exact body fixes the wording too.
    row("priority on MOB", "{" + mob + R"(,"summary":"s","priority":{"id":"3"}})", 400, "priority",
        R"({"errorMessages":[],"errors":{"priority":"Field 'priority' cannot be set. It is not on the appropriate )"
        R"(screen, or unknown."}})");
    row("unknown priority", "{" + web + R"(,"summary":"s","priority":{"id":"99"}})", 400, "priority");
    row("unknown field", "{" + web + R"(,"summary":"s","customfield_10000":"x"})", 400, "customfield_10000");
    row("label with a space", "{" + web + R"(,"summary":"s","labels":["two words"]})", 400, "labels");
    // The text "2024" is accepted as a label above; the number is not converted.
    row("label a number", "{" + web + R"(,"summary":"s","labels":[2024]})", 400, "labels");
    row("unknown assignee", "{" + web + R"(,"summary":"s","assignee":{"id":"nobody"}})", 400, "assignee");
    row("unknown project", R"({"project":{"id":"99999"},"issuetype":{"id":"10004"},"summary":"s"})", 400,
        "project");
    row("unknown project key", R"({"project":{"key":"NOPE"},"issuetype":{"id":"10004"},"summary":"s"})", 400,
        "project");
    row("unknown issue type", R"({"project":{"id":"10000"},"issuetype":{"id":"1"},"summary":"s"})", 400,
        "issuetype");
    row("no issue type", R"({"project":{"id":"10000"},"summary":"s"})", 400, "issuetype");
    // Without a "project" the text is taken as the whole request body, so this sends a request
    // that has no "fields" at all. No single field is to blame, hence the empty errorField.
    row("no fields object", R"({"update":{}})", 400, "");

    // The company's bug screen: required fields, allowed values, values by schema.
    const QByteArray ops =
        R"("project":{"id":"10003"},"issuetype":{"id":"10004"},"summary":"Checkout fails")";
    const QByteArray required =
        R"("components":[{"id":"10101"}],"customfield_10040":{"id":"10201"},)"
        R"("customfield_10041":[{"accountId":"60a1b2c3d4e5f60718293a4b"}],"duedate":"2026-12-24")";
    // Adds valid values for the required fields, so that a row fails only through what it appends.
    // It does not suit rows that spoil a required field, as that member would then appear twice;
    // those write the required fields out.
    auto ops_ = [&](const QByteArray& more) -> QByteArray {
        return "{" + ops + "," + required + more + "}";
    };
    // The counterpart of the refusals below. Several of them take a field from this row and change
    // its value or form, such as the option child 10302, the number 3.5 or the version 10400.
    row("company bug with every kind of value",
        ops_(
            R"(,"priority":{"id":"4"},"customfield_10042":{"id":"10300","child":{"id":"10302"}},)"
            R"("customfield_10043":3.5,"customfield_10044":"https://support.acme.example/t/42",)"
            R"("versions":[{"id":"10400"}],"customfield_10045":{"type":"doc","version":1,"content":[{"type":)"
            R"("paragraph","content":[{"type":"text","text":"Open the cart"}]}]},"customfield_10046":"b812",)"
            R"("customfield_10047":[{"id":"10500"},{"id":"10502"}],)"
            R"("customfield_10048":"2026-12-15T09:30:00.000+0000",)"
            R"("customfield_10049":{"accountId":"60a1b2c3d4e5f60718293a4c"},"customfield_10050":["eu","web"],)"
            R"("customfield_10100":"note")"),
        201, "");
    // The four missing fields have to be reported in one answer. The errorField column can name
    // one of them, so the exact body checks the others.
    row("company bug without its required fields", "{" + ops + "}", 400, "components",
        R"({"errorMessages":[],"errors":{"components":"Components is required.",)"
        R"("customfield_10040":"Severity is required.","customfield_10041":"Affected customers is required.",)"
        R"("duedate":"Due date is required."}})");
    row("severity not allowed",
        "{" + ops +
            R"(,"components":[{"id":"10101"}],"customfield_10040":{"id":"99"},)"
            R"("customfield_10041":[{"accountId":"60a1b2c3d4e5f60718293a4b"}],"duedate":"2026-12-24"})",
        400, "customfield_10040");
    row("priority outside the scheme", ops_(R"(,"priority":{"id":"1"})"), 400, "priority");
    // The parent 10300 is the one accepted above with child 10302. This child is refused under it,
    // so checking the parent alone is not enough.
    row("child of another option", ops_(R"(,"customfield_10042":{"id":"10300","child":{"id":"10311"}})"), 400,
        "customfield_10042");
    // The same day as the accepted "2026-12-24", written in day, month, year order.
    row("date in another format",
        "{" + ops +
            R"(,"components":[{"id":"10101"}],"customfield_10040":)"
            R"({"id":"10201"},"customfield_10041":[{"accountId":"60a1b2c3d4e5f60718293a4b"}],"duedate":"24/12/2026"})",
        400, "duedate");
    row("number as a text", ops_(R"(,"customfield_10043":"3")"), 400, "customfield_10043");
    row("URL without a scheme", ops_(R"(,"customfield_10044":"support ticket 42")"), 400,
        "customfield_10044");
    row("unknown customer",
        "{" + ops +
            R"(,"components":[{"id":"10101"}],"customfield_10040":{"id":"10201"},)"
            R"("customfield_10041":[{"accountId":"nobody"}],"duedate":"2026-12-24"})",
        400, "customfield_10041");
    // The field is accepted above as a document, so a plain text is refused because of its form.
    row("multi-line text as plain text", ops_(R"(,"customfield_10045":"steps")"), 400, "customfield_10045");
    row("unknown version", ops_(R"(,"versions":[{"id":"1"}])"), 400, "versions");
}

// The rows separate three checks: the header's value gives 403, the part's name 400 and the issue
// 404.
void addAttachmentRefusalRows() {
    QTest::addColumn<QString>("issue");
    QTest::addColumn<QString>("partName");
    QTest::addColumn<QByteArray>("xsrf");
    QTest::addColumn<int>("status");
    QTest::newRow("no XSRF header") << "{issue}"
                                    << "file" << QByteArray() << 403;
    // Sending the header is not enough; its value has to be "no-check", as in the rows that get
    // past this step.
    QTest::newRow("XSRF header of another value") << "{issue}"
                                                  << "file" << QByteArray("check") << 403;
    // The harness's upload() names its parts "files", so Atlassian uploads need uploadParts() with
    // the name "file".
    QTest::newRow("part named files") << "{issue}"
                                      << "files" << QByteArray("no-check") << 400;
    QTest::newRow("unknown issue") << "WEB-99999"
                                   << "file" << QByteArray("no-check") << 404;
}

// The sprint is a text column so that "abc" can stand in the path. {key} and {id} are the two ways
// to name the issue being moved.
void addSprintMoveRows() {
    QTest::addColumn<QString>("sprint");
    QTest::addColumn<QByteArray>("issues");
    QTest::addColumn<int>("status");
    QTest::newRow("active, by key") << "12" << QByteArray(R"(["{key}"])") << 204;
    QTest::newRow("future, by id") << "13" << QByteArray(R"(["{id}"])") << 204;
    QTest::newRow("shared by both boards") << "30" << QByteArray(R"(["{key}"])") << 204;
    // The comparison of the state is case-sensitive: sprint 21 takes the issue, while the next
    // row's closed sprint refuses it.
    QTest::newRow("CLOSED in capitals is not closed") << "21" << QByteArray(R"(["{key}"])") << 204;
    QTest::newRow("closed") << "11" << QByteArray(R"(["{key}"])") << 400;
    QTest::newRow("unknown sprint") << "999" << QByteArray(R"(["{key}"])") << 404;
    QTest::newRow("sprint not a number") << "abc" << QByteArray(R"(["{key}"])") << 404;
    QTest::newRow("no issues") << "12" << QByteArray("[]") << 400;
    // One unknown issue is enough to refuse the request, even with a valid one ahead of it.
    QTest::newRow("unknown issue") << "12" << QByteArray(R"(["{key}","WEB-99999"])") << 400;
    QTest::newRow("id as a number") << "12" << QByteArray("[10000]") << 400;
    // Repeats one valid key 51 times, with a comma before each item but the first, so that the
    // number of items and not an unknown issue is the reason for the 400.
    QByteArray many = "[";
    for (int i = 0; i < 51; ++i) {
        many += QByteArray(i ? "," : "") + R"("{key}")";
    }
    QTest::newRow("51 issues") << "12" << many + "]" << 400;
}

}  // namespace sandbox_test
