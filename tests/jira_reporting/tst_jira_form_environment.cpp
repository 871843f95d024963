#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/json.h"
#include "form_fixture.h"
#include "jira/create_screen.h"
#include "jira/jira_publisher.h"
#include "test_main.h"
#include "ui/form_controls.h"

using namespace quibbet;
using namespace quibbet::test;

namespace {

// The ids 10000 and 10004 have to agree with the project given to f.reset() in init() and with the
// ids in the draft test. An injected screen at another path would not be the one the form loads.
const QString kScreenPath = "/ex/jira/" + kAcme + "/rest/api/3/issue/createmeta/10000/issuetypes/10004";
const QString kCreatePath = "/ex/jira/" + kAcme + "/rest/api/3/issue";
// 9001 is the id of the IssueTarget that sentWhereTheProjectTakesIt() sets; change both together.
const QString kCommentPath = "/ex/jira/" + kAcme + "/rest/api/3/issue/9001/comment";

// Fixed answers let the tests spell out the expected text: osVersion() becomes "Operating system:
// Debian GNU/Linux 12 (bookworm)", while desktopName() and sessionType() share the line "Desktop:
// GNOME (X11, …)".
struct FixedDevice : DeviceInfoService {
    QString hardwareModel() const override { return "ThinkPad X1"; }
    QString osVersion() const override { return "Debian GNU/Linux 12 (bookworm)"; }
    QString desktopName() const override { return "GNOME"; }
    QString sessionType() const override { return "X11"; }
};

// Builds one entry of a create screen reply. The schema type is "string" except for the two keys
// that are types of their own: "summary" gives type "string" with system "summary", "project"
// gives type "project" with system "project".
QJsonObject screenField(const QString& key, const QString& name, bool required) {
    return {{"fieldId", key},
            {"key", key},
            {"name", name},
            {"required", required},
            {"hasDefaultValue", false},
            {"operations", QJsonArray{"set"}},
            {"schema", QJsonObject{{"type", key == "issuetype" || key == "project" ? key : "string"},
                                   {"system", key}}}};
}

// WEB's bug screen as a project that keeps the environment in Jira's own
// field has it (none of the sandbox's projects does).
void offerEnvironmentField(SandboxProcess& sandbox, bool required = false) {
    const QJsonArray fields{
        screenField("summary", "Summary", true), screenField("issuetype", "Issue Type", true),
        screenField("project", "Project", true), screenField("description", "Description", false),
        screenField("environment", "Environment", required)};
    // The total equals the number of fields, 5, and stays below maxResults, so this one page is
    // the complete screen.
    const QJsonObject screen{
        {"startAt", 0}, {"maxResults", 50}, {"total", fields.size()}, {"fields", fields}};
    sandbox.inject({{"path", kScreenPath},
                    {"status", 200},
                    {"body", QString::fromUtf8(QJsonDocument(screen).toJson())},
                    {"count", 20}});
}

// The recorded request holds its body as a string, which is parsed again here. Text that is not a
// JSON object gives an empty object, so lookups on it find nothing instead of failing.
QJsonObject bodyOf(const QJsonValue& request) {
    return QJsonDocument::fromJson(request.toObject()["body"].toString().toUtf8()).object();
}

// The text of each paragraph of a document, its text nodes joined.
QStringList paragraphTexts(const QJsonObject& document) {
    // One entry is added per paragraph, also for one without content, which gives an empty string.
    // Positions in the list therefore match positions in the document, which the check for "right
    // before the footer" relies on.
    QStringList texts;
    for (const QJsonValue& paragraph : document["content"].toArray()) {
        QString text;
        for (const QJsonValue& node : paragraph["content"].toArray()) {
            text += node["text"].toString();
        }
        texts.append(text);
    }
    return texts;
}

// Look the editor up again after each press of the remove button: the tests expect null while the
// environment is removed, and a pointer taken earlier need not be the editor that is shown after
// it is added back.
QPlainTextEdit* environmentField(QWidget* form) {
    return child<QPlainTextEdit>(form, "Environment");
}

}  // namespace

