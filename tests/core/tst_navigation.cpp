/*
 * Drives a Navigator through pushes, pops, replacements and removals, and checks both what appears
 * on screen and what an attached observer reports. Each test starts from the fresh, shown
 * Navigator that init() builds over table(), and cleanup() destroys it again. The route observer
 * is shared by the tests, so init() resets it before attaching it to the new Navigator. Checks on
 * names read that observer through current(), while checks on position, visibility and lifetime
 * read the page widgets themselves.
 */
#include <QLabel>
#include <QSignalSpy>

#include "core/navigator.h"
#include "core/route_names.h"
#include "core/route_observer.h"
#include "test_main.h"

using namespace quibbet;

namespace {

// Builds the page for named and unnamed routes alike. The label gets no parent here;
// poppedPagesAreDeleted checks that it is gone after a pop.
QWidget* page(const RouteSettings& settings) {
    auto* label = new QLabel(settings.name);
    label->setObjectName(settings.name.isEmpty() ? QStringLiteral("anonymous") : settings.name);
    return label;
}

// The dashboard alone is added with a third argument of 0, and it is the route expected to appear
// without a slide. kRecording must stay out of this table, because
// unknownRouteIsLoggedAndNotPushed needs a name without a generator.
RouteTable table() {
    RouteTable routes;
    routes.add(routes::kWelcome, page);
    routes.add(routes::kLanding, page);
    routes.add(routes::kCodeLogin, page);
    routes.add(routes::kDashboard, page, 0);
    return routes;
}

// Keeps the callbacks in one list, so a comparison checks their order as well as their number.
struct Recorder : RouteAware {
    QStringList calls;
    void didPush() override { calls << "push"; }
    void didPopNext() override { calls << "popNext"; }
    void didPushNext() override { calls << "pushNext"; }
    void didPop() override { calls << "pop"; }
};

}  // namespace

class TestNavigation : public QObject {
    Q_OBJECT
    std::unique_ptr<Navigator> nav;
    // The navigator is given this member's address. Members are destroyed in reverse order, so nav
    // has to be released in cleanup() before this object goes.
    RouteObserveService observer;

    QString current() const { return observer.currentRouteName().value_or("<none>"); }
    // Dereferences the current route, so a test must push something first.
    QWidget* topPage() const { return nav->currentRoute()->page(); }

private Q_SLOTS:
    void init() {
        observer.reset();
        nav = std::make_unique<Navigator>(table());
        nav->addObserver(&observer);
        nav->resize(1280, 720);
        // A child widget reports isVisible() only while its window is shown, so the visibility
        // checks depend on this.
        nav->show();
        QVERIFY(QTest::qWaitForWindowExposed(nav.get()));
    }
    void cleanup() { nav.reset(); }

    void currentRouteFollowsPushAndPop() {
        QCOMPARE(current(), QString("<none>"));
        QVERIFY(nav->pushNamed(routes::kWelcome));
        QVERIFY(nav->pushNamed(routes::kDashboard));
        QCOMPARE(current(), routes::kDashboard);

        nav->push(page);  // a screen without a name
        QCOMPARE(current(), QString("<none>"));
        nav->pop();
        QCOMPARE(current(), routes::kDashboard);
        nav->pop();
        QCOMPARE(current(), routes::kWelcome);
    }

    // A replacement puts its route on top: the welcome screen replaced by the
    // report screen must read as the report screen, or every capture would
    // stack a second report screen over the first.
    void replacingOrRemovingNamesTheRouteOnTop() {
        nav->pushNamed(routes::kWelcome);
        nav->pushNamed(routes::kLanding);
        QVERIFY(nav->pushReplacementNamed(routes::kCodeLogin));
        QCOMPARE(nav->currentRoute()->name(), routes::kCodeLogin);
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(current(), routes::kCodeLogin);

        // With nullptr as the third argument no earlier route is kept: welcome and code login both
        // go, and the depth falls from 2 to 1.
        QVERIFY(nav->pushNamedAndRemoveUntil(routes::kDashboard, {}, nullptr));
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(current(), routes::kDashboard);
    }

    void argumentsReachThePage() {
        // Declared before the navigator because the generator writes to it by reference.
        QVariant seen;
        RouteTable routes;
        routes.add(routes::kCommunication, [&](const RouteSettings& s) {
            seen = s.arguments;
            return new QWidget;
        });
        Navigator n(std::move(routes));
        QVERIFY(n.pushNamed(routes::kCommunication, QStringLiteral("payload")));
        QCOMPARE(seen, QVariant(QStringLiteral("payload")));
        QCOMPARE(n.currentRoute()->arguments(), QVariant(QStringLiteral("payload")));
    }

