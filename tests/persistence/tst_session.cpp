/*
 * Tests the session values against a working keychain, together with the account state built on
 * them, the device description and the version text. The keychain outlives a single test and
 * AccountService is a singleton, so init() clears both before each test function. The stored() and
 * store() helpers go straight to the keychain, past the session and account objects, which shows
 * where an answer comes from a cached value and not from the store. Console lines are caught by a
 * sink that cleanup() takes away again.
 */
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryFile>

#include "core/json.h"
#include "core/logging.h"
#include "core/platform_services.h"
#include "keychain_test_kit.h"
#include "persistence/general_app_data.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "platform/linux_device_info.h"
#include "test_main.h"

using namespace quibbet;
using namespace quibbet::test;

class TestSession : public QObject {
    Q_OBJECT
    SessionManagerWrapper session;
    // Filled by the sink set in init(). Tests compare the whole list, so lines left from a
    // previous test would break them.
    QStringList console;

private Q_SLOTS:
    void init() {
        for (const char* key : {"mToken", "app_mToken", "mUserEmail", "mSelectedWorkspace", "mJiraWorkspaces",
                                "mProjectId", "mVerUrl", "login_without_jira", "refresh_token"}) {
            await(KeychainStore::remove(key));
        }
        // The keys are gone by now, but the account may still hold values read from them, so it is
        // reset too.
        AccountService::instance().reset();
        console.clear();
        // The lambda holds this, so cleanup() has to replace the sink before the test object goes.
        setConsoleSink([this](const QString& line) { console << line; });
    }
    void cleanup() {
        setConsoleSink({});
        PlatformServices::instance().reset();
    }

    // After a Jira sign-out the token is held back by the account's state and not by its absence
    // from the keychain: jwt-2 is stored, yet both readers answer null until startAuthorization()
    // ends the sign-out.
    void tokenIsWithheldFromJiraSignOutToTheNextAuthorization() {
        AccountService& account = AccountService::instance();
        await(session.setToken("jwt-1"));
        QCOMPARE(await(session.token()), std::optional<QString>("jwt-1"));

        await(account.signOutOfJira());
        QCOMPARE(stored("mToken"), std::nullopt);
        await(session.setToken("jwt-2"));  // written again meanwhile
        QCOMPARE(await(session.token()), std::nullopt);
        QCOMPARE(await(account.atlassianToken()), std::nullopt);
        // One line comes from session.token() and one from account.atlassianToken(), which makes
        // two.
        QCOMPARE(console, QStringList(2, "🚀 SessionManager: Logout u toku, vraćam null odmah!"));
        QCOMPARE(stored("mToken"), std::optional<QString>("jwt-2"));

        const QString state = account.startAuthorization();
        QVERIFY(!account.signOutInProgress());
        QCOMPARE(await(session.token()), std::optional<QString>("jwt-2"));
        // The state of that authorization, and only it, is accepted, once.
        QVERIFY(!account.acceptCallback(state + "x"));
        // The wrong state tried just before did not use up the pending one. Accepting does, so the
        // same value is refused on the next line.
        QVERIFY(account.acceptCallback(state));
        QVERIFY(!account.acceptCallback(state));
    }

    void clearTakesOnlySessionKeys() {
        await(session.setToken("t"));
        await(session.setAppToken("a"));
        await(session.setUserEmail("ana@example.com"));
        store("mSelectedWorkspace", R"({"id":"1","name":"A","url":"u","avatarUrl":null})");
        store("mVerUrl", "x");
        // Written through the other storage class on purpose: it shares the keychain with the
        // session keys but has to outlive clear().
        QVERIFY(await(SecureStorageManager::instance().setRefreshToken("rt")));
        await(session.clear());
        for (const char* gone : {"mToken", "app_mToken", "mUserEmail", "mSelectedWorkspace", "mVerUrl"}) {
            // Tests whether the entry exists, not its text, so a key left behind with an empty
            // value would fail as well. The key is the failure message.
            QVERIFY2(!stored(gone), gone);
        }
        QCOMPARE(stored("refresh_token"), std::optional<QString>("rt"));
    }

