/*
 * Runs the welcome, settings, terms, landing and onboarding screens inside a real MyApp, against a
 * sandbox process and the desktop keyring. A case first fills the credential store, then mounts
 * the root with those screens and stub pages for the rest, acts through clicks or emitted signals,
 * and checks the route, the stored values and the requests the sandbox received. initTestCase has
 * to come first, as it starts the sandbox and collects the two Jira sites and two tray menus used
 * later. init empties store, injections and recordings before each case, and cleanup ends whatever
 * the case left running.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

#include "auth_screens/landing.h"
#include "auth_screens/onboarding_screen.h"
#include "auth_screens/settings.h"
#include "auth_screens/slideshow.h"
#include "auth_screens/terms_of_service.h"
#include "auth_screens/welcome_animation.h"
#include "auth_screens/welcome_splash.h"
#include "await.h"
#include "core/app_config.h"
#include "core/navigator.h"
#include "core/platform_services.h"
#include "core/route_arguments.h"
#include "core/route_names.h"
#include "jira/atlassian_manager.h"
#include "persistence/keychain_store.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"
#include "settling.h"
#include "shell/my_app.h"
#include "test_helpers.h"
#include "test_main.h"
#include "tray/system_tray_manager.h"
#include "tray/tray_handle.h"
#include "ui/busy_overlay.h"
#include "ui/dialogs.h"
#include "ui/notice_bar.h"
#include "ui/toast_host.h"

using namespace quibbet;
using namespace std::chrono_literals;
using quibbet::test::await;
using quibbet::test::LogCapture;
using quibbet::test::RecordingOpener;

namespace {

const QString kEmail = "tester@example.com";
// Used both to inject failures and to look up received requests, so the two always speak of the
// same endpoint.
const QString kSitesPath = "/oauth/token/accessible-resources";

// A stand-in for screens other people own: a page that only knows its name.
QWidget* stubPage(const RouteSettings& settings) {
    auto* page = new QWidget;
    page->setObjectName(settings.name);
    page->setProperty("arguments", settings.arguments);
    return page;
}

// The action texts of a tray menu, to tell the signed-in and signed-out menus apart.
QStringList menuTexts(const QMenu* menu) {
    // A null menu gives an empty list. The routing case relies on this to recognise a tray that
    // nothing has set since init cleared it.
    QStringList texts;
    if (menu) {
        for (const QAction* action : menu->actions()) {
            texts.append(action->text());
        }
    }
    return texts;
}

QString documents() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

}  // namespace

// The sandbox, the two sites and the two menus are set up once and live for the whole run, while
// window and app belong to a single case. A case must not change the first group, since later
// cases compare against it.
class TestWelcomeSettings : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    // The opener installed in initTestCase writes here through a pointer, so init clears the list
    // in place.
    QList<QUrl> opened;
    // Told apart by name in initTestCase: the site called "Acme" goes here, a site with another
    // name goes to withoutProjects.
    JiraWorkspace withProjects;
    JiraWorkspace withoutProjects;
    // Recorded from the tray manager itself, so no menu text is spelled out in the expectations.
    QStringList signedInMenu;
    QStringList signedOutMenu;
    // Owns the central widget and so everything mounted in it. Resetting it destroys the app and
    // all its screens.
    std::unique_ptr<QMainWindow> window;
    // Not owned here: the window deletes it, which is why cleanup sets this to null right after
    // resetting the window.
    MyApp* app = nullptr;

    // Mounts the root with the real screens under test and stubs for the rest;
    // "/" is the real welcome screen when `splash` is set.
    void mount(bool splash, std::chrono::milliseconds siteFetchLimit = 10s,
               std::chrono::milliseconds splashDelay = 50ms) {
        // Order matters: stubs go in first, and the real screens are then added under some of the
        // same names, such as the settings route, where the later entry has to win.
        RouteTable routes;
        for (const QString& name : {routes::kWelcome, routes::kLanding, routes::kJiraLoginChoice,
                                    routes::kCodeLogin, routes::kDashboard, routes::kSettings}) {
            // The dashboard appears without a transition; the other stubs use the normal page
            // transition time.
            routes.add(name, &stubPage, name == routes::kDashboard ? 0 : kPageTransitionMs);
        }
        if (splash) {
            // Both durations are captured by value because the factory is kept in the route table
            // and may run after mount has returned.
            routes.add(routes::kWelcome, [siteFetchLimit, splashDelay](const RouteSettings&) {
                return new WelcomeSplash(splashDelay, siteFetchLimit);
            });
        }
        routes.add(routes::kSettings, [](const RouteSettings&) { return new Settings; });
        routes.add(routes::kLanding, [](const RouteSettings&) { return new Landing; });
        routes.add(routes::kOnboarding, [](const RouteSettings&) { return new OnboardingScreen; });
        routes.add(routes::kTerms, [](const RouteSettings&) { return new TermsOfService; });
        window = std::make_unique<QMainWindow>();
        app = new MyApp(std::move(routes));
        window->setCentralWidget(app);
        window->resize(1280, 720);
        // The window is really shown because some checks need it, such as isVisible() on the
        // notice's close button, which is false under a hidden ancestor.
        window->show();
    }
    Navigator* nav() const { return app->navigator(); }
    // Without a current route this is an empty string, so a comparison fails with a readable
    // message instead of a crash.
    QString current() const { return nav()->currentRoute() ? nav()->currentRoute()->name() : QString(); }
    // Null when there is no route or when the page is of another type, for instance a stub page.
    template <typename Screen>
    Screen* top() const {
        return nav()->currentRoute() ? qobject_cast<Screen*>(nav()->currentRoute()->page()) : nullptr;
    }
    QString toast() const { return app->toastHost()->currentText(); }
    // No bar and a bar without text both give an empty string, so a dismissed notice reads the
    // same whichever way it goes.
    static QString notice(const QWidget* screen) {
        const ui::NoticeBar* bar = ui::NoticeBar::of(screen);
        return bar ? bar->currentText() : QString();
    }

    // Stores only the token pair, the access token through the session wrapper and the refresh
    // token in secure storage. The Jira user is separate (storeJiraUser), so a case can have
    // either one without the other. Both writes are awaited, so a screen mounted next finds them
    // in place.
    void connectJira() {
        const QJsonObject tokens = sandbox.control("POST", "/__control/issue-atlassian-tokens").toObject();
        await(SessionManagerWrapper().setToken(tokens["access_token"].toString()));
        await(SecureStorageManager::instance().setRefreshToken(tokens["refresh_token"].toString()));
    }
    // Uses the app token setters, apart from the Jira ones, so a backend session can exist without
    // a connected Jira.
    void signInToBackend() {
        const QJsonObject tokens = sandbox.issueTokens(kEmail);
        await(SessionManagerWrapper().setAppToken(tokens["appAccessToken"].toString()));
        await(SecureStorageManager::instance().setAppRefreshToken(tokens["appRefreshToken"].toString()));
        await(SessionManagerWrapper().setUserEmail(kEmail));
    }
    // An empty address is stored as no address at all, not as an empty string.
    void storeJiraUser(const QString& email) {
        JiraUser user{"acc-1", email.isEmpty() ? std::nullopt : std::optional<QString>(email), "Tess Tester",
                      std::nullopt};
        await(SecureStorageManager::instance().setJiraUser(user));
    }
    // Mounts without the splash, so "/" is a stub that leads nowhere by itself and the settings
    // page stays on top of it. The store must be filled before this call, because the page has
    // finished loading when it returns.
    Settings* openSettings() {
        mount(false);
        nav()->pushNamed(routes::kSettings);
        Settings* settings = top<Settings>();
        // On failure QTRY_VERIFY runs a plain return, which does not compile in a function that
        // returns a pointer. The lambda gives it a void function to leave; the failure is still
        // recorded, and openSettings goes on to return the page.
        [&] {
            QTRY_VERIFY(settings->isLoaded());
        }();
        return settings;
    }
    // Searches the whole subtree for a match in both type and object name. A null result is logged
    // with the name, which tells which lookup missed.
    template <typename W>
    W* child(QWidget* parent, const QString& name) {
        W* found = parent->findChild<W*>(name);
        if (!found) {
            qWarning() << "no child" << name;
        }
        return found;
    }
    // The predicate stores what it finds in dialog, so the successful search is also the result.
    // It keeps the event loop running while it waits and gives null once the default wait of
    // qWaitFor is over.
    ui::AppDialog* waitForDialog(QWidget* parent) {
        ui::AppDialog* dialog = nullptr;
        return QTest::qWaitFor([&] { return (dialog = parent->findChild<ui::AppDialog*>()) != nullptr; })
                   ? dialog
                   : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        // Set before a settings page exists; settingsWithoutJira expects it back as "Version
        // 1.4.2".
        QCoreApplication::setApplicationVersion("1.4.2");
        QVERIFY(sandbox.start());
        sandbox.useForAppWithAtlassian();
        // The variable has to be in the environment before reload() reads the configuration. The
        // terms case expects the privacy link to open exactly this address.
        qputenv("QUIBBET_PRIVACY_POLICY_URL", "https://quibbet.app/privacy");
        AppConfig::reload();
        PlatformServices::instance().setUrlOpener(std::make_unique<RecordingOpener>(&opened));
        sandbox.createCustomer(kEmail);
        // Tokens come before the fetch below, since a site fetch without stored Jira tokens is
        // refused before it is sent.
        connectJira();
        for (const JiraWorkspace& site : await(AtlassianManager::instance().fetchJiraWorkspaces())) {
            (site.name == "Acme" ? withProjects : withoutProjects) = site;
        }
        // Both ids start out empty, so this stops the run if either kind of site was not
        // delivered.
        QVERIFY(!withProjects.id.isEmpty() && !withoutProjects.id.isEmpty());
        SystemTrayManager::instance().showLoggedInBehavior();
        signedInMenu = menuTexts(TrayHandle::instance().menu());
        SystemTrayManager::instance().showLoggedOutBehavior();
        signedOutMenu = menuTexts(TrayHandle::instance().menu());
        // If the two menus were equal, the tray column of the routing table could not tell "in"
        // from "out".
        QVERIFY(signedInMenu != signedOutMenu);
    }
    // Qt Test calls this before each data row as well as each plain case, so the eleven routing
    // rows do not see each other's tokens or selections.
    void init() {
        // Every item of ours in the keyring goes, so each case starts from an empty store.
        QProcess tool;
        tool.start("secret-tool", {"clear", "server", KeychainStore::kServiceName});
        QVERIFY(tool.waitForFinished(10000));
        // The account service holds the sign-in address in memory, which emptying the keyring does
        // not touch.
        AccountService::instance().reset();
        // With no menu set, a case can tell that the tray was left alone from the menu still being
        // empty.
        TrayHandle::instance().setMenu(nullptr);
        // An injection may have uses left over, for example when a case asked for ten failures and
        // met one, and would otherwise hit the next case.
        sandbox.control("POST", "/__control/clear-injections");
        sandbox.clearRequests();
        opened.clear();
    }
    void cleanup() {
        // The screens go before the store is cleared, so that they cannot start new work on it
        // afterwards.
        window.reset();
        app = nullptr;
        // A sign-out to the landing screen clears the stored session in the
        // background, after its screen has gone. The same clearing, awaited
        // here, queues each of its steps behind the app's (the credential
        // store runs one job at a time), so it ends last, and the next case
        // starts from a store that nothing is still changing.
        await(SecureStorageManager::instance().clearUserData());
    }

    // The first four columns say what is stored before start-up. failure names an injected fault
    // of the site fetch, empty for none. The rest are expectations: final route, tray menu ("in",
    // "out" or "unchanged"), whether the Jira session survives, and whether the toast about
    // unreachable Jira appears.
    void welcomeRouting_data() {
        QTest::addColumn<bool>("withoutJira");
        QTest::addColumn<bool>("email");
        QTest::addColumn<bool>("jiraUser");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("tray");
        QTest::addColumn<bool>("sessionKept");
        QTest::addColumn<bool>("jiraUnreachableToast");

        // withoutJira, email, jiraUser, selection, failure, route, tray, kept, toast
        QTest::newRow("without Jira, whatever else is stored")
            << true << true << true << true << "refuse" << routes::kDashboard << "unchanged" << true << false;
        QTest::newRow("e-mail without a Jira user")
            << false << true << false << false << "" << routes::kJiraLoginChoice << "unchanged" << true
            << false;
        QTest::newRow("first start") << false << false << false << false << "" << routes::kLanding << "out"
                                     << false << false;
        // Even with the fault injected this ends like a normal first start: there are no tokens,
        // so the fetch never reaches the network and no toast is due.
        QTest::newRow("first start, offline")
            << false << false << false << false << "hangup" << routes::kLanding << "out" << false << false;
        QTest::newRow("no selection")
            << false << true << true << false << "" << routes::kSettings << "in" << true << false;
        QTest::newRow("selection") << false << true << true << true << "" << routes::kDashboard << "in"
                                   << true << false;
        // 401 and 403 are answers about the session itself, so both end it and lead to the landing
        // screen. The three rows after them only say that Jira did not answer usefully, so the
        // session stays and the saved data is used.
        QTest::newRow("refused") << false << true << true << true << "refuse" << routes::kLanding << "out"
                                 << false << false;
        QTest::newRow("forbidden") << false << true << true << true << "forbid" << routes::kLanding << "out"
                                   << false << false;
        QTest::newRow("offline keeps the session")
            << false << true << true << true << "hangup" << routes::kDashboard << "in" << true << true;
        QTest::newRow("service error keeps the session")
            << false << true << true << true << "unavailable" << routes::kDashboard << "in" << true << true;
        // Has no stored selection, so it also shows that after a failed fetch the choice between
        // settings and dashboard still depends on the selection.
        QTest::newRow("time-out keeps the session")
            << false << true << true << false << "timeout" << routes::kSettings << "in" << true << true;
    }
    void welcomeRouting() {
        QFETCH(bool, withoutJira);
        QFETCH(bool, email);
        QFETCH(bool, jiraUser);
        QFETCH(bool, selection);
        QFETCH(QString, failure);
        QFETCH(QString, route);
        QFETCH(QString, tray);
        QFETCH(bool, sessionKept);
        QFETCH(bool, jiraUnreachableToast);

        // A remembered session: its sign-in address comes back at start-up.
        await(AccountService::instance().rememberSignInEmail(" Tester@Example.com"));
        AccountService::instance().setSignInEmail(QString());
        if (withoutJira) {
            await(SecureStorageManager::instance().setIsWithoutJira());
        }
        if (email) {
            signInToBackend();
        }
        if (jiraUser) {
            connectJira();
            storeJiraUser(kEmail);
            await(SecureStorageManager::instance().setJiraWorkspaces({withProjects, withoutProjects}));
        }
        // Independent of the Jira user above: rows with a user but no selection are expected to
        // end on the settings screen.
        if (selection) {
            await(SecureStorageManager::instance().setSelectedWorkspace(withProjects));
        }
        if (failure == "refuse" || failure == "forbid") {
            sandbox.inject(
                {{"path", kSitesPath}, {"status", failure == "refuse" ? 401 : 403}, {"count", 10}});
        } else if (failure == "unavailable") {
            sandbox.inject({{"path", kSitesPath}, {"status", 503}, {"count", 10}});
        } else if (failure == "hangup") {
            sandbox.inject({{"path", kSitesPath}, {"hangUp", true}, {"count", 10}});
        } else if (failure == "timeout") {
            // The answer takes 5000 ms while the splash is mounted with a limit of 1500 ms, so the
            // limit runs out first.
            sandbox.inject({{"path", kSitesPath}, {"delayMs", 5000}, {"count", 10}});
        }

        mount(true, 1500ms);
        // Nothing has run the event loop for the splash's 50 ms delay yet, so the welcome route
        // must still be on top.
        QCOMPARE(current(), routes::kWelcome);
        QVERIFY(top<WelcomeSplash>());
        // Far longer than the 1500 ms fetch limit, so the time-out row has ample time to arrive.
        QTRY_COMPARE_WITH_TIMEOUT(current(), route, 15000);
        // The splash was replaced, not covered: there is no way back to it.
        QCOMPARE(nav()->depth(), 1);

        const QStringList menu = menuTexts(TrayHandle::instance().menu());
        // init removed the menu, so an empty list means that the routing did not touch the tray.
        if (tray == "unchanged") {
            QVERIFY(menu.isEmpty());
        } else {
            QCOMPARE(menu, tray == "in" ? signedInMenu : signedOutMenu);
        }
        // The Jira choice is made from what is stored alone; so is the way without
        // Jira. Without stored Jira tokens the site fetch is refused before it is
        // sent, so only a connected Jira reaches the network.
        const bool fetched = !sandbox.requestsTo(kSitesPath).isEmpty();
        // The "without Jira" row has a Jira user and tokens and still expects no request, because
        // the flag wins. "first start, offline" expects none because it has no tokens.
        QCOMPARE(fetched, !withoutJira && jiraUser);

        if (jiraUser) {
            // The sign-out runs in the background; wait until it has had its chance.
            QTRY_COMPARE(await(SecureStorageManager::instance().getJiraUser()).has_value(), sessionKept);
            QCOMPARE(await(SecureStorageManager::instance().getRefreshToken()).has_value(), sessionKept);
            // A kept session has a selection only if the row stored one; an ended session loses it
            // along with the user and the refresh token.
            QCOMPARE(await(AtlassianManager::instance().selectedWorkspace()).has_value(),
                     sessionKept && selection);
        }
        if (sessionKept && route != routes::kLanding) {
            QCOMPARE(AccountService::instance().signInEmail(), QString(" Tester@Example.com"));
        }
        if (jiraUnreachableToast) {
            QCOMPARE(toast(), QString("Jira could not be reached. Working with your saved workspaces."));
        } else {
            // Rules out this message only, as another toast may be showing.
            QVERIFY(!toast().contains("Jira could not be reached"));
        }
    }

    void welcomeAnimatesThenLeavesOnce() {
        // Must exist before mount, so that the refused fetch is among the captured lines.
        test::LogCapture log;
        QElapsedTimer sinceMounted;
        // Started before the splash exists, so the measured time covers at least the splash's
        // whole delay of 1000 ms. The lower bound of 950 is that delay less 5 %.
        sinceMounted.start();
        mount(true, 10s, 1000ms);
        // Becomes null when the splash is deleted, which is what the later wait for its end looks
        // at.
        QPointer<WelcomeSplash> splash = top<WelcomeSplash>();
        QVERIFY(splash);
        QCOMPARE(splash->animation()->size(), QSize(128, 128));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(splash->animation()->isRunning());
        QTRY_COMPARE(current(), routes::kLanding);
        // Not before its delay is over (a coarse timer may fire up to 5 % early).
        QVERIFY2(sinceMounted.elapsed() >= 950, qPrintable(QString::number(sinceMounted.elapsed())));
        // Once the splash is gone, nothing it started can lead anywhere else.
        QTRY_VERIFY(splash.isNull());
        QCOMPARE(nav()->depth(), 1);
        // The routing ran once: one site fetch, refused before it was sent (a first
        // start has no tokens), so the sites were never asked for.
        const QStringList refused = log.lines().filter("Not sent without a token: GET ");
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused.first().endsWith(kSitesPath));
        QVERIFY(sandbox.requestsTo(kSitesPath).isEmpty());
    }

    // Only the flag and an e-mail are stored. The account part is therefore filled, the missing
    // Jira address shows as "/", and the controls that need Jira are hidden.
    void settingsWithoutJira() {
        await(SecureStorageManager::instance().setIsWithoutJira());
        await(SessionManagerWrapper().setUserEmail(kEmail));
        Settings* settings = openSettings();
        QCOMPARE(child<QLabel>(settings, "accountEmail")->text(), kEmail);
        // Below the cards, off on a fresh desktop.
        auto* startAtLogin = child<QCheckBox>(settings, "startAtLogin");
        QVERIFY(startAtLogin && !startAtLogin->isChecked());
        // The two widgets may have different parents, so both positions are mapped to the settings
        // page before they are compared.
        QVERIFY(startAtLogin->mapTo(settings, QPoint()).y() >
                child<QLabel>(settings, "accountEmail")->mapTo(settings, QPoint()).y());
        QCOMPARE(child<QLabel>(settings, "jiraEmail")->text(), QString("/"));
        // isHidden() tells whether the widget itself was hidden, whatever the state of its
        // ancestors, so it checks the page's own decision.
        QVERIFY(!child<QLabel>(settings, "notConnected")->isHidden());
        QCOMPARE(child<QLabel>(settings, "notConnected")->text(),
                 QString("Jira is not connected for this account."));
        QVERIFY(child<QComboBox>(settings, "workspaces")->isHidden());
        QVERIFY(child<QLabel>(settings, "noWorkspaces")->isHidden());
        QVERIFY(child<QPushButton>(settings, "selectWorkspace")->isHidden());
        QVERIFY(child<QPushButton>(settings, "logoutFromJira")->isHidden());
        QVERIFY(!child<QPushButton>(settings, "logout")->isHidden());
        QVERIFY(!child<QLabel>(settings, "version")->isHidden());
        QCOMPARE(child<QLabel>(settings, "version")->text(), QString("Version 1.4.2"));
    }

    void settingsUnknownSelectionAndNoAddresses() {
        await(SecureStorageManager::instance().setJiraWorkspaces({withProjects, withoutProjects}));
        // The id "gone" is not among the two stored sites. The box must then show its placeholder
        // with index -1 and saving must stay disabled, instead of falling back to the first site.
        await(SecureStorageManager::instance().setSelectedWorkspace(
            {"gone", "Gone", "https://gone", std::nullopt}));
        Settings* settings = openSettings();
        QCOMPARE(child<QLabel>(settings, "accountEmail")->text(), QString("/"));
        QCOMPARE(child<QLabel>(settings, "jiraEmail")->text(), QString("/"));
        auto* sites = child<QComboBox>(settings, "workspaces");
        QCOMPARE(sites->count(), 2);
        QCOMPARE(sites->currentIndex(), -1);
        QCOMPARE(sites->placeholderText(), QString("Choose Workspace"));
        QVERIFY(!child<QPushButton>(settings, "selectWorkspace")->isEnabled());
        QVERIFY(!settings->selectedWorkspace());
    }

    void settingsChooseAndSaveWorkspace() {
        signInToBackend();
        connectJira();
        storeJiraUser("old@example.com");
        // The site without projects is stored first, which gives it index 0 in the box and the
        // other index 1.
        await(SecureStorageManager::instance().setJiraWorkspaces({withoutProjects, withProjects}));
        Settings* settings = openSettings();
        QCOMPARE(child<QLabel>(settings, "jiraEmail")->text(), QString("old@example.com"));
        QVERIFY(!child<QPushButton>(settings, "logoutFromJira")->isHidden());

        // A site without projects cannot be chosen.
        const int empty = 0;
        const int good = 1;
        auto* sites = child<QComboBox>(settings, "workspaces");
        // Emits the signal of a user's choice directly; setting the index from code would not emit
        // activated.
        Q_EMIT sites->activated(empty);
        // The notice arrives later, so it is waited for. The plain checks after it require that,
        // by then, the overlay is gone and nothing is selected.
        QTRY_COMPARE(notice(settings), QString("This workspace has no projects and cannot be selected."));
        QVERIFY(ui::NoticeBar::of(settings)->closeButton()->isVisible());
        QVERIFY(!settings->selectedWorkspace());
        QVERIFY(!settings->busyOverlay()->isBusy());
        QVERIFY(!child<QPushButton>(settings, "selectWorkspace")->isEnabled());
        ui::NoticeBar::of(settings)->closeButton()->click();
        QCOMPARE(notice(settings), QString());

        // One with projects can, and saving it stores it and the user of that site.
        Q_EMIT sites->activated(good);
        // The choice counts only once the site has been checked, so the selection appears some
        // time after the signal.
        QTRY_VERIFY(settings->selectedWorkspace().has_value());
        QCOMPARE(settings->selectedWorkspace()->id, withProjects.id);
        QVERIFY(child<QPushButton>(settings, "selectWorkspace")->isEnabled());
        QCOMPARE(child<QComboBox>(settings, "workspaces")->currentIndex(), good);
        child<QPushButton>(settings, "selectWorkspace")->click();
        QTRY_COMPARE(current(), routes::kDashboard);
        QCOMPARE(await(AtlassianManager::instance().selectedWorkspace())->id, withProjects.id);
        const std::optional<JiraUser> user = await(AtlassianManager::instance().currentJiraUser());
        // Saving must replace the stored user with the one of the chosen site, so the old address
        // may not survive. The new one is not compared, only required to differ.
        QVERIFY(user && user->emailAddress != std::optional<QString>("old@example.com"));
    }

    void settingsSaveFailureStaysWithNotice() {
        connectJira();
        await(SecureStorageManager::instance().setJiraWorkspaces({withProjects}));
        // A valid stored selection lets the case press the save button straight away, without
        // choosing a site first.
        await(SecureStorageManager::instance().setSelectedWorkspace(withProjects));
        // Breaks only the lookup of the current user on this site, so that saving fails at that
        // step.
        sandbox.inject({{"path", QString("/ex/jira/" + withProjects.id + "/rest/api/3/myself")},
                        {"status", 500},
                        {"count", 5}});
        LogCapture log;
        Settings* settings = openSettings();
        child<QPushButton>(settings, "selectWorkspace")->click();
        // One error text is used twice with different beginnings: "Failed to save changes." in the
        // notice and "Save changes failed:" in the log.
        QTRY_COMPARE(notice(settings),
                     QString("Failed to save changes. Failed to fetch current user. Status code: 500"));
        QCOMPARE(current(), routes::kSettings);
        QVERIFY(!settings->busyOverlay()->isBusy());
        QVERIFY(LogCapture::lines().contains(
            "Save changes failed: Failed to fetch current user. Status code: 500"));
    }

    void deleteAccount_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("confirm");
        // Status 0 stands for no answer, since no request may be sent when the dialog is
        // cancelled.
        QTest::newRow("cancelled") << 0 << false;
        QTest::newRow("refused with 500") << 500 << true;
        QTest::newRow("deleted, 204") << 204 << true;
    }
    void deleteAccount() {
        QFETCH(int, status);
        QFETCH(bool, confirm);
        signInToBackend();
        AccountService::instance().setSignInEmail(kEmail);
        // Reports and drafts lie in two separate trees, each with a folder named after the
        // address, so a deletion has to clear both.
        const QString reports = documents() + "/quibbet/" + kEmail + "/default/drafts";
        const QString drafts = documents() + "/quibbet_without_jira_drafts/" + kEmail;
        QVERIFY(QDir().mkpath(reports));
        QVERIFY(QDir().mkpath(drafts));
        // Only the refusal is injected; in the 204 row the sandbox answers by itself and really
        // deletes the customer.
        if (status == 500) {
            sandbox.inject({{"path", "/api/customers/deleteAccount"}, {"status", 500}});
        }
        LogCapture log;
        Settings* settings = openSettings();
        child<QPushButton>(settings, "deleteAccount")->click();
        ui::AppDialog* dialog = waitForDialog(settings);
        QVERIFY(dialog);
        QCOMPARE(dialog->titleText(), QString("Delete account"));
        QCOMPARE(dialog->messageText(),
                 QString("This will permanently remove your account.\nThis action cannot be undone."));
        QCOMPARE(dialog->cancelButton()->text(), QString("Cancel"));
        QCOMPARE(dialog->confirmButton()->text(), QString("Delete"));
        // Taken before the click because the dialog is deleted after it is answered; the raw
        // pointer must not be used from then on.
        QPointer<ui::AppDialog> asked(dialog);
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();

        if (status == 204) {
            // "/" is a stub here, so the route stays put; a real splash would soon move on.
            QTRY_COMPARE(current(), routes::kWelcome);
            QCOMPARE(nav()->depth(), 1);
            // Looks at the whole folder of the address, two levels above the reports folder, so
            // leftover parents count as a failure.
            QVERIFY(!QDir(documents() + "/quibbet/" + kEmail).exists());
            QVERIFY(!QDir(drafts).exists());
            QCOMPARE(await(SessionManagerWrapper().userEmail()), std::nullopt);
            QCOMPARE(await(SecureStorageManager::instance().getAppRefreshToken()), std::nullopt);
            QCOMPARE(sandbox.requestsTo("/api/customers/deleteAccount").size(), 1);
            sandbox.createCustomer(kEmail);  // for the cases that follow
            return;
        }
        if (status == 500) {
            QTRY_COMPARE(notice(settings), QString("Failed to delete account."));
            QVERIFY(LogCapture::lines().contains(
                "Delete account failed: Failed to delete account with status code: 500"));
        } else {
            // The dialog goes once the answer is taken; a deletion that went
            // ahead would read the stored token first, then send.
            QTRY_VERIFY(asked.isNull());
            // Together with the next two checks this proves that nothing was sent, without a fixed
            // pause: first the started keyring jobs end, then no request may be on its way, and
            // last none may have reached the sandbox.
            test::finishStartedKeychainJobs();
            QCOMPARE(test::requestsUnderWay("/api/customers/deleteAccount"), 0);
            QVERIFY(sandbox.requestsTo("/api/customers/deleteAccount").isEmpty());
        }
        // Nothing local changes.
        QCOMPARE(current(), routes::kSettings);
        QVERIFY(QDir(reports).exists());
        QVERIFY(QDir(drafts).exists());
        QCOMPARE(await(SessionManagerWrapper().userEmail()), std::optional<QString>(kEmail));
    }

    // Runs both sign-outs in a row in one window. Leaving Jira drops the Jira user but keeps the
    // account e-mail and leads to the login choice; the full sign-out drops the e-mail too and
    // leads to the welcome route.
    void signOuts() {
        signInToBackend();
        connectJira();
        storeJiraUser(kEmail);
        Settings* settings = openSettings();
        child<QPushButton>(settings, "logoutFromJira")->click();
        QTRY_COMPARE(current(), routes::kJiraLoginChoice);
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(await(AtlassianManager::instance().currentJiraUser()), std::nullopt);
        QCOMPARE(await(SessionManagerWrapper().userEmail()), std::optional<QString>(kEmail));

        // Opens a new settings page, because the earlier one left the stack with the first
        // sign-out. The old pointer must not be used again, so the page is looked up through top()
        // from here on.
        nav()->pushNamedAndRemoveUntil(routes::kSettings, {}, nullptr);
        QTRY_VERIFY(top<Settings>() && top<Settings>()->isLoaded());
        child<QPushButton>(top<Settings>(), "logout")->click();
        QTRY_COMPARE(current(), routes::kWelcome);
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(await(SessionManagerWrapper().userEmail()), std::nullopt);
    }

    void termsAcceptedOncePerAddress() {
        AccountService::instance().setSignInEmail("  Tester@Example.COM ");
        mount(false);
        nav()->pushNamed(routes::kTerms);
        auto* terms = top<TermsOfService>();
        QVERIFY(terms);
        QVERIFY(terms->textView()->toPlainText().startsWith("QUIBBET TERMS OF SERVICE"));
        QVERIFY(terms->textView()->isReadOnly());
        QVERIFY(!terms->confirmButton()->isEnabled());
        terms->acceptanceBox()->click();
        QVERIFY(terms->confirmButton()->isEnabled());
        terms->acceptanceBox()->click();
        QVERIFY(!terms->confirmButton()->isEnabled());

        // The policy link opens the configured address.
        QVERIFY(terms->agreementLabel()->text().contains("Privacy Policy"));
        // The link text is only a marker; the address that opens comes from the configuration set
        // in initTestCase.
        Q_EMIT terms->agreementLabel()->linkActivated("privacy");
        QCOMPARE(opened, QList<QUrl>{QUrl("https://quibbet.app/privacy")});

        // Third click on the box, which leaves it ticked and the confirm button enabled again.
        terms->acceptanceBox()->click();
        terms->confirmButton()->click();
        QTRY_COMPARE(current(), routes::kJiraLoginChoice);
        // The three are "/", the terms and the login choice.
        QCOMPARE(nav()->depth(), 3);  // pushed on top
        QVERIFY(!await(SecureStorageManager::instance().needToShowTerms("tester@example.com")));
        // A sign-out keeps the acceptance.
        await(SecureStorageManager::instance().clearUserData());
        QVERIFY(!await(SecureStorageManager::instance().needToShowTerms("tester@example.com")));
        // Another address must still be asked, so the acceptance is not a single flag for the
        // whole machine.
        QVERIFY(await(SecureStorageManager::instance().needToShowTerms("other@example.com")));
    }

    void landingSlideshowOnFirstStart() {
        mount(false);
        nav()->pushNamed(routes::kLanding);
        auto* landing = top<Landing>();
        // Counts as a first start because init emptied the store. The landing screen reads that
        // before it picks a view, hence the wait.
        QTRY_COMPARE(landing->view(), Landing::View::Slideshow);
        Slideshow* show = landing->slideshow();
        QCOMPARE(show->pageIndex(), 0);
        QVERIFY(show->leftArrow()->isHidden());
        QVERIFY(!show->rightArrow()->isHidden());
        // The page index changes at once with each click, while the strip slides after it. That is
        // why the index is compared directly and the position is waited for: three clicks give
        // index 3 and x = -3 page widths.
        for (int i = 0; i < 3; ++i) {
            show->rightArrow()->click();
        }
        QCOMPARE(show->pageIndex(), 3);
        QVERIFY(!show->leftArrow()->isHidden());
        QVERIFY(show->rightArrow()->isHidden());
        auto* strip = show->findChild<QWidget*>("pageStrip");
        QTRY_COMPARE(strip->x(), -3 * Slideshow::kPageWidth);
        show->leftArrow()->click();
        QCOMPARE(show->pageIndex(), 2);
        QTRY_COMPARE(strip->x(), -2 * Slideshow::kPageWidth);

        // Pressed on page 2, so leaving the slideshow does not depend on having reached the last
        // page.
        show->getStartedButton()->click();
        QTRY_COMPARE(landing->view(), Landing::View::Main);
        // Checked without waiting: the record has to be written by the time the main view shows.
        QVERIFY(!await(SecureStorageManager::instance().getShowingFirstTime()));

        // The main view opens the code sign-in in either flow.
        child<QPushButton>(landing, "login")->click();
        QTRY_COMPARE(current(), routes::kCodeLogin);
        // Both buttons lead to the same route, so only the argument tells signing in from creating
        // an account.
        QCOMPARE(nav()->currentRoute()->arguments().value<LoginViaCodeFlowType>(),
                 LoginViaCodeFlowType::login);
        nav()->pop();
        QTRY_COMPARE(current(), routes::kLanding);
        child<QPushButton>(landing, "createAccount")->click();
        QTRY_COMPARE(current(), routes::kCodeLogin);
        QCOMPARE(nav()->currentRoute()->arguments().value<LoginViaCodeFlowType>(),
                 LoginViaCodeFlowType::register_);

        // Later starts go straight to the main view.
        nav()->pushNamedAndRemoveUntil(routes::kLanding, {}, nullptr);
        QTRY_COMPARE(top<Landing>()->view(), Landing::View::Main);
    }

    void onboardingOnlyRecordsTheFirstStart() {
        mount(false);
        nav()->pushNamed(routes::kOnboarding);
        auto* onboarding = top<OnboardingScreen>();
        QVERIFY(onboarding->slideshow()->leftArrow()->isHidden());
        onboarding->slideshow()->getStartedButton()->click();
        // The write runs in the background, so it is waited for. The route is compared after it,
        // to show that the button did not navigate.
        QTRY_VERIFY(!await(SecureStorageManager::instance().getShowingFirstTime()));
        QCOMPARE(current(), routes::kOnboarding);
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included below for its
// meta-object code to be compiled.
QUIBBET_TEST_MAIN(TestWelcomeSettings)
#include "tst_welcome_settings.moc"
