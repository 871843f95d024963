/*
 * Checks how the Jira form turns a project's create screen into input controls and their values
 * into a create request. Each test resets the shared fixture to the company project, opens the
 * form against the sandbox and finds a field's control by its Jira key. Values are followed from
 * the control to the issue's extra fields, the request JSON and, through a draft, back into a new
 * form. Other tests cover what stops publishing: empty required fields, errors Jira returned, and
 * a required field the form can't set.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "attachments/user_directory.h"
#include "core/json.h"
#include "form_fixture.h"
#include "jira/jira_publisher.h"
#include "jira_reporting/screen_field_inputs.h"
#include "test_main.h"
#include "ui/form_controls.h"

using namespace quibbet;
using namespace quibbet::test;

namespace {

// The same id is written out in the create screen path that
// requiredFieldThatCannotBeSetBlocksPublishing() injects.
const QString kOps = QStringLiteral("10003");

// QJsonDocument accepts only an array or an object at the top, so the text is wrapped in brackets
// and the first element taken. That lets plain values such as 3.5 or "b812" be written as they
// are; broken text gives an undefined value.
QJsonValue parsed(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

// The report the company project's bug screen needs, filled in.
QJsonObject requiredValues() {
    // One valid value for each of the four required fields, in the shape a draft keeps. The person
    // has a displayName here, while a create request carries just the accountId.
    return parsed(R"({"components":[{"id":"10101"}],"customfield_10040":{"id":"10201"},
        "customfield_10041":[{"accountId":"60a1b2c3d4e5f60718293a4b","displayName":"Dana Developer"}],
        "duedate":"2026-12-24"})")
        .toObject();
}

// Builds the fields without checking them against the screen, so a test can pass values that don't
// fit or leave required ones out.
IssueFields opsBug(const QJsonObject& extra) {
    IssueFields fields;
    fields.projectId = kOps;
    fields.issueTypeId = QStringLiteral("10004");
    fields.summary = QStringLiteral("Checkout fails");
    fields.description = IssueDescription::fromText(QString());
    fields.extra = extra;
    return fields;
}

}  // namespace

// The company project's bug screen on the Jira form: every field of the
// create screen shown by its kind, the required ones named when empty,
// Jira's answer shown on the field it names, values kept in drafts.
class TestJiraFormFields : public QObject {
    Q_OBJECT
    JiraFormFixture f;

    // Every call resets the fixture before opening, so a test that opens a second form has to take
    // what it needs from the first one beforehand. State that is still there afterwards, such as
    // an opened "More fields", was remembered outside the form.
    TicketJiraDetails* openOps(std::optional<IssueFields> draft = std::nullopt) {
        f.reset(f.acme, kOps);
        TicketJiraDetails* form =
            f.open(f.acme, {}, draft, draft ? std::optional<QString>("1") : std::nullopt);
        // Waiting for the panel too means input() can find fields as soon as this returns. The
        // lambda gives the macro a void function to return from.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(settled(form) && form->extraFieldsPanel(), 15000);
        }();
        return form;
    }

    // Gives null while the form has no panel of extra fields; the tests call it after waiting for
    // the panel.
    static ScreenFieldInput* input(TicketJiraDetails* form, const QString& key) {
        return form->extraFieldsPanel() ? form->extraFieldsPanel()->input(key) : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(f.start()); }

    void companyBugShowsItsScreen() {
        TicketJiraDetails* form = openOps();
        // Every field beyond the form's own, in the screen's order.
        const QList<CreateScreenField> extra = form->extraFields();
        // The 52 extra fields are split below into 4 that are shown at once and 48 that wait
        // behind "More fields".
        QCOMPARE(extra.size(), 52);
        QCOMPARE(extra.first().key, QString("components"));
        QStringList visible, hidden;
        // isVisibleTo(form) asks whether a control would show along with the form, so the result
        // tells which fields the form hid itself, whatever the state of the window.
        for (ScreenFieldInput* shown : form->extraFieldsPanel()->inputs()) {
            (shown->isVisibleTo(form) ? visible : hidden) << shown->field().name;
        }
        // The fields shown at first are exactly the required ones, the same four that the dialog
        // names further down.
        QCOMPARE(visible, (QStringList{"Components", "Severity", "Affected customers", "Due date"}));
        QCOMPARE(hidden.size(), 48);
        // The priorities are the project's scheme, Medium first chosen.
        QStringList priorities;
        for (const IssuePriority& priority : form->priorities()) {
            priorities << priority.name.value_or(QString());
        }
        QCOMPARE(priorities, (QStringList{"High", "Medium", "Low"}));
        QCOMPARE(form->selectedPriority()->id, std::optional<QString>("3"));
        // The list came with the create screen: no request went to Jira's general list of
        // priorities, which could offer some the project doesn't take.
        QVERIFY(f.sandbox.requestsTo("/ex/jira/" + kAcme + "/rest/api/3/priority").isEmpty());
        // Without the required ones, publishing is off and names them.
        QTest::keyClicks(child<QLineEdit>(form, "Summary"), "checkout fails");
        // Saving a draft asks less than publishing: the empty required fields block only the
        // latter.
        QVERIFY(form->canSave());
        QVERIFY(!form->canPublish());
        // The button still reacts while publishing is off, so that the click can explain what is
        // missing.
        QTest::mouseClick(child<ui::JiraButton>(form, "Publish to Jira"), Qt::LeftButton);
        const SeenDialog seen = answerDialog(form);
        QCOMPARE(seen.title, QString("Missing mandatory fields"));
        QCOMPARE(
            seen.message,
            QString(
                "Please complete Components, Severity, Affected customers and Due date before submitting."));
        // The attempt to publish also marks the field itself, so the message is still there once
        // the dialog is gone.
        QCOMPARE(input(form, "customfield_10040")->error(), QString("Severity is required."));
        // "More fields" opens the optional ones and is remembered for the project.
        auto* more = child<QPushButton>(form, "More fields");
        more->click();
        QVERIFY(input(form, "customfield_10042")->isVisibleTo(form));
        TicketJiraDetails* again = openOps();
        QVERIFY(input(again, "customfield_10042")->isVisibleTo(again));
        // A second click closes the section again. The choice outlives a reset, so this also puts
        // back the state later tests start from.
        child<QPushButton>(again, "More fields")->click();
        TicketJiraDetails* third = openOps();
        QVERIFY(!input(third, "customfield_10042")->isVisibleTo(third));
    }

    // Each kind of field, set as a user sets it: the value the create request
    // carries, and the same value and control after a draft round trip.
    void valuesByKind_data() {
        // Each row is entered by its label and expected by its id: picking "Major" must send
        // {"id":"10201"}. The JSON is written out by hand, so the form's own conversion is not
        // used to check itself.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("entered");  // what the user types or picks
        QTest::addColumn<QString>("sent");     // JSON of the request's member
        QTest::newRow("single select") << "customfield_10040"
                                       << "Major"
                                       << R"({"id":"10201"})";
        QTest::newRow("components") << "components"
                                    << "Payments"
                                    << R"([{"id":"10101"}])";
        QTest::newRow("check boxes") << "customfield_10047"
                                     << "Safari"
                                     << R"([{"id":"10502"}])";
        // The slash separates the levels of the two boxes; the chosen second level is nested as
        // "child" in the first.
        QTest::newRow("cascading") << "customfield_10042"
                                   << "Desktop/macOS"
                                   << R"({"id":"10300","child":{"id":"10302"}})";
        QTest::newRow("number") << "customfield_10043"
                                << "3.5"
                                << "3.5";
        QTest::newRow("URL") << "customfield_10044"
                             << "https://support.acme.example/t/42"
                             << R"("https://support.acme.example/t/42")";
        QTest::newRow("text") << "customfield_10046"
                              << "b812"
                              << R"("b812")";
        // The blank line between the two texts becomes a paragraph of its own without content, so
        // the document has three paragraphs.
        QTest::newRow("multi-line text as a document")
            << "customfield_10045"
            << "Open the cart\n\nPay"
            << R"({"type":"doc","version":1,"content":[{"type":"paragraph","content":[{"type":"text","text":)"
               R"("Open the cart"}]},{"type":"paragraph"},{"type":"paragraph","content":[{"type":"text",)"
               R"("text":"Pay"}]}]})";
        QTest::newRow("date") << "duedate"
                              << "2026-12-24"
                              << R"("2026-12-24")";
        QTest::newRow("labels") << "customfield_10050"
                                << "eu"
                                << R"(["eu"])";
    }
    void valuesByKind() {
        QFETCH(QString, key);
        QFETCH(QString, entered);
        QFETCH(QString, sent);
        TicketJiraDetails* form = openOps();
        // Optional fields start out hidden, and a field has to be shown before keys are typed into
        // it.
        form->extraFieldsPanel()->reveal(key);
        ScreenFieldInput* field = input(form, key);
        QVERIFY(field);
        // The order of these branches matters. A QDateEdit has a line edit inside it, and a label
        // input may have one too, so both are excluded here; otherwise the text would be typed
        // into the inner editor and their own branches would not be reached.
        if (auto* line = field->findChild<QLineEdit*>();
            line && field->field().kind != FieldKind::Labels && !field->findChild<QDateEdit*>()) {
            QTest::keyClicks(line, entered);
        } else if (auto* text = field->findChild<QPlainTextEdit*>()) {
            text->setPlainText(entered);
        } else if (auto* date = field->findChild<QDateEdit*>()) {
            date->setDate(QDate::fromString(entered, Qt::ISODate));
        } else if (field->field().kind == FieldKind::Labels) {
            auto* labels = field->findChild<ui::JiraLabelInput*>();
            labels->addLabel(entered);
        } else if (field->field().kind == FieldKind::MultiSelect) {
            // Each option of a multi-select is a check box named after it, so the entered text is
            // the name to look for.
            child<QCheckBox>(field, entered)->click();
        } else {
            // A single select is the case with one level: "Major" gives one part and uses the
            // first box, "Desktop/macOS" gives two. The levels go from the top down, so the second
            // is looked up after the first has been chosen.
            const QStringList levels = entered.split('/');
            const QList<QComboBox*> boxes = field->findChildren<QComboBox*>();
            for (int level = 0; level < levels.size(); ++level) {
                const int index = boxes[level]->findText(levels[level]);
                // findText() gives -1 for an unknown text. Entry 0 is refused as well, so the
                // choice differs from the first entry of the box.
                QVERIFY(index > 0);
                boxes[level]->setCurrentIndex(index);
                // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by
                // the user, so the signal is sent by hand to stand for one.
                Q_EMIT boxes[level]->activated(index);
            }
        }
        // Comparing parsed values rather than text keeps the order of the members and the spacing
        // out of it.
        const QJsonValue expected = parsed(qPrintable(sent));
        QCOMPARE(form->createIssue().issueFields.extra.value(key), expected);
        QVERIFY(form->hasChanges());
        // The value is checked a second time in the serialized request, since it could be right in
        // the issue and still be lost or wrapped differently when written.
        const QJsonObject body =
            QJsonDocument::fromJson(form->createIssue().toJson()).object()["fields"].toObject();
        QCOMPARE(body.value(key), expected);

        // Saved and opened again: the value, in its control.
        const Draft read = Draft::fromJson(json::parseObject(form->createDraft().toJson()));
        // Checked before the form is opened again, which tells a fault in the draft's JSON from
        // one in filling the controls.
        QCOMPARE(read.issueFields.extra.value(key), expected);
        TicketJiraDetails* reopened = openOps(read.issueFields);
        QCOMPARE(reopened->extraValues().value(key), expected);
        // Filling controls from a draft sets them by code and must not count as the user's edit.
        QVERIFY(!reopened->hasChanges());
        QVERIFY2(reopened->droppedDraftValues().isEmpty(),
                 qPrintable(reopened->droppedDraftValues().join(",")));
    }

    void peopleAreFoundAsTheUserTypes() {
        TicketJiraDetails* form = openOps();
        ScreenFieldInput* customers = input(form, "customfield_10041");
        auto* line = customers->findChild<QLineEdit*>();
        QTest::keyClicks(line, "dan");
        // The completer may be attached to the line edit or merely be a child of the input, so
        // both places are tried.
        auto* completer = line->completer() ? line->completer() : customers->findChild<QCompleter*>();
        QVERIFY(completer);
        // The matches come from a request to the sandbox, so the list fills some time after the
        // typing.
        QTRY_COMPARE_WITH_TIMEOUT(completer->model()->rowCount(), 1, 10000);
        QCOMPARE(completer->model()->index(0, 0).data().toString(), QString("Dana Developer"));
        // Stands for picking the entry from the popup.
        Q_EMIT completer->activated(completer->model()->index(0, 0));
        const QJsonObject body =
            QJsonDocument::fromJson(form->createIssue().toJson()).object()["fields"].toObject();
        // Only the accountId is sent; the name shown to the user stays out of the request.
        QCOMPARE(body.value("customfield_10041"), parsed(R"([{"accountId":"60a1b2c3d4e5f60718293a4b"}])"));
        QVERIFY(child<QPushButton>(customers, "Remove Dana Developer"));
        const QJsonArray searches = f.sandbox.requestsTo("/ex/jira/" + kAcme + "/rest/api/3/user/search");
        // Typing three letters may cause more than one search, so the last is compared: it has to
        // hold the complete text "dan" and ask for at most 10 people.
        QCOMPARE(searches.last().toObject()["query"].toString(), QString("query=dan&maxResults=10"));
    }

    // A draft from before the screen changed keeps what still fits and says
    // what it left out; a draft of an older program has no such values.
    void draftValuesThatNoLongerFit() {
        QJsonObject extra = requiredValues();
        extra.insert("customfield_10040", parsed(R"({"id":"99"})"));  // an option since removed
        extra.insert("customfield_10999", "gone");                    // a field since removed
        TicketJiraDetails* form = openOps(opsBug(extra));
        // A field the screen still has is listed by its name, Severity; one it no longer has is
        // known only by its key.
        QCOMPARE(form->droppedDraftValues(), (QStringList{"Severity", "customfield_10999"}));
        QVERIFY(!form->extraValues().contains("customfield_10040"));
        // A bad value does not take the others with it: the due date from the same draft is kept.
        QCOMPARE(form->extraValues().value("duedate"), QJsonValue("2026-12-24"));
        // The user has to be told as well, so some visible label must list both dropped fields
        // together.
        bool noted = false;
        for (QLabel* label : form->findChildren<QLabel*>()) {
            noted =
                noted || (label->isVisibleTo(form) && label->text().contains("Severity, customfield_10999"));
        }
        QVERIFY(noted);

        // This draft is written without the "extraFields" member. Reading it must give no extra
        // values, and writing it again must not add the member.
        const QJsonObject older = json::parseObject(opsBug({}).toJson());
        const Draft read = Draft::fromJson(QJsonObject{{"publishable", true},
                                                       {"fields", older},
                                                       {"attachments", QJsonArray()},
                                                       {"oneTwoThreeEntries", QJsonValue::Null}});
        QVERIFY(read.issueFields.extra.isEmpty());
        QVERIFY(!QJsonDocument::fromJson(read.toJson()).object().contains("extraFields"));
    }

    // Jira refuses the create with errors by field: the draft keeps them, and
    // the form opened from it shows each under its field and the others above.
    void jiraErrorsLandOnTheirFields() {
        f.reset(f.acme, kOps);
        // The publisher is called directly with the required fields empty, since the form would
        // stop such a report before it reached Jira.
        Issue issue{opsBug({})};
        // Set in the handler and checked after it: without an exception the handler's checks would
        // be skipped and the test would go on as if Jira had refused.
        bool refused = false;
        QString draftName;
        try {
            await(JiraPublisher::publishToJira(issue, {}, {}));
        } catch (const PublishingStopped& stopped) {
            refused = true;
            draftName = stopped.stop().draftName;
            QCOMPARE(stopped.stop().stage, PublishingStop::Stage::NotCreated);
            QVERIFY(stopped.stop().keptInDraft);
            QCOMPARE(stopped.stop().fieldErrors.value("customfield_10040").toString(),
                     QString("Severity is required."));
            QVERIFY(stopped.reason().contains("Components is required."));
        }
        QVERIFY(refused);
        const QString folder = await(UserDirectory::getDraftsDirectory());
        QFile file(folder + "/" + draftName + ".json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Draft kept = Draft::fromJson(json::parseObject(file.readAll()));
        // QJsonObject gives its keys in sorted order, so the expected list is alphabetical and not
        // in the order of the screen.
        QCOMPARE(kept.publishing->fieldErrors.keys(),
                 (QStringList{"components", "customfield_10040", "customfield_10041", "duedate"}));

        TicketJiraDetails* form = openOps(kept.issueFields);
        // One error belongs to a field in the panel and one, "reporter", has no input there. The
        // first must go under its field, the second into a note above, marked "Jira: ".
        form->setFieldErrors(
            QJsonObject{{"duedate", "Due date is required."}, {"reporter", "Reporter is wrong."}});
        QCOMPARE(input(form, "duedate")->error(), QString("Due date is required."));
        QStringList notes;
        // The list must hold just the reporter's note, which shows that the due date's error is
        // not repeated above.
        for (QLabel* label : form->findChildren<QLabel*>()) {
            if (label->isVisibleTo(form) && label->text().startsWith("Jira")) {
                notes << label->text();
            }
        }
        QCOMPARE(notes, QStringList{"Jira: Reporter is wrong."});
        // Fixing the field takes Jira's word off it.
        input(form, "duedate")->findChild<QDateEdit*>()->setDate(QDate(2026, 12, 24));
        QVERIFY(input(form, "duedate")->error().isEmpty());
        // The refused report left a real draft file behind, which is removed so that it doesn't
        // stay in the drafts folder.
        QFile::remove(file.fileName());
    }

    // A field Jira requires that cannot be set from here: shown read-only,
    // and publishing stops with its name instead of being refused by Jira.
    void requiredFieldThatCannotBeSetBlocksPublishing() {
        f.reset(f.acme, kOps);
        // The smallest screen that shows the case: the three fields the form handles itself, and
        // Team, which is required, has no default and has a schema type the form offers no control
        // for.
        const QJsonObject screen{{"startAt", 0}, {"maxResults", 50}, {"total", 4}, {"fields", parsed(R"([
                {"fieldId":"summary","key":"summary","name":"Summary","required":true,"hasDefaultValue":false,
                 "schema":{"type":"string","system":"summary"},"operations":["set"]},
                {"fieldId":"issuetype","key":"issuetype","name":"Issue Type","required":true,
                 "hasDefaultValue":false,"schema":{"type":"issuetype","system":"issuetype"},"operations":[]},
                {"fieldId":"project","key":"project","name":"Project","required":true,"hasDefaultValue":false,
                 "schema":{"type":"project","system":"project"},"operations":["set"]},
                {"fieldId":"customfield_10051","key":"customfield_10051","name":"Team","required":true,
                 "hasDefaultValue":false,"operations":["set"],
                 "schema":{"type":"team","custom":"com.atlassian.jira.plugin.system.customfieldtypes:atlassian-team",
                           "customId":10051}}])")}};
        f.sandbox.inject(
            {{"path", QString("/ex/jira/" + kAcme + "/rest/api/3/issue/createmeta/10003/issuetypes/10004")},
             {"status", 200},
             {"body", QString::fromUtf8(QJsonDocument(screen).toJson())},
             {"count", 2}});
        // Opened directly because openOps() would reset the fixture once more after the screen was
        // injected.
        TicketJiraDetails* form = f.open(f.acme);
        QTRY_VERIFY_WITH_TIMEOUT(settled(form) && form->extraFieldsPanel(), 15000);
        QCOMPARE(input(form, "customfield_10051")->field().kind, FieldKind::Unsupported);
        QVERIFY(child<QLabel>(form, "Team: This field can't be set from Quibbet"));
        // With the summary filled in, Team is the one thing left that can stop publishing.
        QTest::keyClicks(child<QLineEdit>(form, "Summary"), "checkout fails");
        QVERIFY(!form->canPublish());
        QTest::mouseClick(child<ui::JiraButton>(form, "Publish to Jira"), Qt::LeftButton);
        const SeenDialog seen = answerDialog(form);
        // A different dialog from the one for missing fields: the user can't complete this field
        // here, so asking for it would lead nowhere.
        QCOMPARE(seen.title, QString("Can't publish to this project"));
        QVERIFY2(seen.message.startsWith("Team can't be set from Quibbet"), qPrintable(seen.message));
        // No request at all may have reached the create path, which shows that the form stopped by
        // itself and didn't wait for Jira to refuse.
        QVERIFY(f.sandbox.requestsTo("/ex/jira/" + kAcme + "/rest/api/3/issue").isEmpty());
    }

    // The controller is shared by the whole process, so it is cleared once after the last test.
    void cleanupTestCase() { Controller::instance().reset(); }
};

QUIBBET_TEST_MAIN(TestJiraFormFields)
#include "tst_jira_form_fields.moc"