    void unknownRouteIsLoggedAndNotPushed() {
        nav->pushNamed(routes::kWelcome);
        // Has to come before the push: the expected message is registered first, and the test
        // fails if that exact text is never logged.
        QTest::ignoreMessage(QtCriticalMsg,
                             qPrintable("Could not find a generator for route " + routes::kRecording));
        QVERIFY(!nav->pushNamed(routes::kRecording));
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(current(), routes::kWelcome);
    }

    void dashboardAppearsAndLeavesWithoutTransition() {
        nav->pushNamed(routes::kWelcome);
        // Fetched before the push, since topPage() returns the dashboard afterwards.
        QWidget* below = topPage();
        nav->pushNamed(routes::kDashboard);
        // Shown in place at once, the page below already hidden.
        QCOMPARE(topPage()->pos(), QPoint(0, 0));
        QVERIFY(topPage()->isVisible());
        QVERIFY(!below->isVisible());

        // A guarded pointer, because the pop may delete the page at once or only hide it first;
        // the check below accepts either.
        QPointer<QWidget> dashboard = topPage();
        nav->pop();
        QVERIFY(!dashboard || !dashboard->isVisible());
        QVERIFY(below->isVisible());
    }

    void ordinaryRoutesSlideIn() {
        nav->pushNamed(routes::kWelcome);
        nav->pushNamed(routes::kLanding);
        QWidget* landing = topPage();
        QVERIFY(landing->pos().x() > 0);  // starts off to the right
        QTRY_COMPARE(landing->pos(), QPoint(0, 0));
        // The covered page may stay visible while the slide runs, so this waits instead of
        // checking at once.
        QTRY_VERIFY(!nav->routes().first()->page()->isVisible());
    }

    void replacingEverythingCanSlideInFromTheLeft() {
        nav->pushNamed(routes::kWelcome);
        nav->pushNamed(routes::kLanding);
        // Lets the first slide finish, so the page about to be covered is at rest in full view.
        QTRY_COMPARE(topPage()->pos(), QPoint(0, 0));
        QPointer<QWidget> covered = topPage();
        QVERIFY(nav->pushNamedAndRemoveUntil(routes::kCodeLogin, {}, nullptr, SlideFrom::Left));
        QCOMPARE(nav->depth(), 1);
        QWidget* incoming = topPage();
        QVERIFY(incoming->pos().x() < 0);  // starts off to the left
        // The removed page stays in view, inert, under the slide, then goes.
        QVERIFY(covered && covered->isVisible() && !covered->isEnabled());
        QTRY_COMPARE(incoming->pos(), QPoint(0, 0));
        QTRY_VERIFY(covered.isNull());
    }

    void poppedPagesAreDeleted() {
        nav->pushNamed(routes::kWelcome);
        nav->pushNamed(routes::kDashboard);
        QPointer<QWidget> dashboard = topPage();
        nav->pop();
        // Deletion may happen later than the pop, so the guarded pointer is polled until it
        // clears.
        QTRY_VERIFY(dashboard.isNull());
        // The first route stays.
        nav->pop();
        QCOMPARE(nav->depth(), 1);
    }

    void routeAwareScreensHearAboutCoverAndUncover() {
        nav->pushNamed(routes::kWelcome);
        Recorder recorder;
        // Subscribing reports didPush for a route that is already on the stack, which is why the
        // expected list starts with "push".
        observer.subscribe(&recorder, nav->currentRoute());
        nav->pushNamed(routes::kDashboard);
        nav->pop();
        QCOMPARE(recorder.calls, (QStringList{"push", "pushNext", "popNext"}));

        Recorder top;
        nav->pushNamed(routes::kLanding);
        observer.subscribe(&top, nav->currentRoute());
        nav->pop();
        QCOMPARE(top.calls, (QStringList{"push", "pop"}));
        // The welcome route is still on the stack and the observer outlives this local recorder,
        // so the subscription must end here.
        observer.unsubscribe(&recorder);
    }

    void navigatorOfFindsTheHolder() {
        nav->pushNamed(routes::kWelcome);
        auto* child = new QWidget(topPage());
        QCOMPARE(Navigator::of(child), nav.get());
        QCOMPARE(nav->routeOf(child), nav->currentRoute());
        // Has no navigator among its parents, so the lookup must give null.
        QWidget outside;
        QCOMPARE(Navigator::of(&outside), nullptr);
    }
};

QUIBBET_TEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
