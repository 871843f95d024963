/*
 * Drives the drafts screen end to end against a local sandbox process that plays the part of Jira.
 * Test drafts are written to disk as files, the screen is opened on them, and the checks read its
 * widgets, the draft files, the log, the event bus and the requests the sandbox recorded. The
 * sandbox and the notice window live as long as the test class, so init() puts the shared state
 * back before a test: Jira reachable, cache, workspace folder and controller emptied, the account
 * signed in. Outages are made with breakJira() and ended with mendJira(), and a screen opened in
 * between sees whichever state holds at that moment.
 */
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QToolButton>

#include "../e2e/legibility.h"
#include "attachments/controller.h"
#include "attachments/file_manager.h"
#include "core/app_config.h"
#include "core/app_events.h"
#include "core/event_bus.h"
#include "core/file_io.h"
#include "dialog_closer.h"
#include "jira/jira_answer_cache.h"
#include "jira_reporting/jira_drafts.h"
#include "jira_session.h"
#include "report/dashboard_files.h"
#include "report/drafts_screen.h"
#include "report/drafts_widgets.h"
#include "test_helpers.h"
#include "test_main.h"
#include "ui/toast_host.h"
#include "without_jira/without_jira_draft_manager.h"

using namespace quibbet;
using quibbet::test::await;
using quibbet::test::LogCapture;

namespace {

Draft draftOf(const QString& projectId, const QString& summary, QStringList attachments = {},
              bool publishable = true) {
    Draft draft;
    draft.publishable = publishable;
    draft.issueFields.projectId = projectId;
    draft.issueFields.issueTypeId = test::kBug;
    draft.issueFields.summary = summary;
    draft.issueFields.description = IssueDescription::fromText("Steps");
    draft.attachments = std::move(attachments);
    draft.oneTwoThreeEntries = MarkerNotes{};
    return draft;
}

// The number becomes the file's base name, so 1700000000000001 is later found as
// 1700000000000001.json. It also sets the place in the list, because entries inside a group run
// from the lowest name to the highest. A failed QVERIFY here leaves only this helper; the test is
// marked as failed but carries on.
void save(const Draft& draft, qint64 name) {
    QVERIFY(await(FileManager::saveToDrafts(draft, QString::number(name))));
}

// Takes hidden labels as well, at any depth below the widget. Use labelWithText() where the text
// has to be visible.
QStringList labelTexts(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

// The group headings, in the order shown.
QStringList headings(QWidget* screen) {
    QStringList names;
    for (auto* header : screen->findChildren<DraftSectionHeader*>()) {
        names << header->projectName();
    }
    return names;
}

// Null when no visible label has exactly this text, which is how a test shows that a message has
// gone. A label counts as visible only while its parents are shown too.
QLabel* labelWithText(QWidget* widget, const QString& text) {
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (label->text() == text && label->isVisible()) {
            return label;
        }
    }
    return nullptr;
}

// How Jira is out of reach: it hangs up on every call the drafts list and
// publishing make, or nothing listens where it was (the socket's "Connection
// refused").
enum class Outage { HangUp, Refused };

}  // namespace

// The macro specialises a Qt template and has to stand at global scope, so the unnamed namespace
// is closed before it and opened again after. It lets an Outage travel through the QTest data
// columns.
Q_DECLARE_METATYPE(Outage)

