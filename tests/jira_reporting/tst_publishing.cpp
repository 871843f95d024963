#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>
#include <csignal>

#include "attachments/controller.h"
#include "attachments/file_manager.h"
#include "attachments/report_store.h"
#include "attachments/sendable_file.h"
#include "backend/jwt.h"
#include "core/json.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "dialog_closer.h"
#include "jira/jira_publisher.h"
#include "jira_reporting/jira_drafts.h"
#include "jira_reporting/publishing_feedback.h"
#include "jira_session.h"
#include "redacted_state.h"
#include "report/dashboard.h"
#include "report/ticket.h"
#include "shell/publication_resumer.h"
#include "test_helpers.h"
#include "test_main.h"
#include "ui/toast_host.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

struct Recorded {
    QStringList calls;
    PublishedIssue issue;
};

PublishActions recording(Recorded* r) {
    return {[r] { r->calls << "uploadsFinished"; }, [r] { r->calls << "dataReady"; },
            [r](bool withFiles, const PublishedIssue& issue) {
                r->calls << (withFiles ? "issueCreated:files" : "issueCreated:none");
                r->issue = issue;
            },
            [r] {
                r->calls << "handedOver";
            }};
}

Issue bug(const QString& summary, const QString& description = "Tap it twice.", const QString& notes = "") {
    Issue issue;
    issue.issueFields.projectId = test::kWeb;
    issue.issueFields.issueTypeId = test::kBug;
    issue.issueFields.summary = summary;
    issue.issueFields.description.content = {IssueDescriptionContent::fromText(description),
                                             IssueDescriptionContent::fromText(notes)};
    return issue;
}

const Sprint kSprint12{12, "https://acme.atlassian.net/rest/agile/1.0/sprint/12", "active", "Sprint 12"};

// A draft a run left mid-publication: marked as being published to Acme, no failure recorded.
Draft outboxDraft(const QString& summary, const QStringList& attachments) {
    Draft draft{true, bug(summary).issueFields, attachments, MarkerNotes{}, std::nullopt, std::nullopt};
    draft.publishing = Publication{};
    draft.publishing->siteId = test::kAcme;
    return draft;
}

// What the report store's clean-up keeps for the drafts on disk: every file they list.
void readDraftReferencesFromDisk() {
    ReportStore::instance().setDraftReferences([](const QString& workspace) -> std::optional<QStringList> {
        QStringList names;
        const QDir drafts(workspace + "/drafts");
        for (const QString& file : drafts.entryList({"*.json"}, QDir::Files)) {
            names += JiraDrafts::readDraft(drafts.filePath(file)).draft.attachments;
        }
        return names;
    });
}

}  // namespace

class TestPublishing : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    QWidget window;
    ui::ToastHost* host = nullptr;

    QString attachmentsPath(const QString& issueId) const {
        return "/ex/jira/" + test::kAcme + "/rest/api/3/issue/" + issueId + "/attachments";
    }
    const QString createPath = "/ex/jira/" + test::kAcme + "/rest/api/3/issue";
    const QString searchPath = "/ex/jira/" + test::kAcme + "/rest/api/3/search/jql";
    int createRequests() {
        int count = 0;
        for (const QJsonValue& request : sandbox.requestsTo(createPath)) {
            count += request["method"].toString() == "POST" ? 1 : 0;
        }
        return count;
    }
    // The issue holds each of the three files once, whatever number it went with.
    void verifyEveryFileOnce(const QString& issueId) {
        QStringList attached;
        for (const QJsonValue& name : issueById(issueId)["attachments"].toArray()) {
            attached << name.toString().section('_', 1);
        }
        attached.sort();
        QCOMPARE(attached, QStringList({"a.mov", "b.txt", "c.pdf"}));
    }
    LoadedDrafts onlyDraft() {
        const QStringList drafts = test::draftFiles();
        if (drafts.size() != 1) {
            return {};
        }
        return JiraDrafts::readDraft(test::draftsFolder() + "/" + drafts[0]);
    }
    // The file names the sandbox received for an issue, in order.
    QStringList sentNames(const QString& issueId) {
        QStringList names;
        for (const QJsonValue& request : sandbox.requestsTo(attachmentsPath(issueId))) {
            for (const QJsonValue& part : request["parts"].toArray()) {
                names << part["filename"].toString();
            }
        }
        return names;
    }
    QJsonObject issueById(const QString& id) {
        const QJsonObject state = sandbox.control("GET", "/__control/atlassian-state").toObject();
        for (const char* list : {"issues", "seededIssues"}) {
            for (const QJsonValue& issue : state[list].toArray()) {
                if (issue["id"].toString() == id) {
                    return issue.toObject();
                }
            }
        }
        return {};
    }
    // The comments of an issue the report was added to, as the sandbox holds them.
    QJsonArray commentsOf(const QString& issueId) { return issueById(issueId)["comments"].toArray(); }
    int commentRequests(const QString& issueId) {
        int count = 0;
        for (const QJsonValue& request : sandbox.requestsTo(createPath + "/" + issueId + "/comment")) {
            count += request["method"].toString() == "POST" ? 1 : 0;
        }
        return count;
    }
    // Three attachment files in the workspace folder.
    QStringList threeFiles() {
        const QString ws = test::workspaceFolder();
        test::writeFile(ws + "/a.mov", QByteArray(3000, 'a'));
        test::writeFile(ws + "/b.txt", "log lines");
        test::writeFile(ws + "/c.pdf", QByteArray(2000, 'c'));
        return {"a.mov", "b.txt", "c.pdf"};
    }

