/*
 * Tests the session values kept under their own keys, the process-wide state in Session, and the
 * device and version texts from GeneralAppData. Stored values survive in the credential store and
 * Session's state is shared by all tests, so init() resets both and also collects console lines
 * for comparison. cleanup() takes away the console sink and any platform service a test installed.
 */
#include <QCoreApplication>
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
    // Lines received through the sink set in init(), emptied before each test.
    QStringList console;

private Q_SLOTS:
    void init() {
        for (const char* key : {"mToken", "app_mToken", "mUserEmail", "mSelectedWorkspace", "mJiraWorkspaces",
                                "mProjectId", "mVerUrl", "login_without_jira", "refresh_token"}) {
            await(KeychainStore::remove(key));
        }
        // Removing keys is not enough: the sign-out mark, the cached without-Jira flag and the
        // sign-in email live in memory.
        Session::reset();
        console.clear();
        // The sink captures this, so cleanup() replaces it with an empty one before the test
        // object goes away.
        setConsoleSink([this](const QString& line) { console << line; });
    }
    void cleanup() {
        setConsoleSink({});
        PlatformServices::instance().reset();
    }

    // While a sign-out runs, token() answers null even though a token is stored. The write in the
    // middle still reaches the store, so ending the sign-out makes "jwt-2" readable without
    // another write.
    void tokenIsWithheldDuringJiraSignOut() {
        await(session.setToken("jwt-1"));
        QCOMPARE(await(session.token()), std::optional<QString>("jwt-1"));

        Session::setSignOutInProgress(true);
        await(session.setToken("jwt-2"));  // written again meanwhile
        QCOMPARE(await(session.token()), std::nullopt);
        // Exactly one line is expected, so the first, normal read must have logged nothing.
        QCOMPARE(console, QStringList{"🚀 SessionManager: Logout u toku, vraćam null odmah!"});
        QCOMPARE(stored("mToken"), std::optional<QString>("jwt-2"));

        Session::setSignOutInProgress(false);  // an Atlassian authorization starts
        QCOMPARE(await(session.token()), std::optional<QString>("jwt-2"));
    }

    // refresh_token belongs to SecureStorageManager and must survive session.clear(). The session
    // keys must all go, including the two written here as raw text.
    void clearTakesOnlySessionKeys() {
        await(session.setToken("t"));
        await(session.setAppToken("a"));
        await(session.setUserEmail("ana@example.com"));
        store("mSelectedWorkspace", R"({"id":"1","name":"A","url":"u","avatarUrl":null})");
        store("mVerUrl", "x");
        QVERIFY(await(SecureStorageManager::instance().setRefreshToken("rt")));
        await(session.clear());
        for (const char* gone : {"mToken", "app_mToken", "mUserEmail", "mSelectedWorkspace", "mVerUrl"}) {
            QVERIFY2(!stored(gone), gone);
        }
        QCOMPARE(stored("refresh_token"), std::optional<QString>("rt"));
    }

    // An absent value is null, but an incomplete one throws JsonReadError.
    // SecureStorageManager::getSelectedWorkspace() instead turns bad data into nullopt with a
    // warning, so callers of the two need different handling.
    void selectedWorkspaceIsReadStrictly() {
        QCOMPARE(await(session.selectedWorkspace()), std::nullopt);
        store("mSelectedWorkspace", R"({"id":"1","name":"A","url":"u","avatarUrl":null})");
        QCOMPARE(await(session.selectedWorkspace())->id, QString("1"));
        store("mSelectedWorkspace", R"({"id":"1"})");
        QVERIFY_THROWS_EXCEPTION(JsonReadError, await(session.selectedWorkspace()));
    }

    // The first read caches false, and setting the flag through SecureStorageManager does not
    // touch that cache. Code that changes the flag must call invalidateWithoutJira() for later
    // reads to see it.
    void withoutJiraFlagIsCachedUntilInvalidated() {
        QCOMPARE(await(Session::isWithoutJira()), false);
        await(SecureStorageManager::instance().setIsWithoutJira());
        QCOMPARE(await(Session::isWithoutJira()), false);  // cached
        Session::invalidateWithoutJira();
        QCOMPARE(await(Session::isWithoutJira()), true);
    }

    void signInEmailIsKeptAsTyped() {
        QCOMPARE(Session::signInEmail(), QString());
        Session::setSignInEmail(" Ana@Example.com");
        QCOMPARE(Session::signInEmail(), QString(" Ana@Example.com"));
    }

    // The model name is read with a trailing line break, which must not reach the text. A file
    // that cannot be read and one holding only a line break both fall back to "Unknown device".
    void deviceInfo_data() {
        QTest::addColumn<QByteArray>("productName");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("expectedStart");
        QTest::newRow("model") << QByteArray("ThinkPad X1 Carbon Gen 9\n") << true
                               << "ThinkPad X1 Carbon Gen 9 : ";
        QTest::newRow("no DMI") << QByteArray() << false << "Unknown device";
        QTest::newRow("empty model") << QByteArray("\n") << true << "Unknown device";
    }
    void deviceInfo() {
        QFETCH(QByteArray, productName);
        QFETCH(bool, readable);
        QFETCH(QString, expectedStart);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(productName);
        file.close();
        // Adding ".missing" gives a path next to the temporary file that does not exist.
        const QString path = readable ? file.fileName() : file.fileName() + ".missing";
        PlatformServices::instance().setDeviceInfoService(std::make_unique<LinuxDeviceInfo>(path));
        const QString info = GeneralAppData::deviceInfo();
        QVERIFY2(info.startsWith(expectedStart), qPrintable(info));
        // The exact remainder is compared only for a known model, where the system name follows
        // the separator.
        if (readable && expectedStart != "Unknown device") {
            QCOMPARE(info, expectedStart + QSysInfo::prettyProductName());
        }
    }

    void versionComesFromTheBuild() {
        QCoreApplication::setApplicationVersion(QUIBBET_VERSION);
        QCOMPARE(GeneralAppData::quibbetVersion(), QString(QUIBBET_VERSION));
        // With no device service installed, deviceInfo() must still answer, and with the bare
        // fallback text.
        PlatformServices::instance().reset();
        QCOMPARE(GeneralAppData::deviceInfo(), QString("Unknown device"));
    }
};

QUIBBET_TEST_MAIN(TestSession)
#include "tst_session.moc"