namespace {

// Null when the menu has no such entry, which differs from an entry that is there but disabled:
// withoutJiraList() relies on the first, publishIssueOnlyForPublishableDrafts() on the second.
QAction* menuAction(DraftItem* item, const QString& text) {
    for (QAction* action : item->menu()->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

class TestDraftsScreen : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;

    QWidget window;  // holds the notices

    // The screen once its drafts are drawn and, with a site selected, Jira
    // has been asked once (answered or not).
    std::unique_ptr<DraftsScreen> openScreen(bool siteSelected = true) {
        auto screen = std::make_unique<DraftsScreen>();
        // Made before show(), so an answer that comes while the list is still being drawn is
        // counted.
        QSignalSpy asked(screen.get(), &DraftsScreen::jiraRefreshed);
        screen->resize(1280, 660);
        screen->show();
        // QTRY_VERIFY and QVERIFY leave the enclosing function with a plain return, which does not
        // compile in one that returns a pointer; the lambda gives them a void function. After a
        // timeout the screen is therefore still returned, with the failure recorded.
        [&] {
            // Loaded, and every entry made (they are made a page per turn).
            QTRY_VERIFY_WITH_TIMEOUT(screen->isLoaded() && screen->isDrawn(), 20000);
            if (siteSelected) {
                // wait() waits for a further signal, so the count is looked at first; otherwise an
                // answer that had already come would cost 20 seconds and then fail.
                QVERIFY(asked.count() > 0 || asked.wait(20000));
            }
        }();
        return screen;
    }
    // Lasts until mendJira(). Call it after saving the drafts and before opening the screen that
    // should meet the outage.
    void breakJira(Outage outage) {
        if (outage == Outage::Refused) {
            // Listening without a port number makes the system pick a free one. Once the server is
            // closed nothing listens there, so connecting to that port is refused at once instead
            // of timing out.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const QByteArray address = "http://127.0.0.1:" + QByteArray::number(closed.serverPort());
            closed.close();
            qputenv("QUIBBET_ATLASSIAN_API_URL", address);
            AppConfig::reload();
            return;
        }
        const QString api = "/ex/jira/" + test::kAcme + "/rest/api/3/";
        // Only these four paths are made to hang up. A new Jira call in the drafts list or in
        // publishing needs its path added here, or it will still be answered during the outage.
        for (const char* rest :
             {"project/search", "issuetype/project", "project/*/properties/verUrl", "issue"}) {
            sandbox.inject({{"path", QString(api + rest)}, {"hangUp", true}, {"count", 1000}});
        }
    }
    // Undoes both kinds of outage: the injected hang-ups are cleared in the sandbox, and the app
    // is pointed at the sandbox again. init() calls it too, so a test that stops in the middle of
    // an outage does not pass it on to the next.
    void mendJira() {
        sandbox.control("POST", "/__control/clear-injections");
        sandbox.useForAppWithAtlassian();
    }
    // Counts since the last clearRequests(). The end of the path is compared, so
    // "/rest/api/3/issue" does not match a call to "/rest/api/3/issuetype/project".
    int requestsTo(const QString& rest) {
        int count = 0;
        for (const QJsonValue& request : sandbox.requests()) {
            count += request["path"].toString().endsWith(rest) ? 1 : 0;
        }
        return count;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(sandbox.start());
        sandbox.useForAppWithAtlassian();
        window.resize(1280, 720);
        // Publishing reports through ToastHost::current(), and the tests look for its notices
        // among the children of this window, so the host is built on it before a screen opens.
        new ui::ToastHost(&window);
        window.show();
    }
    // Qt Test runs this before each test function and again before each of its data rows. The
    // cache folder has to go because answers kept by an earlier test would give the groups names
    // where a test expects bare project ids. The requests are cleared last, so what signing in
    // sends is not counted.
    void init() {
        mendJira();
        QDir(JiraAnswerCache::folder()).removeRecursively();
        test::signInToAcme(sandbox);
        QDir(test::workspaceFolder()).removeRecursively();
        Controller::instance().reset();
        sandbox.clearRequests();
    }

    // The clock has twelve hours, so 00:30 reads 12:30AM and 12:00 reads 12:00PM. The wording for
    // no files depends on the list: "0 file" with Jira, "0 files" without; one file is singular in
    // both.
    void detailLine_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("withoutJira");
        QTest::addColumn<QString>("line");
        const QString dot = "   \u2022   ";
        QTest::newRow("afternoon, no file (Jira)")
            << QTime(15, 7) << 0 << false << "09/03/2024" + dot + "03:07PM" + dot + "0 file";
        QTest::newRow("after midnight, one file")
            << QTime(0, 30) << 1 << false << "09/03/2024" + dot + "12:30AM" + dot + "1 file";
        QTest::newRow("two files") << QTime(12, 0) << 2 << false
                                   << "09/03/2024" + dot + "12:00PM" + dot + "2 files";
        QTest::newRow("no file without Jira")
            << QTime(9, 5) << 0 << true << "09/03/2024" + dot + "09:05AM" + dot + "0 files";
        QTest::newRow("one file without Jira")
            << QTime(9, 5) << 1 << true << "09/03/2024" + dot + "09:05AM" + dot + "1 file";
    }
    void detailLine() {
        QFETCH(QTime, time);
        QFETCH(int, files);
        QFETCH(bool, withoutJira);
        QFETCH(QString, line);
        // The 9th of March is expected as 09/03/2024, day first. Day and month differ, so swapping
        // them would give 03/09/2024 and fail.
        QCOMPARE(DraftItem::detailLine(QDateTime(QDate(2024, 3, 9), time), files, withoutJira), line);
    }

    void aLongStatusWrapsAndTheMenuStaysInSight() {
        Draft draft = draftOf(test::kWeb, "Checkout fails", {"1797368635293.png", "clip.mov"});
        Publication publication;
        publication.siteId = test::kAcme;
        publication.issueId = "10004";
        publication.issueKey = "WEB-4";
        // 54 characters taken 8 times make 432, far more than one line of the narrowed screen can
        // hold, so the status must wrap or push the menu button out of view.
        publication.error = QString("WEB-4 was created, but 2 files could not be attached. ").repeated(8);
        draft.publishing = publication;
        save(draft, 1700000000000000);
        auto screen = openScreen();
        screen->resize(1024, 580);  // the smallest window
        QTRY_COMPARE_WITH_TIMEOUT(screen->items().size(), 1, 10000);
        DraftItem* item = screen->items().first();
        QTRY_VERIFY(item->isVisible());
        // Lets the layout react to the new size before positions and heights are measured.
        QApplication::processEvents();
        auto* menuButton = item->findChild<QToolButton*>();
        QVERIFY(menuButton);
        // The button's position is relative to its own parent; mapTo() turns it into screen
        // coordinates so that it can be compared with screen->rect().
        const QRect button(menuButton->mapTo(screen.get(), QPoint(0, 0)), menuButton->size());
        QVERIFY2(screen->rect().contains(button),
                 qPrintable(QString("the menu button at x %1 in a screen %2 wide")
                                .arg(button.right())
                                .arg(screen->width())));
        // The whole status is there, on several lines.
        QLabel* status = nullptr;
        for (QLabel* label : item->findChildren<QLabel*>()) {
            if (label->text().contains("could not be attached")) {
                status = label;
            }
        }
        QVERIFY(status);
        QVERIFY(status->wordWrap());
        // More than two line heights means at least three lines. The next check then compares the
        // label with the height its text needs at this width, so a status whose last lines are cut
        // off fails as well.
        QVERIFY(status->height() > 2 * status->fontMetrics().height());
        QVERIFY(status->height() >= status->heightForWidth(status->width()));
    }

    void withoutJiraEveryDraftIsListedUnderItsProjectId_data() {
        QTest::addColumn<Outage>("outage");
        QTest::newRow("Jira hangs up") << Outage::HangUp;
        QTest::newRow("connection refused") << Outage::Refused;
    }
    void withoutJiraEveryDraftIsListedUnderItsProjectId() {
        QFETCH(Outage, outage);
        save(draftOf(test::kWeb, "Checkout fails"), 1700000000000001);
        save(draftOf(test::kMob, "Login freezes"), 1700000000000002);
        save(draftOf(test::kWeb, "Cart empties"), 1700000000000003);
        breakJira(outage);
        auto screen = openScreen();

        QCOMPARE(screen->items().size(), 3);
        const QStringList groups = screen->groupOrder();
        QCOMPARE(headings(screen.get()), groups);
        // Compared as sets, because which project comes first depends on the order in which the
        // folder lists the files. The headings above equal the ids themselves: init() emptied the
        // cache, so no project name is known.
        QCOMPARE(QSet<QString>(groups.begin(), groups.end()), QSet<QString>({test::kWeb, test::kMob}));
        // Above the list, and legible on the screen's colour.
        QLabel* line = labelWithText(screen.get(), "Error: no connection to Jira");
        QVERIFY(line);
        QCOMPARE(screen->jiraProblem(), line->text());
        // The picture is taken of the whole screen and then narrowed to the label's rectangle, so
        // the text is read against the background it really has.
        const legibility::Reading reading = legibility::read(
            screen->grab().toImage(), QRect(line->mapTo(screen.get(), QPoint()), line->size()));
        QVERIFY2(reading.ratio >= 4.5, qPrintable(QString::number(reading.ratio)));
        QVERIFY(line->mapTo(screen.get(), QPoint()).y() <
                screen->items().first()->mapTo(screen.get(), QPoint()).y());

        DraftItem* first = screen->items().first();
        QSignalSpy edits(first, &DraftItem::editRequested);
        QVERIFY(menuAction(first, "Edit")->isEnabled());
        menuAction(first, "Edit")->trigger();
        QCOMPARE(edits.count(), 1);
        // Copied before the deletion, since the list is redrawn and the entry may no longer exist
        // afterwards.
        const QString deleted = first->titleText();
        menuAction(first, "Delete")->trigger();
        // The menu action returns before the deletion is finished, so both the files and the
        // entries are waited for.
        QTRY_COMPARE(test::draftFiles().size(), 2);
        QTRY_COMPARE(screen->items().size(), 2);
        for (DraftItem* item : screen->items()) {
            QVERIFY(item->titleText() != deleted);
        }

        // Publishing tells what the failed publication says: no connection.
        const LoadedDrafts kept = await(JiraDrafts::loadDrafts()).first();
        await(screen->publishToJira(kept, kept.draft.issueFields.projectId));
        QTRY_VERIFY(ui::ToastHost::current()->stickyNotices().contains(
            "No connection to Jira. Your report is kept in Drafts."));
        QCOMPARE(test::draftFiles().size(), 2);
        // The window outlives this data row. A notice left behind would satisfy the same check in
        // the next row even if publishing there said nothing.
        for (QWidget* notice : window.findChildren<QWidget*>("stickyNotice")) {
            delete notice;
        }
    }

    void jiraAnswersFromBeforeNameTheGroupsWhileItIsOut_data() {
        withoutJiraEveryDraftIsListedUnderItsProjectId_data();
    }
    void jiraAnswersFromBeforeNameTheGroupsWhileItIsOut() {
        QFETCH(Outage, outage);
        save(draftOf(test::kWeb, "Checkout fails"), 1700000000000001);
        save(draftOf(test::kMob, "Login freezes"), 1700000000000002);
        // The names are collected in the group order of the first screen, so the later comparison
        // covers both the cached names and an order that stays the same between two openings.
        QStringList names;
        for (const QString& id : openScreen()->groupOrder()) {  // Jira answers: its answers are kept
            names << (id == test::kWeb ? "Web Storefront" : "Mobile App");
        }
        QCOMPARE(names.size(), 2);
        breakJira(outage);
        auto screen = openScreen();
        QCOMPARE(headings(screen.get()), names);
        QCOMPARE(screen->jiraProblem(), QString("Error: no connection to Jira"));
        // The issue types' icons are known too: no entry falls back to the stand-in.
        for (DraftItem* item : screen->items()) {
            QVERIFY(item->findChild<RemotePicture*>()->state() != RemotePicture::State::Fallback);
        }
    }

    void jiraAnsweringLaterUpdatesTheListInPlace() {
        // 0, 4 and 8 go to the MOB project and the other nine to WEB. Twelve entries also make the
        // list long enough to scroll by the 200 pixels used below.
        for (int i = 0; i < 12; ++i) {
            save(draftOf(i % 4 == 0 ? test::kMob : test::kWeb, QString("Draft %1").arg(i)),
                 1700000000000100 + i);
        }
        breakJira(Outage::HangUp);
        auto screen = openScreen();
        QCOMPARE(headings(screen.get()), screen->groupOrder());
        // The pointers are kept, not the texts: finding the very same headers after the refresh
        // shows that they were renamed and not built anew. Keyboard focus and scroll position are
        // checked for the same reason.
        const QList<DraftSectionHeader*> headers = screen->findChildren<DraftSectionHeader*>();
        // hasFocus() is true only in the active window, so the focus check at the end needs the
        // window active first.
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        QToolButton* focused = screen->items().at(6)->menuButton();
        focused->setFocus();
        QScrollBar* scroll = screen->findChild<QScrollArea*>()->verticalScrollBar();
        // A scroll bar limits a value to its maximum. In a list that is too short, setting 200
        // would give less, and the last check would blame the refresh for it; this makes the cause
        // plain.
        QVERIFY(scroll->maximum() > 200);
        scroll->setValue(200);

        mendJira();
        // Made after Jira is back, so it counts the refresh below and not the failed one from
        // opening the screen.
        QSignalSpy asked(screen.get(), &DraftsScreen::jiraRefreshed);
        await(screen->refreshFromJira());  // what the screen does again while Jira is out
        QCOMPARE(asked.count(), 1);
        QStringList names;
        for (const QString& id : screen->groupOrder()) {
            names << (id == test::kWeb ? "Web Storefront" : "Mobile App");
        }
        QCOMPARE(headings(screen.get()), names);
        QCOMPARE(screen->findChildren<DraftSectionHeader*>(), headers);
        QVERIFY(screen->jiraProblem().isEmpty());
        QVERIFY(!labelWithText(screen.get(), "Error: no connection to Jira"));
        QVERIFY(focused->hasFocus());
        QCOMPARE(scroll->value(), 200);
        for (DraftItem* item : screen->items()) {
            QVERIFY(item->findChild<RemotePicture*>()->state() != RemotePicture::State::Fallback);
        }
        // Kept for the next time Jira is out.
        QCOMPARE(JiraAnswerCache(test::kAcme).project(test::kWeb)->name, QString("Web Storefront"));
    }

    void aCorruptCacheIsIgnored_data() {
        QTest::addColumn<QByteArray>("file");
        // A well-formed cache that the rows damage in one way each; it is not a row itself. If a
        // replace() no longer finds its text, the file stays valid, the heading becomes "Web
        // Storefront" and the test fails instead of passing for nothing.
        const QByteArray good = R"({"version":1,"projects":[{"id":"10000","avatarUrls":null,"key":"WEB",)"
                                R"("name":"Web Storefront"}],"issueTypes":{}})";
        QTest::newRow("not JSON") << QByteArray(R"({"version":1,"projects":[)");
        QTest::newRow("a list") << QByteArray("[]");
        QTest::newRow("another version") << QByteArray(good).replace(R"("version":1)", R"("version":2)");
        QTest::newRow("a name that is a number") << QByteArray(good).replace(R"("Web Storefront")", "5");
        QTest::newRow("issue types that are not a list")
            << QByteArray(good).replace(R"("issueTypes":{})", R"("issueTypes":{"10000":{}})");
        // JSON allows trailing spaces, so the content is still valid and only its size can be the
        // reason for ignoring it.
        QTest::newRow("larger than a cache holds") << good + QByteArray(JiraAnswerCache::kMaxBytes, ' ');
    }
    void aCorruptCacheIsIgnored() {
        QFETCH(QByteArray, file);
        save(draftOf(test::kWeb, "Checkout fails"), 1700000000000001);
        const QString path = JiraAnswerCache(test::kAcme).path();
        // init() removed the folder, so it has to be made again before a file can be written into
        // it.
        ensureFolder(JiraAnswerCache::folder());
        writeFileAtomically(path, file);
        breakJira(Outage::HangUp);
        LogCapture log;
        auto screen = openScreen();
        QCOMPARE(headings(screen.get()), QStringList({test::kWeb}));
        QCOMPARE(screen->items().size(), 1);
        // Exactly one line: the unreadable file is reported once, however often the screen asks
        // the cache for a name.
        QVERIFY(LogCapture::lines().filter("is unreadable and was ignored").size() == 1);
        // Jira's next answer takes its place.
        mendJira();
        await(screen->refreshFromJira());
        QCOMPARE(headings(screen.get()), QStringList({"Web Storefront"}));
        // A new cache object for the same site, so the name comes from what the refresh stored and
        // not from what the screen holds.
        QCOMPARE(JiraAnswerCache(test::kAcme).project(test::kWeb)->name, QString("Web Storefront"));
    }

    void noSelectedSiteShowsNoDraftsWithoutAsking() {
        save(draftOf(test::kWeb, "Kept on disk"), 1700000000000000);
        // init() has signed in to a site, so the selection is taken back here and the requests are
        // cleared once more. With no site Jira is never asked, hence openScreen(false): waiting
        // for its answer would run into the timeout.
        await(SecureStorageManager::instance().clearSelectedWorkspace());
        sandbox.clearRequests();
        auto screen = openScreen(false);
        QVERIFY(labelTexts(screen.get()).contains("There are no saved drafts."));
        QCOMPARE(sandbox.requests().size(), 0);
    }

    void groupsInListingOrderOldestFirstInside() {
        // Three WEB drafts and one MOB draft that the folder lists first.
        save(draftOf(test::kWeb, "Web newest"), 1700000000000300);
        save(draftOf(test::kWeb, "Web oldest"), 1700000000000100);
        save(draftOf(test::kWeb, "Web middle"), 1700000000000200);
        // Groups follow the order in which the folder lists its files, which a test cannot
        // dictate. The MOB draft is therefore tried under successive names until the listing
        // starts with it.
        qint64 mobName = 1700000000000050;
        bool mobFirst = false;
        for (int attempt = 0; attempt < 200 && !mobFirst; ++attempt, ++mobName) {
            save(draftOf(test::kMob, "Mobile"), mobName);
            const QStringList listing = await(DraftsScreen::listOfDrafts());
            mobFirst = listing.first().endsWith(QString::number(mobName) + ".json");
            if (!mobFirst) {
                QFile::remove(test::draftsFolder() + "/" + QString::number(mobName) + ".json");
            }
        }
        QVERIFY2(mobFirst, "the folder never listed the MOB draft first");
        sandbox.clearRequests();

        LogCapture log;
        auto screen = openScreen();
        QCOMPARE(screen->groupOrder(), QStringList({test::kMob, test::kWeb}));
        QStringList titles;
        for (DraftItem* item : screen->items()) {
            titles << item->titleText();
        }
        // The WEB drafts were saved as 300, 100, 200 and are shown as 100, 200, 300, so inside a
        // group the name decides and not the order of saving.
        QCOMPARE(titles, QStringList({"Mobile", "Web oldest", "Web middle", "Web newest"}));
        QVERIFY(LogCapture::lines().contains("Draft groups: 2"));
        const QStringList texts = labelTexts(screen.get());
        QVERIFY(texts.contains("Mobile App") && texts.contains("Web Storefront"));
        // Issue types once per project, whatever the number of drafts.
        QTRY_COMPARE(requestsTo("/rest/api/3/issuetype/project"), 2);
        // Four drafts in two projects give two requests; the screen's own count has to agree with
        // what the sandbox received.
        QCOMPARE(screen->issueTypeRequests(), 2);
        // The projects' pictures come through the shared loader, which signs
        // requests to the Atlassian host.
        QList<RemotePicture*> headers;
        for (auto* header : screen->findChildren<DraftSectionHeader*>()) {
            headers << header->findChild<RemotePicture*>();
        }
        QCOMPARE(headers.size(), 2);
        for (RemotePicture* picture : headers) {
            QTRY_COMPARE(picture->state(), RemotePicture::State::Shown);
        }
    }

    void publishIssueOnlyForPublishableDrafts() {
        save(draftOf(test::kWeb, "Ready", {}, true), 1700000000000001);
        save(draftOf(test::kWeb, "Not ready", {}, false), 1700000000000002);
        auto screen = openScreen();
        // Both drafts are in one project, so the lower name comes first: items[0] is "Ready",
        // items[1] is "Not ready".
        const QList<DraftItem*> items = screen->items();
        QCOMPARE(items.size(), 2);
        QVERIFY(menuAction(items[0], "Publish issue")->isEnabled());
        QVERIFY(!menuAction(items[1], "Publish issue")->isEnabled());
        QVERIFY(menuAction(items[1], "Edit")->isEnabled() && menuAction(items[1], "Delete")->isEnabled());
    }

    void deletingRemovesFilesAndAVanishedFileStillRefreshesTheBadge() {
        const QString ws = test::workspaceFolder();
        // The draft below attaches only 1.png and clip.mov. 1.json and 1_edited.png belong to
        // 1.png by their base name and must go with it, while other.png belongs to no draft and
        // must stay.
        for (const QString& file : QStringList{"1.png", "1.json", "1_edited.png", "clip.mov", "other.png"}) {
            test::writeFile(ws + "/" + file, "x");
        }
        save(draftOf(test::kWeb, "With files", {"1.png", "clip.mov"}), 1700000000000001);
        save(draftOf(test::kWeb, "Second"), 1700000000000002);
        save(draftOf(test::kWeb, "Third"), 1700000000000003);
        auto screen = openScreen();
        QList<int> counts;
        // Declared after counts and so destroyed before it, the list the handler writes to.
        QObject context;
        eventBus().subscribe<DraftsCountEvent>(&context,
                                               [&](const DraftsCountEvent& e) { counts << e.count; });

        // Read before anything is deleted: the second deletion needs the loaded draft after its
        // file has gone.
        const QList<LoadedDrafts> drafts = await(JiraDrafts::loadDrafts());
        auto draftNamed = [&](const QString& name) {
            return *std::find_if(drafts.begin(), drafts.end(),
                                 [&](const LoadedDrafts& d) { return d.name == name; });
        };
        await(screen->onDeleteDraft(draftNamed("1700000000000001")));
        QCOMPARE(counts, QList<int>({2}));
        QTRY_VERIFY(!QFile::exists(ws + "/1_edited.png") && !QFile::exists(ws + "/clip.mov"));
        QVERIFY(!QFile::exists(ws + "/1.png") && !QFile::exists(ws + "/1.json"));
        QVERIFY(QFile::exists(ws + "/other.png"));
        QCOMPARE(screen->items().size(), 2);

        LogCapture log;
        // Takes the file away behind the screen's back. Deleting the draft then finds nothing to
        // remove, logs that, and still sends the new count, so the badge goes from 2 to 1.
        QFile::remove(test::draftsFolder() + "/1700000000000002.json");
        await(screen->onDeleteDraft(draftNamed("1700000000000002")));
        QVERIFY(LogCapture::lines().contains("File does not exist."));
        QCOMPARE(counts, QList<int>({2, 1}));
        QCOMPARE(test::draftFiles(), QStringList({"1700000000000003.json"}));
    }

    void editingRefillsTheAttachmentSet() {
        const QString ws = test::workspaceFolder();
        test::writeFile(ws + "/5.png",
                        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z"
                                               "8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="));
        test::writeFile(ws + "/clip.mov", "movie");
        save(draftOf(test::kWeb, "Reopen me", {"5.png", "clip.mov"}), 1700000000000001);
        // Notes left over from another report. The saved draft has none, so they must be empty
        // after editing; without this line that check would pass even if editing never touched
        // them.
        Controller::current().setMarkerNotes({{3, {{1, "stale"}}}});
        auto screen = openScreen();
        await(screen->editDraft(await(JiraDrafts::loadDrafts()).first()));
        QCOMPARE(Controller::current().getFilePaths(), QStringList({"5.png", "clip.mov"}));
        QVERIFY(Controller::current().markerNotes().isEmpty());
    }

