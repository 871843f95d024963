#include <QPointer>
#include <QPushButton>

#include "attachments/controller.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "core/app_events.h"
#include "core/event_bus.h"
#include "core/file_io.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "core/route_observer.h"
#include "frame/main_frame.h"
#include "test_main.h"
#include "ui/dialogs.h"

using namespace quibbet;
using quibbet::test::await;

class TestMainFrame : public QObject {
    Q_OBJECT
    std::unique_ptr<Navigator> nav;
    Controller& set = Controller::instance();

    // The identity decides which tab is current: "dashboard" gives ReportTab, "settings" gives
    // SettingsTab and an empty string gives DraftsTab.
    static QWidget* framed(const QString& identity) { return new MainFrame(new QWidget, identity, true); }
    // The cast works on each route because init registers only framed pages; on another page it
    // would give null, which callers do not check for.
    MainFrame* topFrame() const { return qobject_cast<MainFrame*>(nav->currentRoute()->page()); }
    // The placeholder makes a comparison fail with readable text when no route is current.
    QString current() const { return routeObserver().currentRouteName().value_or("<none>"); }

    // Presses a tab and waits for what the press leads to: the guard's dialog,
    // answered with `answer` and gone, or the screen that takes the frame's
    // place. Says whether the dialog came up.
    bool pressAndAnswer(int tab, std::optional<bool> answer) {
        QPointer<MainFrame> frame = topFrame();
        frame->pressTab(tab);
        const auto guardDialog = [&frame] {
            return frame ? frame->findChild<ui::AppDialog*>() : nullptr;
        };
        if (!QTest::qWaitFor([&] { return guardDialog() || topFrame() != frame; })) {
            QTest::qFail("The press led neither to the guard's dialog nor to another screen", __FILE__,
                         __LINE__);
            return false;
        }
        QPointer<ui::AppDialog> dialog = guardDialog();
        if (!dialog) {
            return false;
        }
        [&] {
            QCOMPARE(dialog->titleText(), QString("Moving to other page will delete current progress.\n"
                                                  "Do you want to navigate to another page?"));
            QCOMPARE(dialog->confirmButton()->text(), QString("Yes"));
            QCOMPARE(dialog->cancelButton()->text(), QString("No"));
        }();
        (answer.value_or(false) ? dialog->confirmButton() : dialog->cancelButton())->click();
        // The dialog goes once the guard has taken the answer; "No" has then
        // been acted on in full, "Yes" goes on to roll back the edits.
        if (!QTest::qWaitFor([&dialog] { return dialog.isNull(); })) {
            QTest::qFail("The guard's dialog stayed after it was answered", __FILE__, __LINE__);
        }
        return true;
    }

private Q_SLOTS:
    void init() {
        set.reset();
        routeObserver().reset();
        RouteTable routes;
        routes.add(
            routes::kDashboard, [](const RouteSettings&) { return framed(routes::kDashboard); }, 0);
        routes.add(routes::kDrafts, [](const RouteSettings&) { return framed(""); });
        routes.add(routes::kSettings, [](const RouteSettings&) { return framed(routes::kSettings); });
        nav = std::make_unique<Navigator>(std::move(routes));
        nav->addObserver(&routeObserver());
        navigatorKey().attach(nav.get());
        nav->resize(1280, 720);
        nav->show();
        nav->pushNamed(routes::kDashboard);
    }
    void cleanup() {
        nav.reset();
        set.reset();
    }

    void currentTabFollowsTheScreen() {
        QCOMPARE(topFrame()->currentTab(), int(MainFrame::ReportTab));
        QCOMPARE(qobject_cast<MainFrame*>(framed(routes::kSettings))->currentTab(),
                 int(MainFrame::SettingsTab));
        QCOMPARE(qobject_cast<MainFrame*>(framed(""))->currentTab(), int(MainFrame::DraftsTab));
        QCOMPARE(topFrame()->tabBar()->height(), 60);
    }

    void emptyReportLeavesWithoutAsking() {
        QVERIFY(!pressAndAnswer(MainFrame::DraftsTab, std::nullopt));
        QCOMPARE(current(), routes::kDrafts);
        QCOMPARE(nav->depth(), 1);  // the whole history replaced
    }

    void formChangesAlsoAsk() {
        eventBus().send(JiraFormChangeEvent{true});
        QVERIFY(topFrame()->formHasChanges());
        QVERIFY(pressAndAnswer(MainFrame::SettingsTab, false));
        QCOMPARE(current(), routes::kDashboard);
    }

