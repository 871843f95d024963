/*
 * Drives the Jira report form the way a user would and checks both what the form object reports
 * and what its widgets show. Each test opens a form through the shared fixture, waits until it has
 * settled, then types, clicks or emits a selector's signal and looks at the outcome. Outcomes are
 * read from the form, the process-wide Controller, the route list, the sandbox's request log or
 * the drafts folder on disk. Loading, saving, discarding and publishing finish through the event
 * loop, so their results are waited for before they are compared. Controller, the drafts folder
 * and the waiting discarded reports outlive a single form, so tests that fill them also rely on
 * them being emptied again.
 */
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <csignal>

#include "attachments/user_directory.h"
#include "core/async.h"
#include "core/file_io.h"
#include "core/json.h"
#include "core/route_names.h"
#include "form_fixture.h"
#include "jira_reporting/discarded_report.h"
#include "jira_reporting/jira_functions.h"
#include "test_main.h"
#include "ui/form_controls.h"

using namespace quibbet;
using namespace quibbet::test;

namespace {

// The ids are ones the sandbox knows: type 10005 shows as Task, priority 2 as High and kDana as
// Dana Developer. The labels a and b are also the baseline that labelsCountAsASet compares with,
// so changing them here changes that table's meaning.
IssueFields draftFields(const QString& projectId) {
    IssueFields fields;
    fields.projectId = projectId;
    fields.summary = QStringLiteral("Checkout fails");
    fields.issueTypeId = QStringLiteral("10005");
    fields.description = IssueDescription::fromText(QStringLiteral("Steps to reproduce"));
    fields.labels = {QStringLiteral("a"), QStringLiteral("b")};
    fields.priorityId = QStringLiteral("2");
    fields.assigneeId = std::optional<QString>(kDana);
    return fields;
}

// Waits for the asynchronous lookup to end, so tests can use the path inside ordinary expressions.
QString workspaceFolder() {
    return await(UserDirectory::getWorkspaceDirectory());
}

// Gives bare file names, not paths. A missing drafts folder yields an empty list, so "no folder"
// and "no drafts" look the same to callers.
QStringList draftFiles() {
    return QDir(workspaceFolder() + QStringLiteral("/drafts")).entryList(QDir::Files);
}

// Takes the address of the caller's pointer because the handlers must exist before the form does.
// The caller sets the pointer right after opening the form, and the handler reads it only when a
// save runs, so the pointer variable has to outlive the form.
JiraFormHandlers savingHandlers(QPointer<QWidget>* screen) {
    return {{}, [screen](Draft draft, bool) {
                return JiraFunctions::saveToDrafts(*screen, draft, std::nullopt);
            }};
}

}  // namespace

// One fixture serves the whole class. Qt Test calls init() and cleanup() around every data row,
// not just every function, so each row starts from a fresh reset.
class TestJiraForm : public QObject {
    Q_OBJECT
    JiraFormFixture f;

private Q_SLOTS:
    void initTestCase() {
        // Short enough to wait for, long enough to press Undo in.
        DiscardedReport::setUndoTime(std::chrono::milliseconds(300));
        // If this fails, Qt Test skips all the test functions instead of running them without a
        // started fixture.
        QVERIFY(f.start());
    }
    // Project 10000 is the stored default unless a test calls reset() again with something else.
    // That is why most tests find a project already chosen.
    void init() { f.reset(f.acme, QStringLiteral("10000")); }
    // Qt Test also runs this after a failed check, so a test that returns early still has its
    // navigation stopped.
    void cleanup() { f.nav.stop(); }

