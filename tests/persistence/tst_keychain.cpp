/*
 * Drives SecureStorageManager and KeychainStore against a real credential store and compares what
 * the typed getters return with the raw text held under the same keys. init() empties the known
 * keys before each test, so a test starts from nothing and writes what it needs, either through
 * the manager's setters or as raw text through store(key, value). Raw text comes back through
 * stored(), or through secretToolLookup() where the check must not depend on this process. The two
 * clearing tests start from fillEveryKey() and then compare which keys are gone and which are
 * left.
 */
#include <QRegularExpression>
#include <vector>

#include "keychain_test_kit.h"
#include "persistence/secure_storage_manager.h"
#include "test_main.h"

using namespace quibbet;
using namespace quibbet::test;

namespace {

// The keys init() removes. Entries in the credential store outlive a test and even the process, so
// a test that writes under a further key must add it here or its value leaks into later tests.
// Some keys are built from arguments: pref_project_c1_s1 comes from setPrefProject("10001", "c1",
// "s1"), and the terms keys end in the user's address.
const QStringList kAllKeys{"refresh_token",
                           "app_refresh_token",
                           "_current_jira_user",
                           "customer_data",
                           "login_without_jira",
                           "jira_workspaces",
                           "selected_workspace",
                           "previous_user",
                           "first_time",
                           "pref_project_c1_s1",
                           "terms_accepted_user_ana@example.com",
                           "terms_version_user_ana@example.com"};

// The unset last field must appear in the stored text as "avatarUrl":null, not be left out.
const JiraWorkspace kSite{"cloud-1", "Acme", "https://acme.atlassian.net", std::nullopt};
// Has an unset email, expected as null in the stored text, and a name with non-ASCII letters, so a
// wrong text encoding on the way to the store shows up.
const JiraUser kUser{"5b10ac8d82e05b22cc7d4ef5", std::nullopt, "Ana Šarić", "ana"};
// The creation number does not fit 32 bits, so narrowing it to an int would break the round trip.
const Customer kCustomer{"cus_1", "ana@example.com", 1718000000123};

// Shares its name with the kit's store(key, value). In the tests below the argument list decides:
// store() gives the manager, while store(key, text) writes raw text past the manager's
// conversions.
SecureStorageManager& store() {
    return SecureStorageManager::instance();
}

// Gives every key in kAllKeys a value, which the clearing tests need: a key that was never written
// would look like one that was cleared. A failing QVERIFY returns from this helper only, so the
// calling test carries on with the remaining keys unset, although the failure is recorded.
void fillEveryKey() {
    QVERIFY(await(store().setRefreshToken("rt")));
    QVERIFY(await(store().setAppRefreshToken("art")));
    QVERIFY(await(store().setJiraUser(kUser)));
    QVERIFY(await(store().setCustomer(kCustomer)));
    await(store().setIsWithoutJira());
    QVERIFY(await(store().setJiraWorkspaces({kSite})));
    QVERIFY(await(store().setSelectedWorkspace(kSite)));
    // The capitals and the trailing space are deliberate input: everyKeyRoundTrips expects them
    // back unchanged.
    QVERIFY(await(store().setPreviousUser("Ana@Example.com ")));
    await(store().setShowingFirstTime());
    // The project id is the value; the other two arguments only form the key.
    QVERIFY(await(store().setPrefProject("10001", "c1", "s1")));
    // Fills two keys, the acceptance and the version that was accepted.
    QVERIFY(await(store().acceptTerms("ana@example.com")));
}

}  // namespace

