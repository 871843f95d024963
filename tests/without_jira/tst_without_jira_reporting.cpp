#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>

#include "attachments/controller.h"
#include "attachments/report_store.h"
#include "attachments/sendable_file.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "backend/quibbet_api_managers.h"
#include "core/file_io.h"
#include "core/method_channel.h"
#include "dialog_closer.h"
#include "persistence/general_app_data.h"
#include "persistence/keychain_store.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "redacted_state.h"
#include "sandbox_process.h"
#include "test_helpers.h"
#include "test_main.h"
#include "without_jira/email_issue_sender.h"
#include "without_jira/quibbet_board_publisher.h"
#include "without_jira/without_jira_draft_manager.h"
#include "without_jira/without_jira_report_actions.h"

using namespace quibbet;
using quibbet::test::await;
using quibbet::test::errorOf;

namespace {

// One address for the sandbox customer, its tokens and the app's sign-in, so all three refer to
// the same account.
const QString kEmail = "board@example.com";

QString workspace() {
    return await(UserDirectory::getWorkspaceDirectory());
}

// Names are relative to the workspace, the same form IssueDetails::attachments uses, so a file put
// here can be attached by the same string.
void put(const QString& name, const QByteArray& bytes) {
    writeFileAtomically(workspace() + "/" + name, bytes);
}

// The smallest report the tests use: attachments, recipient and the optional texts stay at their
// defaults, and each test sets just what it is about.
IssueDetails report(const QString& title = "Crash on save") {
    IssueDetails details;
    details.project = "Web";
    details.type = "Bug";
    details.title = title;
    return details;
}

// A recorded request carries its body as text. A body that is not a JSON object parses to an empty
// one, so the key and value checks that follow fail instead of crashing.
QJsonObject bodyOf(const QJsonValue& request) {
    return QJsonDocument::fromJson(request.toObject()["body"].toString().toUtf8()).object();
}

}  // namespace

class TestWithoutJiraReporting : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    // Calls the composer received, in order; composed[1] is the second message a test sent.
    QList<MethodCall> composed;
    // Copied when a call arrives, not when the handler is registered, so a test can change it
    // after init() has run.
    MethodReply composerReply = MethodReply::success();
    QStringList notices;
    int redraws = 0;
    int handOvers = 0;
    // Overwritten at each handover and not reset by init(), so it tells something only after a
    // handover in the same test.
    QSet<QString> heldAtHandOver;
    // What the form does when the report is kept: lets go of it.
    HandedOver letGo() {
        // The form lets go before the names are read. Whatever is still held at that moment is
        // held by something other than the form, which is how the upload test sees the
        // publication's own hold on the files.
        return [this] {
            ++handOvers;
            Controller::instance().letGo();
            heldAtHandOver = ReportStore::instance().heldNames();
        };
    }

    void useComposer() {
        MethodChannel(NativeEmailSender::kChannelName).setMethodCallHandler([this](MethodCall call) {
            composed.append(call);
            return answer(composerReply);
        });
    }
    // A coroutine that takes the reply by value, so its frame owns a copy. The handler above stays
    // a plain function that returns this task, and its captures need not outlive the call.
    static QCoro::Task<MethodReply> answer(MethodReply reply) { co_return reply; }

    // Without a draftId the actions treat the report as a new one; with it they continue that
    // draft and whatever board progress was recorded for it. The callbacks write to the test
    // object, not to the screen, so they still work after the screen is deleted.
    WithoutJiraActions actions(QWidget* screen, std::optional<QString> draftId = std::nullopt) {
        return WithoutJiraReportActions::make(
            screen, std::move(draftId), [this](const QString& text) { notices.append(text); },
            [this] { ++redraws; });
    }
    // A screenshot "N.png" in the attachment set, with its file on disk.
    void addScreenshot(const QString& name) {
        // The file and the editor get the same bytes: name "100" gives 100.png holding "png-100".
        put(name + ".png", "png-" + name.toUtf8());
        Controller::current().add(std::make_shared<ScreenshotEditor>(name, "png-" + name.toUtf8()));
    }