    void newReportOpensWithThePreferredProjectAndDefaults() {
        TicketJiraDetails* form = f.open(f.acme);
        // Checked before the event loop gets a turn: the form must count as loading from the
        // moment it is opened.
        QVERIFY(form->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        QCOMPARE(form->selectedProject()->id, std::optional<QString>("10000"));
        QVERIFY(form->isDefaultProject());
        QCOMPARE(form->selectedIssueType()->name, std::optional<QString>("Bug"));
        QCOMPARE(form->selectedPriority()->name, std::optional<QString>("Medium"));
        QVERIFY(form->priorityApplies());
        // Project, type and priority have been filled in by now, but the summary is still empty,
        // and that alone keeps both actions off.
        QVERIFY(!form->canPublish() && !form->canSave());
        QCOMPARE(form->members().size(), 3);
        QVERIFY(form->sprints().size() >= 4);
        QVERIFY(form->labelSuggestions().contains("crash"));
        // What the user sees: the project with its default box ticked, every field.
        auto* project = child<ui::ImageComboBox>(form, "Project");
        QVERIFY(project);
        QCOMPARE(project->currentText(), QString("Web Storefront"));
        auto* box = form->findChild<QCheckBox*>();
        QVERIFY(box->isChecked() && box->isEnabled());
        for (const char* name :
             {"Type", "Summary", "Description", "Labels", "Assignee", "Priorities", "Sprints"}) {
            QVERIFY2(child<QWidget>(form, name), name);
        }
        QVERIFY(!child<QWidget>(form, "Annotation notes"));  // no marker notes
        QCOMPARE(child<ui::ImageComboBox>(form, "Priorities")->currentText(), QString("Medium"));
        QCOMPARE(child<ui::ImageComboBox>(form, "Assignee")->currentText(), QString("Unassigned"));
        QCOMPARE(child<ui::ImageComboBox>(form, "Sprints")->currentText(), QString("Backlog"));
        // The automatic choices are where the form starts, not changes.
        QVERIFY(!f.changes.isEmpty());
        QVERIFY(!form->hasChanges());
        // last() needs a list with something in it, which the check on f.changes above makes
        // certain.
        QCOMPARE(f.changes.last(), false);
        // Pictures come in for every entry.
        QTRY_COMPARE_WITH_TIMEOUT(project->loadingCount(), 0, 10000);
        // An icon may still be missing while pictures load, so this comes after the loading count
        // has reached zero.
        QVERIFY(!project->itemIcon(0).isNull());
    }

    // The rows hold only the kind of failure. The path is added in the test, because both rows hit
    // the same project search request.
    void projectsThatCannotBeReadSayWhyAndOfferRetry_data() {
        QTest::addColumn<QJsonObject>("injection");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << QJsonObject{{"status", 500}}
                                 << "Jira refused to list the projects of Acme.";
        QTest::newRow("no answer") << QJsonObject{{"hangUp", true}, {"count", 2}}
                                   << "No connection to Jira. Check your network.";
    }
    // The form is opened while the request fails, then the failure is lifted and the same form has
    // to recover through Retry, without being opened again.
    void projectsThatCannotBeReadSayWhyAndOfferRetry() {
        QFETCH(QJsonObject, injection);
        QFETCH(QString, reason);
        injection["path"] = QString("/ex/jira/" + kAcme + "/rest/api/3/project/search");
        f.sandbox.inject(injection);
        TicketJiraDetails* form = f.open(f.acme);
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        QCOMPARE(form->projectsFailure(), std::optional<QString>(reason));
        QStringList shown;
        for (QLabel* label : form->findChildren<QLabel*>()) {
            // isVisibleTo() ignores whether the form itself is on screen but leaves out labels
            // hidden inside it, so a text that is present but hidden cannot satisfy the check
            // below.
            if (label->isVisibleTo(form)) {
                shown << label->text();
            }
        }
        QVERIFY2(shown.contains("Couldn't load your Jira projects") && shown.contains(reason),
                 qPrintable(shown.join(" | ")));
        QVERIFY(!child<ui::ImageComboBox>(form, "Project"));
        // Jira is back: Retry brings the projects and the fields.
        f.sandbox.control("POST", "/__control/clear-injections");
        QAbstractButton* retry = child<QAbstractButton>(form, "Retry");
        QVERIFY(retry);
        retry->click();
        // The form already counted as settled before the click, so settling alone would not prove
        // that the retry ran. The project box appearing does, and only then is it useful to wait
        // for the fields.
        QTRY_VERIFY_WITH_TIMEOUT(child<ui::ImageComboBox>(form, "Project"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        QVERIFY(!form->projectsFailure());
        QVERIFY(!child<QAbstractButton>(form, "Retry"));
        QVERIFY(child<QWidget>(form, "Summary"));
    }

    // The box is ticked only when the stored default equals the draft's own project, 10000. With
    // 10002 stored, the draft still opens on 10000 and the box stays clear.
    void draftOpensWithItsOwnValues_data() {
        QTest::addColumn<QString>("storedDefault");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("its project is the default") << "10000" << true;
        QTest::newRow("another default") << "10002" << false;
        QTest::newRow("no default") << "" << false;
    }
    // A draft's values win over the stored default and over the defaults a new report gets:
    // priority is High here, not Medium, and the type is Task, not Bug.
    void draftOpensWithItsOwnValues() {
        QFETCH(QString, storedDefault);
        QFETCH(bool, ticked);
        f.reset(f.acme, storedDefault);
        // IssueFields is filled without a sprint, so the sprint is handed to the form as a
        // separate argument. All its members take part in the comparison below.
        const Sprint sprint{22, "https://acme.example/rest/agile/1.0/sprint/22", "active", "Release 1.1"};
        TicketJiraDetails* form =
            f.open(f.acme, {}, draftFields("10000"), QString("1718000000000000"), sprint);
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        QCOMPARE(form->selectedProject()->id, std::optional<QString>("10000"));
        QCOMPARE(form->isDefaultProject(), ticked);
        QCOMPARE(form->findChild<QCheckBox*>()->isChecked(), ticked);
        QCOMPARE(form->selectedIssueType()->id, std::optional<QString>("10005"));
        QCOMPARE(form->selectedPriority()->id, std::optional<QString>("2"));
        QCOMPARE(form->selectedAssignee()->accountId, std::optional<QString>(kDana));
        QCOMPARE(form->selectedSprint(), std::optional<Sprint>(sprint));
        QCOMPARE(form->labels(), QStringList({"a", "b"}));
        // The draft brings its own summary, so both actions are available without any typing.
        QVERIFY(form->canPublish() && form->canSave());
        QCOMPARE(qobject_cast<QLineEdit*>(child<QLineEdit>(form, "Summary"))->text(),
                 QString("Checkout fails"));
        QCOMPARE(child<QPlainTextEdit>(form, "Description")->toPlainText(), QString("Steps to reproduce"));
        QCOMPARE(child<ui::ImageComboBox>(form, "Type")->currentText(), QString("Task"));
        QCOMPARE(child<ui::ImageComboBox>(form, "Assignee")->currentText(), QString("Dana Developer"));
        QCOMPARE(child<ui::ImageComboBox>(form, "Priorities")->currentText(), QString("High"));
        QCOMPARE(child<ui::ImageComboBox>(form, "Sprints")->currentText(), QString("Release 1.1"));
        // The draft as opened is the baseline for changes, even though its values differ from
        // those of a new report.
        QVERIFY(!form->hasChanges());
    }

    void defaultBoxStoresThePreferredProject() {
        // Replaces the default set by init(), so the form opens with no project chosen.
        f.reset(f.acme, std::nullopt);
        TicketJiraDetails* form = f.open(f.acme);
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        // Nothing chosen yet: no fields, and the box cannot be ticked.
        QVERIFY(!form->selectedProject());
        QVERIFY(!child<QWidget>(form, "Summary"));
        auto* box = form->findChild<QCheckBox*>();
        QVERIFY(box);
        QVERIFY(!box->isEnabled());

        // Choosing a project by keyboard, then ticking the box, stores it.
        auto* project = child<ui::ImageComboBox>(form, "Project");
        project->setFocus();
        // No entry is current yet, so Down moves to the first one, project 10000.
        QTest::keyClick(project, Qt::Key_Down);
        QTRY_VERIFY_WITH_TIMEOUT(settled(form) && form->selectedProject(), 15000);
        QCOMPARE(form->selectedProject()->id, std::optional<QString>("10000"));
        // Choosing a project does not store it. Only ticking the box does, so the preference is
        // unchanged at this point.
        QCOMPARE(f.preferred(), std::optional<QString>(""));
        QVERIFY(box->isEnabled());
        box->click();
        // The preference is written asynchronously after the click, hence the retrying comparison.
        QTRY_COMPARE(f.preferred(), std::optional<QString>("10000"));
        box->click();
        QTRY_COMPARE(f.preferred(), std::optional<QString>(""));

        // With the box unticked, choosing another project clears a stored default.
        await(SecureStorageManager::instance().setPrefProject("10000", kClientId, kAcme));
        // The signal is emitted by hand because QComboBox sends activated() only for user actions;
        // setCurrentIndex() would not send it. Entry 1 is project 10001.
        Q_EMIT project->activated(1);
        QTRY_VERIFY_WITH_TIMEOUT(settled(form) && form->selectedProject()->id == "10001", 15000);
        QTRY_COMPARE(f.preferred(), std::optional<QString>(""));
        // A project without a priority field hides the priorities.
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        QVERIFY(!form->priorityApplies());
        QVERIFY(!child<QWidget>(form, "Priorities"));
        // The form opened without a project, so having one chosen now counts as a change.
        QVERIFY(form->hasChanges());
    }

    void shortOrBlankSummaryKeepsBothButtonsOff_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("two letters") << "ab";
        QTest::newRow("three spaces") << "   ";
    }
    void shortOrBlankSummaryKeepsBothButtonsOff() {
        QFETCH(QString, typed);
        TicketJiraDetails* form = f.open(f.acme);
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        auto* summary = child<QLineEdit>(form, "Summary");
        QTest::keyClicks(summary, typed);
        // The field raises the first letter, so "ab" reads back as "Ab". Three spaces have no
        // letter to raise and stay as typed, but they still count as no summary.
        QCOMPARE(summary->text(), typed == "ab" ? QString("Ab") : typed);
        QVERIFY(!form->canPublish() && !form->canSave());
        for (const QString& button : {QString("Publish to Jira"), QString("Save to drafts")}) {
            auto* pressed = child<ui::JiraButton>(form, button);
            QVERIFY(!pressed->isActive());
            // An inactive button still takes the click and answers with a dialog naming the
            // missing field. The dialog has to be answered within the loop, before the next button
            // is pressed.
            QTest::mouseClick(pressed, Qt::LeftButton);
            const SeenDialog seen = answerDialog(form);
            QCOMPARE(seen.title, QString("Missing mandatory fields"));
            QCOMPARE(seen.message, QString("Please complete Summary before submitting."));
        }
        QVERIFY(draftFiles().isEmpty());
        // Typing is added to what is there: "Ab" becomes "Abxyz", which is long enough. In the
        // other row the three letters after the spaces are enough as well.
        QTest::keyClicks(summary, "xyz");
        QVERIFY(form->canPublish() && form->canSave());
        QVERIFY(child<ui::JiraButton>(form, "Save to drafts")->isActive());
    }

    // Each row is compared with the draft's labels a and b. The list " a ", "b", "" is trimmed and
    // loses its empty entry, leaving {a, b}, so nothing changed; "B" is a different label from
    // "b", because case counts.
    void labelsCountAsASet_data() {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("changed");
        QTest::newRow("other order") << QStringList{"b", "a"} << false;
        QTest::newRow("duplicate") << QStringList{"a", "b", "b"} << false;
        QTest::newRow("spaces and an empty one") << QStringList{" a ", "b", ""} << false;
        QTest::newRow("other case") << QStringList{"a", "B"} << true;
        QTest::newRow("one gone") << QStringList{"a"} << true;
    }
    void labelsCountAsASet() {
        QFETCH(QStringList, labels);
        QFETCH(bool, changed);
        TicketJiraDetails* form = f.open(f.acme, {}, draftFields("10000"), QString("1"));
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        QVERIFY(!form->hasChanges());
        // Called directly so that the list reaches the form exactly as the row spells it, spaces
        // and duplicates included.
        form->onLabelListUpdated(labels);
        QCOMPARE(form->hasChanges(), changed);
        // The last value the change handler received must agree with what the form answers when
        // asked.
        QCOMPARE(f.changes.last(), changed);
    }

    void newMarkerNoteRebuildsAnnotationNotes() {
        Report& report = Controller::current();
        report.setAttachments({std::make_shared<ScreenshotEditor>("one", QByteArray("x")),
                               std::make_shared<ScreenshotEditor>("two", QByteArray("x")),
                               std::make_shared<ScreenshotEditor>("three", QByteArray("x"))});
        // The outer key is the attachment's index from 0, the inner key the marker's number. The
        // text counts attachments from 1, so {0, {1, "Button is red"}} reads "Attachment 1" and
        // then " 1.Button is red".
        report.setMarkerNotes({{0, {{1, "Button is red"}}}});
        TicketJiraDetails* form = f.open(f.acme);
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        auto* notes = child<QPlainTextEdit>(form, "Annotation notes");
        QVERIFY(notes);
        QCOMPARE(notes->toPlainText(), QString("Attachment 1\n 1.Button is red"));
        QVERIFY(!form->hasChanges());
        notes->setFocus();
        // These keystrokes are meant to be lost: a new note replaces the whole text of the box,
        // including what the user typed into it.
        QTest::keyClicks(notes, "typed over");
        // The editor adds a note for a second screenshot.
        report.setNotesOf(*report.attachments().at(2), {{1, "Typo"}});
        // Index 2 becomes "Attachment 3". The second screenshot has no notes and gets no heading,
        // yet it still counts in the numbering.
        QCOMPARE(notes->toPlainText(), QString("Attachment 1\n 1.Button is red\nAttachment 3\n 1.Typo"));
        QCOMPARE(form->annotationNotes().value_or(QString()), notes->toPlainText());
        QVERIFY(form->hasChanges());
    }

    // A project is hidden only when its property clearly says enabled is false, as a boolean or as
    // the text "false". A missing property, a missing flag or unreadable content leaves it in the
    // list, so three of the five projects remain.
    void filterHidesProjectsWhoseAppIsOff() {
        f.sandbox.control(
            "POST", "/__control/jira-projects",
            {{"siteId", kEmptyCo},
             {"projects",
              QJsonArray{QJsonObject{{"id", "20000"},
                                     {"key", "OFF"},
                                     {"name", "App off"},
                                     {"verUrl", QJsonObject{{"url", "u"}, {"enabled", false}}}},
                         QJsonObject{{"id", "20001"}, {"key", "NOP"}, {"name", "No property"}},
                         QJsonObject{{"id", "20002"},
                                     {"key", "ODD"},
                                     {"name", "No flag"},
                                     {"verUrl", QJsonObject{{"url", "u"}}}},
                         QJsonObject{
                             {"id", "20003"}, {"key", "TXT"}, {"name", "Unreadable"}, {"verUrl", "not json"}},
                         QJsonObject{{"id", "20004"},
                                     {"key", "OFT"},
                                     {"name", "Off as text"},
                                     {"verUrl", R"({"url":"u","enabled":"false"})"}}}}});
        // The sandbox projects are put in place before the form opens, since the form reads and
        // filters them while it loads.
        f.reset(f.emptyCo, std::nullopt);
        TicketJiraDetails* form = f.open(f.emptyCo);
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        auto* selector = form->findChild<JiraProjectSelector*>();
        QVERIFY(selector);
        QStringList names;
        for (const JiraProject& project : selector->remaining()) {
            names << project.name.value_or(QString());
        }
        QCOMPARE(names, QStringList({"No property", "No flag", "Unreadable"}));
        // The form asks for this property just once. The count is taken here because the checks
        // further down look at project 20000 again.
        QCOMPARE(f.sandbox.requestsTo("/ex/jira/" + kEmptyCo + "/rest/api/3/project/20000/properties/verUrl")
                     .size(),
                 1);

        // The same rule decides the check before publishing.
        const auto enabled = [&](const QString& id) {
            return await(JiraFunctions::isEnableOnForge(QPointer<QWidget>(form), id));
        };
        QVERIFY(enabled("20002"));
        QVERIFY(enabled("20003"));
        // Holds the answer of isEnableOnForge(), so false means the app is off. It starts as true
        // so that only a check that has finished can turn it false.
        bool off = true;
        // The lambda is kept in a variable because the coroutine reaches its captures through the
        // lambda object, which must still exist when the coroutine resumes.
        auto check = [&]() -> QCoro::Task<void> {
            off = co_await JiraFunctions::isEnableOnForge(form, "20000");
        };
        // Started without waiting, because the check opens a dialog and does not end until that is
        // answered. Waiting for it here would keep answerDialog() from ever being reached.
        auto running = check();
        const SeenDialog seen = answerDialog(form);
        QCOMPARE(seen.title, QString("Jira Connection Error"));
        QVERIFY(seen.message.startsWith("To publish tickets, the Quibbet app must be enabled"));
        QTRY_VERIFY(!off);

        // Nothing left: only the notice.
        JiraProjectSelector alone(false, std::nullopt, {JiraProject{"20000", {}, "OFF", "App off"}}, {}, {});
        QSignalSpy filtered(&alone, &JiraProjectSelector::filtered);
        // Filtering ends through the event loop after the constructor has returned, so a spy
        // attached just afterwards still catches the signal.
        QVERIFY(filtered.wait(15000));
        // With its single project filtered out the selector has no box at all, and comboBox()
        // returns null. Callers must expect that.
        QVERIFY(!alone.comboBox());
        QVERIFY(alone.findChild<QLabel*>()->text() ==
                "Bug reporting is disabled for all projects in this workspace.");
    }

    void selectorsReportTheirChoices() {
        // The outer optional tells whether the handler was called, the inner one what was chosen.
        // Unassigned is a real choice with an empty inner value, which a single optional could not
        // tell from "never called".
        std::optional<std::optional<Actor>> actor;
        JiraAssigneeSelector assignee(std::nullopt, {Actor{"Dana", kDana, {}}},
                                      [&](const std::optional<Actor>& chosen) { actor = chosen; });
        QCOMPARE(assignee.comboBox()->itemText(0), QString("Unassigned"));
        // Entry 0 is Unassigned, so the given people start at entry 1.
        Q_EMIT assignee.comboBox()->activated(1);
        QCOMPARE(actor->value().accountId, std::optional<QString>(kDana));
        Q_EMIT assignee.comboBox()->activated(0);
        QVERIFY(actor && !*actor);

        std::optional<std::optional<Sprint>> sprint;
        JiraSprintSelector sprints({Sprint{12, "s", "active", "WEB Sprint 12"}}, std::nullopt,
                                   [&](const std::optional<Sprint>& chosen) { sprint = chosen; });
        QCOMPARE(sprints.comboBox()->currentText(), QString("Backlog"));
        Q_EMIT sprints.comboBox()->activated(0);
        // Backlog is entry 0 and is reported as a choice without a sprint.
        QVERIFY(sprint && !*sprint);

        IssueTypeSelector types({IssueType{"1", std::nullopt, std::nullopt}}, std::nullopt, {});
        QCOMPARE(types.comboBox()->itemText(0), QString("No Item"));

        // The priority selector adopts a new selection from the form, and keeps
        // the user's choice by id when the list is given again.
        const IssuePriority high{"2", "High", {}}, medium{"3", "Medium", {}}, low{"4", "Low", {}};
        JiraPrioritiesSelector priorities({high, medium, IssuePriority{"9", {}, {}}}, medium, {});
        // This selector's text for a missing name is in lower case, unlike the "No Item" of the
        // issue types above.
        QCOMPARE(priorities.comboBox()->itemText(2), QString("no item"));
        Q_EMIT priorities.comboBox()->activated(0);
        QCOMPARE(priorities.selection()->id, std::optional<QString>("2"));
        // The second argument is compared with the selection given last time, not with the user's
        // current one. Medium was given before and is given again, so High, picked in between, is
        // kept.
        priorities.update({high, medium}, medium);  // same selection given: the user's choice stays
        QCOMPARE(priorities.selection()->id, std::optional<QString>("2"));
        priorities.update({high, medium, low}, low);  // another selection: adopted
        QCOMPARE(priorities.selection()->id, std::optional<QString>("4"));
        QCOMPARE(priorities.comboBox()->currentText(), QString("Low"));
        // Low was also the last selection given, so it is not adopted anew. The current choice, id
        // 4, is then looked up in the new list and not found.
        priorities.update({medium, high}, low);  // a new list without it: nothing chosen
        QVERIFY(!priorities.selection());
    }

    void discard_data() {
        QTest::addColumn<bool>("openedDraft");
        QTest::addColumn<bool>("undo");
        QTest::newRow("new report deletes its files once the undo time ends") << false << false;
        QTest::newRow("opened draft keeps them") << true << false;
        QTest::newRow("undo brings the new report back and deletes nothing") << false << true;
    }
    // All rows share the same start: discarding closes the form, empties the report and leaves one
    // DiscardedReport waiting. They part only after that, by Undo or by the undo time ending.
    void discard() {
        QFETCH(bool, openedDraft);
        QFETCH(bool, undo);
        const QString folder = workspaceFolder();
        // shot.json and shot_edited.png go with the screenshot named shot. other.png belongs to no
        // attachment and shows whether deletion reaches too far.
        const QStringList files{"shot.png", "shot.json", "shot_edited.png", "clip.mov", "other.png"};
        for (const QString& name : files) {
            writeFileAtomically(folder + "/" + name, "x");
        }
        Controller& controller = Controller::instance();
        Controller::current().setAttachments({std::make_shared<ScreenshotEditor>("shot", QByteArray("x")),
                                  std::make_shared<VideoPlayer>("clip", "mov")});
        Controller::current().setMarkerNotes({{0, {{1, "note"}}}});
        TicketJiraDetails* form =
            openedDraft ? f.open(f.acme, {}, draftFields("10000"), QString("1")) : f.open(f.acme);
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        // Turns null once the form is destroyed, which happens some time after the click, so it is
        // polled for.
        QPointer<TicketJiraDetails> alive(form);
        QTest::mouseClick(child<QPushButton>(form, "Discard"), Qt::LeftButton);
        QTRY_VERIFY(!alive);
        QCOMPARE(f.nav.names(), QStringList{routes::kDashboard});
        QVERIFY(Controller::current().attachments().isEmpty() && Controller::current().markerNotes().isEmpty());
        QCOMPARE(DiscardedReport::waiting().size(), 1);
        // A guarded pointer, since the object goes away by itself later and the test must be able
        // to notice that.
        QPointer<DiscardedReport> discarded(DiscardedReport::waiting().first());
        // Nothing is deleted while Undo is offered.
        for (const QString& name : files) {
            QVERIFY2(QFile::exists(folder + "/" + name), qPrintable(name));
        }

        if (undo) {
            // The undo time from initTestCase() is already running, so nothing slow should be
            // added before the key press below.
            QWidget* toast = ui::ToastHost::current()->currentWidget();
            QVERIFY(toast);
            auto* button = child<QPushButton>(toast, "Undo");
            QVERIFY(button);
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);  // from the keyboard
            QCOMPARE(Controller::current().attachments().size(), 2);
            QCOMPARE(Controller::current().attachments()[0]->provideFilePath(), QString("shot.png"));
            QCOMPARE(Controller::current().markerNotes(), (MarkerNotes{{0, {{1, "note"}}}}));
            // The report itself comes back through Controller, while the form's values travel as
            // the argument of the new route.
            const QVariant argument = f.nav.nav->currentRoute()->arguments();
            QVERIFY(argument.canConvert<RestoredReport>());
            const Draft restored = argument.value<RestoredReport>().draft;
            QCOMPARE(restored.issueFields.projectId, QString("10000"));  // the form's values
            QCOMPARE(restored.attachments, QStringList({"shot.png", "clip.mov"}));
            // Gone without its time ending: nothing can delete the files any more.
            QTRY_VERIFY(!discarded);
            for (const QString& name : files) {
                QVERIFY2(QFile::exists(folder + "/" + name), qPrintable(name));
            }
        } else {
            // Attached while the undo time is still running; if it had already ended, the wait
            // would miss the signal and fail.
            QSignalSpy ended(discarded.data(), &DiscardedReport::finished);
            QVERIFY(ended.wait());
            // False is what the signal carries when the time simply runs out, for a new report and
            // an opened draft alike.
            QCOMPARE(ended.first().first().toBool(), false);
            if (openedDraft) {
                for (const QString& name : files) {
                    QVERIFY2(QFile::exists(folder + "/" + name), qPrintable(name));
                }
            } else {
                // Deletion goes on after the signal, so the files may still be there for a moment.
                QTRY_VERIFY(!QFile::exists(folder + "/shot.png") && !QFile::exists(folder + "/clip.mov"));
                QVERIFY(!QFile::exists(folder + "/shot.json") && !QFile::exists(folder + "/shot_edited.png"));
                QVERIFY(QFile::exists(folder + "/other.png"));
            }
        }
        // Undo puts the attachments back into the shared Controller, so they are cleared before
        // the next row.
        Controller::instance().reset();
        for (const QString& name : files) {
            // Some of the files are already gone in one row; remove() then just returns false.
            QFile::remove(folder + "/" + name);
        }
    }

    void saveWritesTheDraftFile_data() {
        QTest::addColumn<bool>("full");
        QTest::newRow("every field") << true;
        QTest::newRow("no priority field, unassigned, backlog") << false;
    }
    void saveWritesTheDraftFile() {
        QFETCH(bool, full);
        // Drafts left by earlier tests would break the check for exactly one file below.
        for (const QString& name : draftFiles()) {
            QFile::remove(workspaceFolder() + "/drafts/" + name);
        }
        Controller& controller = Controller::instance();
        Controller::current().setAttachments({std::make_shared<ScreenshotEditor>("shot1", QByteArray("x"))});
        if (full) {
            Controller::current().setMarkerNotes({{0, {{1, "Button is red"}}}});
        }
        QPointer<QWidget> screen;
        TicketJiraDetails* form = f.open(f.acme, savingHandlers(&screen));
        screen = form;
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        if (!full) {
            // Entry 1 is project 10001, which has no priority field, so this row's draft must be
            // written without a priority.
            Q_EMIT child<ui::ImageComboBox>(form, "Project")->activated(1);
            QTRY_VERIFY_WITH_TIMEOUT(settled(form) && form->selectedProject()->id == "10001", 15000);
            // The issue type is chosen only after the new project's data has come in, so it is
            // waited for as well.
            QTRY_VERIFY_WITH_TIMEOUT(settled(form) && form->selectedIssueType(), 15000);
        }
        // Typed in lower case on purpose: the field raises the first letter, and the file must
        // hold "Checkout fails". The description does the same, turning "steps" into "Steps".
        QTest::keyClicks(child<QLineEdit>(form, "Summary"), "checkout fails");
        QTest::keyClicks(child<QPlainTextEdit>(form, "Description"), "steps");
        if (full) {
            QTest::keyClicks(child<QLineEdit>(form, "Labels"), "ui");
            // Return turns the typed text into a label.
            QTest::keyClick(child<QLineEdit>(form, "Labels"), Qt::Key_Return);
            // Entry 0 is Unassigned and Backlog respectively, so these pick the second person and
            // the first sprint.
            Q_EMIT child<ui::ImageComboBox>(form, "Assignee")->activated(2);
            Q_EMIT child<ui::ImageComboBox>(form, "Sprints")->activated(1);
        }
        QVERIFY2(form->canSave(), qPrintable(child<QLineEdit>(form, "Summary")->text()));
        // Read now because a successful save destroys the form. The environment below is copied
        // for the same reason.
        const QString sprintSelf = full ? form->selectedSprint()->self : QString();
        // The new report's environment, as the form filled it in.
        const std::optional<QString> environment = form->environment();
        QVERIFY(environment && environment->contains("Screens: "));
        QVERIFY(!full || sprintSelf.endsWith("/rest/agile/1.0/sprint/12"));
        QSignalSpy finished(form, &TicketJiraDetails::saveFinished);
        QTest::mouseClick(child<ui::JiraButton>(form, "Save to drafts"), Qt::LeftButton);
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished.first().first().toBool(), true);

        const QStringList files = draftFiles();
        QCOMPARE(files.size(), 1);
        // The file is named after the draft's id, 16 digits such as the 1718000000000000 used when
        // opening a draft above.
        QVERIFY(QRegularExpression("^\\d{16}\\.json$").match(files.first()).hasMatch());
        // Backlog leaves the sprint key out altogether, whereas an unassigned report still writes
        // "assignee" with a null id.
        const QString sprint =
            full ? QString(R"(,"sprint":{"id":12,"self":"%1","state":"active","name":"WEB Sprint 12"})")
                       .arg(sprintSelf)
                 : QString();
        // The file is compared as text, so the order of the keys matters as much as their values.
        const QString expected =
            full
                ? QString(
                      R"({"publishable":true,"fields":{"project":{"id":"10000"},"summary":"Checkout fails",)"
                      R"("issuetype":{"id":"10004"},"description":{"type":"doc","version":1,"content":[{"type":)"
                      R"("paragraph","content":[{"text":"Steps","type":"text"}]}]},"labels":["ui"],)"
                      R"("priority":{"id":"3"},"assignee":{"id":"60a1b2c3d4e5f60718293a4b"}},)"
                      R"("attachments":["shot1.png"],"oneTwoThreeEntries":{"0":{"1":"Button is red"}})") +
                      sprint + "}"
                : QString(
                      R"({"publishable":true,"fields":{"project":{"id":"10001"},"summary":"Checkout fails",)"
                      R"("issuetype":{"id":"10004"},"description":{"type":"doc","version":1,"content":[{"type":)"
                      R"("paragraph","content":[{"text":"Steps","type":"text"}]}]},"labels":[],)"
                      R"("assignee":{"id":null}},"attachments":["shot1.png"],"oneTwoThreeEntries":{}})");
        // The environment differs between machines, so it is spliced in rather than spelled out.
        // chopped(1) drops the closing brace, the encoded value is appended as the last key and
        // the brace is put back: {"a":1} becomes {"a":1,"environment":"..."}.
        QCOMPARE(QString::fromUtf8(readWholeFile(workspaceFolder() + "/drafts/" + files.first())),
                 expected.chopped(1) +
                     ",\"environment\":" + QString::fromUtf8(json::encodeValue(*environment)) + "}");

        QCOMPARE(ui::ToastHost::current()->currentText(), QString("Draft saved"));
        QCOMPARE(ui::ToastHost::current()->currentStyle(), ui::ToastStyle::Confirmation);
        // The form closes only after a successful save, and its guarded pointer then turns null.
        QTRY_VERIFY(!screen);
        QCOMPARE(f.nav.names(), QStringList{routes::kDashboard});
        QVERIFY(Controller::current().attachments().isEmpty() && Controller::current().markerNotes().isEmpty());
    }

