#include <QApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <csignal>

#include "attachments/controller.h"
#include "attachments/file_manager.h"
#include "attachments/sendable_file.h"
#include "backend/jwt.h"
#include "core/json.h"
#include "core/navigator.h"
#include "jira/jira_publisher.h"
#include "jira_reporting/jira_drafts.h"
#include "jira_reporting/publishing_feedback.h"
#include "jira_session.h"
#include "redacted_state.h"
#include "report/dashboard.h"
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

}  // namespace

class TestPublishing : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    QWidget window;
    ui::ToastHost* host = nullptr;

    QString attachmentsPath(const QString& issueId) const {
        return "/ex/jira/" + test::kAcme + "/rest/api/3/issue/" + issueId + "/attachments";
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
        for (const QJsonValue& issue : test::sandboxIssues(sandbox)) {
            if (issue["id"].toString() == id) {
                return issue.toObject();
            }
        }
        return {};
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
        const PublishOutcome outcome =
            await(JiraPublisher::publishToJira(bug("Checkout fails", "", ""), {}, recording(&r)));
        QCOMPARE(r.calls, QStringList({"dataReady", "issueCreated:none"}));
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
        QCOMPARE(r.calls, QStringList({"dataReady", "issueCreated:files", "uploadsFinished"}));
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
        Controller::instance().controllers.append(std::make_shared<FilePreview>("clip", "mov", "x"));
        const int before = test::sandboxIssues(sandbox).size();

        Dashboard screen(QVariant::fromValue(LoadedDrafts{"1700000000000009", opened}));
        screen.show();
        QTRY_VERIFY(screen.loadedDraft().has_value());
        screen.publishHandler(bug("From the report screen"), std::nullopt);
        Controller::instance().controllers.clear();  // as the form does right after
        QTRY_VERIFY_WITH_TIMEOUT(test::draftFiles().isEmpty(), 20000);
        QTRY_COMPARE(test::sandboxIssues(sandbox).size(), before + 1);
        QCOMPARE(test::sandboxIssues(sandbox).last()["attachments"].toArray(),
                 QJsonArray({"attachment1_clip.mov"}));
        // Then the files nothing needs any more go.
        QTRY_VERIFY(!QFile::exists(ws + "/captured.png") && !QFile::exists(ws + "/clip.mov"));

        // A failure while the screen is still shown: the sheet, and the report kept.
        await(SecureStorageManager::instance().clearSelectedWorkspace());
        test::writeFile(ws + "/other.mov", "movie");
        Controller::instance().controllers.append(std::make_shared<FilePreview>("other", "mov", "x"));
        screen.publishHandler(bug("No site"), std::nullopt);
        QTRY_VERIFY(screen.findChild<QWidget*>("errorSheet"));
        QCOMPARE(test::draftFiles().size(), 1);
        QVERIFY(QFile::exists(ws + "/other.mov"));
        Controller::instance().reset();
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
        // The moment that matters: the issue exists and the draft knows it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                const QStringList drafts = test::draftFiles();
                return drafts.size() == 1 &&
                       test::readWholeText(test::draftsFolder() + "/" + drafts[0]).contains("\"issueId\":\"");
            }(),
            30000);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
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
            "dashboard", [](const RouteSettings&) { return new QWidget; }, 0);
        Navigator navigator(routes);
        navigator.addObserver(&publicationResumer());
        publicationResumer().reset();
        navigator.pushNamed("dashboard");
        QTRY_VERIFY_WITH_TIMEOUT(test::draftFiles().isEmpty(), 30000);
        const QJsonArray issues = test::sandboxIssues(sandbox);
        QCOMPARE(issues.size(), before + 1);
        QCOMPARE(issues.last()["attachments"].toArray().size(), 3);
        QVERIFY(test::draftFiles().isEmpty());
    }
};

// The child of the kill test: publishes three files with no one watching.
int publishChild(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Session::setSignInEmail(QString::fromUtf8(argv[2]));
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
