/*
 * Checks picture loading against a local sandbox server: which requests go out, with which
 * credentials, what the caches answer and which bytes become an image. The sandbox starts once and
 * one access token is stored for the whole run, so a test that replaces the token has to put it
 * back. Before each test the loader's memory and the sandbox's request log are emptied, but the
 * disk cache stays, which is why the loading tests use a path of their own. Pictures arrive
 * through the event loop, so tests wait for a callback or a loading count before they read the
 * request log.
 */
#include <QDir>
#include <QSignalSpy>

#include "await.h"
#include "jira/atlassian_handler.h"
#include "jira/jira_services.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"
#include "test_main.h"
#include "ui/image_loader.h"

using namespace quibbet;
using namespace quibbet::ui;
using quibbet::test::await;

class TestImageLoader : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    QString token;

    // Keeps the sandbox's scheme and port and swaps only host and path. With "localhost" the
    // request still reaches the same server, but under a host name other than the API's.
    QUrl address(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const {
        QUrl url = sandbox.url();
        url.setHost(host);
        url.setPath(path);
        return url;
    }
    // Reads the first request logged for the path, so call it only after a picture has arrived:
    // with an empty log there is no element 0 to take.
    QJsonObject headersOf(const QString& path) {
        return sandbox.requestsTo(path).at(0).toObject()["headers"].toObject();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(sandbox.start());
        sandbox.useForAppWithAtlassian();
        // As start-up hands it over: pictures of the API host through its token handler.
        ImageLoader::useAuthorizedFetch(AtlassianHandler::pictureFetch());
        token = sandbox.control("POST", "/__control/issue-atlassian-tokens")
                    .toObject()["access_token"]
                    .toString();
        await(SessionManagerWrapper().setToken(token));
    }
    void init() {
        ImageLoader::instance().resetMemory();
        sandbox.clearRequests();
    }

    void tenAskersShareOneRequestAndTheCaches() {
        const QUrl url = address("/avatars/user/ten");
        QList<QImage> pictures;
        QObject context;
        for (int i = 0; i < 10; ++i) {
            ImageLoader::instance().load(url, &context,
                                         [&pictures](const QImage& image) { pictures << image; });
        }
        // The ten callbacks run later from the event loop. They write to the local list, so the
        // test must not go on before the tenth has come.
        QTRY_COMPARE_WITH_TIMEOUT(pictures.size(), 10, 15000);
        for (const QImage& picture : pictures) {
            QCOMPARE(picture.size(), QSize(16, 16));
        }
        QCOMPARE(sandbox.requestsTo("/avatars/user/ten").size(), 1);
        // The loader's own count and the sandbox's log must agree. The loader's count starts again
        // at 0 with resetMemory(), as the second half of this test relies on.
        QCOMPARE(ImageLoader::instance().requestsStarted(), 1);
        // Addresses on the Atlassian API host carry the stored token.
        QCOMPARE(headersOf("/avatars/user/ten")["authorization"].toString(), "Bearer " + token);

        // A drop-down asking now gets it from memory at once.
        ImageComboBox combo(true);
        combo.addEntry("Robin", url);
        QCOMPARE(combo.loadingCount(), 0);
        QVERIFY(!combo.itemIcon(0).isNull());

        // After a restart the disk cache answers.
        ImageLoader::instance().resetMemory();
        QVERIFY(!QDir(ImageLoader::instance().diskCacheFolder()).isEmpty());
        ImageComboBox later(true);
        later.addEntry("Robin", url);
        // The disk is not read inside addEntry(): the entry first counts as loading, and only the
        // event loop brings it to 0. A memory hit, as for the combo box above, never counts as
        // loading.
        QCOMPARE(later.loadingCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(later.loadingCount(), 0, 15000);
        QVERIFY(ImageLoader::instance().cached(url));
        QCOMPARE(ImageLoader::instance().requestsStarted(), 0);
        QCOMPARE(sandbox.requestsTo("/avatars/user/ten").size(), 1);
    }

    void svgIconsAreDrawn() {
        QImage picture;
        QObject context;
        bool done = false;
        ImageLoader::instance().load(address("/avatars/issuetype/10303"), &context, [&](const QImage& image) {
            picture = image;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        // An SVG has no pixel size of its own to keep, so the loader's drawing size shows here;
        // the 16 by 16 avatars of the other tests keep theirs.
        QCOMPARE(picture.size(), QSize(128, 128));
        // The middle of the icon is its white disc, the corner its red square.
        QCOMPARE(picture.pixelColor(64, 64), QColor(Qt::white));
        QCOMPARE(picture.pixelColor(64, 4).red(), 0xE5);
    }

    void otherHostsGetNoCredentials() {
        QObject context;
        bool done = false;
        // Same server, same kind of path, but the host is spelled differently from the API host,
        // and that alone must keep the token out of the request.
        ImageLoader::instance().load(address("/avatars/user/elsewhere", "localhost"), &context,
                                     [&](const QImage&) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        QVERIFY(!headersOf("/avatars/user/elsewhere").contains("authorization"));
    }

    void failedPictureGetsThePlaceholderOnce() {
        // The failure is set up for five requests, not one. A wrong second request would then fail
        // as well and still show up in the log, where exactly one is expected.
        sandbox.inject({{"path", "/avatars/user/gone"}, {"status", 404}, {"count", 5}});
        const QUrl url = address("/avatars/user/gone");
        ImageComboBox combo(true);
        combo.addEntry("Gone", url);
        // An empty address and no address differ: the empty QUrl gets the placeholder at once
        // without loading, so only the first entry counts as loading, while std::nullopt leaves
        // the entry without an icon.
        combo.addEntry("No picture at all", QUrl());
        combo.addEntry("Unassigned", std::nullopt);
        QCOMPARE(combo.loadingCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(combo.loadingCount(), 0, 15000);
        QVERIFY(!combo.itemIcon(0).isNull());
        QVERIFY(!combo.itemIcon(1).isNull());
        QVERIFY(combo.itemIcon(2).isNull());
        QVERIFY(ImageLoader::instance().hasFailed(url));
        // Asked again, the failure is known: no second request.
        ImageComboBox again(true);
        again.addEntry("Gone", url);
        QCOMPARE(again.loadingCount(), 0);
        QCOMPARE(sandbox.requestsTo("/avatars/user/gone").size(), 1);
    }

    // Pictures and JSON calls of the API host go through the one token
    // handler: with the stored token expired, a refused first answer leads to
    // one renewal (the refresh token rotating) and a second send with the new
    // token.
    void expiredTokenIsRenewedOnceForPicturesAndCalls_data() {
        QTest::addColumn<bool>("picture");
        QTest::newRow("picture") << true;
        QTest::newRow("JSON call") << false;
    }
    void expiredTokenIsRenewedOnceForPicturesAndCalls() {
        QFETCH(bool, picture);
        // A lifetime of -10 seconds makes the issued access token expired from the start. The
        // lifetime must go back to 3600 before the renewal, or the renewed token would be expired
        // too.
        sandbox.configure({{"atlassianTokenLifetimeSeconds", -10}});
        const QJsonObject expired = sandbox.control("POST", "/__control/issue-atlassian-tokens").toObject();
        sandbox.configure({{"atlassianTokenLifetimeSeconds", 3600}});
        await(SessionManagerWrapper().setToken(expired["access_token"].toString()));
        QVERIFY(await(SecureStorageManager::instance().setRefreshToken(expired["refresh_token"].toString())));
        sandbox.clearRequests();
        const QString path = picture ? "/avatars/user/renewed" : "/oauth/token/accessible-resources";
        // One refusal only: the first send gets the 401, the second passes. That gives the two
        // logged requests compared below, the first with the expired token and the second with the
        // renewed one.
        sandbox.inject({{"path", path}, {"status", 401}, {"count", 1}, {"body", R"({"code":401})"}});

        if (picture) {
            QImage loaded;
            bool done = false;
            QObject context;
            ImageLoader::instance().load(address(path), &context, [&](const QImage& image) {
                loaded = image;
                done = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
            QCOMPARE(loaded.size(), QSize(16, 16));
        } else {
            QVERIFY(!await(AtlassianApiManager().fetchJiraWorkspaces()).isEmpty());
        }
        QCOMPARE(sandbox.requestsTo("/oauth/token").size(), 1);
        const QJsonArray sent = sandbox.requestsTo(path);
        QCOMPARE(sent.size(), 2);
        const QString renewed = await(SessionManagerWrapper().token()).value_or(QString());
        QVERIFY(!renewed.isEmpty() && renewed != expired["access_token"].toString());
        QCOMPARE(sent[0].toObject()["headers"].toObject()["authorization"].toString(),
                 "Bearer " + expired["access_token"].toString());
        QCOMPARE(sent[1].toObject()["headers"].toObject()["authorization"].toString(), "Bearer " + renewed);
        const std::optional<QString> rotated = await(SecureStorageManager::instance().getRefreshToken());
        QVERIFY(rotated && !rotated->isEmpty() && *rotated != expired["refresh_token"].toString());
        // The later tests expect the token from initTestCase(), which runs only once, so the
        // shared token is stored again.
        await(SessionManagerWrapper().setToken(token));
    }

    void decodingTable_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("svg") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='4'/>")
                             << true;
        QTest::newRow("svg after an xml line")
            << QByteArray(
                   "<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>")
            << true;
        QTest::newRow("broken svg") << QByteArray("<svg <<<") << false;
        QTest::newRow("html error page") << QByteArray("<html><body>Not found</body></html>") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void decodingTable() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, drawn);
        // Undecodable bytes give a null image instead of an error, so the table only needs to say
        // whether something was drawn.
        QCOMPARE(!decodePicture(bytes).isNull(), drawn);
    }
};

QUIBBET_TEST_MAIN(TestImageLoader)
#include "tst_image_loader.moc"