    void refusedJiraAppLeavesTheDraftUntouched() {
        test::writeFile(test::workspaceFolder() + "/clip.mov", "movie");
        save(draftOf(test::kWeb, "Blocked", {"clip.mov"}), 1700000000000001);
        // The project property is answered successfully but says enabled is false, so publishing
        // is refused by what the answer says and not by a failed connection.
        sandbox.inject({{"path", QString("/ex/jira/" + test::kAcme + "/rest/api/3/project/" + test::kWeb +
                                         "/properties/verUrl")},
                        {"status", 200},
                        {"body", QJsonObject{{"key", "verUrl"},
                                             {"value", QJsonObject{{"url", "x"}, {"enabled", false}}}}}});
        auto screen = openScreen();
        // Has to exist before publishing starts: it closes the error dialog that would otherwise
        // wait for a user, and records its title for the check below.
        test::DialogCloser closer;
        await(screen->publishToJira(await(JiraDrafts::loadDrafts()).first(), test::kWeb));
        QCOMPARE(closer.closed, QStringList({"Jira Connection Error"}));
        QCOMPARE(test::draftFiles(), QStringList({"1700000000000001.json"}));
        QVERIFY(QFile::exists(test::workspaceFolder() + "/clip.mov"));
        // The refusal comes before any issue is created, so nothing is left in Jira without its
        // draft.
        QCOMPARE(requestsTo("/rest/api/3/issue"), 0);
    }