private Q_SLOTS:
    // The order matters: the process must run before the app is pointed at it, and the customer
    // must exist before tokens are issued for it. The tokens are stored before any test makes a
    // request as this user.
    void initTestCase() {
        QVERIFY(sandbox.start());
        sandbox.useForApp();
        sandbox.createCustomer(kEmail);
        const QJsonObject tokens = sandbox.issueTokens(kEmail);
        await(SessionManagerWrapper().setAppToken(tokens.value("appAccessToken").toString()));
        QVERIFY(await(
            SecureStorageManager::instance().setAppRefreshToken(tokens.value("appRefreshToken").toString())));
        AccountService::instance().setSignInEmail(kEmail);
    }
    // Runs before every test and every data row, so rows of one test do not see each other's
    // requests, files or drafts.
    void init() {
        // Tests compare exact request counts, such as one ticket created, so earlier requests must
        // be gone.
        sandbox.clearRequests();
        // A failure injected by the previous test may still be armed if not all of it was used up.
        sandbox.control("POST", "/__control/clear-injections");
        // A leftover N_edited.png would be sent in place of N.png, and a leftover N.json can mark
        // a screenshot as redacted.
        QDir(workspace()).removeRecursively();
        Controller::instance().reset();
        composed.clear();
        composerReply = MethodReply::success();
        notices.clear();
        redraws = 0;
        handOvers = 0;
        QDir(WithoutJiraDraftManager::draftsFolder()).removeRecursively();
        // Registered again each time because the "no handler" row removes the handler.
        useComposer();
    }

    // The body ------------------------------------------------------------------

    void body_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<std::optional<QString>>("notes");
        // "middle" and "end" are the parts of the expected mail that vary: the blocks before the
        // system information and the environment block after it.
        QTest::addColumn<QString>("middle");
        QTest::addColumn<std::optional<QString>>("environment");
        QTest::addColumn<QString>("end");
        // Stands for an absent optional. The next row passes blank optionals instead; both must
        // leave the block out.
        const std::optional<QString> none;
        QTest::newRow("optional fields empty") << ""
                                               << ""
                                               << "" << none << "" << none << "";
        QTest::newRow("description of spaces, blank notes and environment")
            << "   "
            << ""
            << "\n"
            << std::optional<QString>(" ") << "" << std::optional<QString>(" \n") << "";
        // The environment comes after the system information, not with the other blocks, and gets
        // a closing newline its input lacks.
        QTest::newRow("every block") << "Two\nlines"
                                     << "Saved"
                                     << "Lost" << std::optional<QString>("Attachment 1\n  1. x")
                                     << "Description:\nTwo\nlines\n\nExpected result:\nSaved\n\n"
                                        "Actual result:\nLost\n\nAnnotation notes:\nAttachment 1\n  1. x\n\n"
                                     << std::optional<QString>("Desktop: GNOME (X11)\nQuibbet: 1.2.3")
                                     << "\nEnvironment:\nDesktop: GNOME (X11)\nQuibbet: 1.2.3\n";
        // Blankness decides whether a block appears, but the text itself is not trimmed: two
        // leading spaces and one trailing space stay in the mail.
        QTest::newRow("texts as typed") << "  padded "
                                        << ""
                                        << "" << none << "Description:\n  padded \n\n"
                                        << none << "";
    }
    void body() {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QFETCH(QString, actual);
        QFETCH(std::optional<QString>, notes);
        QFETCH(QString, middle);
        QFETCH(std::optional<QString>, environment);
        QFETCH(QString, end);
        IssueDetails details = report("Title");
        details.description = description;
        details.expectedResult = expected;
        details.actualResult = actual;
        details.annotationNotes = notes;
        details.environment = environment;
        // Device, OS and app version are passed in, so the text does not depend on the machine.
        // With no optional blocks, "Bug" is followed by three newlines, which puts two empty lines
        // before "System information:".
        QCOMPARE(EmailIssueSender::body(details, "Dell XPS : Debian 12", "Debian GNU/Linux 12", "1.2.3"),
                 "Title\n\nProject:\nWeb\n\nType:\nBug\n\n" + middle +
                     "\nSystem information:\nDevice: Dell XPS : Debian 12\nOS version: Debian GNU/Linux 12\n"
                     "App version: 1.2.3\n" +
                     end);
    }

    // The message handed to the composer ----------------------------------------

    void sendHandsTheMessageToTheComposer() {
        addScreenshot("100");  // edited below
        addScreenshot("200");
        put("100_edited.png", "edited");
        put("clip.mov", "movie");
        IssueDetails details = report();
        // 100.png must be replaced by its edited image. gone.txt was never written and
        // ../outside.png leads out of the workspace, so neither may reach the composer; the other
        // three keep their order.
        details.attachments = {"100.png", "200.png", "clip.mov", "gone.txt", "../outside.png"};
        await(EmailIssueSender::send(details));

        QCOMPARE(composed.size(), 1);
        QCOMPARE(composed[0].method, QString("composeEmail"));
        const QVariantMap message = composed[0].arguments.toMap();
        // QVariantMap sorts its keys, so the expected list is alphabetical. Comparing all keys
        // also catches an extra one.
        QCOMPARE(message.keys(), (QStringList{"attachments", "body", "subject", "to"}));
        QCOMPARE(message["to"].toString(), QString(""));  // no recipient
        QCOMPARE(message["subject"].toString(), QString("Crash on save"));
        // The report holds bare names, but the composer gets full paths.
        const QString ws = workspace();
        QCOMPARE(message["attachments"].toStringList(),
                 (QStringList{ws + "/100_edited.png", ws + "/200.png", ws + "/clip.mov"}));
        const QString body = message["body"].toString();
        QVERIFY(body.startsWith("Crash on save\n\nProject:\nWeb\n"));
        // These values differ between machines, so they come from the same functions the sender
        // uses. An empty OS version would pass this comparison too, hence the separate check
        // below.
        QVERIFY(body.endsWith("OS version: " + EmailIssueSender::osVersion() +
                              "\nApp version: " + GeneralAppData::quibbetVersion() + "\n"));
        QVERIFY(!EmailIssueSender::osVersion().isEmpty());

        // Spaces around the recipient are removed, while the "+" inside the address must survive.
        details.email = " qa+bugs@example.com ";
        await(EmailIssueSender::send(details));
        QCOMPARE(composed[1].arguments.toMap()["to"].toString(), QString("qa+bugs@example.com"));
    }

    void composerFailureShowsTheDialog_data() {
        QTest::addColumn<bool>("registered");
        QTest::newRow("error answer") << true;
        QTest::newRow("no handler") << false;
    }
    void composerFailureShowsTheDialog() {
        QFETCH(bool, registered);
        composerReply = MethodReply::error("BAD_ARGS", "Invalid arguments");
        // An empty handler unregisters the composer, so the error set above plays no part in this
        // row.
        if (!registered) {
            MethodChannel(NativeEmailSender::kChannelName).setMethodCallHandler({});
        }
        // Called directly, the sender lets the failure out as an exception; the action below turns
        // the same failure into a dialog.
        QCOMPARE(errorOf([&] { await(EmailIssueSender::send(report())); }).startsWith("other: "), true);

        QWidget screen;
        screen.show();
        // Must exist before the action starts, because the dialog opens while await() is still
        // running.
        test::DialogCloser closer;
        IssueDetails details = report();
        await(actions(&screen).sendByEmail(details, letGo()));
        QCOMPARE(closer.closed, QStringList{"Failed to open email client"});
        QCOMPARE(closer.texts,
                 QStringList{"Failed to open email client|There was an error while trying to open Mail"});
        QVERIFY(notices.isEmpty());
        // The report never left the form: nothing handed over, no draft.
        QCOMPARE(handOvers, 0);
        QVERIFY(WithoutJiraDraftManager::listDrafts().isEmpty());
    }

    // The board -------------------------------------------------------------------

    void descriptionIsJoinedFromTheFilledBlocks_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<std::optional<QString>>("notes");
        QTest::addColumn<std::optional<QString>>("environment");
        QTest::addColumn<QString>("joined");
        const std::optional<QString> none;
        // The description keeps its place even when empty: "" is joined to the next block by
        // "\n\n", so the result starts with two newlines.
        QTest::newRow("empty description, expected result")
            << ""
            << "It saves"
            << "" << none << none << "\n\nExpected result:\nIt saves";
        // The environment ends in a newline here and the joined text does not.
        QTest::newRow("every block")
            << "Steps"
            << "A"
            << "B" << std::optional<QString>("Attachment 1\n  1. n")
            << std::optional<QString>("Desktop: GNOME (X11)\nQuibbet: 1.2.3\n")
            << "Steps\n\nExpected result:\nA\n\nActual result:\nB\n\nAnnotation notes:\n"
               "Attachment 1\n  1. n\n\nEnvironment:\nDesktop: GNOME (X11)\nQuibbet: 1.2.3";
        // Blank blocks vanish together with their headings, but the description is passed on as
        // typed, so its single space is the whole result.
        QTest::newRow("blank blocks left out")
            << " "
            << "  "
            << "\n"
            << std::optional<QString>(" ") << std::optional<QString>("\n") << " ";
    }
    void descriptionIsJoinedFromTheFilledBlocks() {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QFETCH(QString, actual);
        QFETCH(std::optional<QString>, notes);
        QFETCH(std::optional<QString>, environment);
        QFETCH(QString, joined);
        IssueDetails details = report();
        details.description = description;
        details.expectedResult = expected;
        details.actualResult = actual;
        details.annotationNotes = notes;
        details.environment = environment;
        QCOMPARE(QuibbetBoardPublisher::composeDescription(details), joined);
    }

    void publishWithoutLabelsOrAttachments() {
        // Asked from the sandbox first, so this request is also in the record; the checks below
        // select by path and do not count all requests.
        const QString project = firstProject();
        QWidget screen;
        IssueDetails details = report();
        details.expectedResult = "It saves";
        QVERIFY(await(
            actions(&screen).publishToBoard(details, project, QuibbetTicketPriority::medium, {}, letGo())));
        const QJsonArray created = sandbox.requestsTo("/api/tickets/create");
        QCOMPARE(created.size(), 1);
        const QJsonObject sent = bodyOf(created[0]);
        // QJsonObject lists its keys sorted. With no labels given the "labels" key is left out
        // altogether, not sent as an empty array.
        QCOMPARE(sent.keys(), (QStringList{"description", "priority", "projectId", "status", "title"}));
        QCOMPARE(sent["description"].toString(), QString("\n\nExpected result:\nIt saves"));
        QCOMPARE(sent["priority"].toString(), QString("MEDIUM"));
        QCOMPARE(sent["projectId"].toString(), project);
        // Without files there must be no upload call at all, not even an empty one.
        for (const QJsonValue& request : sandbox.requests()) {
            QVERIFY(!request.toObject()["path"].toString().endsWith("/attachments"));
        }
        QCOMPARE(notices, QStringList{"Issue published to Quibbet board"});
    }

    void publishUploadsEveryFileInOneRequest() {
        const QString project = firstProject();
        addScreenshot("300");
        addScreenshot("400");
        put("300_edited.png", "edited-300");
        QWidget screen;
        IssueDetails details = report();
        // The report takes its file list from the attachment set, where 300 has an edited image on
        // disk and 400 has none.
        details.attachments = Controller::current().getFilePaths();
        QVERIFY(await(actions(&screen).publishToBoard(details, project, QuibbetTicketPriority::blocker,
                                                      {"ui", "crash"}, letGo())));
        const QJsonObject sent = bodyOf(sandbox.requestsTo("/api/tickets/create")[0]);
        QCOMPARE(sent["labels"].toArray(), (QJsonArray{"ui", "crash"}));
        QCOMPARE(sent["priority"].toString(), QString("BLOCKER"));
        const QJsonArray uploads = uploadRequests();
        // Both files travel as parts of a single request, the edited image standing in for
        // 300.png.
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(filenamesOf(uploads[0]), (QStringList{"300_edited.png", "400.png"}));
        QVERIFY(Controller::current().isEmpty());
        QCOMPARE(handOvers, 1);
        // The publication held the files once the form had let go, until it ended.
        QVERIFY(heldAtHandOver.contains("300_edited.png") && heldAtHandOver.contains("400.png"));
        // The hold ends with the publication; a name still held here would show that it was never
        // released.
        QVERIFY(!ReportStore::instance().heldNames().contains("400.png"));
        QCOMPARE(redraws, 1);  // the report screen redraws
        QCOMPARE(notices, QStringList{"Issue published to Quibbet board"});
        QVERIFY(WithoutJiraDraftManager::listDrafts().isEmpty());  // delivered: out of the outbox
    }

    // A redacted screenshot without its edited image is neither mailed nor
    // put on the board; the report stays as it was.
    void redactedScreenshotWithoutItsEditedImageIsNotSent() {
        const QString project = firstProject();
        addScreenshot("800");
        // The saved editor state marks 800.png as redacted. Without 800_edited.png the only image
        // to send is the one that still shows what was covered.
        put("800.json", test::kRedactedEditorState);
        QWidget screen;
        screen.show();
        // One set of actions serves both routes and the later retries, so a refused send must
        // leave it usable.
        const WithoutJiraActions act = actions(&screen);
        IssueDetails details = report();
        details.attachments = Controller::current().getFilePaths();

        test::DialogCloser closer;
        await(act.sendByEmail(details, letGo()));
        QVERIFY(composed.isEmpty());
        QCOMPARE(closer.closed, QStringList{"Not sent"});
        QVERIFY2(closer.texts[0].contains(redactedImageMissingMessage()), qPrintable(closer.texts[0]));

        QVERIFY(!await(act.publishToBoard(details, project, QuibbetTicketPriority::low, {}, letGo())));
        // The email refusal appeared as a dialog, so the single notice comes from the board route.
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith("Failed to publish issue: " + redactedImageMissingMessage()),
                 qPrintable(notices[0]));
        QVERIFY(sandbox.requestsTo("/api/tickets/create").isEmpty());
        // The refusal comes before the handover: the form keeps its screenshot, no draft is made
        // and nothing is redrawn.
        QCOMPARE(Controller::current().size(), 1);
        QCOMPARE(handOvers, 0);
        QCOMPARE(redraws, 0);
        QVERIFY(WithoutJiraDraftManager::listDrafts().isEmpty());

        // With the edited image both send it, never the original.
        put("800_edited.png", "edited-800");
        // The details were filled before the edited image existed, so the image is chosen at send
        // time, not when the report is put together. An empty handover callback is accepted.
        await(act.sendByEmail(details, {}));
        QCOMPARE(composed.size(), 1);
        QCOMPARE(composed[0].arguments.toMap()["attachments"].toStringList(),
                 QStringList{workspace() + "/800_edited.png"});
        QVERIFY(await(act.publishToBoard(details, project, QuibbetTicketPriority::low, {}, {})));
        QCOMPARE(filenamesOf(uploadRequests().at(0)), QStringList{"800_edited.png"});
    }

    void refusedCreationKeepsTheReportInDrafts_data() {
        QTest::addColumn<QJsonObject>("injection");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refused") << QJsonObject{{"status", 500}, {"body", "{}"}}
                                 << "Failed to publish issue: the Quibbet board could not take the report. "
                                    "Your report is kept in Drafts; publish it from there later.";
        QTest::newRow("no answer")
            << QJsonObject{{"hangUp", true}, {"count", 2}}
            << "Failed to publish issue: no connection to the Quibbet board. Your report is kept in "
               "Drafts; publish it from there when you are online.";
    }
    void refusedCreationKeepsTheReportInDrafts() {
        QFETCH(QJsonObject, injection);
        QFETCH(QString, notice);
        const QString project = firstProject();
        addScreenshot("500");
        // The rows describe just the failure; the path is added here so that it hits ticket
        // creation and nothing else.
        injection["path"] = "/api/tickets/create";
        sandbox.inject(injection);
        QWidget screen;
        IssueDetails details = report();
        details.attachments = Controller::current().getFilePaths();
        QVERIFY(!await(
            actions(&screen).publishToBoard(details, project, QuibbetTicketPriority::low, {}, letGo())));
        // In the user's words: no status code.
        QCOMPARE(notices, QStringList{notice});
        // Files are uploaded to a ticket, so a failed creation must not be followed by an upload.
        QVERIFY(uploadRequests().isEmpty());
        const QList<WithoutJiraLoadedDraft> drafts = WithoutJiraDraftManager::listDrafts();
        QCOMPARE(drafts.size(), 1);
        QCOMPARE(drafts[0].details.attachments, QStringList{"500.png"});
        // Default progress means no ticket was recorded, so publishing this draft later creates
        // one.
        QCOMPARE(WithoutJiraDraftManager::boardProgress(drafts[0].id), BoardProgress{});
        // The form has let go by now, yet the draft names this file, so it must stay on disk.
        QVERIFY(QFile::exists(workspace() + "/500.png"));
    }

    // The upload fails after the ticket was made; the report is retried from
    // Drafts by a screen of its own, which reads the draft back from disk.
    void failedUploadIsFinishedOnTheSameTicket_data() {
        QTest::addColumn<QJsonObject>("injection");
        // Empty means the report is retried unchanged. The last row changes the title, which must
        // not lead to a second ticket.
        QTest::addColumn<QString>("editedTitle");
        QTest::newRow("upload refused") << QJsonObject{{"status", 500}, {"body", "{}"}} << "";
        QTest::newRow("no answer to the upload") << QJsonObject{{"hangUp", true}, {"count", 2}} << "";
        QTest::newRow("report edited before the retry")
            << QJsonObject{{"status", 503}, {"body", "{}"}} << "Crash on save, corrected";
    }
    void failedUploadIsFinishedOnTheSameTicket() {
        QFETCH(QJsonObject, injection);
        QFETCH(QString, editedTitle);
        const QString project = firstProject();
        addScreenshot("600");
        // The asterisk stands for the ticket id, which is not known until the ticket is created.
        injection["path"] = "/api/tickets/*/attachments";
        sandbox.inject(injection);
        IssueDetails details = report();
        details.attachments = Controller::current().getFilePaths();
        {
            // This screen is destroyed before the retry, so nothing can be carried over through
            // it.
            QWidget screen;
            QVERIFY(!await(
                actions(&screen).publishToBoard(details, project, QuibbetTicketPriority::high, {}, letGo())));
        }
        QCOMPARE(notices,
                 QStringList{"Failed to publish issue: its files could not be attached. The ticket is "
                             "on the board without them. Your report is kept in Drafts; publishing "
                             "it from there attaches them to that ticket."});
        // The form holds no files any more; the retry has to work from the draft alone.
        QVERIFY(Controller::current().isEmpty());
        // Otherwise the injected failure could hit the retry as well.
        sandbox.control("POST", "/__control/clear-injections");

        QList<WithoutJiraLoadedDraft> drafts = WithoutJiraDraftManager::listDrafts();
        QCOMPARE(drafts.size(), 1);
        WithoutJiraLoadedDraft outbox = drafts[0];
        if (!editedTitle.isEmpty()) {
            outbox.details.title = editedTitle;
        }
        QWidget reopened;
        // The draft id is what links this new set of actions to the ticket made by the first
        // attempt.
        QVERIFY(
            await(actions(&reopened, outbox.id)
                      .publishToBoard(outbox.details, project, QuibbetTicketPriority::high, {}, letGo())));
        // The request record was not cleared in between, so this counts both attempts together.
        QCOMPARE(sandbox.requestsTo("/api/tickets/create").size(), 1);  // one ticket
        const QJsonArray uploads = uploadRequests();
        // At least the failed upload and the successful one. The number is left open because an
        // unanswered upload may be tried more than once.
        QVERIFY(uploads.size() >= 2);
        for (const QJsonValue& upload : uploads) {
            QCOMPARE(upload["path"], uploads.first()["path"]);  // every try went to that ticket
        }
        QCOMPARE(filenamesOf(uploads.last()), QStringList{"600.png"});
        QCOMPARE(notices.last(), QString("Issue published to Quibbet board"));
        QVERIFY(WithoutJiraDraftManager::listDrafts().isEmpty());
    }

    // A draft an earlier run left with its ticket and part of its files on the
    // board: only the rest goes up, to that ticket.
    void filesTheBoardHasAreNotSentAgain() {
        const QString project = firstProject();
        // Written without touching the attachment set: the report is known just from the draft, as
        // after a restart.
        put("901.png", "png-901");
        put("902.png", "png-902");
        QuibbetApiManager board;
        // Ticket and first upload are made directly through the API, which yields a real ticket id
        // to record.
        const QString ticket =
            await(board.createQuibbetTicket("", std::nullopt, QuibbetTicketPriority::low, project, "Earlier"))
                .id;
        await(board.addAttachmentsToTicket(ticket, {workspace() + "/901.png"}));
        IssueDetails details = report("Earlier");
        details.attachments = {"901.png", "902.png"};
        const QString id = WithoutJiraDraftManager::saveDraft(details);
        // Progress is the ticket id plus the names already uploaded. With 901.png recorded out of
        // 901.png and 902.png, only 902.png is left to send.
        WithoutJiraDraftManager::recordBoardProgress(id, {ticket, {"901.png"}});
        // Drops the setup's own creation and upload, so the checks below see just what
        // publishToBoard sends.
        sandbox.clearRequests();

        QWidget screen;
        QVERIFY(
            await(actions(&screen, id).publishToBoard(details, project, QuibbetTicketPriority::low, {}, {})));
        QVERIFY(sandbox.requestsTo("/api/tickets/create").isEmpty());
        const QJsonArray uploads = uploadRequests();
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads[0]["path"].toString(), "/api/tickets/" + ticket + "/attachments");
        QCOMPARE(filenamesOf(uploads[0]), QStringList{"902.png"});
        // Once the remaining file is up, the report is delivered and its draft is removed.
        QVERIFY(!WithoutJiraDraftManager::exists(id));
    }

    void noNoticeOnceTheScreenIsGone() {
        const QString project = firstProject();
        // On the heap so that it can be deleted while the actions made for it live on. The notice
        // callback does not depend on the widget and would still record a text, so an empty list
        // shows that the actions themselves stay silent.
        auto* screen = new QWidget;
        const WithoutJiraActions act = actions(screen);
        delete screen;
        // Losing the screen does not cancel the publication: it still runs and reports success.
        QVERIFY(await(act.publishToBoard(report(), project, QuibbetTicketPriority::low, {}, {})));
        // Injected after the first publication so that just the second one fails; the failure must
        // be as silent as the success.
        sandbox.inject({{"path", "/api/tickets/create"}, {"status", 500}, {"body", "{}"}});
        QVERIFY(!await(act.publishToBoard(report("x"), project, QuibbetTicketPriority::low, {}, {})));
        QVERIFY(notices.isEmpty());
    }

private:
    // Matches on the end of the path, so the ticket id need not be known. Requests keep their
    // recorded order, which lets callers take the first and the last upload.
    QJsonArray uploadRequests() {
        QJsonArray uploads;
        for (const QJsonValue& request : sandbox.requests()) {
            if (request.toObject()["path"].toString().endsWith("/attachments")) {
                uploads.append(request);
            }
        }
        return uploads;
    }
    // A part without a filename adds an empty string, so comparing the list also shows that the
    // upload holds nothing but the expected files.
    static QStringList filenamesOf(const QJsonValue& upload) {
        QStringList names;
        for (const QJsonValue& part : upload.toObject()["parts"].toArray()) {
            names.append(part["filename"].toString());
        }
        return names;
    }
    // first() needs a non-empty list, so the signed-in customer must have at least one project in
    // the sandbox.
    QString firstProject() {
        QuibbetApiManager board;
        return await(board.fetchQuibbetProjects()).first().id;
    }
};

// The class is declared in a source file, so its generated .moc is included right after this;
// without it the Q_OBJECT members would have no definition at link time.
QUIBBET_TEST_MAIN(TestWithoutJiraReporting)
#include "tst_without_jira_reporting.moc"