    void unsavedWorkAsksAndYesRollsEditsBack() {
        const QString workspace = await(UserDirectory::getWorkspaceDirectory());
        writeFileAtomically(workspace + "/shot.png", "image");
        writeFileAtomically(workspace + "/shot_edited.png", "edit-before");
        Controller::current().setAttachments({std::make_shared<ScreenshotEditor>("shot", "image")});
        await(Controller::current().backupAllEdits());
        writeFileAtomically(workspace + "/shot_edited.png", "edit-after");
        Controller::current().setMarkerNotes({{0, {{1, "note"}}}});

        QVERIFY(pressAndAnswer(MainFrame::DraftsTab, false));  // "No" keeps everything
        QCOMPARE(current(), routes::kDashboard);
        QCOMPARE(readWholeFile(workspace + "/shot_edited.png"), QByteArray("edit-after"));
        QCOMPARE(Controller::current().markerNotes().size(), 1);

        QVERIFY(pressAndAnswer(MainFrame::DraftsTab, true));
        QTRY_COMPARE(current(), routes::kDrafts);
        QCOMPARE(readWholeFile(workspace + "/shot_edited.png"), QByteArray("edit-before"));
        QVERIFY(!QFile::exists(workspace + "/shot_edited.bak.png"));
        QVERIFY(Controller::current().markerNotes().isEmpty());
    }

    void fromTheDraftsScreenNoDialog() {
        nav->pushNamedAndRemoveUntil(routes::kDrafts, {}, nullptr);
        Controller::current().setAttachments({std::make_shared<ScreenshotEditor>("shot", "image")});
        QVERIFY(!pressAndAnswer(MainFrame::SettingsTab, std::nullopt));
        QCOMPARE(current(), routes::kSettings);
        QVERIFY(!pressAndAnswer(MainFrame::DraftsTab, std::nullopt));
        QCOMPARE(current(), routes::kDrafts);
    }

    void reportOnTheReportScreenOpensAnother() {
        topFrame()->pressTab(MainFrame::ReportTab);
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(current(), routes::kDashboard);
    }

    void badgeShowsTheDraftCount() {
        TabBar* bar = topFrame()->tabBar();
        const int plain = bar->tabRect(MainFrame::DraftsTab).width();
        eventBus().send(DraftsCountEvent{3});
        QCOMPARE(bar->draftCount(), 3);
        QCOMPARE(bar->tabRect(MainFrame::DraftsTab).width(), plain + 30);  // 10 gap + 20 badge
        // A count of zero removes the badge and its gap, so the tab returns to its first width.
        eventBus().send(DraftsCountEvent{0});
        QCOMPARE(bar->tabRect(MainFrame::DraftsTab).width(), plain);
    }

    void tabsArePressedByMouseAndKeyboard_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("Return") << "return";
        QTest::newRow("Space") << "space";
    }
    void tabsArePressedByMouseAndKeyboard() {
        QFETCH(QString, how);
        TabBar* bar = topFrame()->tabBar();
        TabButton* settings = bar->button(MainFrame::SettingsTab);
        // What a screen reader announces, and what Tab stops at.
        QCOMPARE(settings->accessibleName(), QString("Settings"));
        QCOMPARE(settings->focusPolicy(), Qt::StrongFocus);
        QVERIFY(bar->button(MainFrame::ReportTab)->isCurrent());
        QVERIFY(!settings->isCurrent());
        QVERIFY(!settings->isCheckable());  // pressed, never ticked, by assistive technology
        if (how == "click") {
            QTest::mouseClick(settings, Qt::LeftButton);
        } else {
            QTest::keyClick(settings, how == "return" ? Qt::Key_Return : Qt::Key_Space);
        }
        QTRY_COMPARE(current(), routes::kSettings);
    }

    // The count goes into the description and the name stays "Drafts"; with no drafts the
    // description is empty, not "0 drafts".
    void theDraftsTabNamesItsCount() {
        TabBar* bar = topFrame()->tabBar();
        eventBus().send(DraftsCountEvent{3});
        QCOMPARE(bar->button(MainFrame::DraftsTab)->accessibleName(), QString("Drafts"));
        QCOMPARE(bar->button(MainFrame::DraftsTab)->accessibleDescription(), QString("3 drafts"));
        eventBus().send(DraftsCountEvent{0});
        QCOMPARE(bar->button(MainFrame::DraftsTab)->accessibleDescription(), QString());
    }
};

QUIBBET_TEST_MAIN(TestMainFrame)
#include "tst_main_frame.moc"
