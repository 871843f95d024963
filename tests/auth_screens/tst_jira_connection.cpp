#include <QComboBox>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QToolButton>
#include <QUrlQuery>

#include "auth_screens/communication.h"
#include "auth_screens/jira_login_choice.h"
#include "auth_screens/workspace_selection.h"
#include "await.h"
#include "core/app_config.h"
#include "core/logging.h"
#include "core/platform_services.h"
#include "core/route_arguments.h"
#include "core/route_names.h"
#include "jira/atlassian_manager.h"
#include "jira/auth_manager.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"
#include "screen_test_kit.h"
#include "test_helpers.h"
#include "test_main.h"
#include "ui/controls.h"
#include "ui/notice_bar.h"

using namespace quibbet;
using quibbet::test::await;
using quibbet::test::LogCapture;
using quibbet::test::RecordingOpener;

namespace {

const QString kEmail = "jira.user@example.com";
const QStringList kStandIns{routes::kLanding, routes::kCodeLogin, routes::kTerms, routes::kDashboard};

}  // namespace

class TestJiraConnection : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    test::NavigatorFixture fixture;
    // The URL opener set in initTestCase() keeps writing here for the whole run, so this has to
    // outlive the single case.
    QList<QUrl> opened;
    QStringList console;
    // Both sites are filled once in initTestCase(); the cases use them as fixed data.
    JiraWorkspace acme;   // a site with projects
    JiraWorkspace empty;  // a site without

    void connectDirectly() {
        const QJsonObject tokens = sandbox.control("POST", "/__control/issue-atlassian-tokens").toObject();
        await(SessionManagerWrapper().setToken(tokens["access_token"].toString()));
        QVERIFY(await(SecureStorageManager::instance().setRefreshToken(tokens["refresh_token"].toString())));
        AccountService::instance().startAuthorization();  // ends any Jira sign-out
    }
    // Starts an authorization as the Jira choice does and follows it like a
    // browser: the arguments the URL-scheme intake would push.
    CommunicationLoaderArgs authorize() {
        opened.clear();
        AuthManager::instance().launchAtlassianOauth();
        if (opened.size() != 1) {
            return {};
        }
        const QUrlQuery query{test::followAuthorization(opened[0])};
        return {"Authenticating", "Please keep your application open...",
                query.queryItemValue("code", QUrl::FullyDecoded),
                query.queryItemValue("state", QUrl::FullyDecoded)};
    }
    void storeSites(const QList<JiraWorkspace>& sites, const std::optional<JiraWorkspace>& selected) {
        QVERIFY(await(SecureStorageManager::instance().setJiraWorkspaces(sites)));
        if (selected) {
            QVERIFY(await(SecureStorageManager::instance().setSelectedWorkspace(*selected)));
        } else {
            await(SecureStorageManager::instance().clearSelectedWorkspace());
        }
    }
    WorkspaceSelection* openSelection() {
        fixture.nav->pushNamed(routes::kWorkspaceSelection);
        WorkspaceSelection* page = fixture.topScreen<WorkspaceSelection>();
        return page && QTest::qWaitFor([page] { return page->isLoaded(); }, 10000) ? page : nullptr;
    }
    QString projectSearchPath(const JiraWorkspace& site) const {
        return "/ex/jira/" + site.id + "/rest/api/3/project/search";
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(sandbox.start());
        sandbox.useForAppWithAtlassian();
        PlatformServices::instance().setUrlOpener(std::make_unique<RecordingOpener>(&opened));
        setConsoleSink([this](const QString& line) { console << line; });
        sandbox.createCustomer(kEmail);
        connectDirectly();
        for (const JiraWorkspace& site : await(AtlassianManager::instance().fetchJiraWorkspaces())) {
            (site.name == "Acme" ? acme : empty) = site;
        }
        QVERIFY(!acme.id.isEmpty() && !empty.id.isEmpty());
    }
    void init() {
        sandbox.control("POST", "/__control/clear-injections");
        // What the code entry leaves behind: the customer and the user's address.
        await(AuthManager::instance().requestAuthCode(kEmail));
        await(SessionManagerWrapper().setUserEmail(kEmail));
        connectDirectly();
        sandbox.clearRequests();
        console.clear();
        LogCapture::lines().clear();
        fixture.start(kStandIns);
        fixture.nav->pushNamed(routes::kLanding);
    }
    void cleanup() { fixture.stop(); }

    // Communication ------------------------------------------------------------

    void communicationExchangesAndOpensTheSiteChoice() {
        const CommunicationLoaderArgs args = authorize();
        QVERIFY(!args.code.isEmpty());
        await(SecureStorageManager::instance().clearJiraWorkspaces());
        fixture.nav->pushNamed(routes::kCommunication, QVariant::fromValue(args));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.names(), QStringList({routes::kWorkspaceSelection}), 10000);
        QVERIFY(console.contains("🎯 after auth2()"));
        QCOMPARE(await(AtlassianManager::instance().jiraWorkspaces()).size(), 2);
        QCOMPARE(sandbox.requestsTo("/api/auth/v2/login").size(), 1);
    }

    void answerWhileChoosingASiteStartsOver() {
        fixture.nav->pushNamedAndRemoveUntil(routes::kWorkspaceSelection, {}, nullptr);
        QPointer<QWidget> first = fixture.nav->currentRoute()->page();
        fixture.nav->pushNamed(routes::kCommunication, QVariant::fromValue(authorize()));
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 10000);
        QCOMPARE(fixture.names(), QStringList({routes::kWorkspaceSelection}));
    }

    // Whatever the sign-in throws reaches the user, who is taken back to the
    // landing screen, and the log, with the error's own text.
    void communicationFailureReturnsToLanding_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("logged");
        QTest::newRow("answer to another authorization")
            << "state"
            << "Error during auth: The authorization answer does not match a pending sign-in";
        QTest::newRow("code exchange refused") << "exchange"
                                               << "Error during auth: Invalid code";
        QTest::newRow("site list refused") << "sites"
                                           << "Error during auth: Failed to fetch Jira workspaces: 500";
        QTest::newRow("no customer stored")
            << "customer"
            << "Error during auth: Customer must be registered before exchanging code.";
    }
    void communicationFailureReturnsToLanding() {
        QFETCH(QString, failure);
        QFETCH(QString, logged);
        CommunicationLoaderArgs args = authorize();
        QVERIFY(!args.state.isEmpty());
        if (failure == "state") {
            args.state = "forged-state";
        } else if (failure == "exchange") {
            sandbox.inject({{"path", "/api/auth/v2/login"},
                            {"status", 400},
                            {"body", R"({"errorMessage":"Invalid code"})"}});
        } else if (failure == "sites") {
            sandbox.inject({{"path", "/oauth/token/accessible-resources"}, {"status", 500}, {"body", "{}"}});
        } else {
            await(SecureStorageManager::instance().clearCustomer());
        }
        fixture.nav->pushNamed(routes::kCodeLogin);
        LogCapture capture;
        fixture.nav->pushNamed(routes::kCommunication, QVariant::fromValue(args));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.names(), QStringList({routes::kLanding}), 10000);
        QVERIFY2(LogCapture::lines().contains(logged), qPrintable(LogCapture::lines().join('\n')));
        if (failure == "state" || failure == "customer") {
            // Never exchanged: a forged answer, or one nobody asked a code for.
            QVERIFY(sandbox.requestsTo("/api/auth/v2/login").isEmpty());
        }
    }

    // Jira choice --------------------------------------------------------------

    void withJiraOpensTheAuthorizationPage() {
        fixture.nav->pushNamed(routes::kJiraLoginChoice);
        opened.clear();
        fixture.topScreen<JiraLoginChoice>()->withJiraButton()->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].path(), QString("/authorize"));
        QCOMPARE(fixture.top(), routes::kJiraLoginChoice);
    }

    void withoutJira_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("signed in") << false;
        QTest::newRow("refused") << true;
    }
    void withoutJira() {
        QFETCH(bool, refused);
        if (refused) {
            sandbox.inject({{"path", "/api/auth/v2/tempLogin"}, {"status", 500}, {"body", "{}"}});
        }
        LogCapture log;
        fixture.nav->pushNamed(routes::kJiraLoginChoice);
        fixture.topScreen<JiraLoginChoice>()->withoutJiraButton()->click();
        if (!refused) {
            QTRY_COMPARE_WITH_TIMEOUT(fixture.top(), routes::kDashboard, 10000);
            QVERIFY(console.contains("Login without Jira account pressed"));
            QVERIFY(await(SecureStorageManager::instance().getIsWithoutJira()));
            return;
        }
        // The screen notes the refusal as it gives up, and stays.
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines().filter("Login without Jira failed: ").isEmpty(), 10000);
        QCOMPARE(sandbox.requestsTo("/api/auth/v2/tempLogin").size(), 1);
        QCOMPARE(fixture.top(), routes::kJiraLoginChoice);
        QVERIFY(!console.contains("Login without Jira account pressed"));
    }

    void backArrowSignsOutToLanding_data() {
        QTest::addColumn<QStringList>("below");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("landing below") << QStringList{routes::kLanding, routes::kCodeLogin, routes::kTerms}
                                       << QStringList{routes::kLanding, routes::kLanding};
        QTest::newRow("no landing below") << QStringList{routes::kCodeLogin} << QStringList{routes::kLanding};
    }
    void backArrowSignsOutToLanding() {
        QFETCH(QStringList, below);
        QFETCH(QStringList, after);
        await(SessionManagerWrapper().setAppToken("app-token"));
        fixture.nav->pushNamedAndRemoveUntil(below.first(), {}, nullptr);
        for (const QString& name : below.mid(1)) {
            fixture.nav->pushNamed(name);
        }
        fixture.nav->pushNamed(routes::kJiraLoginChoice);
        fixture.topScreen<JiraLoginChoice>()->backButton()->click();
        QCOMPARE(fixture.names(), after);
        QTRY_COMPARE_WITH_TIMEOUT(await(SessionManagerWrapper().userEmail()), std::nullopt, 10000);
        QCOMPARE(await(SessionManagerWrapper().appToken()), std::nullopt);
    }

    // Workspace selection ------------------------------------------------------

    void initialSelection_data() {
        QTest::addColumn<QString>("stored");  // "", "unknown" or "second"
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing stored: first site") << "" << 0;
        QTest::newRow("stored site not in the list: first site") << "unknown" << 0;
        QTest::newRow("stored site in the list") << "second" << 1;
    }
    void initialSelection() {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        const QList<JiraWorkspace> sites{acme, empty};
        std::optional<JiraWorkspace> selected;
        if (stored == "unknown") {
            selected = JiraWorkspace{"gone-site", "Gone", "https://gone.example", {}};
        } else if (stored == "second") {
            selected = empty;
        }
        storeSites(sites, selected);
        WorkspaceSelection* page = openSelection();
        QVERIFY(page);
        QVERIFY(page->selected());
        QCOMPARE(page->selected()->id, sites[expected].id);
        QCOMPARE(page->siteChooser()->currentText(), sites[expected].name);
        QVERIFY(page->selectButton()->isActive());
        // init() emptied the request list and storeSites() only writes storage, so a request here
        // would come from opening the page.
        QVERIFY(sandbox.requests().isEmpty());  // the first choice is not checked
    }

    void choosingASiteChecksItsProjects_data() {
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("selectable");
        QTest::newRow("site with projects") << "acme" << false << true;
        QTest::newRow("site without projects") << "empty" << false << false;
        QTest::newRow("project search answers 403") << "acme" << true << false;
    }
    void choosingASiteChecksItsProjects() {
        QFETCH(QString, site);
        QFETCH(bool, refused);
        QFETCH(bool, selectable);
        const JiraWorkspace chosen = site == "acme" ? acme : empty;
        const JiraWorkspace other = site == "acme" ? empty : acme;
        // The other site is listed first and selected, which puts the chosen one at index 1.
        storeSites({other, chosen}, other);
        if (refused) {
            // The refusal is set on the site that does have projects, so the refused search alone
            // makes it unselectable.
            sandbox.inject({{"path", projectSearchPath(chosen)},
                            {"status", 403},
                            {"body", R"({"errorMessages":["No"],"errors":{}})"}});
        }
        WorkspaceSelection* page = openSelection();
        QVERIFY(page);
        QCOMPARE(page->selected()->id, other.id);

        // QComboBox sends activated() for a user's choice, not for setCurrentIndex(). Emitting it
        // leaves the index alone, so the name checked below shows that the page moved the chooser
        // itself.
        Q_EMIT page->siteChooser()->activated(1);
        // Checked before the event loop runs again, so the busy state must be set within the
        // signal.
        QVERIFY(page->isBusy());
        QCOMPARE(page->busyText(), QString("Checking projects..."));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 10000);
        if (selectable) {
            QCOMPARE(page->selected()->id, chosen.id);
            QCOMPARE(page->siteChooser()->currentText(), chosen.name);
            QVERIFY(page->selectButton()->isActive());
            QCOMPARE(fixture.notice(), QString());
        } else {
            // A site that fails the check leaves nothing selected; the page does not fall back to
            // the previous one.
            QCOMPARE(page->selected(), std::nullopt);
            QCOMPARE(page->siteChooser()->currentIndex(), -1);
            QVERIFY(!page->selectButton()->isActive());
            QCOMPARE(fixture.notice(), QString("This workspace has no projects and cannot be selected."));
            ui::NoticeBar* bar = ui::NoticeBar::of(page);
            QVERIFY(bar->closeButton()->isVisible());
            bar->closeButton()->click();
            QCOMPARE(fixture.notice(), QString());
        }
    }

    void selectWorkspaceOpensTheReportScreen() {
        storeSites({acme, empty}, std::nullopt);
        await(SecureStorageManager::instance().clearJiraUser());
        WorkspaceSelection* page = openSelection();
        QVERIFY(page);
        page->selectButton()->click();
        QVERIFY(page->isBusy());
        QCOMPARE(page->busyText(), QString("Updating workspace..."));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.names(), QStringList({routes::kLanding, routes::kDashboard}),
                                  10000);
        QCOMPARE(await(AtlassianManager::instance().selectedWorkspace())->id, acme.id);
        QVERIFY(await(AtlassianManager::instance().currentJiraUser()));
    }

    void failingCurrentUserCallKeepsThePage() {
        storeSites({acme, empty}, std::nullopt);
        sandbox.inject({{"path", QString("/ex/jira/" + acme.id + "/rest/api/3/myself")},
                        {"status", 500},
                        {"body", "{}"}});
        WorkspaceSelection* page = openSelection();
        QVERIFY(page);
        LogCapture capture;
        page->selectButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 10000);
        QCOMPARE(fixture.top(), routes::kWorkspaceSelection);
        QCOMPARE(fixture.notice(), QString("Failed to save changes."));
        QVERIFY(std::any_of(LogCapture::lines().begin(), LogCapture::lines().end(), [](const QString& line) {
            return line.startsWith("CRITICAL Save changes failed: ");
        }));
        // The choice was stored before the user call failed.
        QCOMPARE(await(AtlassianManager::instance().selectedWorkspace())->id, acme.id);
    }

    void signingOutOfJiraReturnsToTheChoice_data() {
        QTest::addColumn<bool>("withSites");
        QTest::newRow("back arrow") << true;
        QTest::newRow("no sites: logout button") << false;
    }
    void signingOutOfJiraReturnsToTheChoice() {
        QFETCH(bool, withSites);
        storeSites(withSites ? QList<JiraWorkspace>{acme} : QList<JiraWorkspace>{}, std::nullopt);
        fixture.nav->pushNamed(routes::kCodeLogin);
        WorkspaceSelection* page = openSelection();
        QVERIFY(page);
        if (withSites) {
            QVERIFY(page->selectButton()->isActive());  // the only site is selected at once
            page->backButton()->click();
        } else {
            QVERIFY(!page->siteChooser());
            const QList<QLabel*> labels = page->findChildren<QLabel*>();
            QVERIFY(std::any_of(labels.begin(), labels.end(),
                                [](const QLabel* label) { return label->text() == "No workspaces found."; }));
            page->logoutButton()->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(fixture.names(), QStringList({routes::kJiraLoginChoice}), 10000);
        QVERIFY(fixture.nav->currentRoute()->page()->pos().x() <= 0);  // comes in from the left
        QVERIFY(AccountService::instance().signOutInProgress());
        QCOMPARE(await(SecureStorageManager::instance().getRefreshToken()), std::nullopt);
    }
};

QUIBBET_TEST_MAIN(TestJiraConnection)
#include "tst_jira_connection.moc"
