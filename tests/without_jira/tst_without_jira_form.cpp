/*
 * Drives the report form as a user would, by typing, choosing and clicking on controls found by
 * their accessible names, in both e-mail and board mode. init() opens the form with FakeActions,
 * which only record what they are given; tests about drafts, mail or published tickets open it
 * again with the real actions. Those end in the drafts folder, the sandbox server or the mail
 * channel, whose handler is replaced here. The main rule tested is when the form lets go of a
 * report: only once an action calls its HandedOver callback, whatever the action returns later.
 * The shared attachment set, the folders and the server's state are reset before each test.
 */
#include <QComboBox>
#include <QCoroSignal>
#include <QDirIterator>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QToolButton>

#include "attachments/controller.h"
#include "attachments/sendable_file.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "core/file_io.h"
#include "core/json.h"
#include "core/method_channel.h"
#include "dialog_closer.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "redacted_state.h"
#include "sandbox_process.h"
#include "test_main.h"
#include "ui/form_controls.h"
#include "without_jira/email_issue_sender.h"
#include "without_jira/without_jira_draft_manager.h"
#include "without_jira/without_jira_report_actions.h"
#include "without_jira/without_jira_ticket_details.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

// Doubles as the name of the drafts folder of this account, which blockDraftsFolder() relies on.
const QString kEmail = "form@example.com";

// Lets a test hold the board publication until it opens the gate.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Wakes only a publish() that is already waiting. An emission before that is lost, so a test
    // first waits until the action has been called.
    void opened();
};

// Actions that only note what the form passed on; they hand the report over
// (the form lets go of it) when told to.
struct FakeActions {
    QList<IssueDetails> emailed;
    QList<IssueDetails> saved;
    QList<std::tuple<IssueDetails, QString, QuibbetTicketPriority, QStringList>> published;
    bool saveResult = true;
    bool publishResult = true;
    bool handOver = false;  // the e-mail and board actions keep the report and hand it over
    // Makes publish() stop after it has recorded the call and perhaps handed over, so a test can
    // look at the form in the middle of a send.
    bool holdPublish = false;
    Gate gate;

    // The actions are static coroutines that take self as a parameter: parameters are copied into
    // the coroutine's frame, while the captures of a lambda coroutine would go with the lambda.
    static QCoro::Task<void> email(FakeActions* self, IssueDetails details, HandedOver handedOver) {
        self->emailed.append(details);
        if (self->handOver) {
            handedOver();
        }
        co_return;
    }
    static QCoro::Task<bool> save(FakeActions* self, IssueDetails details, HandedOver handedOver) {
        self->saved.append(details);
        // Unlike the other two actions, saving ties both answers together: success hands the
        // report over, failure leaves it with the form.
        if (self->saveResult) {
            handedOver();
        }
        co_return self->saveResult;
    }
    static QCoro::Task<bool> publish(FakeActions* self, IssueDetails details, QString project,
                                     QuibbetTicketPriority priority, QStringList labels,
                                     HandedOver handedOver) {
        self->published.append({details, project, priority, labels});
        // The hand-over comes before the wait, so the form can let go of the report while the send
        // is still running. The result is decided only after the gate opens.
        if (self->handOver) {
            handedOver();
        }
        if (self->holdPublish) {
            co_await qCoro(&self->gate, &Gate::opened);
        }
        co_return self->publishResult;
    }
    // The lambdas keep a plain pointer to this object, so it has to outlive the form that holds
    // them; cleanup() deletes the form first for that reason.
    WithoutJiraActions make() {
        return {[this](IssueDetails d, HandedOver h) { return email(this, d, h); },
                [this](IssueDetails d, HandedOver h) { return save(this, d, h); },
                [this](IssueDetails d, QString p, QuibbetTicketPriority q, QStringList l, HandedOver h) {
                    return publish(this, d, p, q, l, h);
                }};
    }
};

// The control the user sees under `name` (its label or its text), if shown.
template <typename T = QWidget>
T* shown(QWidget* form, const QString& name) {
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        // isVisibleTo() asks whether the widget would show if the form did, so a section the form
        // has hidden is skipped even though its widgets still exist.
        if (widget->accessibleName() == name && widget->isVisibleTo(form)) {
            // A widget with the right name but another type does not end the search, as a label
            // and its field may share a name.
            if (auto* typed = qobject_cast<T*>(widget)) {
                return typed;
            }
        }
    }
    return nullptr;
}

// Takes a QLineEdit or a QPlainTextEdit and nothing else: what is not the first is used as the
// second without a check.
QString textOf(QWidget* field) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        return line->text();
    }
    return qobject_cast<QPlainTextEdit*>(field)->toPlainText();
}

}  // namespace

