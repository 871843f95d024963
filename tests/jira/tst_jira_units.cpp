/*
 * Feeds JSON, from fixture files and inline literals, to the Jira record readers and compares the
 * fields, the absent values and the thrown JsonReadErrors, then does the same for the
 * authorization address and the issue search query. Qt Test calls initTestCase before the other
 * slots, so the AppConfig values it loads from the environment are in place for each check. A slot
 * with a _data twin runs once per row of that twin's table. The callback check works on the shared
 * AccountService instance, so the order of its calls matters.
 */
#include <QUrlQuery>

#include "core/app_config.h"
#include "core/file_io.h"
#include "core/json.h"
#include "jira/atlassian_authorization.h"
#include "jira/jira_records.h"
#include "jira/jira_services.h"
#include "persistence/account_service.h"
#include "test_main.h"

using namespace quibbet;

namespace {
// QUIBBET_FIXTURES has to be defined by the build as a string literal, because it is joined to "/"
// at compile time.
QByteArray fixture(const char* name) {
    return readWholeFile(QStringLiteral(QUIBBET_FIXTURES "/") + name);
}
}  // namespace

class TestJiraUnits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        qputenv("QUIBBET_ATLASSIAN_AUTH_URL", "https://auth.example.com");
        qputenv("QUIBBET_ATLASSIAN_API_URL", "https://api.example.com");
        qputenv("QUIBBET_OAUTH_CLIENT_ID", "abcDEF0123456789abcDEF0123456789");
        qputenv("QUIBBET_BACKEND_URL", "https://backend.example.com");
        // Reloaded after the variables are set, so that the configuration takes up these values
        // and not those of the machine running the test.
        AppConfig::reload();
    }

    void authorizationAddress() {
        const QUrl url = AtlassianAuthorization::atlassianOauthUri("st-1");
        QCOMPARE(url.toString(QUrl::RemoveQuery), QString("https://auth.example.com/authorize"));
        // Taken fully encoded so that the comparisons below see the percent escapes themselves and
        // not the characters they stand for.
        const QString query = url.query(QUrl::FullyEncoded);
        const QStringList pairs = query.split('&');
        QStringList names;
        for (const QString& pair : pairs) {
            names << pair.section('=', 0, 0);
        }
        // The order is checked along with the names, as the lines below pick pairs by index. A
        // failed QCOMPARE leaves the slot, so a shorter list never reaches pairs[6]. The
        // parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(names, (QStringList{"audience", "client_id", "scope", "redirect_uri", "state",
                                     "response_type", "prompt"}));
        QCOMPARE(pairs[0], QString("audience=api.example.com"));
        QCOMPARE(pairs[3], QString("redirect_uri=quibbet%3A%2F%2Fbackend.example.com"));
        QCOMPARE(pairs[4], QString("state=st-1"));
        QCOMPARE(pairs[5], QString("response_type=code"));
        QCOMPARE(pairs[6], QString("prompt=login"));
        // Scopes are joined by spaces, sent as %20. Only the two ends of the list are pinned here,
        // so a change in the middle passes.
        QVERIFY(
            pairs[2].startsWith("scope=offline_access%20read%3Alicense%3Ajira%20read%3Aaudit-log%3Ajira%20"));
        QVERIFY(pairs[2].endsWith("%20write%3Asprint%3Ajira-software"));
    }

    void onlyTheLatestLaunchIsAccepted() {
        const QString first = AccountService::instance().startAuthorization();
        const QString second = AccountService::instance().startAuthorization();
        QVERIFY(first != second);
        // Each character carries 6 bits, so 256 bits need 43 characters when no padding is added.
        QCOMPARE(second.size(), 43);  // 256 bits, base64url
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]+$").match(second).hasMatch());
        // Starting again replaced the first state. Refusing it must leave the pending one in
        // place, which the next line relies on.
        QVERIFY(!AccountService::instance().acceptCallback(first));
        QVERIFY(AccountService::instance().acceptCallback(second));
        QVERIFY(!AccountService::instance().acceptCallback(second));  // dropped once accepted
    }

    void recordsFromRealAnswers() {
        const QJsonArray projects =
            json::parseObject(fixture("project-search.json")).value("values").toArray();
        const JiraProject project = JiraProject::fromJson(projects[0].toObject());
        QCOMPARE(project.key, std::optional<QString>("KAN"));
        QVERIFY(project.avatarUrls->contains("24x24"));

        const QJsonArray sprints = json::parseObject(fixture("board-sprints.json")).value("values").toArray();
        const QList<Sprint> read = json::readList(sprints, &Sprint::fromJson);
        // Guards the read[0] below, since indexing an empty QList is not allowed.
        QVERIFY(read.size() >= 3);
        QCOMPARE(read[0].id, 740);

        // Users without "avatarUrls" fail the whole list.
        QVERIFY_THROWS_EXCEPTION(
            JsonReadError,
            json::readList(json::parseArray(fixture("assignable-users-no-avatars.json")), &Actor::fromJson));
        // A site without "url" fails the whole list.
        QVERIFY_THROWS_EXCEPTION(JsonReadError,
                                 json::readList(json::parseArray(fixture("accessible-resources-no-url.json")),
                                                &JiraWorkspace::fromJson));
        const JiraUser me = JiraUser::fromJson(json::parseObject(fixture("myself.json")));
        QCOMPARE(me.emailAddress, std::optional<QString>("api@nango.dev"));
    }

    void recordEdgeCases() {
        const auto project = [](const char* text) {
            return JiraProject::fromJson(json::parseObject(text));
        };
        QCOMPARE(project(R"({"id":"1","name":"No key"})").key, std::nullopt);
        // A missing key is tolerated, but a member of the wrong type throws instead of being read
        // as absent.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, project(R"({"id":"1","name":5})"));
        // Compared byte for byte, so member order counts: id comes first and the rest follow as
        // avatarUrls, key, name, although the input has avatarUrls last.
        QCOMPARE(project(R"({"id":"1","key":"K","name":"N","avatarUrls":{"24x24":"a"}})").toJson(),
                 QByteArray(R"({"id":"1","avatarUrls":{"24x24":"a"},"key":"K","name":"N"})"));

        const auto actor = [](const char* text) {
            return Actor::fromJson(json::parseObject(text));
        };
        // Only the 24x24 picture is used. Another size alone gives no avatar but still reads,
        // unlike a user with no avatarUrls at all.
        QCOMPARE(actor(R"({"accountId":"a","avatarUrls":{"48x48":"x"}})").avatarUrl, std::nullopt);
        QCOMPARE(actor(R"({"accountId":"a","avatarUrls":{"24x24":"x"}})").avatarUrl,
                 std::optional<QString>("x"));

        // Board ids must be JSON numbers, while the project ids above are text.
        QVERIFY_THROWS_EXCEPTION(
            JsonReadError,
            Board::fromJson(json::parseObject(R"({"id":"1","name":"n","self":"s","type":"scrum"})")));
        QCOMPARE(Board::fromJson(json::parseObject(R"({"id":7,"name":"n","self":"s","type":"scrum"})")).id,
                 7);
        // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds. Converting
        // such a double to an integer is undefined in C++, so the reader has to refuse it first.
        for (const char* id : {"1e300", "9223372036854775808", "-1e300"}) {
            QVERIFY_THROWS_EXCEPTION(
                JsonReadError,
                Board::fromJson(json::parseObject(QByteArray(R"({"id":)") + id +
                                                  R"(,"name":"n","self":"s","type":"scrum"})")));
        }
    }

    // What is typed becomes words the search takes as words: no quote, JQL
    // keyword or text-search operator of the user's reaches the query.
    void similarIssuesQuery_data() {
        QTest::addColumn<QString>("projectId");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("jql");
        const QString prefix = "project = 10000 AND statusCategory != Done AND text ~ ";
        QTest::newRow("plain") << "10000" << "Checkout fails" << prefix + "\"checkout fails\"";
        QTest::newRow("quotes and backslashes")
            << "10000" << R"(Save "button" \ broken)" << prefix + "\"save button broken\"";
        // Lower-casing turns AND, OR and NOT into plain words, and the signs around "crash" and
        // "fuzzy" fall away. The two-letter "or" stays, because longer words stand beside it.
        QTest::newRow("reserved words and operators")
            << "10000" << "Login AND logout OR (NOT) -crash* ~fuzzy" << prefix + "\"login and logout or not crash fuzzy\"";
        QTest::newRow("non-ASCII") << "10000" << "Überweisung schlägt fehl" << prefix + "\"überweisung schlägt fehl\"";
        // The repeated "crash" is kept once, at its first place.
        QTest::newRow("words said twice") << "10000" << "crash, crash again" << prefix + "\"crash again\"";
        // At least one word of three letters is needed for a search; "12" does not count as one.
        QTest::newRow("no word of three letters") << "10000" << "a b ?! 12" << "";
        // The project id stands unquoted in the query, so text that is no id yields no query even
        // when the typed words are fine.
        QTest::newRow("a project that is no id") << "WEB\" OR 1=1" << "Checkout fails" << "";
    }
    void similarIssuesQuery() {
        QFETCH(QString, projectId);
        QFETCH(QString, typed);
        QFETCH(QString, jql);
        // value_or turns a missing query into a null QString, which Qt compares as equal to an
        // empty one.
        QCOMPARE(IssuesService::similarIssuesJql(projectId, typed).value_or(QString()), jql);
    }

    void projectProperty_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("object, enabled")
            << QByteArray(R"({"key":"verUrl","value":{"url":"u","enabled":true}})") << "verUrl" << true
            << true;
        // Once the C++ escapes are resolved, value is a JSON string that has to be parsed a second
        // time, and its enabled is the text "true" instead of a boolean.
        QTest::newRow("text holding an object, enabled as text")
            << QByteArray("{\"key\":\"verUrl\",\"value\":\"{\\\"enabled\\\":\\\"true\\\"}\"}") << "verUrl"
            << true << true;
        QTest::newRow("enabled false")
            << QByteArray(R"({"key":"verUrl","value":{"enabled":false}})") << "verUrl" << true << false;
        // An empty object still counts as a value, merely one that is not enabled.
        QTest::newRow("enabled missing")
            << QByteArray(R"({"key":"verUrl","value":{}})") << "verUrl" << true << false;
        // Null, a number and unparsable text all read as no value, without throwing.
        QTest::newRow("value null") << QByteArray(R"({"key":"verUrl","value":null})") << "verUrl" << false
                                    << false;
        QTest::newRow("value a number")
            << QByteArray(R"({"key":"verUrl","value":3})") << "verUrl" << false << false;
        QTest::newRow("value text not JSON")
            << QByteArray(R"({"key":"verUrl","value":"nope"})") << "verUrl" << false << false;
    }
    void projectProperty() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, key);
        QFETCH(bool, hasValue);
        QFETCH(bool, enabled);
        const JiraProperty property = JiraProperty::fromJson(json::parseObject(answer));
        QCOMPARE(property.key, std::optional<QString>(key));
        QCOMPARE(property.value.has_value(), hasValue);
        // Rows without a value carry false only to fill the column; reading enabled through an
        // empty optional would be undefined.
        if (hasValue) {
            QCOMPARE(property.value->enabled, enabled);
        }
        // The fallback does hold a value, a disabled one, so callers can read enabled from it
        // directly.
        QCOMPARE(JiraProperty::fallback().key, std::optional<QString>(""));
        QCOMPARE(JiraProperty::fallback().value->enabled, false);
    }
};

// The .moc include that follows is needed because a Q_OBJECT class is defined in a .cpp file.
QUIBBET_TEST_MAIN(TestJiraUnits)
#include "tst_jira_units.moc"
