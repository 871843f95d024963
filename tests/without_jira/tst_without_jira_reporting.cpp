#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>

#include "attachments/controller.h"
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
#include "without_jira/without_jira_report_actions.h"

using namespace quibbet;
using quibbet::test::await;
using quibbet::test::errorOf;

namespace {

const QString kEmail = "board@example.com";

QString workspace() {
    return await(UserDirectory::getWorkspaceDirectory());
}

void put(const QString& name, const QByteArray& bytes) {
    writeFileAtomically(workspace() + "/" + name, bytes);
}

IssueDetails report(const QString& title = "Crash on save") {
    IssueDetails details;
    details.project = "Web";
    details.type = "Bug";
    details.title = title;
    return details;
}

QJsonObject bodyOf(const QJsonValue& request) {
    return QJsonDocument::fromJson(request.toObject()["body"].toString().toUtf8()).object();
}

}  // namespace

class TestWithoutJiraReporting : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    QList<MethodCall> composed;
    MethodReply composerReply = MethodReply::success();
    QStringList notices;
    int redraws = 0;

    void useComposer() {
        MethodChannel(NativeEmailSender::kChannelName).setMethodCallHandler([this](MethodCall call) {
            composed.append(call);
            return answer(composerReply);
        });
    }
    static QCoro::Task<MethodReply> answer(MethodReply reply) { co_return reply; }

    WithoutJiraActions actions(QWidget* screen) {
        return WithoutJiraReportActions::make(
            screen, std::nullopt, [this](const QString& text) { notices.append(text); },
            [this] { ++redraws; });
    }
    // A screenshot "N.png" in the attachment set, with its file on disk.
    void addScreenshot(const QString& name) {
        put(name + ".png", "png-" + name.toUtf8());
        Controller::instance().add(std::make_shared<ScreenshotEditor>(name, "png-" + name.toUtf8()));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(sandbox.start());
        sandbox.useForApp();
        sandbox.createCustomer(kEmail);
        const QJsonObject tokens = sandbox.issueTokens(kEmail);
        await(SessionManagerWrapper().setAppToken(tokens.value("appAccessToken").toString()));
        QVERIFY(await(
            SecureStorageManager::instance().setAppRefreshToken(tokens.value("appRefreshToken").toString())));
        Session::setSignInEmail(kEmail);
    }
    void init() {
        sandbox.clearRequests();
        sandbox.control("POST", "/__control/clear-injections");
        QDir(workspace()).removeRecursively();
        Controller::instance().reset();
        composed.clear();
        composerReply = MethodReply::success();
        notices.clear();
        redraws = 0;
        useComposer();
    }

    // The body ------------------------------------------------------------------

    void body_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<std::optional<QString>>("notes");
        QTest::addColumn<QString>("middle");
        const std::optional<QString> none;
        QTest::newRow("optional fields empty") << ""
                                               << ""
                                               << "" << none << "";
        QTest::newRow("description of spaces, blank notes") << "   "
                                                            << ""
                                                            << "\n"
                                                            << std::optional<QString>(" ") << "";
        QTest::newRow("every block") << "Two\nlines"
                                     << "Saved"
                                     << "Lost" << std::optional<QString>("Attachment 1\n  1. x")
                                     << "Description:\nTwo\nlines\n\nExpected result:\nSaved\n\n"
                                        "Actual result:\nLost\n\nAnnotation notes:\nAttachment 1\n  1. x\n\n";
        QTest::newRow("texts as typed") << "  padded "
                                        << ""
                                        << "" << none << "Description:\n  padded \n\n";
    }
    void body() {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QFETCH(QString, actual);
        QFETCH(std::optional<QString>, notes);
        QFETCH(QString, middle);
        IssueDetails details = report("Title");
        details.description = description;
        details.expectedResult = expected;
        details.actualResult = actual;
        details.annotationNotes = notes;
        QCOMPARE(EmailIssueSender::body(details, "Dell XPS : Debian 12", "Debian GNU/Linux 12", "1.2.3"),
                 "Title\n\nProject:\nWeb\n\nType:\nBug\n\n" + middle +
                     "\nSystem information:\nDevice: Dell XPS : Debian 12\nOS version: Debian GNU/Linux 12\n"
                     "App version: 1.2.3\n");
    }

    // The message handed to the composer ----------------------------------------

    void sendHandsTheMessageToTheComposer() {
        addScreenshot("100");  // edited below
        addScreenshot("200");
        put("100_edited.png", "edited");
        put("clip.mov", "movie");
        IssueDetails details = report();
        details.attachments = {"100.png", "200.png", "clip.mov", "gone.txt", "../outside.png"};
        await(EmailIssueSender::send(details));

        QCOMPARE(composed.size(), 1);
        QCOMPARE(composed[0].method, QString("composeEmail"));
        const QVariantMap message = composed[0].arguments.toMap();
        QCOMPARE(message.keys(), (QStringList{"attachments", "body", "subject", "to"}));
        QCOMPARE(message["to"].toString(), QString(""));  // no recipient
        QCOMPARE(message["subject"].toString(), QString("Crash on save"));
        const QString ws = workspace();
        QCOMPARE(message["attachments"].toStringList(),
                 (QStringList{ws + "/100_edited.png", ws + "/200.png", ws + "/clip.mov"}));
        const QString body = message["body"].toString();
        QVERIFY(body.startsWith("Crash on save\n\nProject:\nWeb\n"));
        QVERIFY(body.endsWith("OS version: " + EmailIssueSender::osVersion() +
                              "\nApp version: " + GeneralAppData::quibbetVersion() + "\n"));
        QVERIFY(!EmailIssueSender::osVersion().isEmpty());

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
        if (!registered) {
            MethodChannel(NativeEmailSender::kChannelName).setMethodCallHandler({});
        }
        QCOMPARE(errorOf([&] { await(EmailIssueSender::send(report())); }).startsWith("other: "), true);

        QWidget screen;
        screen.show();
        test::DialogCloser closer;
        IssueDetails details = report();
        await(actions(&screen).sendByEmail(details));
        QCOMPARE(closer.closed, QStringList{"Failed to open email client"});
        QCOMPARE(closer.texts,
                 QStringList{"Failed to open email client|There was an error while trying to open Mail"});
        QVERIFY(notices.isEmpty());
    }

    // The board -------------------------------------------------------------------

    void descriptionIsJoinedFromTheFilledBlocks_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<std::optional<QString>>("notes");
        QTest::addColumn<QString>("joined");
        QTest::newRow("empty description, expected result")
            << ""
            << "It saves"
            << "" << std::optional<QString>() << "\n\nExpected result:\nIt saves";
        QTest::newRow("every block")
            << "Steps"
            << "A"
            << "B" << std::optional<QString>("Attachment 1\n  1. n")
            << "Steps\n\nExpected result:\nA\n\nActual result:\nB\n\nAnnotation notes:\n"
               "Attachment 1\n  1. n";
        QTest::newRow("blank blocks left out") << " "
                                               << "  "
                                               << "\n"
                                               << std::optional<QString>(" ") << " ";
    }
    void descriptionIsJoinedFromTheFilledBlocks() {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QFETCH(QString, actual);
        QFETCH(std::optional<QString>, notes);
        QFETCH(QString, joined);
        IssueDetails details = report();
        details.description = description;
        details.expectedResult = expected;
        details.actualResult = actual;
        details.annotationNotes = notes;
        QCOMPARE(QuibbetBoardPublisher::composeDescription(details), joined);
    }

    void publishWithoutLabelsOrAttachments() {
        const QString project = firstProject();
        QWidget screen;
        IssueDetails details = report();
        details.expectedResult = "It saves";
        QVERIFY(await(actions(&screen).publishToBoard(details, project, QuibbetTicketPriority::medium, {})));
        const QJsonArray created = sandbox.requestsTo("/api/tickets/create");
        QCOMPARE(created.size(), 1);
        const QJsonObject sent = bodyOf(created[0]);
        QCOMPARE(sent.keys(), (QStringList{"description", "priority", "projectId", "status", "title"}));
        QCOMPARE(sent["description"].toString(), QString("\n\nExpected result:\nIt saves"));
        QCOMPARE(sent["priority"].toString(), QString("MEDIUM"));
        QCOMPARE(sent["projectId"].toString(), project);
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
        QSignalSpy changes(&Controller::instance(), &Controller::changes);
        QWidget screen;
        IssueDetails details = report();
        details.attachments = Controller::instance().getFilePaths();
        QVERIFY(await(actions(&screen).publishToBoard(details, project, QuibbetTicketPriority::blocker,
                                                      {"ui", "crash"})));
        const QJsonObject sent = bodyOf(sandbox.requestsTo("/api/tickets/create")[0]);
        QCOMPARE(sent["labels"].toArray(), (QJsonArray{"ui", "crash"}));
        QCOMPARE(sent["priority"].toString(), QString("BLOCKER"));
        QJsonArray uploads;
        for (const QJsonValue& request : sandbox.requests()) {
            if (request.toObject()["path"].toString().endsWith("/attachments")) {
                uploads.append(request);
            }
        }
        QCOMPARE(uploads.size(), 1);
        const QJsonArray parts = uploads[0].toObject()["parts"].toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0]["filename"].toString(), QString("300_edited.png"));
        QCOMPARE(parts[1]["filename"].toString(), QString("400.png"));
        QVERIFY(Controller::instance().controllers.isEmpty());
        QVERIFY(!changes.isEmpty());  // the form's list follows
        QCOMPARE(redraws, 1);         // and the report screen redraws
        QCOMPARE(notices, QStringList{"Issue published to Quibbet board"});
    }

    // A redacted screenshot without its edited image is neither mailed nor
    // put on the board; the report stays as it was.
    void redactedScreenshotWithoutItsEditedImageIsNotSent() {
        const QString project = firstProject();
        addScreenshot("800");
        put("800.json", test::kRedactedEditorState);
        QWidget screen;
        screen.show();
        const WithoutJiraActions act = actions(&screen);
        IssueDetails details = report();
        details.attachments = Controller::instance().getFilePaths();

        test::DialogCloser closer;
        await(act.sendByEmail(details));
        QVERIFY(composed.isEmpty());
        QCOMPARE(closer.closed, QStringList{"Not sent"});
        QVERIFY2(closer.texts[0].contains(redactedImageMissingMessage()), qPrintable(closer.texts[0]));

        QVERIFY(!await(act.publishToBoard(details, project, QuibbetTicketPriority::low, {})));
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith("Failed to publish issue: " + redactedImageMissingMessage()),
                 qPrintable(notices[0]));
        QVERIFY(sandbox.requestsTo("/api/tickets/create").isEmpty());
        QCOMPARE(Controller::instance().controllers.size(), 1);
        QCOMPARE(redraws, 0);

        // With the edited image both send it, never the original.
        put("800_edited.png", "edited-800");
        await(act.sendByEmail(details));
        QCOMPARE(composed.size(), 1);
        QCOMPARE(composed[0].arguments.toMap()["attachments"].toStringList(),
                 QStringList{workspace() + "/800_edited.png"});
        QVERIFY(await(act.publishToBoard(details, project, QuibbetTicketPriority::low, {})));
        QStringList uploaded;
        for (const QJsonValue& request : sandbox.requests()) {
            if (request.toObject()["path"].toString().endsWith("/attachments")) {
                for (const QJsonValue& part : request.toObject()["parts"].toArray()) {
                    uploaded.append(part["filename"].toString());
                }
            }
        }
        QCOMPARE(uploaded, QStringList{"800_edited.png"});
    }

    void refusedCreationUploadsNothingAndKeepsTheReport_data() {
        QTest::addColumn<QJsonObject>("injection");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refused") << QJsonObject{{"status", 500}, {"body", "{}"}}
                                 << "Failed to publish issue: the Quibbet board could not take the report. "
                                    "Your report is still here; try again later.";
        QTest::newRow("no answer")
            << QJsonObject{{"hangUp", true}, {"count", 2}}
            << "Failed to publish issue: no connection to the Quibbet board. Your report "
               "is still here; publish it again when you are online.";
    }
    void refusedCreationUploadsNothingAndKeepsTheReport() {
        QFETCH(QJsonObject, injection);
        QFETCH(QString, notice);
        const QString project = firstProject();
        addScreenshot("500");
        injection["path"] = "/api/tickets/create";
        sandbox.inject(injection);
        QWidget screen;
        IssueDetails details = report();
        details.attachments = Controller::instance().getFilePaths();
        QVERIFY(!await(actions(&screen).publishToBoard(details, project, QuibbetTicketPriority::low, {})));
        // In the user's words: no status code.
        QCOMPARE(notices, QStringList{notice});
        QCOMPARE(Controller::instance().controllers.size(), 1);
        QCOMPARE(redraws, 0);
        for (const QJsonValue& request : sandbox.requests()) {
            QVERIFY(!request.toObject()["path"].toString().endsWith("/attachments"));
        }
    }

    void refusedUploadIsRetriedOnTheSameTicket() {
        const QString project = firstProject();
        addScreenshot("600");
        sandbox.inject({{"path", "/api/tickets/*/attachments"}, {"status", 500}, {"body", "{}"}});
        QWidget screen;
        const WithoutJiraActions act = actions(&screen);
        IssueDetails details = report();
        details.attachments = Controller::instance().getFilePaths();
        QVERIFY(!await(act.publishToBoard(details, project, QuibbetTicketPriority::high, {})));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices[0].startsWith(
            "Failed to publish issue: its files could not be attached. The ticket is on "
            "the board without them"));
        QCOMPARE(Controller::instance().controllers.size(), 1);

        QVERIFY(await(act.publishToBoard(details, project, QuibbetTicketPriority::high, {})));
        QCOMPARE(sandbox.requestsTo("/api/tickets/create").size(), 1);  // no second ticket
        QStringList uploadPaths;
        for (const QJsonValue& request : sandbox.requests()) {
            const QString path = request.toObject()["path"].toString();
            if (path.endsWith("/attachments")) {
                uploadPaths.append(path);
            }
        }
        QCOMPARE(uploadPaths.size(), 2);
        QCOMPARE(uploadPaths[0], uploadPaths[1]);
        QCOMPARE(notices.last(), QString("Issue published to Quibbet board"));

        // A different report after that is a ticket of its own.
        sandbox.clearRequests();
        QVERIFY(await(act.publishToBoard(report("Another"), project, QuibbetTicketPriority::high, {})));
        QCOMPARE(sandbox.requestsTo("/api/tickets/create").size(), 1);
    }

    void editedReportAfterAFailedUploadIsANewTicket() {
        const QString project = firstProject();
        addScreenshot("700");
        sandbox.inject({{"path", "/api/tickets/*/attachments"}, {"status", 503}, {"body", "{}"}});
        QWidget screen;
        const WithoutJiraActions act = actions(&screen);
        IssueDetails details = report();
        details.attachments = Controller::instance().getFilePaths();
        QVERIFY(!await(act.publishToBoard(details, project, QuibbetTicketPriority::high, {})));
        details.title = "Crash on save, corrected";
        QVERIFY(await(act.publishToBoard(details, project, QuibbetTicketPriority::high, {})));
        QCOMPARE(sandbox.requestsTo("/api/tickets/create").size(), 2);
    }

    void noNoticeOnceTheScreenIsGone() {
        const QString project = firstProject();
        auto* screen = new QWidget;
        const WithoutJiraActions act = actions(screen);
        delete screen;
        QVERIFY(await(act.publishToBoard(report(), project, QuibbetTicketPriority::low, {})));
        sandbox.inject({{"path", "/api/tickets/create"}, {"status", 500}, {"body", "{}"}});
        QVERIFY(!await(act.publishToBoard(report("x"), project, QuibbetTicketPriority::low, {})));
        QVERIFY(notices.isEmpty());
    }

private:
    QString firstProject() {
        QuibbetApiManager board;
        return await(board.fetchQuibbetProjects()).first().id;
    }
};

QUIBBET_TEST_MAIN(TestWithoutJiraReporting)
#include "tst_without_jira_reporting.moc"