    void publishingADraftSendsTheEditedImageThenRemovesItsFiles() {
        const QString ws = test::workspaceFolder();
        test::writeFile(ws + "/7.png", QByteArray(90, 'o'));
        test::writeFile(ws + "/7_edited.png", QByteArray(140, 'e'));
        test::writeFile(ws + "/7.json", "{}");
        Draft draft = draftOf(test::kWeb, "From the list", {"7.png"});
        // The outer key is the attachment's position counted from 0, the inner one the marker's
        // number. Position 0 with marker 1 therefore becomes "Attachment 1" followed by " 1.Look
        // here" in the description.
        draft.oneTwoThreeEntries = MarkerNotes{{0, {{1, "Look here"}}}};
        save(draft, 1700000000000001);
        // Issues from earlier tests may still be in the sandbox, so the test compares with this
        // number and does not expect exactly one.
        const int before = test::sandboxIssues(sandbox).size();
        DashboardFiles::registerDraftReader();  // as the program does at start-up
        auto screen = openScreen();
        await(screen->publishToJira(await(JiraDrafts::loadDrafts()).first(), test::kWeb));

        const QJsonObject issue = test::sandboxIssues(sandbox).last().toObject();
        QCOMPARE(test::sandboxIssues(sandbox).size(), before + 1);
        // One file is sent for the image, the edited one, with its position counted from 1 put in
        // front of its name. The original and the JSON file are not attached, yet both must be
        // gone at the end.
        QCOMPARE(issue["attachments"].toArray(), QJsonArray({"attachment1_7_edited.png"}));
        const QJsonArray paragraphs = issue["fields"]["description"]["content"].toArray();
        QCOMPARE(paragraphs.size(), 3);
        QCOMPARE(paragraphs[1]["content"][0]["text"].toString(), QString("Attachment 1\n 1.Look here"));
        QVERIFY(test::draftFiles().isEmpty());
        // The report store removes them once nothing holds them.
        for (const QString& file : QStringList{"7.png", "7_edited.png", "7.json"}) {
            QTRY_VERIFY2(!QFile::exists(ws + "/" + file), qPrintable(file));
        }
    }