// The report's "Environment" on the Jira form: filled in, the user's to edit
// or remove, kept in drafts, and sent where the project takes it.
class TestJiraFormEnvironment : public QObject {
    Q_OBJECT
    JiraFormFixture f;

    // Opens the form on the fixture's project and waits until it has settled, so tests don't read
    // values that are still loading. A draft is handed over together with the id "1"; without a
    // draft both stay empty.
    TicketJiraDetails* openSettled(JiraFormHandlers handlers = {},
                                   std::optional<IssueFields> draft = std::nullopt) {
        TicketJiraDetails* form =
            f.open(f.acme, std::move(handlers), draft, draft ? std::optional<QString>("1") : std::nullopt);
        // QTRY_VERIFY leaves its function with a plain return when it fails, which would not
        // compile in a function that returns a pointer, hence the lambda. A timeout marks the test
        // as failed, but the form is still returned and the caller runs on.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        }();
        return form;
    }

private Q_SLOTS:
    // Version and device service are set before any form is opened, because the filled-in text is
    // made from them: "1.0.0" comes back as the line "Quibbet: 1.0.0".
    void initTestCase() {
        QCoreApplication::setApplicationVersion("1.0.0");
        PlatformServices::instance().setDeviceInfoService(std::make_unique<FixedDevice>());
        QVERIFY(f.start());
    }
    // Qt Test runs this before every test function and every data row, so each starts from the
    // same project.
    void init() { f.reset(f.acme, QStringLiteral("10000")); }
    void cleanup() { f.nav.stop(); }
    // The controller and the platform services are singletons that outlive this object, so what
    // the tests put into them is taken out here.
    void cleanupTestCase() {
        Controller::instance().reset();
        PlatformServices::instance().reset();
    }

    void filledInEditedRemovedAndBroughtBack() {
        Controller::current().setCapturedApplication(WindowApplication{"Firefox", "Checkout – Acme Shop"});
        TicketJiraDetails* form = openSettled();
        QPlainTextEdit* field = environmentField(form);
        QVERIFY(field);
        const QString filled = field->toPlainText();
        // Only the start and the end are compared literally. The part between "Screens: 1 — " and
        // " at 100 %" describes the screen of the platform the test runs on.
        QVERIFY2(filled.startsWith("Operating system: Debian GNU/Linux 12 (bookworm)\n"
                                   "Desktop: GNOME (X11, Qt platform offscreen)\nScreens: 1 — "),
                 qPrintable(filled));
        QVERIFY2(filled.endsWith(
                     " at 100 %\nQuibbet: 1.0.0\nCaptured application: Firefox — \"Checkout – Acme Shop\""),
                 qPrintable(filled));
        QCOMPARE(form->environment(), filled);
        QVERIFY(!form->hasChanges());  // filled in for the user, not by them

        // Real key events are used so that the change counts as the user's. With the cursor at the
        // end, Return and the typed words add exactly "\nBrowser: Firefox 128" to the filled-in
        // text.
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, "Browser: Firefox 128");
        const QString edited = filled + "\nBrowser: Firefox 128";
        QCOMPARE(form->environment(), edited);
        QVERIFY(form->hasChanges());
        // A capture now does not overwrite what the user wrote.
        QSignalSpy added(&Controller::instance(), &Controller::changes);
        Controller::current().setCapturedApplication(WindowApplication{"gimp", "Untitled"});
        Controller::current().add(std::make_shared<ScreenshotEditor>("shot1", QByteArray("x")));
        // The wait makes the next comparison mean something: without it the text would be
        // unchanged simply because the form had not yet heard of the capture. wait() counts
        // signals emitted while it runs, so the change has to arrive from the event loop after
        // add() has returned.
        QVERIFY(added.wait(5000));
        QCOMPARE(field->toPlainText(), edited);