class TestWithoutJiraForm : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    FakeActions* fake = nullptr;
    WithoutJiraTicketDetails* form = nullptr;
    // Texts the real actions report to the user, such as "Draft saved". The fake actions add
    // nothing here.
    QStringList notices;
    // Handed to the real actions as their widget. It is a member so that it outlives each form
    // opened during a test.
    QWidget reportScreen;
    QList<MethodCall> mailed;
    // What the replaced mail composer answers. It is read at the time of the call, so a test can
    // change it after init().
    MethodReply composerReply = MethodReply::success();
    // The reply is passed by value and so lives in the coroutine's frame, independent of the
    // handler that made the call.
    static QCoro::Task<MethodReply> answer(MethodReply reply) { co_return reply; }

    // Without a draft id a save makes a new draft; with one, the first save goes back into the
    // draft that was opened.
    WithoutJiraActions realActions(std::optional<QString> draftId = std::nullopt) {
        return WithoutJiraReportActions::make(&reportScreen, std::move(draftId),
                                              [this](const QString& text) { notices.append(text); });
    }

    void open(std::optional<IssueDetails> draft = std::nullopt,
              std::optional<WithoutJiraActions> actions = {}) {
        // Replaces the form that init() opened, so a test can call this again with other actions
        // or a draft. Deleting the null pointer of the first call does nothing.
        delete form;
        form = new WithoutJiraTicketDetails(actions ? *actions : fake->make(), draft);
        form->resize(480, 1600);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    // Types at the cursor and does not clear the field first: " edited" typed into "Opened" gives
    // "Opened edited". A failed check in this helper ends only the helper, not the test that
    // called it.
    void type(const QString& field, const QString& text) {
        QWidget* widget = shown(form, field);
        QVERIFY2(widget, qPrintable(field));
        widget->setFocus();
        // Line breaks are sent as the Return key. "\nBrowser: Firefox 128" splits into an empty
        // line and the text, which gives one Return followed by the text.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                QTest::keyClick(widget, Qt::Key_Return);
            }
            QTest::keyClicks(widget, lines[i]);
        }
    }
    void choose(const QString& dropdown, const QString& entry) {
        auto* combo = shown<QComboBox>(form, dropdown);
        QVERIFY2(combo, qPrintable(dropdown));
        const int index = combo->findText(entry);
        QVERIFY2(index >= 0, qPrintable(entry));
        combo->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the
        // user, so it is sent by hand for code that listens to it.
        Q_EMIT combo->activated(index);
    }
    void click(const QString& name) {
        auto* button = shown<QAbstractButton>(form, name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void toBoard() {
        click("Quibbet board");
        // The projects come from the server after the switch. Without this wait the Project list
        // could still be empty when a test takes its first entry.
        QTRY_VERIFY_WITH_TIMEOUT(form->boardProjectsLoaded(), 15000);
    }
    void addScreenshot(const QString& name) {
        // The file is written before the editor joins the set, so whoever reacts to the new
        // attachment finds it on disk. Its content is just the text "png", not a real picture.
        writeFileAtomically(await(UserDirectory::getWorkspaceDirectory()) + "/" + name + ".png", "png");
        Controller::current().add(std::make_shared<ScreenshotEditor>(name, "png"));
    }

private Q_SLOTS:
    void initTestCase() {
        // Fixed because the environment text ends with the version; the tests expect "Quibbet:
        // 1.0.0".
        QCoreApplication::setApplicationVersion("1.0.0");
        QVERIFY(sandbox.start());
        sandbox.useForApp();
        sandbox.createCustomer(kEmail);
        const QJsonObject tokens = sandbox.issueTokens(kEmail);
        // Board requests need a signed-in customer, so both app tokens are stored once for the
        // whole run.
        await(SessionManagerWrapper().setAppToken(tokens.value("appAccessToken").toString()));
        QVERIFY(await(
            SecureStorageManager::instance().setAppRefreshToken(tokens.value("appRefreshToken").toString())));
    }
    void init() {
        // Set before the form opens, since the drafts folder depends on the address.
        AccountService::instance().setSignInEmail(kEmail);
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).removeRecursively();
        sandbox.clearRequests();
        // An injected answer that a test did not use up would otherwise hit the requests of the
        // next one.
        sandbox.control("POST", "/__control/clear-injections");
        Controller::instance().reset();
        notices.clear();
        mailed.clear();
        composerReply = MethodReply::success();
        MethodChannel(NativeEmailSender::kChannelName).setMethodCallHandler([this](MethodCall call) {
            mailed.append(call);
            return answer(composerReply);
        });
        fake = new FakeActions;
        open();
    }
    void cleanup() {
        // The form goes first because its actions point into the fake.
        delete form;
        form = nullptr;
        delete fake;
    }

    // Each row spoils one of the three mandatory fields. Text made of spaces counts as empty.
    void emailModeNeedsProjectTypeAndTitle_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("project of spaces") << "   "
                                           << "Bug"
                                           << "Crash";
        QTest::newRow("no type") << "Web"
                                 << ""
                                 << "Crash";
        QTest::newRow("title of spaces") << "Web"
                                         << "Task"
                                         << "  ";
    }
    void emailModeNeedsProjectTypeAndTitle() {
        QFETCH(QString, project);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        type("Project", project);
        if (!kind.isEmpty()) {
            choose("Type", kind);
        }
        type("Title", title);
        QVERIFY(!form->canSubmit());
        test::DialogCloser closer;
        // Both buttons still react to a click when the form cannot be submitted: each explains
        // what is missing instead of calling its action, hence two dialogs with the same text.
        click("Send issue");
        click("Save to drafts");
        QTRY_COMPARE_WITH_TIMEOUT(closer.closed.size(), 2, 10000);
        for (const QString& text : closer.texts) {
            QCOMPARE(text, QString("Missing mandatory fields|Please fill in Project, Type, and Title."));
        }
        QVERIFY(fake->emailed.isEmpty() && fake->saved.isEmpty());

        // Filling in what was missing enables both buttons.
        type("Project", "Web");
        choose("Type", "Story");
        // Typing adds to what is there, so the title of spaces becomes "  Crash" and the others
        // "CrashCrash". Only being non-blank matters here.
        type("Title", "Crash");
        QVERIFY(form->canSubmit());
        QVERIFY(shown<ui::JiraButton>(form, "Send issue")->isActive());
        QVERIFY(shown<ui::JiraButton>(form, "Save to drafts")->isActive());
    }

    void emailAddressCheck_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no dot after the at sign") << "qa@example" << false;
        QTest::newRow("plain address") << "qa@example.com" << true;
        // The address is optional: an empty one passes, and only one that was typed is checked.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("plus in the name") << "qa+bugs@example.com" << true;
        QTest::newRow("other atom characters") << "o'hara!#$%&*/=?^_`{|}~-x@mail.example.org" << true;
        QTest::newRow("spaces around") << "  qa@example.com " << true;
        QTest::newRow("two at signs") << "qa@@example.com" << false;
        QTest::newRow("space inside") << "q a@example.com" << false;
        QTest::newRow("nothing after the last dot") << "qa@example." << false;
    }
    void emailAddressCheck() {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        type("Project", "Web");
        choose("Type", "Bug");
        type("Title", "Crash");
        type("Email address", address);
        test::DialogCloser closer;
        click("Send issue");
        if (accepted) {
            QTRY_COMPARE_WITH_TIMEOUT(fake->emailed.size(), 1, 10000);
            // The row with spaces around shows that the check ignores them while the record keeps
            // them.
            QCOMPARE(fake->emailed[0].email, address);  // sent as typed: an address is never re-cased
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(
                closer.texts, QStringList{"Invalid email|Please enter a valid email address."}, 10000);
            QVERIFY(fake->emailed.isEmpty());
        }
    }

    void sendIssueBuildsTheRecord() {
        addScreenshot("11");
        addScreenshot("12");
        type("Project", "web shop");
        choose("Type", "Improvement");
        type("Title", "checkout button");
        type("Description", "line one\nline two");
        type("Expected result", "paid");
        type("Actual result", "nothing");
        click("Send issue");
        QTRY_COMPARE_WITH_TIMEOUT(fake->emailed.size(), 1, 10000);
        const IssueDetails sent = fake->emailed[0];
        QCOMPARE(sent.project, QString("Web shop"));
        QCOMPARE(sent.type, QString("Improvement"));
        QCOMPARE(sent.title, QString("Checkout button"));
        // Only the first letter of a text is raised, so the second line keeps its small l. The
        // same rule turns "web shop" into "Web shop".
        QCOMPARE(sent.description, QString("Line one\nline two"));
        QCOMPARE(sent.expectedResult, QString("Paid"));
        QCOMPARE(sent.actualResult, QString("Nothing"));
        QCOMPARE(sent.attachments, (QStringList{"11.png", "12.png"}));
        // With no marker notes the field is absent, which is not the same as the empty string left
        // when a user clears the notes.
        QCOMPARE(sent.annotationNotes, std::nullopt);
        // The fake took the e-mail without calling handedOver, so both screenshots stay in the set
        // and the report stays in the form.
        QCOMPARE(Controller::current().size(), 2);
        QVERIFY(!form->isSending());
    }

    void switchingModesHidesAndKeepsTypeAndEmail() {
        choose("Type", "Bug");
        type("Email address", "qa@example.com");
        toBoard();
        for (const char* hidden : {"Type", "Email address", "Send issue"}) {
            QVERIFY2(!shown(form, hidden), hidden);
        }
        for (const char* visible : {"Project", "Priority", "Labels", "Publish to Quibbet board"}) {
            QVERIFY2(shown(form, visible), visible);
        }
        // Medium is the starting priority, and the form returns to it after each hand-over.
        QCOMPARE(shown<QComboBox>(form, "Priority")->currentText(), QString("Medium"));
        QCOMPARE(shown<QComboBox>(form, "Priority")->count(), 4);
        click("Send via email");
        QCOMPARE(form->mode(), SubmissionMode::email);
        // The fields were only hidden in board mode, so what was entered before the switch is back
        // unchanged.
        QCOMPARE(shown<QComboBox>(form, "Type")->currentText(), QString("Bug"));
        QCOMPARE(textOf(shown(form, "Email address")), QString("qa@example.com"));
        QVERIFY(!shown(form, "Priority"));
        QCOMPARE(sandbox.requestsTo("/api/projects/").size(), 1);

        // Assistive technology toggles a segment instead of clicking it; the
        // chosen one cannot be toggled off.
        shown<QToolButton>(form, "Quibbet board")->toggle();
        QCOMPARE(form->mode(), SubmissionMode::quibbetBoard);
        // A second toggle would uncheck an ordinary checkable button. Here it must leave both the
        // mode and the checked state alone.
        shown<QToolButton>(form, "Quibbet board")->toggle();
        QCOMPARE(form->mode(), SubmissionMode::quibbetBoard);
        QVERIFY(shown<QToolButton>(form, "Quibbet board")->isChecked());
        QVERIFY(!shown<QToolButton>(form, "Send via email")->isChecked());

        // From the keyboard the segments are one stop, and the arrows choose.
        shown<QToolButton>(form, "Quibbet board")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(shown<QToolButton>(form, "Quibbet board"), Qt::Key_Left);
        QTRY_COMPARE(form->mode(), SubmissionMode::email);
        // The focus has to move along with the choice, or the next arrow key would start from a
        // segment that is no longer chosen.
        QVERIFY(shown<QToolButton>(form, "Send via email")->hasFocus());
    }

    void boardProjectsLoadOnceAndRetryAfterAFailure() {
        sandbox.inject({{"path", "/api/projects/"},
                        {"status", 200},
                        {"body", QJsonObject{{"message", "m"}, {"data", QJsonArray()}}}});
        test::DialogCloser closer;
        click("Quibbet board");
        QTRY_COMPARE_WITH_TIMEOUT(closer.closed, QStringList{"No Projects Available"}, 15000);
        QCOMPARE(closer.texts[0],
                 QString("No Projects Available|You don't have any projects on your Quibbet board. "
                         "Please create a project first on the Quibbet web dashboard."));
        // An answer with status 200 but no projects counts as not loaded. That is what lets the
        // next switch to board mode ask again.
        QVERIFY(!form->boardProjectsLoaded());
        QCOMPARE(shown<QComboBox>(form, "Project")->count(), 0);

        click("Send via email");
        toBoard();  // chosen again: tried again, and loaded
        QVERIFY(shown<QComboBox>(form, "Project")->count() > 0);
        click("Send via email");
        click("Quibbet board");
        // Board mode was chosen three times: the first got the empty list, the second loaded the
        // projects, the third used them without a request. The single closed dialog confirms that
        // only the first one complained.
        QCOMPARE(sandbox.requestsTo("/api/projects/").size(), 2);
        QCOMPARE(closer.closed.size(), 1);
    }

    void publishShowsTheOverlayAndLetsGoOnlyWhenHandedOver() {
        addScreenshot("21");
        toBoard();
        type("Title", "Broken upload");
        // The title alone is not enough: in board mode no project is chosen for the user, even
        // when the list is filled.
        QVERIFY(!form->canSubmit());
        choose("Project", shown<QComboBox>(form, "Project")->itemText(0));
        choose("Priority", "High");
        shown<QLineEdit>(form, "Labels")->setFocus();
        QTest::keyClicks(shown<QLineEdit>(form, "Labels"), "ui");
        // Return turns the typed text into a label; until then it is only text in the line.
        QTest::keyClick(shown<QLineEdit>(form, "Labels"), Qt::Key_Return);
        QCOMPARE(form->labels(), QStringList{"ui"});
        QVERIFY(form->canSubmit());

        // Refused before anything was kept: the form keeps the report.
        fake->holdPublish = true;
        fake->publishResult = false;
        click("Publish to Quibbet board");
        // The action now waits at the gate, so the sending state holds still while the overlay is
        // checked.
        QTRY_VERIFY_WITH_TIMEOUT(form->isSending(), 10000);
        auto* overlay = form->findChild<SendingOverlay*>();
        QVERIFY(overlay->isVisible());
        // The overlay has to cover the whole form, so that nothing underneath can be clicked
        // during a send.
        QCOMPARE(overlay->geometry(), form->rect());
        // These names refer into the list. They are used before the second publish, whose append
        // may move the elements.
        const auto& [details, project, priority, labels] = fake->published[0];
        QCOMPARE(details.title, QString("Broken upload"));
        QCOMPARE(project, form->boardProjectId().value());
        QCOMPARE(priority, QuibbetTicketPriority::high);
        QCOMPARE(labels, QStringList{"ui"});
        Q_EMIT fake->gate.opened();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isSending(), 10000);
        QVERIFY(!overlay->isVisible());
        QCOMPARE(form->details().title, QString("Broken upload"));
        QCOMPARE(Controller::current().size(), 1);

        // Kept and handed over: the form lets go at once, whatever the board
        // answers later.
        fake->handOver = true;
        // The refused report is still filled in, so it can be sent again without typing.
        // publishResult is still false, which shows that a late refusal does not bring back a
        // report that was handed over.
        click("Publish to Quibbet board");
        QTRY_COMPARE_WITH_TIMEOUT(fake->published.size(), 2, 10000);
        QVERIFY(form->isSending());
        // The attachments leave the set at the hand-over, while the send itself is still waiting
        // at the gate.
        QVERIFY(Controller::current().isEmpty());
        Q_EMIT fake->gate.opened();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isSending(), 10000);
        verifyEmptied();
        QCOMPARE(form->boardProjectId(), std::nullopt);
        QCOMPARE(form->priority(), QuibbetTicketPriority::medium);
        QCOMPARE(form->labels(), QStringList{});
        QCOMPARE(form->mode(), SubmissionMode::quibbetBoard);
        // The loaded projects stay for the next report, but the choice among them does not.
        QCOMPARE(shown<QComboBox>(form, "Project")->currentIndex(), -1);
        QVERIFY(form->boardProjectsLoaded());
        QCOMPARE(textOf(shown(form, "Title")), QString());
    }

    void saveToDraftsInBoardModeStoresNoBoardFields() {
        open(std::nullopt, realActions());
        addScreenshot("31");
        toBoard();
        type("Title", "Saved for later");
        test::DialogCloser closer;
        click("Save to drafts");
        // Type is not asked for here, since board mode hides that field; the message names only
        // Project and Title.
        QTRY_COMPARE_WITH_TIMEOUT(
            closer.texts,
            QStringList{"Missing mandatory fields|Please select a Project and fill in the Title."}, 10000);
        QVERIFY(WithoutJiraDraftManager::listDrafts().isEmpty());

        choose("Project", shown<QComboBox>(form, "Project")->itemText(0));
        choose("Priority", "Blocker");
        click("Save to drafts");
        QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{"Draft saved"}, 10000);
        const QList<WithoutJiraLoadedDraft> drafts = WithoutJiraDraftManager::listDrafts();
        QCOMPARE(drafts.size(), 1);
        QCOMPARE(drafts[0].details.title, QString("Saved for later"));
        QCOMPARE(drafts[0].details.attachments, QStringList{"31.png"});
        const QJsonObject stored = json::parseObject(
            readWholeFile(WithoutJiraDraftManager::draftsFolder() + "/" + drafts[0].id + ".json"));
        // QJsonObject returns its keys sorted, so this list is alphabetical and not the order in
        // the file. The priority chosen above must not appear among them.
        QCOMPARE(stored.keys(),
                 (QStringList{"actualResult", "attachments", "createdAt", "description", "email",
                              "environment", "expectedResult", "id", "project", "title", "type"}));
        // Saved: the form and the attachment set are empty, the mode stays.
        verifyEmptied();
        QVERIFY(Controller::current().isEmpty());
        QCOMPARE(form->mode(), SubmissionMode::quibbetBoard);
        QCOMPARE(form->priority(), QuibbetTicketPriority::medium);
        QVERIFY(!shown(form, "Attachments"));
    }

    void failedSaveKeepsTheReport() {
        open(std::nullopt, realActions());
        // Called before any draft is saved, because the name can only be blocked while no folder
        // has taken it.
        blockDraftsFolder();
        addScreenshot("41");
        type("Project", "Web");
        choose("Type", "Bug");
        type("Title", "Keep me");
        click("Save to drafts");
        QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{"Failed to save draft"}, 10000);
        QCOMPARE(form->details().title, QString("Keep me"));
        QCOMPARE(form->details().attachments, QStringList{"41.png"});
        // Checks the visible field as well as the record, so the report must not be lost on screen
        // either.
        QCOMPARE(textOf(shown(form, "Title")), QString("Keep me"));
    }

    // Refused before the report was kept: it stays on screen as it was, with
    // the reason, and nothing claims it is in Drafts.
    void refusedHandOverKeepsTheReport_data() {
        QTest::addColumn<bool>("board");
        QTest::addColumn<bool>("redacted");  // else the drafts folder cannot be written
        QTest::addColumn<QString>("reason");
        // Only a part of the message is given, since the test looks for it inside the text shown.
        const QString unwritable = "could not be kept in Drafts";
        QTest::newRow("mail, redacted screenshot") << false << true << redactedImageMissingMessage();
        QTest::newRow("board, redacted screenshot") << true << true << redactedImageMissingMessage();
        QTest::newRow("board, unwritable drafts") << true << false << unwritable;
    }
    void refusedHandOverKeepsTheReport() {
        QFETCH(bool, board);
        QFETCH(bool, redacted);
        QFETCH(QString, reason);
        open(std::nullopt, realActions());
        addScreenshot("61");
        if (redacted) {
            // The editor state placed beside 61.png stands for a screenshot with redactions, but
            // no redacted picture is written. Sending must stop there, as the plain file would
            // show what was covered.
            writeFileAtomically(await(UserDirectory::getWorkspaceDirectory()) + "/61.json",
                                test::kRedactedEditorState);
        } else {
            blockDraftsFolder();
        }
        if (board) {
            toBoard();
            choose("Project", shown<QComboBox>(form, "Project")->itemText(0));
        } else {
            type("Project", "Web");
            choose("Type", "Bug");
        }
        type("Title", "Keep me");
        test::DialogCloser closer;
        click(board ? "Publish to Quibbet board" : "Send issue");
        // The reason may come as a notice or as a dialog, depending on the action. Both are
        // accepted here and joined below.
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty() || !closer.texts.isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isSending(), 10000);
        const QString told = (notices + closer.texts).join('\n');
        QVERIFY2(told.contains(reason), qPrintable(told));
        QVERIFY2(!told.contains("is kept in Drafts"), qPrintable(told));
        QCOMPARE(form->details().title, QString("Keep me"));
        QCOMPARE(form->details().attachments, QStringList{"61.png"});
        QCOMPARE(Controller::current().size(), 1);
        // Counts files under the drafts folders of any address, because listDrafts() could come
        // back empty simply because the folder is blocked.
        QVERIFY(draftFiles().isEmpty());
        QVERIFY(sandbox.requestsTo("/api/tickets/create").isEmpty());
        QVERIFY(mailed.isEmpty());
    }

    // "Send issue" only opens a message the user may never send: the form
    // keeps the report whole, whether the composer opened or not.
    void sendIssueKeepsTheReport_data() {
        QTest::addColumn<bool>("composerOpens");
        QTest::newRow("composer opens") << true;
        QTest::newRow("composer fails") << false;
    }
    void sendIssueKeepsTheReport() {
        QFETCH(bool, composerOpens);
        composerReply = composerOpens ? MethodReply::success() : MethodReply::error("FAILED", "no composer");
        open(std::nullopt, realActions());
        addScreenshot("71");
        type("Project", "Web");
        choose("Type", "Bug");
        type("Title", "Mail me");
        test::DialogCloser closer;
        click("Send issue");
        QTRY_COMPARE_WITH_TIMEOUT(mailed.size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isSending(), 10000);
        const QString workspace = await(UserDirectory::getWorkspaceDirectory());
        // The composer gets full paths into the workspace, while the record itself holds only file
        // names.
        QCOMPARE(mailed[0].arguments.toMap()["attachments"].toStringList(),
                 QStringList{workspace + "/71.png"});
        QCOMPARE(Controller::current().size(), 1);
        QCOMPARE(form->details().title, QString("Mail me"));
        // The mail program may read the file long after the click, so sending must neither move
        // nor delete it.
        QVERIFY(QFile::exists(workspace + "/71.png"));
        QVERIFY(WithoutJiraDraftManager::listDrafts().isEmpty());
        QCOMPARE(closer.closed,
                 composerOpens ? QStringList{} : QStringList{"Failed to open email client"});
    }

    void savingAnOpenedDraftTwiceKeepsTheSecondReportApart() {
        const QString draftId =
            WithoutJiraDraftManager::saveDraft(IssueDetails{"Web", "Bug", "", "Opened", "", "", "", {}, {}});
        IssueDetails opened = WithoutJiraDraftManager::listDrafts()[0].details;
        open(opened, realActions(draftId));
        QCOMPARE(textOf(shown(form, "Title")), QString("Opened"));
        QCOMPARE(shown<QComboBox>(form, "Type")->currentText(), QString("Bug"));
        // This save goes into the opened draft and empties the form, which must then forget the
        // draft's id. If the id were used again, the next report would overwrite "Opened edited"
        // and only one title would be left.
        type("Title", " edited");
        click("Save to drafts");
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        type("Project", "Web");
        choose("Type", "Task");
        type("Title", "Next report");
        click("Save to drafts");
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 10000);
        QStringList titles;
        for (const WithoutJiraLoadedDraft& draft : WithoutJiraDraftManager::listDrafts()) {
            titles.append(draft.details.title);
        }
        // Sorted so that the comparison does not depend on the order in which the drafts are
        // listed.
        titles.sort();
        QCOMPARE(titles, (QStringList{"Next report", "Opened edited"}));
    }

    void annotationNotesFollowTheMarkerNotes() {
        Report& set = Controller::current();
        addScreenshot("81");
        addScreenshot("82");
        QVERIFY(!shown(form, "Annotation notes"));
        // The outer key is the position of the attachment counted from 0, the text counts from 1:
        // key 1 becomes "Attachment 2". The inner numbers are those of the markers and stay as
        // they are.
        set.setMarkerNotes({{1, {{1, "Button hidden"}, {2, "Wrong colour"}}}});
        QCOMPARE(form->annotationNotes(), QString("\nAttachment 2\n  1. Button hidden\n  2. Wrong colour"));
        auto* notes = shown<QPlainTextEdit>(form, "Annotation notes");
        QVERIFY(notes);
        QCOMPARE(notes->toPlainText(), *form->annotationNotes());

        // Emptied by hand: the field goes until the marker notes change.
        notes->setFocus();
        notes->selectAll();
        QTest::keyClick(notes, Qt::Key_Delete);
        QVERIFY(!shown(form, "Annotation notes"));
        // Clearing leaves an empty string, not an absent value, so the form can tell that the user
        // removed the notes. The new marker notes below replace that edit.
        QCOMPARE(form->annotationNotes(), QString());
        set.setMarkerNotes({{0, {{1, "Typo"}}}});
        QCOMPARE(textOf(shown(form, "Annotation notes")), QString("Attachment 1\n  1. Typo"));
    }

    void attachmentsAreListed() {
        QVERIFY(!shown(form, "Attachments"));
        addScreenshot("51");
        addScreenshot("52");
        QTRY_COMPARE_WITH_TIMEOUT(listedAttachments(), QString("• 51.png\n• 52.png"), 10000);
        Controller::current().removeAt(0);
        Controller::current().add(std::make_shared<VideoPlayer>("53", "mov"));
        // The list follows the order of the set: after the first entry is removed, the new video
        // goes to the end.
        QTRY_COMPARE_WITH_TIMEOUT(listedAttachments(), QString("• 52.png\n• 53.mov"), 10000);
    }

    // The report's environment, filled in for the user: as they leave it
    // (edited, removed), it ends the message or the ticket.
    void environmentGoesWithTheReport_data() {
        QTest::addColumn<bool>("board");
        QTest::addColumn<QString>("change");
        QTest::newRow("e-mail, as filled in") << false << "";
        QTest::newRow("e-mail, edited") << false << "edit";
        QTest::newRow("e-mail, removed") << false << "remove";
        QTest::newRow("board, edited") << true << "edit";
        QTest::newRow("board, removed") << true << "remove";
    }
    void environmentGoesWithTheReport() {
        QFETCH(bool, board);
        QFETCH(QString, change);
        // Set before open(), because the form fills in its environment when it is made. The form
        // from init() was opened without it.
        Controller::current().setCapturedApplication(WindowApplication{"Firefox", "Checkout – Acme Shop"});
        open(std::nullopt, realActions());
        auto* field = shown<QPlainTextEdit>(form, "Environment");
        QVERIFY(field);
        const QString filled = field->toPlainText();
        // Only the end is compared, as the lines before it describe the machine the test runs on.
        QVERIFY2(
            filled.endsWith("\nQuibbet: 1.0.0\nCaptured application: Firefox — \"Checkout – Acme Shop\""),
            qPrintable(filled));
        QCOMPARE(form->environment(), filled);
        QString expected = filled;
        if (change == "edit") {
            // type() writes at the cursor, which must stand at the end for the new line to follow
            // the filled-in text.
            field->moveCursor(QTextCursor::End);
            type("Environment", "\nBrowser: Firefox 128");
            expected += "\nBrowser: Firefox 128";
        } else if (change == "remove") {
            click("Remove environment");
            QVERIFY(!shown(form, "Environment"));
            QVERIFY(shown(form, "Add environment"));
        }
        QCOMPARE(form->environment(), change == "remove" ? std::nullopt : std::optional<QString>(expected));

        QString sent;
        if (board) {
            toBoard();
            choose("Project", shown<QComboBox>(form, "Project")->itemText(0));
            type("Title", "Upload fails");
            click("Publish to Quibbet board");
            QTRY_COMPARE_WITH_TIMEOUT(sandbox.requestsTo("/api/tickets/create").size(), 1, 15000);
            sent = QJsonDocument::fromJson(
                       sandbox.requestsTo("/api/tickets/create")[0].toObject()["body"].toString().toUtf8())
                       .object()["description"]
                       .toString();
            // One line covers both cases: an edited environment must end the description, a
            // removed one must not be there. For the removed case expected still holds the
            // filled-in text.
            QCOMPARE(sent.endsWith("\n\nEnvironment:\n" + expected), change != "remove");
            // Handed over: the next report is this machine's now, with nothing captured yet.
            QTRY_VERIFY_WITH_TIMEOUT(!form->isSending(), 15000);
            // The captured application belonged to the published report. If it stayed, the next
            // ticket would name a program that has nothing to do with it.
            QVERIFY(form->environment() && !form->environment()->contains("Captured application"));
            QVERIFY(shown(form, "Environment"));
        } else {
            type("Project", "Web");
            choose("Type", "Bug");
            type("Title", "Mail me");
            click("Send issue");
            QTRY_COMPARE_WITH_TIMEOUT(mailed.size(), 1, 10000);
            sent = mailed[0].arguments.toMap()["body"].toString();
            QCOMPARE(sent.endsWith("\nEnvironment:\n" + expected + "\n"), change != "remove");
        }
        // Guards the heading as well: with the environment removed, not even an empty section may
        // be left behind.
        QCOMPARE(sent.contains("Environment:"), change != "remove");
    }

    // A draft shows the environment it was saved with, not this machine's of
    // now; one saved without it stays without until the user adds one.
    void draftKeepsItsEnvironment_data() {
        QTest::addColumn<bool>("removed");
        QTest::newRow("saved with an edited environment") << false;
        QTest::newRow("saved with the environment removed") << true;
    }
    void draftKeepsItsEnvironment() {
        QFETCH(bool, removed);
        open(std::nullopt, realActions());
        type("Project", "Web");
        choose("Type", "Bug");
        type("Title", "Saved for later");
        // Kept to compare against twice: after the save the form must show this text again, and so
        // must adding an environment to a draft that had none.
        const QString fresh = form->environment().value_or(QString());
        if (removed) {
            click("Remove environment");
        } else {
            shown<QPlainTextEdit>(form, "Environment")->moveCursor(QTextCursor::End);
            type("Environment", "\nSeen on the office laptop");
        }
        click("Save to drafts");
        QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{"Draft saved"}, 10000);
        QCOMPARE(form->environment(), fresh);  // the next report's, made afresh
        const QList<WithoutJiraLoadedDraft> drafts = WithoutJiraDraftManager::listDrafts();
        QCOMPARE(drafts.size(), 1);
        const std::optional<QString> saved =
            removed ? std::nullopt : std::optional<QString>(fresh + "\nSeen on the office laptop");
        QCOMPARE(drafts[0].details.environment, saved);

        // The form is made anew from the stored draft, so what it shows can come only from the
        // file and not from fields left over.
        open(drafts[0].details, realActions(drafts[0].id));
        QCOMPARE(form->environment(), saved);
        if (removed) {
            QVERIFY(!shown(form, "Environment"));
            click("Add environment");
            // Adding an environment to such a draft fills in the text of this machine, since the
            // draft has no text to restore.
            QCOMPARE(form->environment(), fresh);
        }
        QCOMPARE(textOf(shown(form, "Environment")), *form->environment());
        QCOMPARE(form->details().environment, form->environment());
    }

