// The drafts list while it loads: its files are read on a worker and its
// entries made a page per event-loop turn, so drafts can change, and the
// screen can close, in the middle of either.
#include <QApplication>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

#include "attachments/controller.h"
#include "attachments/file_manager.h"
#include "core/app_events.h"
#include "core/event_bus.h"
#include "core/file_io.h"
#include "jira/jira_answer_cache.h"
#include "jira_reporting/jira_drafts.h"
#include "jira_session.h"
#include "report/drafts_screen.h"
#include "report/drafts_widgets.h"
#include "test_helpers.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;
using quibbet::test::LogCapture;

namespace {

constexpr qint64 kFirstName = 1700000000000000;

Draft draftOf(const QString& projectId, const QString& summary) {
    Draft draft;
    draft.publishable = true;
    draft.issueFields.projectId = projectId;
    draft.issueFields.issueTypeId = test::kBug;
    draft.issueFields.summary = summary;
    draft.issueFields.description = IssueDescription::fromText("Steps");
    draft.oneTwoThreeEntries = MarkerNotes{};
    return draft;
}

QString titleOf(int i) {
    return QString("Draft %1").arg(i, 3, 10, QChar('0'));
}

// `count` drafts alternating between two projects, named in order.
void saveDrafts(int count) {
    for (int i = 0; i < count; ++i) {
        QVERIFY(await(FileManager::saveToDrafts(draftOf(i % 2 ? test::kMob : test::kWeb, titleOf(i)),
                                                QString::number(kFirstName + i))));
    }
}

QStringList titles(const DraftsScreen& screen) {
    QStringList texts;
    for (DraftItem* item : screen.items()) {
        texts << item->titleText();
    }
    return texts;
}

// Runs `act` once, right after the screen has put up its list with the first
// page of entries only: posted while the list joins the scroll area, it runs
// before the screen's own turn that makes the next page.
class AfterFirstPage : public QObject {
public:
    AfterFirstPage(DraftsScreen* screen, std::function<void()> act) : m_act(std::move(act)) {
        screen->findChild<QScrollArea*>()->viewport()->installEventFilter(this);
    }
    bool ran() const { return m_ran; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!m_posted && event->type() == QEvent::ChildAdded) {
            m_posted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_ran = true;
                    m_act();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_act;
    bool m_posted = false;
    bool m_ran = false;
};

}  // namespace

class TestDraftsScreenLoading : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;