        // From the keyboard: the button takes it out, and brings it back as it was.
        auto* remove = child<QPushButton>(form, "Remove environment");
        QVERIFY(remove);
        remove->setFocus(Qt::TabFocusReason);
        // Space presses the focused button. It stays the same button and changes its accessible
        // name to "Add environment", so the pointer remains usable while a lookup by the old name
        // would find nothing.
        QTest::keyClick(remove, Qt::Key_Space);
        QVERIFY(!environmentField(form));
        // Removed is nullopt, which is not the same as an empty text.
        QCOMPARE(form->environment(), std::nullopt);
        QCOMPARE(remove->accessibleName(), QString("Add environment"));
        QVERIFY(remove->hasFocus());
        QVERIFY(form->hasChanges());
        QTest::keyClick(remove, Qt::Key_Space);
        QVERIFY(environmentField(form));
        // The user's edited text comes back, not a newly made one that would lack the Firefox
        // line.
        QCOMPARE(environmentField(form)->toPlainText(), edited);
        QVERIFY(environmentField(form)->hasFocus());
        QCOMPARE(form->environment(), edited);
        QCOMPARE(remove->accessibleName(), QString("Remove environment"));
    }

    // The text the form made follows the report's captures while nobody has
    // touched it: a screenshot added later names its application.
    void followsTheCaptureWhileUntouched() {
        TicketJiraDetails* form = openSettled();
        // Establishes the starting point: if the line were already there, the check after the
        // capture would prove nothing.
        QVERIFY(!environmentField(form)->toPlainText().contains("Captured application"));
        Controller::current().setCapturedApplication(WindowApplication{"Firefox", "Checkout – Acme Shop"});
        Controller::current().add(std::make_shared<ScreenshotEditor>("shot2", QByteArray("x")));
        // The form updates its text after the controller reports the change, so the check is
        // retried until the new last line appears.
        QTRY_VERIFY(environmentField(form)->toPlainText().endsWith(
            "\nCaptured application: Firefox — \"Checkout – Acme Shop\""));
        QCOMPARE(form->environment(), environmentField(form)->toPlainText());
        // Text the form rewrote by itself must not count as an edit, or closing an untouched form
        // would look like losing work.
        QVERIFY(!form->hasChanges());
    }

    // What Jira receives: the project's own "environment" field when its
    // create screen has one, else the end of the description before the
    // footer; nothing once removed. A comment on an existing issue carries
    // it in its text.
    void sentWhereTheProjectTakesIt_data() {
        // The columns are independent switches: whether the create screen offers the field, what
        // the user does with the text ("" for nothing), and whether the report goes to an existing
        // issue.
        QTest::addColumn<bool>("screenHasIt");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("addTo");
        QTest::newRow("no such field: the end of the description") << false << "" << false;
        QTest::newRow("no such field, edited") << false << "edit" << false;
        QTest::newRow("no such field, removed") << false << "remove" << false;
        QTest::newRow("the environment field") << true << "" << false;
        QTest::newRow("the environment field, edited") << true << "edit" << false;
        QTest::newRow("the environment field, removed") << true << "remove" << false;
        // The screen has the field here on purpose, to show that a comment carries the text even
        // when the project has a place for it.
        QTest::newRow("added to an existing issue: the comment") << true << "" << true;
    }
    void sentWhereTheProjectTakesIt() {
        QFETCH(bool, screenHasIt);
        QFETCH(QString, change);
        QFETCH(bool, addTo);
        if (screenHasIt) {
            offerEnvironmentField(f.sandbox);
            // The sandbox's WEB has no such field and would refuse it, as Jira does.
            f.sandbox.inject(
                {{"path", kCreatePath},
                 {"method", "POST"},
                 {"status", 201},
                 {"body", QJsonObject{{"id", "10999"},
                                      {"key", "WEB-999"},
                                      {"self", "https://acme.atlassian.net/rest/api/3/issue/10999"}}}});
        }
        // Both outcomes of the publisher, a normal end and a caught exception, set this flag, so
        // the wait below finishes in either case. An exception is only logged; the row is decided
        // by what the sandbox received.
        bool ended = false;
        JiraFormHandlers handlers;
        handlers.publish = [&ended](Issue issue, std::optional<Sprint> sprint,
                                    std::optional<IssueTarget> target) -> QCoro::Task<bool> {
            try {
                co_await JiraPublisher::publishToJira(issue, {}, {}, sprint, std::nullopt, std::nullopt,
                                                      target);
            } catch (const std::exception& error) {
                qWarning() << "The publication stopped:" << error.what();
            }
            ended = true;
            co_return true;
        };
        TicketJiraDetails* form = openSettled(std::move(handlers));
        if (screenHasIt) {
            // Waiting for the screen's fields keeps the loop below from passing over an empty
            // list.
            QTRY_VERIFY_WITH_TIMEOUT(settled(form) && !form->screenFields().isEmpty(), 15000);
            // One editor of it: the form's own, not a second one among the screen's fields.
            for (const CreateScreenField& field : form->extraFields()) {
                QVERIFY(field.key != "environment");
            }
            // Counts by accessible name and visibility, so a second editor shown under the same
            // label would give 2.
            int editors = 0;
            for (QPlainTextEdit* edit : form->findChildren<QPlainTextEdit*>()) {
                editors += edit->accessibleName() == "Environment" && edit->isVisibleTo(form) ? 1 : 0;
            }
            QCOMPARE(editors, 1);
        }
        QTest::keyClicks(child<QLineEdit>(form, "Summary"), "Checkout fails");
        QTest::keyClicks(child<QPlainTextEdit>(form, "Description"), "Steps");
        // Taken before the change, so the row without one expects the filled-in text. A missing
        // environment becomes an empty string, which the next check rejects.
        QString expected = form->environment().value_or(QString());
        QVERIFY(expected.contains("Operating system: Debian GNU/Linux 12 (bookworm)"));
        if (change == "edit") {
            environmentField(form)->setPlainText("Kiosk build 7");
            expected = "Kiosk build 7";
        } else if (change == "remove") {
            child<QPushButton>(form, "Remove environment")->click();
        }
        if (addTo) {
            form->setAddTo(IssueTarget{"9001", "WEB-1", "Checkout fails with an expired card"});
        }
        auto* publish = child<ui::JiraButton>(form, "Publish to Jira");
        // The button becomes active some time after the typing, so the click has to wait for it.
        QTRY_VERIFY(publish->isActive());
        QTest::mouseClick(publish, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ended, 15000);

        // Other methods may use the same path, so only POST requests are kept. Exactly one must
        // remain: two would mean the report was published twice, and none would leave nothing to
        // read at sent[0].
        QJsonArray sent;
        for (const QJsonValue& request : f.sandbox.requestsTo(addTo ? kCommentPath : kCreatePath)) {
            if (request["method"].toString() == "POST") {
                sent.append(request);
            }
        }
        QCOMPARE(sent.size(), 1);
        // The document sits in "fields.description" of a create request but in "body" of a
        // comment, which has no "fields" at all.
        const QJsonObject fields = bodyOf(sent[0])["fields"].toObject();
        const QStringList paragraphs =
            paragraphTexts(addTo ? bodyOf(sent[0])["body"].toObject() : fields["description"].toObject());
        QCOMPARE(paragraphs.first(), QString("Steps"));
        QVERIFY(paragraphs.last().startsWith("\n\nReported from: "));  // the footer stays last
        // indexOf() matches a whole paragraph, heading and text together, and gives -1 when there
        // is none. With "Steps", "Environment:\nKiosk build 7" and the footer, the size is 3 and
        // the index 1, which is size - 2.
        const qsizetype inDescription = paragraphs.indexOf("Environment:\n" + expected);
        if (change == "remove") {
            QVERIFY(!fields.contains("environment"));
            QCOMPARE(inDescription, -1);
            // Looks through all paragraphs, so the text can't have slipped in under another form
            // than the one searched for above.
            QVERIFY(!paragraphs.join('\n').contains("Operating system"));
        } else if (screenHasIt && !addTo) {
            QCOMPARE(fields["environment"].toObject(), paragraphsDocument(expected));
            QCOMPARE(inDescription, -1);
        } else {
            QVERIFY(!fields.contains("environment"));
            QCOMPARE(inDescription, paragraphs.size() - 2);  // right before the footer
        }
    }

    // A project that requires the environment: publishing waits for one.
    void requiredEnvironmentMustStay() {
        offerEnvironmentField(f.sandbox, true);
        TicketJiraDetails* form = openSettled();
        QTRY_VERIFY_WITH_TIMEOUT(settled(form) && !form->screenFields().isEmpty(), 15000);
        QTest::keyClicks(child<QLineEdit>(form, "Summary"), "Checkout fails");
        // The summary is all that had to be typed: the form has already filled in the environment,
        // and the description is not required.
        QVERIFY(form->canPublish());
        child<QPushButton>(form, "Remove environment")->click();
        QVERIFY(!form->canPublish());
        QCOMPARE(form->missingFields(true), QStringList{"Environment"});
        // The button goes by its other name now that the environment is removed.
        child<QPushButton>(form, "Add environment")->click();
        QVERIFY(form->canPublish());
    }

    // A draft shows the text it was saved with, not this machine's of now;
    // one saved without stays without until the user adds one.
    void draftKeepsItsEnvironment_data() {
        QTest::addColumn<std::optional<QString>>("saved");
        QTest::addColumn<bool>("screenHasIt");
        // The saved value has two meanings: a text is shown as it is, nullopt records that the
        // user removed the environment. Haiku differs from the fixed device's Debian, so a text
        // made afresh would be noticed.
        QTest::newRow("saved with one")
            << std::optional<QString>("Operating system: Haiku R1\nScreens: 1") << false;
        QTest::newRow("saved with it removed") << std::optional<QString>() << false;
        QTest::newRow("a publication's draft, Jira's field filled in")
            << std::optional<QString>("Operating system: Haiku R1") << true;
    }
    void draftKeepsItsEnvironment() {
        QFETCH(std::optional<QString>, saved);
        QFETCH(bool, screenHasIt);
        if (screenHasIt) {
            offerEnvironmentField(f.sandbox);
        }
        IssueFields fields;
        fields.projectId = "10000";
        fields.issueTypeId = "10004";
        fields.summary = "Checkout fails";
        fields.description = IssueDescription::fromText("Steps");
        fields.environment = saved;
        if (screenHasIt) {
            // Reads *saved, so a row may set screenHasIt only if it also has a saved text. The
            // draft then holds the environment twice, as text and as Jira's document.
            fields.extra.insert("environment", paragraphsDocument(*saved));
        }
        // Through the draft file, as the drafts screen opens it.
        Draft draft;
        draft.issueFields = fields;
        // Writing and parsing the JSON also shows that nullopt survives the file and does not come
        // back as an empty text.
        const Draft read = Draft::fromJson(json::parseObject(draft.toJson()));
        TicketJiraDetails* form = openSettled({}, read.issueFields);
        if (screenHasIt) {
            QTRY_VERIFY_WITH_TIMEOUT(settled(form) && !form->screenFields().isEmpty(), 15000);
        }
        QCOMPARE(form->environment(), saved);
        QVERIFY(!form->hasChanges());
        QVERIFY2(form->droppedDraftValues().isEmpty(), qPrintable(form->droppedDraftValues().join(", ")));
        // The form's own editor takes over Jira's value: it is neither reported as dropped nor
        // kept as an extra value beside the text.
        QVERIFY(!form->extraValues().contains("environment"));
        QCOMPARE(form->createDraft().issueFields.environment, saved);
        // The rest concerns the draft whose environment was removed.
        if (saved) {
            QCOMPARE(environmentField(form)->toPlainText(), *saved);
            return;
        }
        QVERIFY(!environmentField(form));
        child<QPushButton>(form, "Add environment")->click();
        // With nothing saved to bring back, adding makes the text from the current device. Unlike
        // the automatic filling of a new form, this is the user's act and counts as a change.
        QVERIFY(form->environment() && form->environment()->startsWith("Operating system: Debian"));
        QCOMPARE(environmentField(form)->toPlainText(), *form->environment());
        QVERIFY(form->hasChanges());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// after it.
QUIBBET_TEST_MAIN(TestJiraFormEnvironment)
#include "tst_jira_form_environment.moc"
