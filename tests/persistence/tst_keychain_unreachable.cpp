/*
 * Checks what the app does when no credential store can be reached: reads fall back to defaults,
 * writes answer false and clears carry on to their last step. Expected warnings are registered
 * through expectLog() before the call that logs them, and await() then waits for that call's
 * result. The storage manager and the account are shared singletons, so the account is reset
 * before its folder name is tested. QTest runs the slots in declaration order, which lets the last
 * one search the home folder after the writes above it have been tried.
 */
#include <QDirIterator>
#include <QRegularExpression>

#include "keychain_test_kit.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "test_main.h"

using namespace quibbet;
using namespace quibbet::test;

// Run with no D-Bus session at all: there is no credential store to reach.
// The app keeps working on defaults; nothing is written anywhere else.
class TestKeychainUnreachable : public QObject {
    Q_OBJECT
    SecureStorageManager& store = SecureStorageManager::instance();

    // QTest fails the running test if a registered message has not appeared by its end, so this
    // asserts the log line as well as silencing it. The start is escaped and anchored with ^, and
    // .+ demands some further text after it.
    static void expectLog(const QString& start) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^" + QRegularExpression::escape(start) + ".+"));
    }

private Q_SLOTS:
    // A failure here keeps the other tests from running, since with a session bus they might reach
    // a real store.
    void initTestCase() { QVERIFY(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")); }

    void readsGiveDefaultsWithTheirLogLines() {
        expectLog("An error has occurred while fetching the refresh token: ");
        QCOMPARE(await(store.getRefreshToken()), std::nullopt);
        expectLog("An error has occurred while fetching Jira user data: ");
        QCOMPARE(await(store.getJiraUser()), std::nullopt);
        expectLog("An error has occurred while getting is without Jira: ");
        QCOMPARE(await(store.getIsWithoutJira()), false);
        expectLog("Error while getting Jira workspaces: ");
        QCOMPARE(await(store.getJiraWorkspaces()), QList<JiraWorkspace>{});
        expectLog("An error has ocurre while getting the first time show: ");
        QCOMPARE(await(store.getShowingFirstTime()), false);
        // A failed read counts as terms not yet accepted, so the user is asked again rather than
        // let past.
        expectLog("Error in needToShowTerms for user ana@example.com: ");
        QCOMPARE(await(store.needToShowTerms("ana@example.com")), true);
        QCOMPARE(await(store.getCustomer()), std::nullopt);  // silent by design
    }

    void writesAnswerFalse() {
        expectLog("An error has occured when setting the refresh token: ");
        QCOMPARE(await(store.setRefreshToken("rt")), false);
        expectLog("Error while setting selected workspace: ");
        QCOMPARE(await(store.setSelectedWorkspace({"1", "A", "u", {}})), false);
        expectLog("Error in acceptTerms for user ana@example.com: ");
        QCOMPARE(await(store.acceptTerms("ana@example.com")), false);
        expectLog("An error has occured while setting the preferred project : ");
        QCOMPARE(await(store.setPrefProject("1", "c", "s")), false);
    }

    void clearsLogEachStepAndGoOn() {
        // All seven lines are registered before the single call, so a sequence that stopped at its
        // first failure would leave six unseen and fail the test.
        for (const char* step : {"An error has occurred while clearing refresh token: ",
                                 "An error has occurred while clearing app refresh token: ",
                                 "An error has occurred while clearing Jira user: ",
                                 "An error has occurred while clearing customer data: ",
                                 "An error has occurred while clearing is without jira: ",
                                 "An error has occurred while clearing Jira workspaces: ",
                                 "An error has occurred while clearing selected workspace: "}) {
            expectLog(step);
        }
        await(store.clearUserData());
    }

    // The session values and the account follow the same rule as the
    // settings: logged, default answered, the sequence goes on.
    void sessionValuesAndTheAccountGiveDefaults() {
        const SessionManagerWrapper session;
        expectLog("An error has occurred while reading the app token: ");
        QCOMPARE(await(session.appToken()), std::nullopt);
        expectLog("An error has occurred while reading the session token: ");
        QCOMPARE(await(session.token()), std::nullopt);
        expectLog("An error has occurred while setting the user e-mail: ");
        QCOMPARE(await(session.setUserEmail("ana@example.com")), false);
        AccountService& account = AccountService::instance();
        // Drops any folder name kept from before, so that the next lookup has to try the store.
        account.reset();
        expectLog("Error while getting the session workspace: ");
        QCOMPARE(await(account.workspaceFolderName()), QString(AccountService::kDefaultWorkspaceFolder));
        QCOMPARE(await(account.workspaceFolderName()), QString(AccountService::kDefaultWorkspaceFolder));
        // A sign-out that cannot reach the store still ends in the signed-out state.
        account.setSignInEmail("ana@example.com");
        // Each of its steps logs: eight session keys, seven keys of the user data.
        for (int step = 0; step < 15; ++step) {
            // The shared start is enough: .+ takes in the rest of each line, so 8 + 7 = 15 steps
            // are checked by number and not by name.
            expectLog("An error has occurred while clearing ");
        }
        await(account.signOut());
        QCOMPARE(account.signInEmail(), QString());
    }

    // The search is for the key name that the refresh token is stored under, because a settings
    // file would hold it beside the value.
    void noPlaintextFallbackIsWritten() {
        // QtKeychain's fallback would have put the failed writes into a settings file.
        QDirIterator files(testHome(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // A file that cannot be opened fails the test instead of being passed over unread.
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("refresh_token"), qPrintable(file.fileName()));
        }
    }
};

QUIBBET_TEST_MAIN(TestKeychainUnreachable)
#include "tst_keychain_unreachable.moc"