    // The form lets go of the report only once the publication holds it; a
    // refused hand-over leaves everything on screen, ready to publish again.
    void publishLetsGoOnlyOnceHandedOver_data() {
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("handed over") << true;
        QTest::newRow("refused") << false;
    }
    void publishLetsGoOnlyOnceHandedOver() {
        QFETCH(bool, handedOver);
        // Kept to tell later whether Controller still holds the same report. After a hand-over it
        // is only compared by address and not read through, since that report no longer belongs to
        // the form.
        Report* report = &Controller::current();
        report->setAttachments({std::make_shared<ScreenshotEditor>("shot1", QByteArray("x"))});
        report->setMarkerNotes({{0, {{1, "Button is red"}}}});
        int attempts = 0;
        // Starts at -1 so that a handler that never ran cannot be mistaken for one that saw an
        // empty report.
        int attachmentsWhileDeciding = -1;
        JiraFormHandlers handlers;
        // Takes the place of the real publication: it counts the calls, notes how many attachments
        // the report holds at that moment and answers as the row demands.
        handlers.publish = [&](Issue, std::optional<Sprint>, std::optional<IssueTarget>) -> QCoro::Task<bool> {
            ++attempts;
            attachmentsWhileDeciding = Controller::current().size();
            co_await sleepFor(std::chrono::milliseconds(50));  // the outbox write takes a moment
            co_return handedOver;
        };
        TicketJiraDetails* form = f.open(f.acme, std::move(handlers));
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        QTest::keyClicks(child<QLineEdit>(form, "Summary"), "Checkout fails");
        auto* publish = child<ui::JiraButton>(form, "Publish to Jira");
        QTRY_VERIFY(publish->isActive());
        QTest::mouseClick(publish, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(attempts, 1, 15000);
        QCOMPARE(attachmentsWhileDeciding, 1);  // nothing let go before the answer
        QVERIFY(!publish->isActive());          // and no second publication meanwhile
        // Either outcome ends the wait: a refusal makes the button active again, a hand-over gives
        // Controller a new report.
        QTRY_VERIFY(publish->isActive() || &Controller::current() != report);
        if (handedOver) {
            QVERIFY(&Controller::current() != report);
            QVERIFY(Controller::current().isEmpty());
        } else {
            QCOMPARE(&Controller::current(), report);
            // The report is still the current one in this branch, so it can be read through the
            // pointer.
            QCOMPARE(report->size(), 1);
            QCOMPARE(report->markerNotes().value(0).value(1), QString("Button is red"));
            QCOMPARE(child<QLineEdit>(form, "Summary")->text(), QString("Checkout fails"));
        }
    }

    void failedSaveKeepsTheReport_data() {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("drafts folder cannot be made") << false;
        QTest::newRow("disk full") << true;
    }
    // The first save has to fail without losing anything; then the cause is removed and the same
    // form saves the same report.
    void failedSaveKeepsTheReport() {
        QFETCH(bool, diskFull);
        const QString drafts = workspaceFolder() + "/drafts";
        QDir(drafts).removeRecursively();
        if (!diskFull) {
            // A plain file with the folder's name keeps the folder from being created.
            writeFileAtomically(drafts, "in the way");
        }
        Controller& controller = Controller::instance();
        Controller::current().setAttachments({std::make_shared<ScreenshotEditor>("shot1", QByteArray("x"))});
        Controller::current().setMarkerNotes({{0, {{1, "Button is red"}}}});
        QPointer<QWidget> screen;
        TicketJiraDetails* form = f.open(f.acme, savingHandlers(&screen));
        screen = form;
        QTRY_VERIFY_WITH_TIMEOUT(settled(form), 15000);
        QTest::keyClicks(child<QLineEdit>(form, "Summary"), QString(300, 'x'));
        // 300 characters are typed and the field stops at 255.
        QCOMPARE(child<QLineEdit>(form, "Summary")->text().size(), 255);

        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        if (diskFull) {
            // Writing past the file size limit raises SIGXFSZ, which ends the process by default.
            // With the signal ignored the write fails with an error instead, which is what the
            // form has to handle.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit tight = previous;
            // Only the soft limit is lowered, so the process may raise it again. 64 bytes is too
            // little for any draft here, as the summary alone takes 255.
            tight.rlim_cur = 64;
            setrlimit(RLIMIT_FSIZE, &tight);
        }
        QSignalSpy finished(form, &TicketJiraDetails::saveFinished);
        QTest::mouseClick(child<ui::JiraButton>(form, "Save to drafts"), Qt::LeftButton);
        // The result is kept and checked only after the limit is restored. QVERIFY returns from
        // the function on failure, which would leave the 64-byte limit on everything that runs
        // later.
        const bool ended = finished.wait(15000);
        setrlimit(RLIMIT_FSIZE, &previous);
        QVERIFY(ended);
        QCOMPARE(finished.first().first().toBool(), false);
        const SeenDialog seen = answerDialog(form);
        QVERIFY2(seen.title.startsWith("Draft could not be saved: "), qPrintable(seen.title));
        // The title must go on after the fixed words, so that the user is told a reason.
        QVERIFY(seen.title.size() > QString("Draft could not be saved: ").size());

        // Everything is as it was, and saving again works once the cause is gone.
        QVERIFY(screen);
        // The route list looks the same after a successful save, so it is the live screen pointer
        // that shows the form has stayed.
        QCOMPARE(f.nav.names(), QStringList{routes::kDashboard});
        QCOMPARE(Controller::current().attachments().size(), 1);
        QCOMPARE(Controller::current().markerNotes().value(0).value(1), QString("Button is red"));
        QCOMPARE(child<QPlainTextEdit>(form, "Annotation notes")->toPlainText(),
                 QString("Attachment 1\n 1.Button is red"));
        QCOMPARE(child<QLineEdit>(form, "Summary")->text().size(), 255);
        QVERIFY(child<ui::JiraButton>(form, "Save to drafts")->isActive());
        // Removes the file that was in the way. When drafts is a folder or does not exist,
        // remove() fails and changes nothing.
        QFile::remove(drafts);
        QTest::mouseClick(child<ui::JiraButton>(form, "Save to drafts"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!screen, 15000);
        QCOMPARE(draftFiles().size(), 1);
        // Leaves no draft behind for the tests that count files in this folder.
        QDir(drafts).removeRecursively();
    }
};

// The .moc file is included after this because the class with Q_OBJECT is defined in a .cpp file,
// so its generated code has to be compiled here.
QUIBBET_TEST_MAIN(TestJiraForm)
#include "tst_jira_form.moc"
