#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "attachments/controller.h"
#include "attachments/file_manager.h"
#include "core/app_events.h"
#include "core/event_bus.h"
#include "dialog_closer.h"
#include "jira_reporting/drafts_screen.h"
#include "jira_reporting/drafts_widgets.h"
#include "jira_reporting/jira_drafts.h"
#include "jira_session.h"
#include "test_helpers.h"
#include "test_main.h"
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

void save(const Draft& draft, qint64 name) {
    QVERIFY(await(FileManager::saveToDrafts(draft, QString::number(name))));
}

QStringList labelTexts(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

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

    std::unique_ptr<DraftsScreen> openScreen() {
        auto screen = std::make_unique<DraftsScreen>();
        screen->resize(1280, 660);
        screen->show();
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(screen->isLoaded(), 20000);
        }();
        return screen;
    }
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
    }
    void init() {
        sandbox.control("POST", "/__control/clear-injections");
        test::signInToAcme(sandbox);
        QDir(test::workspaceFolder()).removeRecursively();
        Controller::instance().reset();
        sandbox.clearRequests();
    }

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
        QCOMPARE(DraftItem::detailLine(QDateTime(QDate(2024, 3, 9), time), files, withoutJira), line);
    }

    void aLongStatusWrapsAndTheMenuStaysInSight() {
        Draft draft = draftOf(test::kWeb, "Checkout fails", {"1797368635293.png", "clip.mov"});
        Publication publication;
        publication.siteId = test::kAcme;
        publication.issueId = "10004";
        publication.issueKey = "WEB-4";
        publication.error = QString("WEB-4 was created, but 2 files could not be attached. ").repeated(4);
        draft.publishing = publication;
        save(draft, 1700000000000000);
        auto screen = openScreen();
        screen->resize(1024, 580);  // the smallest window
        QTRY_COMPARE_WITH_TIMEOUT(screen->items().size(), 1, 10000);
        DraftItem* item = screen->items().first();
        QTRY_VERIFY(item->isVisible());
        QApplication::processEvents();
        auto* menuButton = item->findChild<QToolButton*>();
        QVERIFY(menuButton);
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
        QVERIFY(status->height() > 2 * status->fontMetrics().height());
    }

    void anEntryWhoseTypesCannotBeReadSaysSoPlainly() {
        save(draftOf(test::kWeb, "Kept while offline"), 1700000000000000);
        sandbox.inject({{"path", QString("/ex/jira/" + test::kAcme + "/rest/api/3/issuetype/project")},
                        {"hangUp", true},
                        {"count", 4}});
        auto screen = openScreen();
        QTRY_VERIFY_WITH_TIMEOUT(labelTexts(screen.get()).contains("Error: no connection to Jira"), 15000);
    }

    void noSelectedSiteShowsNoDraftsWithoutAsking() {
        save(draftOf(test::kWeb, "Kept on disk"), 1700000000000000);
        await(SecureStorageManager::instance().clearSelectedWorkspace());
        sandbox.clearRequests();
        auto screen = openScreen();
        QVERIFY(labelTexts(screen.get()).contains("There are no saved drafts."));
        QCOMPARE(sandbox.requests().size(), 0);
    }

    void groupsInListingOrderOldestFirstInside() {
        // Three WEB drafts and one MOB draft that the folder lists first.
        save(draftOf(test::kWeb, "Web newest"), 1700000000000300);
        save(draftOf(test::kWeb, "Web oldest"), 1700000000000100);
        save(draftOf(test::kWeb, "Web middle"), 1700000000000200);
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
        QCOMPARE(titles, QStringList({"Mobile", "Web oldest", "Web middle", "Web newest"}));
        QVERIFY(LogCapture::lines().contains("Draft groups: 2"));
        const QStringList texts = labelTexts(screen.get());
        QVERIFY(texts.contains("Mobile App") && texts.contains("Web Storefront"));
        // Issue types once per project, whatever the number of drafts.
        QTRY_COMPARE(requestsTo("/rest/api/3/issuetype/project"), 2);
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
        const QList<DraftItem*> items = screen->items();
        QCOMPARE(items.size(), 2);
        QVERIFY(menuAction(items[0], "Publish issue")->isEnabled());
        QVERIFY(!menuAction(items[1], "Publish issue")->isEnabled());
        QVERIFY(menuAction(items[1], "Edit")->isEnabled() && menuAction(items[1], "Delete")->isEnabled());
    }

    void deletingRemovesFilesAndAVanishedFileStillRefreshesTheBadge() {
        const QString ws = test::workspaceFolder();
        for (const QString& file : QStringList{"1.png", "1.json", "1_edited.png", "clip.mov", "other.png"}) {
            test::writeFile(ws + "/" + file, "x");
        }
        save(draftOf(test::kWeb, "With files", {"1.png", "clip.mov"}), 1700000000000001);
        save(draftOf(test::kWeb, "Second"), 1700000000000002);
        save(draftOf(test::kWeb, "Third"), 1700000000000003);
        auto screen = openScreen();
        QList<int> counts;
        QObject context;
        eventBus().subscribe<DraftsCountEvent>(&context,
                                               [&](const DraftsCountEvent& e) { counts << e.count; });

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
        Controller::instance().descriptions = {{3, {{1, "stale"}}}};
        auto screen = openScreen();
        await(screen->editDraft(await(JiraDrafts::loadDrafts()).first()));
        QCOMPARE(Controller::instance().getFilePaths(), QStringList({"5.png", "clip.mov"}));
        QVERIFY(Controller::instance().descriptions.isEmpty());
    }

    void refusedJiraAppLeavesTheDraftUntouched() {
        test::writeFile(test::workspaceFolder() + "/clip.mov", "movie");
        save(draftOf(test::kWeb, "Blocked", {"clip.mov"}), 1700000000000001);
        sandbox.inject({{"path", QString("/ex/jira/" + test::kAcme + "/rest/api/3/project/" + test::kWeb +
                                         "/properties/verUrl")},
                        {"status", 200},
                        {"body", QJsonObject{{"key", "verUrl"},
                                             {"value", QJsonObject{{"url", "x"}, {"enabled", false}}}}}});
        auto screen = openScreen();
        test::DialogCloser closer;
        await(screen->publishToJira(await(JiraDrafts::loadDrafts()).first(), test::kWeb));
        QCOMPARE(closer.closed, QStringList({"Jira Connection Error"}));
        QCOMPARE(test::draftFiles(), QStringList({"1700000000000001.json"}));
        QVERIFY(QFile::exists(test::workspaceFolder() + "/clip.mov"));
        QCOMPARE(requestsTo("/rest/api/3/issue"), 0);
    }

    void publishingADraftSendsTheEditedImageThenRemovesItsFiles() {
        const QString ws = test::workspaceFolder();
        test::writeFile(ws + "/7.png", QByteArray(90, 'o'));
        test::writeFile(ws + "/7_edited.png", QByteArray(140, 'e'));
        test::writeFile(ws + "/7.json", "{}");
        Draft draft = draftOf(test::kWeb, "From the list", {"7.png"});
        draft.oneTwoThreeEntries = MarkerNotes{{0, {{1, "Look here"}}}};
        save(draft, 1700000000000001);
        const int before = test::sandboxIssues(sandbox).size();
        auto screen = openScreen();
        await(screen->publishToJira(await(JiraDrafts::loadDrafts()).first(), test::kWeb));

        const QJsonObject issue = test::sandboxIssues(sandbox).last().toObject();
        QCOMPARE(test::sandboxIssues(sandbox).size(), before + 1);
        QCOMPARE(issue["attachments"].toArray(), QJsonArray({"attachment1_7_edited.png"}));
        const QJsonArray paragraphs = issue["fields"]["description"]["content"].toArray();
        QCOMPARE(paragraphs.size(), 3);
        QCOMPARE(paragraphs[1]["content"][0]["text"].toString(), QString("Attachment 1\n 1.Look here"));
        QVERIFY(test::draftFiles().isEmpty());
        for (const QString& file : QStringList{"7.png", "7_edited.png", "7.json"}) {
            QVERIFY2(!QFile::exists(ws + "/" + file), qPrintable(file));
        }
    }

    void withoutJiraList() {
        await(SecureStorageManager::instance().setIsWithoutJira());
        Session::invalidateWithoutJira();
        IssueDetails untitled;
        WithoutJiraDraftManager::saveDraft(untitled);
        auto screen = openScreen();
        const QList<DraftItem*> items = screen->items();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->titleText(), QString("(No title)"));
        QVERIFY(labelTexts(items[0]).last().endsWith("0 files"));
        QVERIFY(!menuAction(items[0], "Publish issue"));
        screen->deleteWithoutJiraDraft(WithoutJiraDraftManager::listDrafts().first());
        QVERIFY(labelTexts(screen.get()).contains("There are no saved drafts."));
        await(SecureStorageManager::instance().clearIsWithoutJira());
    }
};

QUIBBET_TEST_MAIN(TestDraftsScreen)
#include "tst_drafts_screen.moc"