private Q_SLOTS:
    void initTestCase() {
        window.resize(1280, 720);
        host = new ui::ToastHost(&window);
        window.show();
        QVERIFY(sandbox.start());
        sandbox.useForAppWithAtlassian();
    }
    void init() {
        sandbox.control("POST", "/__control/clear-injections");
        test::signInToAcme(sandbox);
        QDir(test::workspaceFolder()).removeRecursively();
        sandbox.clearRequests();
        // Notices stay until closed: each case starts with none.
        qDeleteAll(window.findChildren<QWidget*>(QStringLiteral("stickyNotice")));
    }

    void reportWithoutAttachmentsShowsOneToastAndSendsValidDescription() {
        Recorded r;
        PublishActions actions = recording(&r);
        // Handed over once the draft holds the report, and before Jira hears
        // of it. (The callback runs inside a keychain answer: no keychain here.)
        const QString drafts = test::draftsFolder();
        QStringList draftsAtHandOver;
        int createsAtHandOver = -1;
        actions.handedOver = [&] {
            r.calls << "handedOver";
            draftsAtHandOver = QDir(drafts).entryList({"*.json"}, QDir::Files);
            createsAtHandOver = createRequests();
        };
        const PublishOutcome outcome =
            await(JiraPublisher::publishToJira(bug("Checkout fails", "", ""), {}, actions));
        QCOMPARE(r.calls, QStringList({"handedOver", "dataReady", "issueCreated:none"}));
        QCOMPARE(draftsAtHandOver.size(), 1);
        QCOMPARE(createsAtHandOver, 0);
        QVERIFY(outcome.issue.key.startsWith("WEB-"));
        QCOMPARE(outcome.issue.link, QUrl("https://acme.atlassian.net/browse/" + outcome.issue.key));

        // Empty Description and notes: paragraphs without content, which
        // the sandbox's document check accepts as Jira does.
        const QJsonObject created = issueById(outcome.issue.id);
        const QJsonArray paragraphs = created["fields"]["description"]["content"].toArray();
        QCOMPARE(paragraphs.size(), 3);
        QVERIFY(paragraphs[0]["content"].toArray().isEmpty());
        QVERIFY(paragraphs[1]["content"].toArray().isEmpty());
        const QString footer = paragraphs[2]["content"][0]["text"].toString();
        QVERIFY2(footer.startsWith("\n\nReported from: Linux\nQuibbet "), qPrintable(footer));
        QVERIFY(footer.endsWith("\nUnknown device"));
        QVERIFY(test::draftFiles().isEmpty());
        // The issue carries the report's id, by which a lost creation is found again.
        const QString reportId =
            created["properties"][JiraPublisher::reportPropertyKey()]["reportId"].toString();
        QVERIFY2(!QUuid::fromString(reportId).isNull(), qPrintable(reportId));

        // A summary under three characters does nothing at all.
        Recorded nothing;
        const PublishOutcome none =
            await(JiraPublisher::publishToJira(bug("ab"), {"x.mov"}, recording(&nothing)));
        QVERIFY(!none.published);
        QVERIFY(nothing.calls.isEmpty());
        QVERIFY(test::draftFiles().isEmpty());
    }

    void editedScreenshotIsSentAsItsEditedImage() {
        const QString ws = test::workspaceFolder();
        test::writeFile(ws + "/1.png", QByteArray(100, 'o'));
        test::writeFile(ws + "/1_edited.png", QByteArray(250, 'e'));
        test::writeFile(ws + "/2.png", QByteArray(120, 'p'));
        Recorded r;
        const PublishOutcome outcome =
            await(JiraPublisher::publishToJira(bug("Edited screenshot"), {"1.png", "2.png"}, recording(&r)));
        QCOMPARE(r.calls, QStringList({"handedOver", "dataReady", "issueCreated:files", "uploadsFinished"}));
        QCOMPARE(sentNames(outcome.issue.id), QStringList({"attachment1_1_edited.png", "attachment2_2.png"}));
        const QJsonArray requests = sandbox.requestsTo(attachmentsPath(outcome.issue.id));
        QCOMPARE(requests[0]["parts"][0]["size"].toInt(), 250);
        QCOMPARE(requests[0]["headers"]["x-atlassian-token"].toString(), QString("no-check"));
        QVERIFY(test::draftFiles().isEmpty());
    }

    // A screenshot with a redaction never goes out unedited: without its
    // edited image every Jira path refuses before making anything.
    void redactedScreenshotWithoutItsEditedImageIsRefused() {
        const QString ws = test::workspaceFolder();
        test::writeFile(ws + "/1.png", QByteArray(100, 'o'));
        test::writeFile(ws + "/1.json", test::kRedactedEditorState);
        test::writeFile(ws + "/2.png", QByteArray(120, 'p'));
        const int before = test::sandboxIssues(sandbox).size();
        Recorded r;
        QString error = test::errorOf([&] {
            await(JiraPublisher::publishToJira(bug("Redacted"), {"2.png", "1.png"}, recording(&r)));
        });
        QVERIFY2(error.startsWith(redactedImageMissingMessage()) && error.contains("1.png"),
                 qPrintable(error));
        QVERIFY(r.calls.isEmpty());  // no data-ready: the report screen keeps the report
        QCOMPARE(test::sandboxIssues(sandbox).size(), before);
        QVERIFY(test::draftFiles().isEmpty());

        // A draft published from the list or resumed at start-up: refused, kept, with the reason.
        const Draft draft{
            true, bug("Redacted draft").issueFields, {"1.png"}, MarkerNotes{}, std::nullopt, std::nullopt};
        QVERIFY(await(FileManager::saveToDrafts(draft, QString("1700000000000020"))));
        error = test::errorOf([&] {
            await(JiraPublisher::resume(LoadedDrafts{"1700000000000020", draft}, recording(&r)));
        });
        QVERIFY2(error.startsWith(redactedImageMissingMessage()), qPrintable(error));
        const LoadedDrafts kept = JiraDrafts::readDraft(test::draftsFolder() + "/1700000000000020.json");
        QVERIFY(kept.draft.publishing && kept.draft.publishing->error);
        QVERIFY(kept.draft.publishing->error->startsWith(redactedImageMissingMessage()));
        QVERIFY(r.calls.isEmpty());
        QCOMPARE(test::sandboxIssues(sandbox).size(), before);

        // Done in the editor writes the edited image: that one goes, the original never.
        test::writeFile(ws + "/1_edited.png", QByteArray(250, 'e'));
        const PublishOutcome outcome = await(JiraPublisher::resume(kept, recording(&r)));
        QCOMPARE(sentNames(outcome.issue.id), QStringList({"attachment1_1_edited.png"}));
        QVERIFY(test::draftFiles().isEmpty());
        QVERIFY(QFile::exists(ws + "/1.png"));
    }

    void unreadableSecondFileIsSkippedAndNamed() {
        const QString ws = test::workspaceFolder();
        test::writeFile(ws + "/a.mov", "first");
        test::writeFile(ws + "/c.mov", "third");
        Recorded r;
        const PublishOutcome outcome = await(
            JiraPublisher::publishToJira(bug("Three files"), {"a.mov", "gone.mov", "c.mov"}, recording(&r)));
        QCOMPARE(sentNames(outcome.issue.id), QStringList({"attachment1_a.mov", "attachment2_c.mov"}));
        QCOMPARE(outcome.missingFiles, QStringList({"gone.mov"}));
        QVERIFY(r.calls.contains("uploadsFinished"));
        // Nothing left to send: the outbox entry is gone.
        QVERIFY(test::draftFiles().isEmpty());
    }

    void publishingAnOpenedDraftRemovesOnlyItsFile() {
        Draft draft{true, bug("From a draft").issueFields, {}, MarkerNotes{}, std::nullopt, std::nullopt};
        QVERIFY(await(FileManager::saveToDrafts(draft, QString("1700000000000000"))));
        QVERIFY(await(FileManager::saveToDrafts(draft, QString("1700000000000001"))));
        Recorded r;
        await(JiraPublisher::publishToJira(bug("From a draft"), {}, recording(&r), std::nullopt,
                                           QString("1700000000000000")));
        QCOMPARE(test::draftFiles(), QStringList({"1700000000000001.json"}));
        // A new report removes none.
        await(JiraPublisher::publishToJira(bug("A new report"), {}, recording(&r)));
        QCOMPARE(test::draftFiles(), QStringList({"1700000000000001.json"}));
    }

    void reportScreenPublishesWhatTheFormHandedOver() {
        const QString ws = test::workspaceFolder();
        test::writeFile(ws + "/clip.mov", "movie");
        test::writeFile(ws + "/captured.png", "left over");
        const Draft opened{true,        bug("Opened").issueFields, {"clip.mov"}, MarkerNotes{}, std::nullopt,
                           std::nullopt};
        QVERIFY(await(FileManager::saveToDrafts(opened, QString("1700000000000009"))));
        Controller::instance().reset();
        Controller::current().add(std::make_shared<FilePreview>("clip", "mov"));
        const int before = test::sandboxIssues(sandbox).size();

        Dashboard screen(QVariant::fromValue(LoadedDrafts{"1700000000000009", opened}));
        screen.show();
        QTRY_VERIFY(screen.loadedDraft().has_value());
        screen.publishHandler(bug("From the report screen"), std::nullopt);
        Controller::instance().letGo();  // as the form does once the report is handed over
        QTRY_VERIFY_WITH_TIMEOUT(test::draftFiles().isEmpty(), 20000);
        QTRY_COMPARE(test::sandboxIssues(sandbox).size(), before + 1);
        QCOMPARE(test::sandboxIssues(sandbox).last()["attachments"].toArray(),
                 QJsonArray({"attachment1_clip.mov"}));
        // Then the files nothing needs any more go.
        QTRY_VERIFY(!QFile::exists(ws + "/captured.png") && !QFile::exists(ws + "/clip.mov"));

        // A failure while the screen is still shown: the sheet, and the report kept.
        await(SecureStorageManager::instance().clearSelectedWorkspace());
        test::writeFile(ws + "/other.mov", "movie");
        Controller::current().add(std::make_shared<FilePreview>("other", "mov"));
        screen.publishHandler(bug("No site"), std::nullopt);
        QTRY_VERIFY(screen.findChild<QWidget*>("errorSheet"));
        // Refused before the hand-over: no draft was written, the report stays with the form.
        QVERIFY(test::draftFiles().isEmpty());
        QVERIFY(QFile::exists(ws + "/other.mov"));
        Controller::instance().reset();
    }

    // The site's attachment limit is known on the report screen: a file over
    // it never gets in, and the user reads why.
    void reportScreenRefusesAFileOverTheSitesLimit() {
        sandbox.configure({{"attachmentUploadLimit", 1000}});
        const auto restore = qScopeGuard([this] {
            sandbox.configure({{"attachmentUploadLimit", 1024LL * 1024 * 1024}});
            Controller::instance().reset();
        });
        Controller::instance().reset();
        const QString outside = test::testHome() + "/outside";
        QDir().mkpath(outside);
        test::writeFile(outside + "/big.log", QByteArray(3000, 'x'));
        test::writeFile(outside + "/small.log", QByteArray(1000, 'x'));
        {
            Dashboard screen;
            screen.show();
            QTRY_VERIFY_WITH_TIMEOUT(screen.ticket()->uploadLimit().has_value(), 10000);
            test::DialogCloser closer(true);
            await(screen.takeDroppedPaths({outside + "/big.log", outside + "/small.log"}));
            QTRY_COMPARE(closer.closed, QStringList({"Alert"}));
            QCOMPARE(closer.texts.first(), QString("big.log is 3 KB; this Jira site accepts files up to 1000 bytes"));
            QCOMPARE(Controller::current().getFilePaths(), QStringList({"small.log"}));
        }
    }

    void failureKeepsTheReportAndARetryFinishesOneIssue_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("issueExistsAfterFailure");
        // What the notice says, as a pattern (a dropped connection may take one file or two).
        QTest::addColumn<QString>("notice");
        QTest::newRow("creation answers 500")
            << "create" << false << "Jira couldn't create the issue\\. Your report is kept in Drafts\\.";
        QTest::newRow("no answer to the creation")
            << "create-dropped" << false << "No connection to Jira\\. Your report is kept in Drafts\\.";
        QTest::newRow("connection dropped during the second upload")
            << "upload" << true
            << "WEB-\\d+ was created, but (1 file|2 files) could not be attached: no connection to Jira\\. "
               "(It is|They are) kept in Drafts\\.";
        QTest::newRow("sprint move refused") << "sprint" << true
                                             << "WEB-\\d+ was created, but it could not be moved to Sprint "
                                                "12\\. Your report is kept in Drafts\\.";
    }
    void failureKeepsTheReportAndARetryFinishesOneIssue() {
        QFETCH(QString, failure);
        QFETCH(bool, issueExistsAfterFailure);
        const QStringList files = threeFiles();
        const int before = test::sandboxIssues(sandbox).size();
        const QString nextId = QString::number(10000 + before);
        if (failure == "create") {
            sandbox.inject({{"path", QString("/ex/jira/" + test::kAcme + "/rest/api/3/issue")},
                            {"method", "POST"},
                            {"status", 500},
                            {"body", QJsonObject{{"errorMessages", QJsonArray{"Internal server error"}}}}});
        } else if (failure == "create-dropped") {
            sandbox.inject({{"path", QString("/ex/jira/" + test::kAcme + "/rest/api/3/issue")},
                            {"method", "POST"},
                            {"hangUp", true},
                            {"count", 2}});
        } else if (failure == "upload") {
            sandbox.inject({{"path", attachmentsPath(nextId)}, {"count", 1}});  // the first goes through
            // Qt may send a request again once when a kept-alive connection drops.
            sandbox.inject({{"path", attachmentsPath(nextId)}, {"hangUp", true}, {"count", 2}});
        } else {
            sandbox.inject({{"path", QString("/ex/jira/" + test::kAcme + "/rest/agile/1.0/sprint/12/issue")},
                            {"status", 400},
                            {"body", QJsonObject{{"errorMessages", QJsonArray{"Sprint is locked"}}}}});
        }

        QFETCH(QString, notice);
        Recorded r;
        QString error;
        try {
            await(JiraPublisher::publishToJira(bug("Outbox " + failure, "Steps", "Attachment 1\n 1.Here"),
                                               files, recording(&r), kSprint12, std::nullopt,
                                               MarkerNotes{{0, {{1, "Here"}}}}));
        } catch (const PublishingStopped& stopped) {
            error = stopped.errorMessage();
            PublishingFeedback::showFailure(stopped);
        }
        QVERIFY2(!error.isEmpty(), "the publication must report that it stopped");
        if (failure.startsWith("create")) {
            QVERIFY2(error.startsWith("Failed to create issue: "), qPrintable(error));
        }
        QVERIFY(!r.calls.contains("uploadsFinished") || failure == "sprint");
        QCOMPARE(test::sandboxIssues(sandbox).size(), before + (issueExistsAfterFailure ? 1 : 0));

        // The report waits in Drafts with its files, marked and with the reason.
        const QStringList drafts = test::draftFiles();
        QCOMPARE(drafts.size(), 1);
        const LoadedDrafts kept = JiraDrafts::readDraft(test::draftsFolder() + "/" + drafts[0]);
        QCOMPARE(kept.draft.attachments, files);
        QVERIFY(kept.draft.publishing && kept.draft.publishing->error);
        QCOMPARE(kept.draft.publishing->issueId.has_value(), issueExistsAfterFailure);
        QCOMPARE(kept.draft.oneTwoThreeEntries, std::optional<MarkerNotes>(MarkerNotes{{0, {{1, "Here"}}}}));
        for (const QString& file : files) {
            QVERIFY(QFile::exists(test::workspaceFolder() + "/" + file));
        }

        // The user reads what happened, not the codes and file names.
        QCOMPARE(host->stickyNotices().size(), 1);
        const QString shown = host->stickyNotices().first();
        QVERIFY2(QRegularExpression("^" + notice + "$").match(shown).hasMatch(), qPrintable(shown));
        for (const QString& file : files) {
            QVERIFY2(!shown.contains(file), qPrintable(shown));
        }
        QVERIFY2(!shown.contains("500") && !shown.contains("status"), qPrintable(shown));

        // The service is back: "Retry" publishes the same draft again.
        sandbox.control("POST", "/__control/clear-injections");
        QPushButton* retry = nullptr;
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text() == "Retry" && button->isVisible()) {
                retry = button;
            }
        }
        QVERIFY(retry);
        retry->click();
        QTRY_VERIFY_WITH_TIMEOUT(test::draftFiles().isEmpty(), 20000);
        // The issue's one notice is now its success.
        QTRY_COMPARE(
            host->stickyNotices(),
            QStringList({"Issue published succesfully, attachments will be uploaded in the background"}));
        const QJsonArray issues = test::sandboxIssues(sandbox);
        QCOMPARE(issues.size(), before + 1);
        const QJsonObject issue = issues.last().toObject();
        QCOMPARE(issue["id"].toString(), nextId);
        // Every file once, numbered 1 to 3 whatever the order they went in.
        QStringList attached;
        QStringList numbers;
        for (const QJsonValue& name : issue["attachments"].toArray()) {
            attached << name.toString().section('_', 1);
            numbers << name.toString().section('_', 0, 0);
        }
        attached.sort();
        numbers.sort();
        QCOMPARE(attached, QStringList({"a.mov", "b.txt", "c.pdf"}));
        QCOMPARE(numbers, QStringList({"attachment1", "attachment2", "attachment3"}));
        QCOMPARE(issue["sprintId"].toInt(), 12);
        QCOMPARE(issue["fields"]["description"]["content"].toArray().size(), 3);
        QVERIFY(test::draftFiles().isEmpty());
        for (QWidget* left : window.findChildren<QWidget*>("stickyNotice")) {
            delete left;
        }
    }

    void killedBetweenCreationAndUploadsFinishesTheSameIssue() {
        const QStringList files = threeFiles();
        const int before = test::sandboxIssues(sandbox).size();
        const QString nextId = QString::number(10000 + before);
        // The first upload hangs until the child is gone; then it is dropped, never stored.
        sandbox.inject({{"path", attachmentsPath(nextId)}, {"hangUp", true}, {"delayMs", 60000}});

        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(QStringList{"--publish-child", test::kEmail} + files);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start();
        QVERIFY(child.waitForStarted(10000));
        // The moment that matters: the issue exists, the draft knows it, and
        // the first upload has reached Jira, where it hangs. Killing earlier
        // would leave the hang-up waiting for the resumed upload instead.
        QTRY_VERIFY_WITH_TIMEOUT(!sandbox.requestsTo(attachmentsPath(nextId)).isEmpty(), 30000);
        QCOMPARE(onlyDraft().draft.publishing.value_or(Publication{}).issueId,
                 std::optional<QString>(nextId));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        sandbox.control("POST", "/__control/clear-injections");
        QCOMPARE(test::sandboxIssues(sandbox).size(), before + 1);

        // The next start resumes what the killed run left.
        const QList<LoadedDrafts> unfinished = await(JiraPublisher::interruptedPublications());
        QCOMPARE(unfinished.size(), 1);
        QCOMPARE(unfinished[0].draft.publishing->issueId, std::optional<QString>(nextId));
        // Meanwhile the access token has expired: the uploads must not go out with it.
        sandbox.configure({{"atlassianTokenLifetimeSeconds", 1}});
        const QJsonObject tokens = sandbox.control("POST", "/__control/issue-atlassian-tokens").toObject();
        await(SessionManagerWrapper().setToken(tokens["access_token"].toString()));
        await(SecureStorageManager::instance().setRefreshToken(tokens["refresh_token"].toString()));
        sandbox.configure({{"atlassianTokenLifetimeSeconds", 3600}});
        QTRY_VERIFY_WITH_TIMEOUT(isJWTTokenExpired(tokens["access_token"].toString()), 10000);

        // Start-up: the first report screen of a signed-in user sets it going.
        RouteTable routes;
        routes.add(
            routes::kDashboard, [](const RouteSettings&) { return new QWidget; }, 0);
        Navigator navigator(routes);
        navigator.addObserver(&publicationResumer());
        publicationResumer().reset();
        navigator.pushNamed(routes::kDashboard);
        QTRY_VERIFY_WITH_TIMEOUT(test::draftFiles().isEmpty(), 30000);
        const QJsonArray issues = test::sandboxIssues(sandbox);
        QCOMPARE(issues.size(), before + 1);
        verifyEveryFileOnce(nextId);
        QVERIFY(test::draftFiles().isEmpty());
    }
    // Refused before the hand-over: Jira hears nothing, the caller keeps the
    // report (handedOver never comes) and no draft claims to hold it.
    void refusedHandOver_data() {
        QTest::addColumn<QString>("cause");
        QTest::newRow("redacted screenshot without its edited image") << "redacted";
        QTest::newRow("drafts folder no one may write in") << "folder";
        QTest::newRow("disk full") << "disk";
    }
    void refusedHandOver() {
        QFETCH(QString, cause);
        const QString ws = test::workspaceFolder();
        test::writeFile(ws + "/2.png", QByteArray(120, 'p'));
        QStringList files{"2.png"};
        rlimit unlimited{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &unlimited) == 0);
        auto restore = [&] {
            setrlimit(RLIMIT_FSIZE, &unlimited);
            if (QFileInfo(ws + "/drafts").isSymLink()) {
                QFile::remove(ws + "/drafts");  // the link, not what it points at
            }
        };
        const auto restoreAnyway = qScopeGuard(restore);
        if (cause == "redacted") {
            test::writeFile(ws + "/1.png", QByteArray(100, 'o'));
            test::writeFile(ws + "/1.json", test::kRedactedEditorState);
            files << "1.png";
        } else if (cause == "folder") {
            // Nothing can be created in /proc/self, not even by root (tests may run as root).
            QVERIFY(QDir(ws + "/drafts").removeRecursively());
            QVERIFY(QFile::link("/proc/self", ws + "/drafts"));
        } else {
            // Writes past 64 bytes fail with EFBIG instead of the signal ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = unlimited;
            small.rlim_cur = 64;
            QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        sandbox.clearRequests();
        Recorded r;
        std::optional<PublishingStop> stop;
        try {
            await(JiraPublisher::publishToJira(bug("Refused " + cause), files, recording(&r)));
        } catch (const PublishingStopped& stopped) {
            stop = stopped.stop();
        }
        restore();
        QVERIFY2(stop, "the publication must be refused");
        QCOMPARE(stop->stage, PublishingStop::Stage::Refused);
        QVERIFY(!stop->keptInDraft);
        QVERIFY(r.calls.isEmpty());
        QCOMPARE(sandbox.requestsTo(createPath).size(), 0);
        QVERIFY(test::draftFiles().isEmpty());
        QVERIFY(QFile::exists(ws + "/2.png"));
    }

    // A write after the hand-over that fails is not only logged: the creation
    // is not sent without its time on disk, and the stop says whether the
    // draft really holds the report.
    void laterOutboxWriteFailure_data() {
        QTest::addColumn<bool>("draftRemoved");
        QTest::addColumn<bool>("keptInDraft");
        QTest::newRow("the draft on disk holds the report as handed over") << false << true;
        QTest::newRow("the draft went from disk") << true << false;
    }
    void laterOutboxWriteFailure() {
        QFETCH(bool, draftRemoved);
        QFETCH(bool, keptInDraft);
        const QStringList files = threeFiles();
        rlimit unlimited{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &unlimited) == 0);
        auto restore = [&] {
            setrlimit(RLIMIT_FSIZE, &unlimited);
        };
        const auto restoreAnyway = qScopeGuard(restore);
        std::signal(SIGXFSZ, SIG_IGN);
        const QString drafts = test::draftsFolder();
        Recorded r;
        PublishActions actions = recording(&r);
        actions.handedOver = [&] {
            r.calls << "handedOver";
            if (draftRemoved) {
                QFile::remove(drafts + "/" + QDir(drafts).entryList({"*.json"}, QDir::Files).value(0));
            }
            rlimit small = unlimited;
            small.rlim_cur = 64;
            setrlimit(RLIMIT_FSIZE, &small);
        };
        sandbox.clearRequests();
        std::optional<PublishingStop> stop;
        try {
            await(JiraPublisher::publishToJira(bug("Disk fills up"), files, actions));
        } catch (const PublishingStopped& stopped) {
            stop = stopped.stop();
        }
        restore();
        QVERIFY2(stop, "the publication must stop");
        QCOMPARE(stop->stage, PublishingStop::Stage::NotCreated);
        QCOMPARE(stop->keptInDraft, keptInDraft);
        QCOMPARE(r.calls, QStringList({"handedOver", "dataReady"}));
        QCOMPARE(createRequests(), 0);
        QCOMPARE(test::draftFiles().size(), keptInDraft ? 1 : 0);
        if (keptInDraft) {
            const LoadedDrafts kept = onlyDraft();
            QCOMPARE(kept.draft.issueFields.summary, QString("Disk fills up"));
            QCOMPARE(kept.draft.attachments, files);
        }
    }

    // From the moment publishing starts no clean-up takes its files, though
    // no draft names them yet.
    void filesAreHeldFromTheFirstMoment() {
        readDraftReferencesFromDisk();
        const QStringList files = threeFiles();
        test::writeFile(test::workspaceFolder() + "/left-over.png", "nobody's");
        Recorded r;
        QCoro::Task<PublishOutcome> publishing =
            JiraPublisher::publishToJira(bug("Held from the start"), files, recording(&r));
        await(ReportStore::instance().clearUnusedFiles());
        QVERIFY2(r.calls.isEmpty(), "the clean-up must run before the hand-over for this to show anything");
        QVERIFY(!QFile::exists(test::workspaceFolder() + "/left-over.png"));
        const PublishOutcome outcome = await(std::move(publishing));
        verifyEveryFileOnce(outcome.issue.id);
        ReportStore::instance().setDraftReferences({});
    }

    // At start-up each waiting draft is read again at its turn: one edited
    // while another went out goes as edited, one deleted meanwhile is
    // skipped, and one open on screen is the user's.
    void resumeTakesEachDraftAsItIsAtItsTurn() {
        const QString folder = test::draftsFolder();
        test::writeFile(test::workspaceFolder() + "/a.mov", QByteArray(3000, 'a'));
        const QStringList names{"1700000000000031", "1700000000000032", "1700000000000033",
                                "1700000000000034"};
        const QStringList summaries{"First to resume", "Before the edit", "Open on screen",
                                    "Deleted meanwhile"};
        for (qsizetype i = 0; i < names.size(); ++i) {
            test::writeFile(
                folder + "/" + names[i] + ".json",
                outboxDraft(summaries[i], i == 0 ? QStringList{"a.mov"} : QStringList{}).toJson());
        }
        FileHold open = ReportStore::instance().hold(ReportStore::draftOwner(names[2]), {});
        const int before = test::sandboxIssues(sandbox).size();
        sandbox.inject({{"path", createPath}, {"method", "POST"}, {"hold", true}});

        QCoro::Task<void> resuming = PublishingFeedback::resumeInterruptedPublications();
        // The first one's issue is in Jira and its answer held back: the user edits and deletes now.
        QTRY_COMPARE_WITH_TIMEOUT(createRequests(), 1, 20000);
        Draft edited = outboxDraft("After the edit", {});
        test::writeFile(folder + "/" + names[1] + ".json", edited.toJson());
        QVERIFY(QFile::remove(folder + "/" + names[3] + ".json"));
        sandbox.control("POST", "/__control/release-held");
        await(std::move(resuming));

        QStringList published;
        const QJsonArray issues = test::sandboxIssues(sandbox);
        for (qsizetype i = before; i < issues.size(); ++i) {
            published << issues[i]["fields"]["summary"].toString();
        }
        QCOMPARE(published, QStringList({"First to resume", "After the edit"}));
        QCOMPARE(test::draftFiles(), QStringList({names[2] + ".json"}));
        const LoadedDrafts untouched = JiraDrafts::readDraft(folder + "/" + names[2] + ".json");
        QVERIFY(untouched.draft.publishing && !untouched.draft.publishing->createSentAt);
    }

    // Added to an existing issue: one comment with the report's words and
    // its id, every file on that issue, no new issue, no sprint moved.
    void addedToAnExistingIssueAsOneComment() {
        const QStringList files = threeFiles();
        const int issuesBefore = test::sandboxIssues(sandbox).size();
        const int commentsBefore = commentsOf("9001").size();
        Recorded r;
        const PublishOutcome outcome =
            await(JiraPublisher::publishToJira(bug("Same here", "Seen again today."), files, recording(&r), kSprint12,
                                               std::nullopt, std::nullopt,
                                               IssueTarget{"9001", "WEB-1", "Checkout fails with an expired card"}));
        QVERIFY(outcome.published);
        QCOMPARE(outcome.issue.key, QString("WEB-1"));
        QVERIFY(outcome.issue.addedTo);
        QCOMPARE(r.calls, QStringList({"handedOver", "dataReady", "issueCreated:files", "uploadsFinished"}));
        QCOMPARE(test::sandboxIssues(sandbox).size(), issuesBefore);
        QCOMPARE(createRequests(), 0);
        const QJsonArray comments = commentsOf("9001");
        QCOMPARE(comments.size(), commentsBefore + 1);
        const QJsonObject comment = comments.last().toObject();
        const QByteArray body = QJsonDocument(comment["body"].toObject()).toJson(QJsonDocument::Compact);
        QVERIFY(body.contains("Seen again today."));
        QVERIFY(body.contains("Reported from: "));
        QVERIFY2(QJsonDocument(comment).toJson().contains("\"reportId\""),
                 QJsonDocument(comment).toJson().constData());
        verifyEveryFileOnce("9001");
        QCOMPARE(issueById("9001")["sprintId"], QJsonValue());  // someone else's issue keeps its sprint
        QVERIFY(test::draftFiles().isEmpty());
    }

    // The comment was made but its answer was cut off: the retry finds it by
    // the report id and adds no second one; the files follow once.
    void lostCommentAnswerLeavesOneComment() {
        const QStringList files = threeFiles();
        const int commentsBefore = commentsOf("9002").size();
        const QString commentPath = createPath + "/9002/comment";
        sandbox.inject({{"path", commentPath}, {"method", "POST"}, {"cutAfterBytes", 4}});
        const IssueTarget target{"9002", "WEB-2", "Checkout button does nothing on Safari"};
        Recorded r;
        std::optional<PublishingStop> stop;
        try {
            await(JiraPublisher::publishToJira(bug("Safari again"), files, recording(&r), std::nullopt, std::nullopt,
                                               std::nullopt, target));
        } catch (const PublishingStopped& stopped) {
            stop = stopped.stop();
        }
        QVERIFY2(stop, "the publication must stop");
        QCOMPARE(stop->stage, PublishingStop::Stage::NotCreated);
        QCOMPARE(stop->addingTo, QString("WEB-2"));
        QVERIFY(stop->keptInDraft);
        QCOMPARE(commentsOf("9002").size(), commentsBefore + 1);
        const LoadedDrafts kept = onlyDraft();
        QCOMPARE(kept.draft.addTo, std::optional<IssueTarget>(target));
        QVERIFY(kept.draft.publishing && kept.draft.publishing->commentSentAt && !kept.draft.publishing->commentId);
        // Not taken up by itself at the next start: it has a reason and no issue yet.
        QVERIFY(!JiraPublisher::interruptedPublication(test::draftsFolder(), kept.name));
        QCOMPARE(PublishingFeedback::failureText(PublishingStopped("x", "y", *stop)),
                 QString("Jira couldn't add the report to WEB-2. Your report is kept in Drafts."));

        sandbox.clearRequests();
        const PublishOutcome outcome = await(JiraPublisher::resume(kept, recording(&r)));
        QCOMPARE(outcome.issue.key, QString("WEB-2"));
        QCOMPARE(commentRequests("9002"), 0);
        QCOMPARE(commentsOf("9002").size(), commentsBefore + 1);
        verifyEveryFileOnce("9002");
        QVERIFY(test::draftFiles().isEmpty());
    }

    // Jira made the issue but its answer was cut off: publishing the draft
    // again finds that issue by the report id and finishes it.
    void lostCreationAnswerFindsTheIssueMade() {
        const QStringList files = threeFiles();
        const int before = test::sandboxIssues(sandbox).size();
        const QString nextId = QString::number(10000 + before);
        sandbox.inject({{"path", createPath}, {"method", "POST"}, {"cutAfterBytes", 4}});
        Recorded r;
        std::optional<PublishingStop> stop;
        try {
            await(JiraPublisher::publishToJira(bug("Answer lost"), files, recording(&r)));
        } catch (const PublishingStopped& stopped) {
            stop = stopped.stop();
        }
        QVERIFY2(stop, "the publication must stop");
        QCOMPARE(stop->stage, PublishingStop::Stage::NotCreated);
        QVERIFY(stop->keptInDraft);
        QCOMPARE(test::sandboxIssues(sandbox).size(), before + 1);
        const LoadedDrafts kept = onlyDraft();
        QVERIFY(kept.draft.publishing && !kept.draft.publishing->issueId);
        QVERIFY(kept.draft.publishing->createSentAt && kept.draft.publishing->reportId);

        sandbox.clearRequests();
        const PublishOutcome outcome = await(JiraPublisher::resume(kept, recording(&r)));
        QCOMPARE(outcome.issue.id, nextId);
        QCOMPARE(createRequests(), 0);
        QCOMPARE(test::sandboxIssues(sandbox).size(), before + 1);
        verifyEveryFileOnce(nextId);
        QVERIFY(test::draftFiles().isEmpty());
        // Only values this client controls went into the JQL.
        const QJsonArray searches = sandbox.requestsTo(searchPath);
        QCOMPARE(searches.size(), 1);
        const QUrlQuery query(searches[0]["query"].toString());
        QVERIFY2(
            QRegularExpression(
                R"(^project = 10000 AND creator = currentUser\(\) AND created >= "\d{4}-\d\d-\d\d \d\d:\d\d"$)")
                .match(query.queryItemValue("jql", QUrl::FullyDecoded))
                .hasMatch(),
            qPrintable(query.queryItemValue("jql", QUrl::FullyDecoded)));
        QCOMPARE(query.queryItemValue("properties"), JiraPublisher::reportPropertyKey());
    }

    // Jira stored an upload whose answer was cut off, so the draft never
    // marked it: the next attempt finds it among the issue's attachments.
    void storedUploadWhoseMarkWasLostIsNotSentAgain() {
        const QStringList files = threeFiles();
        const int before = test::sandboxIssues(sandbox).size();
        const QString nextId = QString::number(10000 + before);
        sandbox.inject({{"path", attachmentsPath(nextId)}, {"count", 1}});  // the first goes through
        sandbox.inject({{"path", attachmentsPath(nextId)}, {"cutAfterBytes", 2}});
        Recorded r;
        std::optional<PublishingStop> stop;
        try {
            await(JiraPublisher::publishToJira(bug("Mark lost"), files, recording(&r)));
        } catch (const PublishingStopped& stopped) {
            stop = stopped.stop();
        }
        QVERIFY2(stop, "the publication must stop");
        QCOMPARE(stop->filesNotAttached, 1);
        verifyEveryFileOnce(nextId);  // Jira has all three already
        const LoadedDrafts kept = onlyDraft();
        QCOMPARE(kept.draft.publishing->uploaded, QStringList({"a.mov", "c.pdf"}));

        sandbox.clearRequests();
        await(JiraPublisher::resume(kept, recording(&r)));
        QCOMPARE(sandbox.requestsTo(attachmentsPath(nextId)).size(), 0);
        QCOMPARE(sandbox.requestsTo(createPath + "/" + nextId).size(), 1);
        verifyEveryFileOnce(nextId);
        QVERIFY(test::draftFiles().isEmpty());
    }

    // The process dies after Jira made the issue and before the answer came:
    // the next start finds the issue and finishes it, every file once.
    void killedBeforeTheCreationAnswerFinishesTheIssueMade() {
        const QStringList files = threeFiles();
        const int before = test::sandboxIssues(sandbox).size();
        const QString nextId = QString::number(10000 + before);
        sandbox.inject({{"path", createPath}, {"method", "POST"}, {"hold", true}});

        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(QStringList{"--publish-child", test::kEmail} + files);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start();
        QVERIFY(child.waitForStarted(10000));
        // Jira has made the issue; its answer waits until the child is gone.
        QTRY_COMPARE_WITH_TIMEOUT(test::sandboxIssues(sandbox).size(), before + 1, 30000);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        sandbox.control("POST", "/__control/clear-injections");
        sandbox.control("POST", "/__control/release-held");  // to no one
        const LoadedDrafts left = onlyDraft();
        QVERIFY(left.draft.publishing && !left.draft.publishing->issueId &&
                left.draft.publishing->createSentAt);

        sandbox.clearRequests();
        const QList<LoadedDrafts> unfinished = await(JiraPublisher::interruptedPublications());
        QCOMPARE(unfinished.size(), 1);
        const PublishOutcome outcome = await(JiraPublisher::resume(unfinished[0], {}));
        QCOMPARE(outcome.issue.id, nextId);
        QCOMPARE(createRequests(), 0);
        QCOMPARE(test::sandboxIssues(sandbox).size(), before + 1);
        verifyEveryFileOnce(nextId);
        QVERIFY(test::draftFiles().isEmpty());
    }
};

// The child of the kill test: publishes three files with no one watching.
int publishChild(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    AccountService::instance().setSignInEmail(QString::fromUtf8(argv[2]));
    QStringList files;
    for (int i = 3; i < argc; ++i) {
        files << QString::fromUtf8(argv[i]);
    }
    try {
        await(JiraPublisher::publishToJira(bug("Killed midway"), files, {}), 120000);
    } catch (const std::exception& error) {
        qWarning() << "child publication failed:" << error.what();
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 2 && QByteArray(argv[1]) == "--publish-child") {
        return publishChild(argc, argv);
    }
    quibbet::test::prepareEnvironment();
    QApplication app(argc, argv);
    TestPublishing test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_publishing.moc"