// Qt Test runs the private slots in order. A slot ending in _data fills a table for the slot of
// the same name, which then runs once per row and picks its values with QFETCH.
class TestKeychain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and also before every data row, so rows cannot see each other's
    // values. It relies on remove() accepting a key that is not there.
    void init() {
        for (const QString& key : kAllKeys) {
            await(KeychainStore::remove(key));
        }
    }

    void everyKeyRoundTrips() {
        fillEveryKey();
        QCOMPARE(await(store().getRefreshToken()), std::optional<QString>("rt"));
        QCOMPARE(await(store().getAppRefreshToken()), std::optional<QString>("art"));
        QCOMPARE(await(store().getJiraUser()), std::optional<JiraUser>(kUser));
        QCOMPARE(await(store().getCustomer()), std::optional<Customer>(kCustomer));
        QCOMPARE(await(store().getIsWithoutJira()), true);
        QCOMPARE(await(store().getJiraWorkspaces()), QList<JiraWorkspace>{kSite});
        QCOMPARE(await(store().getSelectedWorkspace()), std::optional<JiraWorkspace>(kSite));
        // Read as raw text, which shows that the address was neither trimmed nor lowercased when
        // it was stored.
        QCOMPARE(stored("previous_user"), std::optional<QString>("Ana@Example.com "));
        // setShowingFirstTime() records that the first showing is over, so the getter now gives
        // false. With no key stored it gives true.
        QCOMPARE(await(store().getShowingFirstTime()), false);
        QCOMPARE(await(store().getPrefProject("c1", "s1")), std::optional<QString>("10001"));
        // Another second part makes another key, pref_project_c1_other, which was not written.
        QCOMPARE(await(store().getPrefProject("c1", "other")), std::nullopt);
        QCOMPARE(await(store().needToShowTerms("ana@example.com")), false);
    }

    // Reads of one key that overlap share one answer; a read asked for after
    // a write or a removal was started never gets the value from before it.
    void overlappingReadsShareOneAnswerButNeverOneFromBeforeAWrite() {
        QVERIFY(await(store().setRefreshToken("old")));
        std::vector<QCoro::Task<std::optional<QString>>> before;
        for (int i = 0; i < 3; ++i) {
            // The tasks are kept, not awaited. A QCoro task starts running when it is created, so
            // the order of these calls, not the order of the awaits below, decides which value
            // each read must see.
            before.push_back(KeychainStore::read("refresh_token"));
        }
        // Write, read, removal and read are all started before any of them is awaited. The
        // expected answers are therefore "old" for the three earlier reads, "new" for the read
        // after the write and nothing for the read after the removal. Awaiting in between would
        // take away the overlap under test.
        QCoro::Task<void> write = KeychainStore::write("refresh_token", "new");
        QCoro::Task<std::optional<QString>> afterWrite = KeychainStore::read("refresh_token");
        QCoro::Task<void> removal = KeychainStore::remove("refresh_token");
        QCoro::Task<std::optional<QString>> afterRemoval = KeychainStore::read("refresh_token");
        for (auto& read : before) {
            QCOMPARE(await(std::move(read)), std::optional<QString>("old"));
        }
        await(std::move(write));
        QCOMPARE(await(std::move(afterWrite)), std::optional<QString>("new"));
        await(std::move(removal));
        QCOMPARE(await(std::move(afterRemoval)), std::nullopt);
        // After the removal the key must take a new value, and a new read must not be answered
        // with the earlier empty result.
        QVERIFY(await(store().setRefreshToken("again")));
        QCOMPARE(await(KeychainStore::read("refresh_token")), std::optional<QString>("again"));
    }

    // secret-tool runs as its own process, so it shows what really reached the store. The
    // comparison is on text, which makes member order, spacing and explicit nulls part of the
    // format. Building the user with QJsonObject would fail here, because that sorts its keys and
    // would put displayName before emailAddress.
    void recordsAreStoredAsCompactOrderedJsonInTheRealStore() {
        QVERIFY(await(store().setJiraUser(kUser)));
        QVERIFY(await(store().setCustomer(kCustomer)));
        QVERIFY(await(store().setJiraWorkspaces({kSite, kSite})));
        // Read back by another client of the Secret Service.
        QCOMPARE(secretToolLookup("_current_jira_user"),
                 std::optional<QString>(R"({"accountId":"5b10ac8d82e05b22cc7d4ef5","emailAddress":null,)"
                                        R"("displayName":"Ana Šarić","key":"ana"})"));
        // The creation number has to be written as plain digits, with no exponent or decimals.
        QCOMPARE(
            secretToolLookup("customer_data"),
            std::optional<QString>(R"({"id":"cus_1","email":"ana@example.com","created":1718000000123})"));
        // The same site is stored twice and expected twice: the list is written as given, without
        // dropping duplicates.
        const QString site =
            R"({"id":"cloud-1","name":"Acme","url":"https://acme.atlassian.net","avatarUrl":null})";
        QCOMPARE(secretToolLookup("jira_workspaces"), std::optional<QString>("[" + site + "," + site + "]"));
    }

    // The seven keys expected gone and the five expected kept add up to kAllKeys, so a key that
    // changes sides is noticed. A new key belongs in one of the two lists.
    void userDataClearTakesExactlyItsKeys() {
        fillEveryKey();
        await(store().clearUserData());
        for (const char* gone : {"refresh_token", "app_refresh_token", "_current_jira_user", "customer_data",
                                 "login_without_jira", "jira_workspaces", "selected_workspace"}) {
            QVERIFY2(!stored(gone), gone);
        }
        for (const char* kept :
             {"previous_user", "first_time", "pref_project_c1_s1", "terms_accepted_user_ana@example.com",
              "terms_version_user_ana@example.com"}) {
            QVERIFY2(stored(kept), kept);
        }
        // Signing in again with the same address does not ask for the terms again.
        QCOMPARE(await(store().needToShowTerms("ana@example.com")), false);
        // Asks the service from outside once more. secret-tool exits with an error when it finds
        // no entry, which the kit turns into nullopt.
        QCOMPARE(secretToolLookup("refresh_token"), std::nullopt);
    }

    // Narrower than clearUserData(): of the seven keys that one removes, three go here and four
    // stay. The refresh token goes while the app's own refresh token remains.
    void jiraDataClearTakesExactlyItsKeys() {
        fillEveryKey();
        await(store().clearLogouJiraData());
        for (const char* gone : {"_current_jira_user", "login_without_jira", "refresh_token"}) {
            QVERIFY2(!stored(gone), gone);
        }
        for (const char* kept :
             {"app_refresh_token", "customer_data", "jira_workspaces", "selected_workspace"}) {
            QVERIFY2(stored(kept), kept);
        }
    }

    // "missing" leaves the optional unset, so nothing is written, while "empty" stores a text of
    // no characters. Both, and the JSON text null, must read as no user.
    void absentAndNullUserReadAsNoUserSilently_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("missing") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>("");
        QTest::newRow("null") << std::optional<QString>("null");
    }
    void absentAndNullUserReadAsNoUserSilently() {
        QFETCH(std::optional<QString>, text);
        if (text) {
            store("_current_jira_user", *text);
        }
        // From here on any warning fails the test, which is what checks "silently". Damaged user
        // data does log a warning, as the next test shows.
        QTest::failOnWarning(QRegularExpression(".*"));
        QCOMPARE(await(store().getJiraUser()), std::nullopt);
    }

    // Each row is a key, a text its getter cannot accept and the start of the warning that must
    // follow.
    void unreadableValuesGiveDefaultsWithTheirLogLine_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logStart");
        QTest::newRow("flag not true/false") << "login_without_jira"
                                             << "yes"
                                             << "An error has occurred while getting is without Jira: ";
        // The flag texts are case sensitive: "TRUE" does not count as true.
        QTest::newRow("first time not a flag") << "first_time"
                                               << "TRUE"
                                               << "An error has ocurre while getting the first time show: ";
        QTest::newRow("user without accountId") << "_current_jira_user"
                                                << R"({"displayName":"A"})"
                                                << "An error has occurred while fetching Jira user data: ";
        QTest::newRow("user not json") << "_current_jira_user"
                                       << "{oops"
                                       << "An error has occurred while fetching Jira user data: ";
        // The second entry has no url. The first is complete, yet the expected result is an empty
        // list: one bad entry discards the whole list.
        QTest::newRow("one bad site fails the list")
            << "jira_workspaces"
            << R"([{"id":"1","name":"A","url":"u"},{"id":"2","name":"B"}])"
            << "Error while getting Jira workspaces: ";
        // A number as id is refused, not converted to the text "1".
        QTest::newRow("selected site with a number id") << "selected_workspace"
                                                        << R"({"id":1,"name":"A","url":"u"})"
                                                        << "Error while getting selected workspace: ";
    }
    void unreadableValuesGiveDefaultsWithTheirLogLine() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, logStart);
        store(key, text);
        // Must come before the getter runs. Qt Test fails the test if the message never arrives,
        // so this both hides and requires the warning. The log text is escaped to be matched
        // literally, and ".+" demands some detail after it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^" + QRegularExpression::escape(logStart) + ".+"));
        if (key == "login_without_jira") {
            QCOMPARE(await(store().getIsWithoutJira()), false);
        } else if (key == "first_time") {
            // An unreadable value gives false although an absent key gives true, so damaged data
            // does not bring the first-time screen back.
            QCOMPARE(await(store().getShowingFirstTime()), false);
        } else if (key == "_current_jira_user") {
            QCOMPARE(await(store().getJiraUser()), std::nullopt);
        } else if (key == "jira_workspaces") {
            QCOMPARE(await(store().getJiraWorkspaces()), QList<JiraWorkspace>{});
        } else {
            // Takes every key not named above, so a row for a further key needs its own branch.
            QCOMPARE(await(store().getSelectedWorkspace()), std::nullopt);
        }
    }

    // 1718000000.9 becomes 1718000000; rounding would give 1718000001. The unknown member "extra"
    // is ignored. Without "created" there is no customer at all, and failOnWarning checks that
    // this passes without a warning.
    void customerFractionIsCutAndBadCustomerIsSilent() {
        store("customer_data", R"({"id":"c","email":"e","created":1718000000.9,"extra":1})");
        QCOMPARE(await(store().getCustomer())->created, 1718000000);
        store("customer_data", R"({"id":"c","email":"e"})");
        QTest::failOnWarning(QRegularExpression(".*"));
        QCOMPARE(await(store().getCustomer()), std::nullopt);
    }

    void firstTimeAndWithoutJiraDefaults() {
        // A plain string must match the whole message, so changing the wording of this debug line
        // breaks the test.
        QTest::ignoreMessage(QtDebugMsg, "this is the value: true");
        QCOMPARE(await(store().getShowingFirstTime()), true);
        await(store().setShowingFirstTime());
        QTest::ignoreMessage(QtDebugMsg, "this is the value: false");
        QCOMPARE(await(store().getShowingFirstTime()), false);
        QCOMPARE(await(store().getIsWithoutJira()), false);
        // An absent list is reported as a debug line, not as a warning, and reads as an empty
        // list.
        QTest::ignoreMessage(QtDebugMsg, "DEBUG: Storage je prazan za ključ: jira_workspaces");
        QCOMPARE(await(store().getJiraWorkspaces()), QList<JiraWorkspace>{});
    }

    // Only acceptance "true" together with version "1.11" stops the question. These rows pin the
    // version needToShowTerms() treats as current, so raising it means updating them.
    void termsAskAgainUnlessThisVersionWasAccepted_data() {
        QTest::addColumn<std::optional<QString>>("accepted");
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<bool>("ask");
        using O = std::optional<QString>;
        QTest::newRow("never accepted") << O() << O() << true;
        QTest::newRow("accepted this version") << O("true") << O("1.11") << false;
        QTest::newRow("accepted an older version") << O("true") << O("1.10") << true;
        QTest::newRow("accepted, no version") << O("true") << O() << true;
        QTest::newRow("version without acceptance") << O() << O("1.11") << true;
        QTest::newRow("acceptance not exactly true") << O("True") << O("1.11") << true;
    }
    void termsAskAgainUnlessThisVersionWasAccepted() {
        QFETCH(std::optional<QString>, accepted);
        QFETCH(std::optional<QString>, version);
        QFETCH(bool, ask);
        const QString user = "ana@example.com";
        // An unset optional writes nothing, so the key stays absent as init() left it. That is a
        // different case from storing an empty text.
        if (accepted) {
            store("terms_accepted_user_" + user, *accepted);
        }
        if (version) {
            store("terms_version_user_" + user, *version);
        }
        QCOMPARE(await(store().needToShowTerms(user)), ask);
        // The address is taken as given: another spelling is another user.
        QCOMPARE(await(store().needToShowTerms("Ana@example.com")), true);
    }

    // An empty project id is written as a value and the key stays. Callers get an empty text here
    // but nullopt for a pair that was never set, so they have to handle both.
    void removingThePreferredProjectStoresEmptyText() {
        QVERIFY(await(store().setPrefProject("", "c1", "s1")));
        QCOMPARE(await(store().getPrefProject("c1", "s1")), std::optional<QString>(""));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp; without
// it the class has no meta-object code and does not link.
QUIBBET_TEST_MAIN(TestKeychain)
#include "tst_keychain.moc"
