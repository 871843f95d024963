/*
 * Types, clicks and presses keys in the form inputs, buttons and dialogs, then compares their
 * text, what they reported and which callbacks ran. Inputs report through a callback given at
 * construction; the tests collect these values and, for labels, hand them back as the form would.
 * Each test builds its own widgets on the stack. Most effects are checked at once; moved focus and
 * a dialog's answer arrive through the event loop and are waited for.
 */
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include "await.h"
#include "settling.h"
#include "test_main.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form_controls.h"
#include "ui/keyboard_support.h"

using namespace quibbet::ui;
using quibbet::test::await;
using quibbet::test::processQueuedEvents;

namespace {

// Keeps the reported values in order, so a test can also see how many reports there were. A
// std::nullopt stands for text that is empty or below the minimum.
struct Reports {
    QList<std::optional<QString>> values;
    // The callback refers to this object, so declare the Reports before the input that uses it:
    // locals are destroyed in reverse order, and the input goes first.
    JiraTextInput::Report sink() {
        return [this](const std::optional<QString>& v) {
            values.append(v);
        };
    }
};

}  // namespace

// Each private slot is a test. A slot ending in `_data` fills the table for the slot of the same
// name, which then runs once per row.
class TestFormControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typingCapitalizesAndReportsFromTheMinimum() {
        Reports reports;
        JiraTextInput summary({.label = "Summary", .required = true, .minLength = 3, .maxLength = 301},
                              reports.sink());
        auto* field = qobject_cast<QLineEdit*>(summary.field());
        QCOMPARE(summary.hint(), QString("Minimum 3 characters required."));
        QTest::keyClicks(field, "a");
        QCOMPARE(field->text(), QString("A"));
        // Exactly one report: changing "a" to "A" must not report a second time. One character is
        // below the minimum of 3, so the value is empty.
        QCOMPARE(reports.values, (QList<std::optional<QString>>{std::nullopt}));
        QTest::keyClicks(field, "bc");
        // The third character reaches the minimum, and from here on the text itself is reported.
        QCOMPARE(reports.values.last(), std::optional<QString>("Abc"));
        // The caret stays where the user typed.
        field->setCursorPosition(1);
        // Typed after the "A" of "Abc", it gives "Axbc" with the caret at 2. Replacing the whole
        // text without restoring the caret would leave it at the end, 4.
        QTest::keyClicks(field, "x");
        QCOMPARE(field->text(), QString("Axbc"));
        QCOMPARE(field->cursorPosition(), 2);
    }

    void theFirstLetterIsCapitalizedOnceSoTheUserCanChangeIt_data() {
        QTest::addColumn<bool>("capitalize");
        QTest::addColumn<QString>("afterFirstLetter");
        // The expected letter after typing "i": capitalized, or kept as typed where capitalizing
        // is off.
        QTest::newRow("summary") << true << "I";
        QTest::newRow("address") << false << "i";
    }
    void theFirstLetterIsCapitalizedOnceSoTheUserCanChangeIt() {
        QFETCH(bool, capitalize);
        QFETCH(QString, afterFirstLetter);
        Reports reports;
        JiraTextInput summary({.label = "Summary", .capitalize = capitalize}, reports.sink());
        auto* field = qobject_cast<QLineEdit*>(summary.field());
        QTest::keyClicks(field, "i");
        QCOMPARE(field->text(), afterFirstLetter);
        QTest::keyClicks(field, "OS crash");
        // The user puts the lower-case letter back: it stays.
        field->setCursorPosition(1);
        // Removes only the first letter and leaves "OS crash". The "i" typed next goes into a
        // field that is not empty, so it keeps its case.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, "i");
        QCOMPARE(field->text(), QString("iOS crash"));
        QCOMPARE(reports.values.last(), std::optional<QString>("iOS crash"));
        // Emptied and typed into again, it is a fresh start.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, "w");
        // Deleting the whole text brings the capitalizing back for the next first letter, but only
        // where it is switched on.
        QCOMPARE(field->text(), capitalize ? QString("W") : QString("w"));
    }

    void pastingIntoAMultiLineFieldCapitalizes() {
        Reports reports;
        JiraTextInput description({.label = "Description", .maxLines = 5}, reports.sink());
        // More than one line gives a QPlainTextEdit, while the single-line inputs above are a
        // QLineEdit; a wrong cast would give null.
        auto* field = qobject_cast<QPlainTextEdit*>(description.field());
        QVERIFY(field);
        // No minimum length was set, so there is nothing to hint at.
        QCOMPARE(description.hint(), QString());
        field->insertPlainText("abc");  // what a paste does
        QCOMPARE(description.text(), QString("Abc"));
        QCOMPARE(reports.values.last(), std::optional<QString>("Abc"));
    }

    void maximumLengthRefusesMore_data() {
        QTest::addColumn<int>("lines");
        QTest::newRow("single line") << 1;
        QTest::newRow("several lines") << 3;
    }
    void maximumLengthRefusesMore() {
        QFETCH(int, lines);
        Reports reports;
        JiraTextInput summary({.label = "Summary", .maxLines = lines, .maxLength = 301}, reports.sink());
        summary.show();
        // One character more than allowed: the 302nd is refused, and text and counter both stay at
        // 301.
        QTest::keyClicks(summary.field(), QString(302, 'a'));
        QCOMPARE(summary.text().size(), 301);
        // Takes the counter to be the last label inside the input; a label added after it would
        // break this check.
        QCOMPARE(summary.findChildren<QLabel*>().last()->text(), QString("301/301"));
    }

    void formPushesNewInitialText() {
        Reports reports;
        JiraTextInput notes({.label = "Annotation notes", .initialText = QString("one"), .maxLines = 3},
                            reports.sink());
        notes.setInitialText(QString("two"));
        QCOMPARE(notes.text(), QString("two"));
        // The same initial text again leaves the user's edits alone.
        qobject_cast<QPlainTextEdit*>(notes.field())->setPlainText("Edited");
        // Compared with the initial text set before, not with what the field holds now: "two"
        // equals "two", so "Edited" stays.
        notes.setInitialText(QString("two"));
        QCOMPARE(notes.text(), QString("Edited"));
        // No initial text counts as a change from "two" and empties the field.
        notes.setInitialText(std::nullopt);
        QCOMPARE(notes.text(), QString());
        notes.clear();
        // A cleared field reports no value, not an empty string.
        QCOMPARE(reports.values.last(), std::nullopt);
    }

    void labels() {
        QStringList reported;
        JiraLabelInput input({}, {"Backend", "backend-api", "UI"},
                             [&](const QStringList& l) { reported = l; });
        auto* field = input.field();
        // The form owns the list: it gives back what the input reported.
        auto type = [&](const QString& text) {
            field->clear();
            QTest::keyClicks(field, text);
        };
        type("  ui  ");
        QTest::keyClick(field, Qt::Key_Return);
        // The spaces around it are cut off, but the case stays as typed, although "UI" is among
        // the suggestions.
        QCOMPARE(reported, QStringList{"ui"});
        input.setLabels(reported);
        QCOMPARE(field->text(), QString());

        // Emptied first, so that a report for the duplicate would show.
        reported.clear();
        type("ui");
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(reported.isEmpty());  // already chosen: only clears
        QCOMPARE(field->text(), QString());

        type("UI");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(reported, (QStringList{"ui", "UI"}));  // another case is another label
        input.setLabels(reported);

        // Removes the exact label only: "UI" stays, as the comparison respects case.
        input.removeLabel("ui");
        QCOMPARE(reported, QStringList{"UI"});
        input.setLabels(reported);
        // One button per chosen label. Counted without a turn of the event loop, so the removed
        // label's button must already be gone from the input.
        QCOMPARE(input.findChildren<QToolButton*>().size(), 1);
    }

    void suggestionsIgnoreCaseButNotChosenOnes() {
        QStringList chosen;
        JiraLabelInput input({}, {"Backend", "backend", "UI"}, [&](const QStringList& l) { chosen = l; });
        input.show();
        QTest::keyClicks(input.field(), "BACK");
        // Matching ignores case, yet both spellings are offered, in the order they were given.
        QCOMPARE(input.currentSuggestions(), (QStringList{"Backend", "backend"}));
        auto* list = input.findChild<QListWidget*>();
        QVERIFY(list->isVisible());
        QCOMPARE(list->height(), 150);
        // Stands in for a click on the first suggestion, "Backend".
        Q_EMIT list->itemClicked(list->item(0));
        QCOMPARE(chosen, QStringList{"Backend"});
        input.setLabels(chosen);
        QTest::keyClicks(input.field(), "back");
        // The chosen "Backend" is left out by its exact spelling, so "backend" is still offered.
        QCOMPARE(input.currentSuggestions(), QStringList{"backend"});
        // Added to the "back" already there, this makes "backzzz": nothing matches and the list
        // hides.
        QTest::keyClicks(input.field(), "zzz");
        QVERIFY(input.currentSuggestions().isEmpty());
        QVERIFY(!list->isVisible());
    }

    void disabledButtonsRunTheirDisabledAction() {
        int pressed = 0;
        int refused = 0;
        JiraPrimaryButton publish(
            "Publish to Jira", false, [&] { ++pressed; }, [&] { ++refused; });
        QCOMPARE(publish.size(), QSize(256, 48));
        QTest::mouseClick(&publish, Qt::LeftButton);
        // A switched-off button still answers the click, but with its second callback; the first
        // must not run until setActive(true).
        QCOMPARE(refused, 1);
        publish.setActive(true);
        QTest::mouseClick(&publish, Qt::LeftButton);
        QCOMPARE(pressed, 1);

        int discarded = 0;
        DestructiveButton discard("Discard", [&] { ++discarded; });
        QCOMPARE(discard.height(), 50);
        QTest::mouseClick(&discard, Qt::LeftButton);
        QCOMPARE(discarded, 1);
    }

    void lightButtonSwitchedOffDoesNothing() {
        StyledButton button("Continue", StyledButton::Style::PrimaryLight);
        QSignalSpy clicked(&button, &QPushButton::clicked);
        button.setActive(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        // Unlike JiraPrimaryButton above, this one stays silent when it is off: not even the
        // clicked signal goes out.
        QCOMPARE(clicked.size(), 0);
        button.setActive(true);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    }

    void keyboardUsersSeeTheFocusAndPressWithReturn() {
        KeyboardSupport::install();
        QWidget screen;
        auto* layout = new QVBoxLayout(&screen);
        auto* field = new QLineEdit(&screen);
        auto* button = new QPushButton("Continue", &screen);
        auto* light = new StyledButton("Submit", StyledButton::Style::PrimaryLight, &screen);
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addWidget(light);
        screen.show();
        // Focus moves only within an active window, so the Tab checks below depend on this.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QSignalSpy pressed(button, &QPushButton::clicked);
        QSignalSpy lightPressed(light, &QPushButton::clicked);

        // Clicked into: the field's own look says where typing goes; no ring.
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(!KeyboardSupport::ringTarget());
        // Tab: the ring follows the keyboard, and Return presses the button.
        QTest::keyClick(field, Qt::Key_Tab);
        // Tab follows the order in which the widgets were created: field, button, light.
        QTRY_COMPARE(QApplication::focusWidget(), button);
        QCOMPARE(KeyboardSupport::ringTarget(), button);
        // Outside a QDialog, a QPushButton does not take Return as a click by default; it works
        // here because of KeyboardSupport.
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(pressed.count(), 1);
        // A button that is switched off stays off for Return too.
        light->setActive(false);
        QTest::keyClick(button, Qt::Key_Tab);
        // Switched off, the button can still be reached with Tab, so Return really arrives at it
        // and has to be ignored.
        QTRY_COMPARE(QApplication::focusWidget(), light);
        QTest::keyClick(light, Qt::Key_Return);
        QCOMPARE(lightPressed.count(), 0);
        // The mouse again: the ring goes.
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(!KeyboardSupport::ringTarget());
    }

    void aLongDialogTitleIsShownWholeInTheDialog() {
        QWidget parent;
        const QString title =
            "Moving to other page will delete current progress.\nDo you want to navigate to another page?";
        AppDialog dialog(&parent, title, QString(), "Yes", "No");
        // The title bar would cut it in the middle: it names the program instead.
        QVERIFY(dialog.windowTitle().isEmpty());
        // Only the part before the line break, so that a screen reader gets a short name; the
        // label below keeps both lines.
        QCOMPARE(dialog.accessibleName(), QString("Moving to other page will delete current progress."));
        QCOMPARE(dialog.findChild<QLabel*>("title")->text(), title);
        AppDialog shortTitle(&parent, "Remove attachment", QString(), "Remove", "Cancel");
        QCOMPARE(shortTitle.windowTitle(), QString("Remove attachment"));
    }

    void dialogTextsAreNeverMarkup() {
        // An error dialog can carry a server's own text.
        QWidget parent;
        AppDialog dialog(&parent, "<b>Error</b>", "<img src=x>Refused", "Dismiss", QString(), true);
        // The object names of the dialog's two labels. QLabel's default format guesses whether a
        // text is rich text, so "<b>Error</b>" would turn bold and lose its tags unless plain text
        // is set.
        for (const char* name : {"title", "message"}) {
            auto* label = dialog.findChild<QLabel*>(name);
            QVERIFY(label);
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    void dialogKeys_data() {
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<int>("key");
        // An empty value means that the key gives no answer and the dialog stays open.
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::newRow("Return confirms") << true << int(Qt::Key_Return) << std::optional<bool>(true);
        QTest::newRow("Escape dismisses") << true << int(Qt::Key_Escape) << std::optional<bool>(false);
        QTest::newRow("Escape ignored when it may not be dismissed")
            << false << int(Qt::Key_Escape) << std::optional<bool>();
    }
    void dialogKeys() {
        QFETCH(bool, dismissible);
        QFETCH(int, key);
        QFETCH(std::optional<bool>, answer);
        QWidget parent;
        parent.show();
        std::optional<bool> result;
        // Captures nothing and takes pointers as parameters: these are copied into the coroutine's
        // frame and stay valid while it is suspended.
        auto run = [](QWidget* p, bool d, std::optional<bool>* out) -> QCoro::Task<void> {
            *out = co_await Dialogs::confirm(p, "Update available", "A new version is out.", "Update",
                                             "Later", d);
        };
        // Runs up to its co_await right away, so the dialog already exists when the next line
        // looks for it. The task is kept to the end of the test, and `result` is declared before
        // it and outlives it.
        auto task = run(&parent, dismissible, &result);
        // Becomes null if the dialog is deleted, where a plain pointer would dangle.
        QPointer<AppDialog> dialog = parent.findChild<AppDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QTest::keyClick(dialog, Qt::Key(key));
        // A key that answers closes the dialog at once; the answer reaches
        // the waiting code through the event loop.
        QCOMPARE(dialog->isVisible(), !answer.has_value());
        if (answer) {
            QTRY_COMPARE(result, answer);
            return;
        }
        // Gives an answer sent by mistake the time to arrive; without it, the empty result below
        // would prove nothing.
        processQueuedEvents();
        QCOMPARE(result, std::nullopt);
        // Ends the waiting coroutine before the test's locals go, and shows that a dialog which
        // ignores Escape can still be answered by its button.
        dialog->cancelButton()->click();
        QTRY_COMPARE(result, std::optional<bool>(false));
    }
};

QUIBBET_TEST_MAIN(TestFormControls)
#include "tst_form_controls.moc"
