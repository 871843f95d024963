/*
 * Drives a six-slot digit entry with synthetic keys, pastes and mouse clicks, and compares slot
 * text, cursor and the number of `edited` signals. In the two key-driven tables, prepare() builds
 * the starting slots through the widget's own key handling, a signal spy is attached after that,
 * and press() turns the table's key names into events. Typing and arrow keys therefore have to
 * work before the other rows mean anything. A separate table checks the text made from exceptions,
 * and the click case needs a shown window because it looks at focus.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <stdexcept>

#include "auth_screens/auth_screen_parts.h"
#include "auth_screens/code_entry.h"
#include "backend/network_errors.h"
#include "test_main.h"

using namespace quibbet;
using auth::CodeEntry;

namespace {

// Puts `digits` (a space for an empty slot) into the entry and the cursor on `cursor`.
void prepare(CodeEntry& entry, const QString& digits, int cursor) {
    // The loop fills from the left, so it counts on reset() leaving the slots empty and the cursor
    // on slot 0.
    entry.reset();
    for (QChar c : digits) {
        if (c == ' ') {
            QTest::keyClick(&entry, Qt::Key_Right);
        } else {
            QTest::keyClick(&entry, c.toLatin1());
        }
    }
    // Only steps left, so the cursor must be at or past the target by now. Six characters bring it
    // to slot 5: "1     " with cursor 1 types one digit, presses Right five times (the last has no
    // effect) and comes back with four Lefts.
    while (entry.cursor() > cursor) {
        QTest::keyClick(&entry, Qt::Key_Left);
    }
}

// One key of a case: a digit or letter as typed, "<", ">", "BS", "DEL",
// "^V" (Control+V), "#V" (Meta+V, Control on macOS), "held:5" (auto-repeat).
void press(CodeEntry& entry, const QString& key) {
    if (key == "<") {
        QTest::keyClick(&entry, Qt::Key_Left);
    } else if (key == ">") {
        QTest::keyClick(&entry, Qt::Key_Right);
    } else if (key == "BS") {
        QTest::keyClick(&entry, Qt::Key_Backspace);
    } else if (key == "DEL") {
        QTest::keyClick(&entry, Qt::Key_Delete);
    } else if (key == "^V") {
        QTest::keyClick(&entry, Qt::Key_V, Qt::ControlModifier);
    } else if (key == "#V") {
        QTest::keyClick(&entry, Qt::Key_V, Qt::MetaModifier);
    } else if (key.startsWith("held:")) {
        const QChar c = key.back();
        // Built by hand because keyClick() cannot set the auto-repeat flag, the last argument
        // here. The digit keys are consecutive, so "held:4" gives Key_0 + 4 = Key_4; the name must
        // end in a digit.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c), true);
        QCoreApplication::sendEvent(&entry, &repeat);
    } else {
        // Sends just the first character, so a misspelt key name in a table types a letter instead
        // of failing.
        QTest::keyClick(&entry, key[0].toLatin1());
    }
}

}  // namespace

// Qt Test runs the private slots; one ending in _data supplies the rows for the slot it is named
// after.
class TestCodeEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keys_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursorAfter");
        QTest::addColumn<int>("edits");  // how often a shown wrong-code notice is cleared

        QTest::newRow("typing moves right")
            << "      " << 0 << QStringList{"1", "2", "3"} << "123   " << 3 << 3;
        // Slot 3 is already empty, so the cursor steps back to 2 and the 3 there goes, all as one
        // edit.
        QTest::newRow("backspace on an empty slot empties the one before")
            << "123   " << 3 << QStringList{"BS"} << "12    " << 2 << 1;
        QTest::newRow("backspace on a digit empties it in place")
            << "123456" << 3 << QStringList{"BS"} << "123 56" << 3 << 1;
        // Nothing changes here, yet one edit is expected: the signal follows the key press and not
        // a change of text.
        QTest::newRow("backspace at the first empty slot")
            << "      " << 0 << QStringList{"BS"} << "      " << 0 << 1;
        QTest::newRow("delete empties and stays")
            << "123456" << 2 << QStringList{"DEL"} << "12 456" << 2 << 1;
        QTest::newRow("last slot is overwritten") << "123456" << 5 << QStringList{"7"} << "123457" << 5 << 1;
        // Five of the seven Rights reach slot 5 and the other two do nothing. Moving the cursor by
        // arrow is not an edit.
        QTest::newRow("arrows stop at the ends")
            << "      " << 0 << QStringList{"<", ">", ">", ">", ">", ">", ">", ">"} << "      " << 5 << 0;
        QTest::newRow("typing over a digit in the middle")
            << "123456" << 1 << QStringList{"9"} << "193456" << 2 << 1;
        QTest::newRow("letters pass by") << "1     " << 1 << QStringList{"a", "-", " "} << "1     " << 1 << 0;
        // If repeats got through, they would fill slots 1 and 2 with 4 as well.
        QTest::newRow("a held digit counts once")
            << "      " << 0 << QStringList{"4", "held:4", "held:4"} << "4     " << 1 << 1;
        // The 6 fills slot 5 and the cursor stays there, so the 7 replaces it: two edits, and slot
        // 0 keeps its 1.
        QTest::newRow("sixth digit does not wrap")
            << "12345 " << 5 << QStringList{"6", "7"} << "123457" << 5 << 2;
    }
    void keys() {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QStringList, keys);
        QFETCH(QString, after);
        QFETCH(int, cursorAfter);
        QFETCH(int, edits);
        CodeEntry entry;
        prepare(entry, before, cursor);
        QCOMPARE(entry.slotText(), before);
        QCOMPARE(entry.cursor(), cursor);
        // Attached after prepare(), whose own key presses would otherwise be counted.
        QSignalSpy edited(&entry, &CodeEntry::edited);
        for (const QString& key : keys) {
            press(entry, key);
        }
        QCOMPARE(entry.slotText(), after);
        QCOMPARE(entry.cursor(), cursorAfter);
        QCOMPARE(edited.size(), edits);
    }

    void paste_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursorAfter");

        QTest::newRow("two groups with dash and spaces") << "123 - 456"
                                                         << "      " << 0 << "^V"
                                                         << "123456" << 5;
        // Only slots 4 and 5 are left, so 1 and 2 are written and the other six digits are
        // dropped.
        QTest::newRow("eight digits from slot 4") << "12345678"
                                                  << "      " << 4 << "^V"
                                                  << "    12" << 5;
        // The space is skipped: 9 and 8 go to slots 1 and 2, the cursor to 3, and the digits from
        // there on stay.
        QTest::newRow("cursor lands after the last written") << "9 8"
                                                             << "111111" << 1 << "^V"
                                                             << "198111" << 3;
        QTest::newRow("no digits changes nothing") << "code: none"
                                                   << "12    " << 2 << "^V"
                                                   << "12    " << 2;
        QTest::newRow("empty clipboard changes nothing") << ""
                                                         << "12    " << 2 << "^V"
                                                         << "12    " << 2;
        QTest::newRow("command key on macOS") << "654321"
                                              << "      " << 0 << "#V"
                                              << "654321" << 5;
    }
    void paste() {
        QFETCH(QString, clipboard);
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, key);
        QFETCH(QString, after);
        QFETCH(int, cursorAfter);
        QGuiApplication::clipboard()->setText(clipboard);
        CodeEntry entry;
        prepare(entry, before, cursor);
        QSignalSpy edited(&entry, &CodeEntry::edited);
        press(entry, key);
        QCOMPARE(entry.slotText(), after);
        QCOMPARE(entry.cursor(), cursorAfter);
        // A paste counts as one edit however many digits it writes. The count is derived from the
        // text, so a row that pastes the digits already there would expect none.
        QCOMPARE(edited.size(), after == before ? 0 : 1);
    }

    // The screens tell a failure from success by its text being set, and show
    // that text in the "Error" dialog: an empty one must not slip through.
    void failureTextIsNeverEmpty_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("shown");
        QTest::newRow("service message") << "Customer exists" << true << "Customer exists";
        QTest::newRow("no service message") << QString() << true << "Unknown error occurred";
        QTest::newRow("blank service message") << "  " << true << "Unknown error occurred";
        QTest::newRow("other failure") << "disk full" << false << "disk full";
        QTest::newRow("other failure without text") << "" << false << "Unknown error occurred";
    }
    void failureTextIsNeverEmpty() {
        QFETCH(QString, message);
        QFETCH(bool, network);
        QFETCH(QString, shown);
        const QString text = network ? auth::errorText(NetworkException(message, 400))
                                     : auth::errorText(std::runtime_error(message.toStdString()));
        QCOMPARE(text, shown);
        // QCOMPARE takes a null and an empty string as equal, so null needs a check of its own.
        QVERIFY(!text.isNull());
    }

    void clickingABoxMovesTheCursorThere() {
        QWidget window;
        auto* entry = new CodeEntry(&window);
        auto* other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus starts elsewhere, so that the entry can only have gained it through the click.
        other->setFocus();
        QSignalSpy edited(entry, &CodeEntry::edited);

        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->boxRect(3).center());
        QCOMPARE(entry->cursor(), 3);
        // The click counts as an edit although no slot changed.
        QCOMPARE(edited.size(), 1);
        QTRY_VERIFY(entry->hasFocus());

        // Between two boxes: focus only.
        other->setFocus();
        // Four pixels past the right edge of box 1, which has to be less than the space between
        // boxes for the click to miss both.
        const QPoint gap(entry->boxRect(1).right() + 4, entry->boxRect(1).center().y());
        QTest::mouseClick(entry, Qt::LeftButton, {}, gap);
        QCOMPARE(entry->cursor(), 3);
        QCOMPARE(edited.size(), 1);
        QTRY_VERIFY(entry->hasFocus());
    }
};

QUIBBET_TEST_MAIN(TestCodeEntry)
#include "tst_code_entry.moc"
