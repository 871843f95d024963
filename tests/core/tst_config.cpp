#include <QDir>
#include <QSettings>

#include "core/app_config.h"
#include "test_main.h"

using quibbet::AppConfig;

class TestConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
        qunsetenv("QUIBBET_BACKEND_URL");
        qunsetenv("QUIBBET_API_KEY");
        QFile::remove(AppConfig::configFilePath());
        AppConfig::reload();
    }

    void serviceUrls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https host") << "https://api.example.com" << true;
        QTest::newRow("https with port and path") << "https://api.example.com:8443/v1" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080" << true;
        QTest::newRow("http localhost") << "http://localhost:9000" << true;
        QTest::newRow("http remote host") << "http://api.example.com" << false;
        QTest::newRow("http private address") << "http://192.168.1.5" << false;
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
        QCOMPARE(AppConfig::instance().backendUrl(), QUrl("https://api.quibbet.app"));
        QCOMPARE(AppConfig::instance().redirectUri(), QString("quibbet://api.quibbet.app"));

        QDir().mkpath(QFileInfo(AppConfig::configFilePath()).path());
        {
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
        QCOMPARE(AppConfig::instance().apiKey(), QString("from-file"));
    }

    void refusedValueFallsThroughWithoutEchoingSecrets() {
        QDir().mkpath(QFileInfo(AppConfig::configFilePath()).path());
        {
            QSettings ini(AppConfig::configFilePath(), QSettings::IniFormat);
            ini.setValue("backend_url", "https://file.example.com");
        }
        qputenv("QUIBBET_BACKEND_URL", "http://evil.example.com");
        QTest::ignoreMessage(QtWarningMsg, "Setting QUIBBET_BACKEND_URL refused: http://evil.example.com");
        AppConfig::reload();
        QCOMPARE(AppConfig::instance().backendUrl(), QUrl("https://file.example.com"));
    }
};

QUIBBET_TEST_MAIN(TestConfig)
#include "tst_config.moc"