    void withoutJiraList() {
        await(SecureStorageManager::instance().setIsWithoutJira());
        // Drops the answer the account service remembers, after the new setting is stored; in the
        // other order the old value could be read and remembered again.
        AccountService::instance().invalidateWithoutJira();
        IssueDetails untitled;
        WithoutJiraDraftManager::saveDraft(untitled);
        auto screen = openScreen(false);
        const QList<DraftItem*> items = screen->items();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->titleText(), QString("(No title)"));
        // The last label of an entry is its detail line, and without Jira no files reads as a
        // plural.
        QVERIFY(labelTexts(items[0]).last().endsWith("0 files"));
        QVERIFY(!menuAction(items[0], "Publish issue"));
        // Checked straight afterwards without waiting: this deletion is an ordinary call that has
        // redrawn the list by the time it returns.
        screen->deleteWithoutJiraDraft(WithoutJiraDraftManager::listDrafts().first());
        QVERIFY(labelTexts(screen.get()).contains("There are no saved drafts."));
        // init() does not reset this setting, so the test takes it back itself.
        await(SecureStorageManager::instance().clearIsWithoutJira());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the code moc generates for it is included below,
// after the class definition it refers to.
QUIBBET_TEST_MAIN(TestDraftsScreen)
#include "tst_drafts_screen.moc"