    // The session's site names the report folder: read once a session, so
    // the many folder lookups of a report cost no keychain round trip.
    void sessionWorkspaceIsReadOncePerSession() {
        AccountService& account = AccountService::instance();
        const QString fallback = AccountService::kDefaultWorkspaceFolder;
        QCOMPARE(fallback, QString("default"));
        QCOMPARE(await(session.selectedWorkspace()), std::nullopt);
        QCOMPARE(await(account.workspaceFolderName()), fallback);
        // Written past the account, which has already answered with the fallback and so does not
        // notice the new value until reset().
        store("mSelectedWorkspace", R"({"id":"1","name":"A","url":"u","avatarUrl":null})");
        QCOMPARE(await(account.workspaceFolderName()), fallback);  // kept for the session

        account.reset();  // the next run
        QCOMPARE(await(session.selectedWorkspace())->id, QString("1"));
        QCOMPARE(await(account.workspaceFolderName()), QString("1"));
        // Unlike the direct write above, this takes effect within the session: the folder name
        // goes from "1" back to "default" without a reset.
        await(session.clearSelectedWorkspace());  // the Jira sign-out's step
        QCOMPARE(stored("mSelectedWorkspace"), std::nullopt);
        QCOMPARE(await(account.workspaceFolderName()), fallback);

        // An id alone does not make a readable workspace. Although the id is what names the
        // folder, the result is a warning and the fallback, not folder "1".
        store("mSelectedWorkspace", R"({"id":"1"})");
        account.reset();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Error while getting the session workspace: .+"));
        QCOMPARE(await(session.selectedWorkspace()), std::nullopt);
        QCOMPARE(await(account.workspaceFolderName()), fallback);
    }

    void withoutJiraFlagIsCachedUntilInvalidated() {
        QCOMPARE(await(AccountService::instance().isWithoutJira()), false);
        await(SecureStorageManager::instance().setIsWithoutJira());
        QCOMPARE(await(AccountService::instance().isWithoutJira()), false);  // cached
        // Setting the flag in storage does not reach the account's cached false. Code that changes
        // it has to invalidate the cache for the new value to be seen.
        AccountService::instance().invalidateWithoutJira();
        QCOMPARE(await(AccountService::instance().isWithoutJira()), true);
    }

    void signInEmailIsKeptAsTyped() {
        QCOMPARE(AccountService::instance().signInEmail(), QString());
        AccountService::instance().setSignInEmail(" Ana@Example.com");
        QCOMPARE(AccountService::instance().signInEmail(), QString(" Ana@Example.com"));
    }

    void deviceInfo_data() {
        QTest::addColumn<QByteArray>("productName");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("expectedStart");
        QTest::newRow("model") << QByteArray("ThinkPad X1 Carbon Gen 9\n") << true
                               << "ThinkPad X1 Carbon Gen 9 : ";
        QTest::newRow("no DMI") << QByteArray() << false << "Unknown device";
        // The line break is trimmed before the model is judged, so a file holding nothing else
        // counts as having no model.
        QTest::newRow("empty model") << QByteArray("\n") << true << "Unknown device";
    }
    void deviceInfo() {
        QFETCH(QByteArray, productName);
        QFETCH(bool, readable);
        QFETCH(QString, expectedStart);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(productName);
        // Closing flushes the text to disk before the service reads it by path. The file itself
        // stays until the QTemporaryFile is destroyed.
        file.close();
        // Adding a suffix to the name of a file that exists gives a path that should not, which
        // stands for a machine without the model file.
        const QString path = readable ? file.fileName() : file.fileName() + ".missing";
        PlatformServices::instance().setDeviceInfoService(std::make_unique<LinuxDeviceInfo>(path));
        const QString info = GeneralAppData::deviceInfo();
        QVERIFY2(info.startsWith(expectedStart), qPrintable(info));
        // Only a known model has the full form, the model, " : " and the system name. The fallback
        // rows are checked by their start alone.
        if (readable && expectedStart != "Unknown device") {
            QCOMPARE(info, expectedStart + QSysInfo::prettyProductName());
        }
    }

    void versionComesFromTheBuild() {
        QCoreApplication::setApplicationVersion(QUIBBET_VERSION);
        QCOMPARE(GeneralAppData::quibbetVersion(), QString(QUIBBET_VERSION));
        // With no device service set, the description falls back to the same text as an unreadable
        // model.
        PlatformServices::instance().reset();
        QCOMPARE(GeneralAppData::deviceInfo(), QString("Unknown device"));
    }
};

QUIBBET_TEST_MAIN(TestSession)
#include "tst_session.moc"