    // Loaded, every entry made, and Jira asked once.
    std::unique_ptr<DraftsScreen> openScreen() {
        auto screen = std::make_unique<DraftsScreen>();
        QSignalSpy asked(screen.get(), &DraftsScreen::jiraRefreshed);
        screen->resize(1280, 660);
        screen->show();
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(screen->isLoaded() && screen->isDrawn(), 20000);
            QVERIFY(asked.count() > 0 || asked.wait(20000));
        }();
        return screen;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(sandbox.start());
        sandbox.useForAppWithAtlassian();
    }
    void init() {
        QDir(JiraAnswerCache::folder()).removeRecursively();
        test::signInToAcme(sandbox);
        QDir(test::workspaceFolder()).removeRecursively();
        Controller::instance().reset();
    }

    // Made a page at a time, the list still runs in group order, oldest
    // first in each group, and the keyboard walks it in that order.
    void manyDraftsAreListedWholeAndInOrder() {
        saveDrafts(130);
        auto screen = openScreen();
        QStringList expected;
        for (const QString& projectId : screen->groupOrder()) {
            for (int i = 0; i < 130; ++i) {
                if ((i % 2 ? test::kMob : test::kWeb) == projectId) {
                    expected << titleOf(i);
                }
            }
        }
        QCOMPARE(titles(*screen), expected);
        QCOMPARE(screen->findChildren<DraftSectionHeader*>().size(), 2);

        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        const QList<DraftItem*> items = screen->items();
        items.first()->menuButton()->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 1; i < items.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == items.at(i)->menuButton(),
                     qPrintable(QString("Tab from entry %1 did not reach entry %2").arg(i - 1).arg(i)));
        }
    }

    void unreadableFilesAreLeftOutAndKept_data() {
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = draftOf(test::kWeb, "Broken").toJson();
        QTest::newRow("not JSON") << QByteArray(R"({"publishable":true,"fields":)");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a list") << QByteArray("[]");
        QTest::newRow("no fields") << QByteArray(R"({"publishable":true,"attachments":[]})");
        QTest::newRow("a number for the project id")
            << QByteArray(good).replace(R"("project":{"id":"10000")", R"("project":{"id":10000)");
    }
    void unreadableFilesAreLeftOutAndKept() {
        QFETCH(QByteArray, file);
        saveDrafts(3);
        const QString broken = test::draftsFolder() + "/1700000000000500.json";
        writeFileAtomically(broken, file);
        LogCapture log;
        auto screen = openScreen();
        QCOMPARE(titles(*screen).size(), 3);
        QCOMPARE(LogCapture::lines().filter("An error has occurred while reading file: ").size(), 1);
        QVERIFY(QFile::exists(broken));
    }

    // A draft saved while the list is still being made, and one deleted from
    // a page not made yet: the list that ends up on screen has each draft on
    // disk once, and the badge counts the files.
    void draftsChangingWhileTheListIsMade() {
        saveDrafts(130);
        const QList<LoadedDrafts> onDisk = await(JiraDrafts::loadDrafts());
        const LoadedDrafts deleted = *std::find_if(onDisk.begin(), onDisk.end(), [](const LoadedDrafts& d) {
            return d.name == QString::number(kFirstName + 120);
        });
        const QString folder = test::draftsFolder();
        QList<int> counts;
        QObject context;
        eventBus().subscribe<DraftsCountEvent>(&context,
                                               [&](const DraftsCountEvent& e) { counts << e.count; });

        auto screen = std::make_unique<DraftsScreen>();
        bool midway = false;
        std::optional<QCoro::Task<void>> deleting;
        AfterFirstPage hook(screen.get(), [&] {
            midway = !screen->isDrawn();
            writeFileAtomically(folder + "/" + QString::number(kFirstName + 300) + ".json",
                                draftOf(test::kWeb, "Saved meanwhile").toJson());
            deleting.emplace(screen->onDeleteDraft(deleted));
        });
        screen->resize(1280, 660);
        screen->show();
        QTRY_VERIFY_WITH_TIMEOUT(hook.ran(), 20000);
        QVERIFY2(midway, "the first page was the whole list");
        await(std::move(*deleting));
        QTRY_VERIFY_WITH_TIMEOUT(screen->isLoaded() && screen->isDrawn(), 20000);

        QStringList shown = titles(*screen);
        QCOMPARE(shown.size(), 130);
        QVERIFY(!shown.contains(titleOf(120)));
        QCOMPARE(shown.count("Saved meanwhile"), 1);
        shown.removeDuplicates();
        QCOMPARE(shown.size(), 130);
        QCOMPARE(counts.last(), 130);
    }

    // Two deletions started one right after the other load and draw the list
    // twice at once; neither deleted draft comes back, and the rest stay.
    void twoDeletionsInARowLeaveBothOut() {
        saveDrafts(40);
        auto screen = openScreen();
        const QList<LoadedDrafts> onDisk = await(JiraDrafts::loadDrafts());
        auto named = [&](qint64 name) {
            return *std::find_if(onDisk.begin(), onDisk.end(),
                                 [&](const LoadedDrafts& d) { return d.name == QString::number(name); });
        };
        QCoro::Task<void> first = screen->onDeleteDraft(named(kFirstName + 3));
        QCoro::Task<void> second = screen->onDeleteDraft(named(kFirstName + 30));
        await(std::move(first));
        await(std::move(second));
        QTRY_VERIFY(screen->isDrawn());
        const QStringList shown = titles(*screen);
        QCOMPARE(shown.size(), 38);
        QVERIFY(!shown.contains(titleOf(3)) && !shown.contains(titleOf(30)));
        QCOMPARE(test::draftFiles().size(), 38);
    }

    void closedWhileLoading_data() {
        QTest::addColumn<bool>("whileMakingEntries");
        QTest::newRow("before its drafts are read") << false;
        QTest::newRow("while its entries are made") << true;
    }
    void closedWhileLoading() {
        QFETCH(bool, whileMakingEntries);
        saveDrafts(130);
        auto screen = std::make_unique<DraftsScreen>();
        std::unique_ptr<AfterFirstPage> hook;
        bool midway = false;
        if (whileMakingEntries) {
            hook = std::make_unique<AfterFirstPage>(screen.get(), [&] {
                midway = !screen->isDrawn();
                screen.reset();
            });
        }
        screen->show();
        if (whileMakingEntries) {
            QTRY_VERIFY_WITH_TIMEOUT(hook->ran(), 20000);
            QVERIFY2(midway, "the first page was the whole list");
            QVERIFY(!screen);
        } else {
            screen.reset();
        }
        // What the closed screen still waited for (the keychain, the reading
        // worker, Jira's answers) comes back while another one opens; the
        // new one lists every draft.
        auto again = openScreen();
        QCOMPARE(again->items().size(), 130);
    }
};

QUIBBET_TEST_MAIN(TestDraftsScreenLoading)
#include "tst_drafts_screen_loading.moc"
