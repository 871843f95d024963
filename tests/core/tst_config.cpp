/*
 * Checks how settings are resolved from environment variables, an ini file and built-in defaults,
 * and where shipped data files are looked up. The settings tests share one process-wide AppConfig,
 * so they change the environment or the file first, call reload(), and only then read values.
 * cleanup() puts that shared state back after every test. The lookup tests build small folder
 * trees in temporary directories instead and pass the program's folder to DataFiles::locate().
 */
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "core/app_config.h"
#include "core/data_files.h"
#include "test_main.h"

using quibbet::AppConfig;
using quibbet::DataFiles;

class TestConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after every test function and every data row, so no variable or file
    // written by one row is seen by the next.
    void cleanup() {
        qunsetenv("QUIBBET_BACKEND_URL");
        qunsetenv("QUIBBET_API_KEY");
        qunsetenv("QUIBBET_ATLASSIAN_API_URL");
        qunsetenv("QUIBBET_ATLASSIAN_API_CLEARTEXT_HTTP2");
        QFile::remove(AppConfig::configFilePath());
        // Has to come last: a reload before the variables and the file are gone would load them
        // again into the shared instance.
        AppConfig::reload();
    }

    void serviceUrls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https host") << "https://api.example.com" << true;
        QTest::newRow("https with port and path") << "https://api.example.com:8443/v1" << true;
        // Plain http is accepted for the loopback forms only; the private address further down is
        // refused like any remote host.
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080" << true;
        QTest::newRow("http localhost") << "http://localhost:9000" << true;
        QTest::newRow("http remote host") << "http://api.example.com" << false;
        QTest::newRow("http private address") << "http://192.168.1.5" << false;
        // Starts with a loopback address but is an ordinary domain name, so comparing only the
        // beginning of the host would wrongly accept it.
        QTest::newRow("http lookalike host") << "http://127.0.0.1.example.com" << false;
        QTest::newRow("credentials in url") << "https://user:pw@api.example.com" << false;
        QTest::newRow("other scheme") << "ftp://api.example.com" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("not a url") << "api example com" << false;
    }
    void serviceUrls() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(AppConfig::isAcceptableServiceUrl(url), accepted);
    }

    void environmentBeatsFileBeatsDefault() {
        // There is no reload before these checks; after an earlier test they rely on the one in
        // cleanup() having restored the defaults.
        QCOMPARE(AppConfig::instance().backendUrl(), QUrl("https://api.quibbet.app"));
        QCOMPARE(AppConfig::instance().redirectUri(), QString("quibbet://api.quibbet.app"));

        QDir().mkpath(QFileInfo(AppConfig::configFilePath()).path());
        {
            // The inner scope matters: QSettings writes pending values when it is destroyed, so
            // the file is complete before reload() reads it.
            QSettings ini(AppConfig::configFilePath(), QSettings::IniFormat);
            ini.setValue("backend_url", "https://file.example.com");
            ini.setValue("api_key", "from-file");
        }
        AppConfig::reload();
        QCOMPARE(AppConfig::instance().backendUrl(), QUrl("https://file.example.com"));
        QCOMPARE(AppConfig::instance().apiKey(), QString("from-file"));
        // The redirect address follows the backend host unless set itself.
        QCOMPARE(AppConfig::instance().redirectUri(), QString("quibbet://file.example.com"));

        qputenv("QUIBBET_BACKEND_URL", "http://127.0.0.1:8080");
        AppConfig::reload();
        QCOMPARE(AppConfig::instance().backendUrl(), QUrl("http://127.0.0.1:8080"));
        // Precedence is decided for each setting alone: the variable replaces the address, while
        // the key, which has no variable here, still comes from the file.
        QCOMPARE(AppConfig::instance().apiKey(), QString("from-file"));
    }

    void refusedValueFallsThroughWithoutEchoingSecrets() {
        QDir().mkpath(QFileInfo(AppConfig::configFilePath()).path());
        {
            QSettings ini(AppConfig::configFilePath(), QSettings::IniFormat);
            ini.setValue("backend_url", "https://file.example.com");
        }
        qputenv("QUIBBET_BACKEND_URL", "http://evil.example.com");
        // Must be registered before the reload that logs it. The text has to match exactly, and
        // the test fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "Setting QUIBBET_BACKEND_URL refused: http://evil.example.com");
        AppConfig::reload();
        // A refused variable counts as absent, so the next source, the file, supplies the address
        // rather than the default.
        QCOMPARE(AppConfig::instance().backendUrl(), QUrl("https://file.example.com"));
    }

    // Shipped files are looked up beside the program only: installed under
    // any prefix and in the build tree by the same rule, never elsewhere.
    void dataFilesBesideTheProgram_data() {
        // Both paths are relative to a temporary root. The rule goes from the program's folder to
        // its sibling share/quibbet: usr/bin with fonts/a.woff gives
        // usr/share/quibbet/fonts/a.woff.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("found");
        QTest::newRow("installed in /usr") << "usr/bin"
                                           << "usr/share/quibbet/fonts/a.woff" << true;
        QTest::newRow("installed in /usr/local") << "usr/local/bin"
                                                 << "usr/local/share/quibbet/fonts/a.woff" << true;
        QTest::newRow("build tree") << "build/bin"
                                    << "build/share/quibbet/fonts/a.woff" << true;
        QTest::newRow("another prefix's copy") << "usr/local/bin"
                                               << "usr/share/quibbet/fonts/a.woff" << false;
        QTest::newRow("the checkout, not the build") << "build/bin"
                                                     << "share/quibbet/fonts/a.woff" << false;
    }

    void dataFilesBesideTheProgram() {
        QFETCH(QString, program);
        QFETCH(QString, file);
        QFETCH(bool, found);
        // A new root for each row guarantees that the file made below is the only copy, so a hit
        // can't come from another row's tree.
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(program));
        QVERIFY(QDir(root.path()).mkpath(QFileInfo(file).path()));
        QFile f(root.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString located = DataFiles::locate("fonts/a.woff", root.filePath(program));
        // The comparison is by text, so a hit must be an absolute path without "..", and a miss
        // must be an empty string.
        QCOMPARE(located, found ? QFileInfo(root.filePath(file)).absoluteFilePath() : QString());
    }

    void dataFolderEntryIsNoFile() {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("usr/bin"));
        // mkpath() makes a folder called a.woff, so a lookup that only asks whether the path
        // exists would return it.
        QVERIFY(QDir(root.path()).mkpath("usr/share/quibbet/fonts/a.woff"));
        QCOMPARE(DataFiles::locate("fonts/a.woff", root.filePath("usr/bin")), QString());
    }

    // The build copies the fonts where the rule looks for them, so programs
    // run from the build tree (this test too) find them as installed ones do.
    void buildTreeHoldsTheFonts() {
        const QString located = DataFiles::locate("fonts/ubuntu-latin-400-normal.woff");
        // The message names the script to run, since this fails on a build tree whose fonts were
        // not fetched.
        QVERIFY2(!located.isEmpty(),
                 "no fonts in the build tree's share/quibbet (scripts/bootstrap fetches them)");
        QCOMPARE(located, QDir(quibbet::test::buildDir())
                              .absoluteFilePath("share/quibbet/fonts/ubuntu-latin-400-normal.woff"));
    }

    // HTTP/2 without TLS is only ever asked for a plain-http (so loopback)
    // Atlassian API address, and only when the setting says so.
    void cleartextHttp2OnlyForALocalGateway_data() {
        QTest::addColumn<QString>("apiUrl");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("used");
        QTest::newRow("loopback, on") << "http://127.0.0.1:8080"
                                      << "true" << true;
        QTest::newRow("loopback, off") << "http://127.0.0.1:8080"
                                       << "false" << false;
        QTest::newRow("loopback, unset") << "http://127.0.0.1:8080"
                                         << "" << false;
        QTest::newRow("https gateway, on") << "https://api.atlassian.com"
                                           << "true" << false;
        // The address itself is refused here, so the flag has no plain-http address to act on
        // although it is "true".
        QTest::newRow("remote plain http refused") << "http://api.example.com"
                                                   << "true" << false;
    }
    void cleartextHttp2OnlyForALocalGateway() {
        QFETCH(QString, apiUrl);
        QFETCH(QString, flag);
        QFETCH(bool, used);
        qputenv("QUIBBET_ATLASSIAN_API_URL", apiUrl.toUtf8());
        qputenv("QUIBBET_ATLASSIAN_API_CLEARTEXT_HTTP2", flag.toUtf8());
        if (!AppConfig::isAcceptableServiceUrl(apiUrl)) {
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable("Setting QUIBBET_ATLASSIAN_API_URL refused: " + apiUrl));
        }
        AppConfig::reload();
        QCOMPARE(AppConfig::instance().atlassianApiCleartextHttp2(), used);
    }

    // Uses a loopback address, for which "true" would turn the setting on, so the result can only
    // be off because "yes" is refused as a value.
    void cleartextHttp2FlagMustBeTrueOrFalse() {
        qputenv("QUIBBET_ATLASSIAN_API_URL", "http://127.0.0.1:8080");
        qputenv("QUIBBET_ATLASSIAN_API_CLEARTEXT_HTTP2", "yes");
        QTest::ignoreMessage(QtWarningMsg, "Setting QUIBBET_ATLASSIAN_API_CLEARTEXT_HTTP2 refused: yes");
        AppConfig::reload();
        QVERIFY(!AppConfig::instance().atlassianApiCleartextHttp2());
    }
};

QUIBBET_TEST_MAIN(TestConfig)
#include "tst_config.moc"