private:
    // The form after a hand-over: every field empty but the environment of
    // the next report.
    void verifyEmptied() {
        QVERIFY(form->environment() && !form->environment()->isEmpty());
        IssueDetails empty;
        // Taken from the form itself, so the comparison covers the remaining fields without
        // knowing this machine's text. Priority, labels and the board project are not in the
        // record and are checked where they matter.
        empty.environment = form->environment();
        QCOMPARE(form->details(), empty);
    }
    // A file where the drafts folder should be: no draft can be written.
    static void blockDraftsFolder() {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The parent folder has to exist first. The file then takes the place of the account's
        // folder, so creating that folder fails and every save with it.
        QDir().mkpath(documents + "/quibbet_without_jira_drafts");
        writeFileAtomically(documents + "/quibbet_without_jira_drafts/" + kEmail, "in the way");
    }
    // Every draft file, wherever it is under the drafts folders.
    static QStringList draftFiles() {
        QStringList files;
        // Goes through the subfolders too, because each sign-in address has its own. If the drafts
        // folder does not exist, the loop finds nothing and the list stays empty.
        QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                            "/quibbet_without_jira_drafts",
                        {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(it.next());
        }
        return files;
    }
    // The lines under "Attachments", or nothing while the section is hidden.
    QString listedAttachments() {
        QWidget* section = shown(form, "Attachments");
        // The section holds more than one label, its heading included; the last one carries the
        // lines with the file names.
        return section ? section->findChildren<QLabel*>().last()->text() : QString();
    }
};

QUIBBET_TEST_MAIN(TestWithoutJiraForm)
#include "tst_without_jira_form.moc"
