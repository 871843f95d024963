/*
 * Drives the report screen through its real widgets: a Ticket or Dashboard is shown, then clicked,
 * typed at, pasted into or handed dropped paths, and the outcome is read back from the shared
 * Controller. That controller, the files in the workspace folder and the keychain outlive a single
 * widget, so init() puts them back before each test. Tests that start with attachments call fill()
 * before they build the widget, because the first showing is part of what they check. Much of the
 * screen's work finishes in the event loop, which is why results are often awaited with the QTRY
 * macros.
 */
#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include "attachments/controller.h"
#include "attachments/preview_panels.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "core/app_events.h"
#include "core/event_bus.h"
#include "core/file_io.h"
#include "dialog_closer.h"
#include "persistence/keychain_store.h"
#include "persistence/session_manager_wrapper.h"
#include "report/dashboard.h"
#include "report/ticket.h"
#include "report/ticket_parts.h"
#include "settling.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

// The lookup is asynchronous, so this runs until it has answered. Attachments name their files
// relative to this folder, and tests put the two together to reach the file on disk.
QString workspace() {
    return await(UserDirectory::getWorkspaceDirectory());
}

// Creates the folder on every call, so a test can write into it straight away although init() has
// just removed it.
QString outside() {
    const QString folder = test::testHome() + "/outside";
    QDir().mkpath(folder);
    return folder;
}

// A file outside the workspace, as a user would drop it.
QString fileOutside(const QString& name, const QByteArray& bytes = "content") {
    const QString path = outside() + "/" + name;
    writeFileAtomically(path, bytes);
    return path;
}

// Attachments as a draft or the intake would leave them.
void fill(int count) {
    Controller& set = Controller::instance();
    for (int i = 0; i < count; ++i) {
        // Numbered by the current size of the set and not by i, so a second call goes on where the
        // first stopped: with three attachments present the next is file3. After fill(3) on an
        // empty set the names are file0, file1 and file2.
        const QString name = QStringLiteral("file%1").arg(Controller::current().attachments().size());
        writeFileAtomically(workspace() + "/" + name + ".txt", "x");
        // Added once its file is on disk, so the attachment has something behind it when a tile is
        // drawn for it.
        Controller::current().addQuietly(std::make_shared<FilePreview>(name, "txt"));
    }
}

QStringList dropPaths(int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << fileOutside(QStringLiteral("dropped%1.txt").arg(i));
    }
    return paths;
}

// Cast to int so that it compares directly with the int columns of the data tables.
int count() {
    return static_cast<int>(Controller::current().attachments().size());
}

}  // namespace

// Qt Test calls each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". init() runs before each row too, so a row starts without the attachments of the
// one before.
class TestReportScreen : public QObject {
    Q_OBJECT
    Controller& set = Controller::instance();

private Q_SLOTS:
    // Done once for the whole run, since later tests open FilePreview attachments and look at the
    // panel shown for them.
    void initTestCase() { FilePreviewPanel::registerPanel(); }
    void init() {
        AccountService::instance().reset();
        await(KeychainStore::remove("mSelectedWorkspace"));
        // This deletes the whole Documents folder that the process's environment points to, so the
        // run depends on having a home directory of its own.
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).removeRecursively();
        QDir(outside()).removeRecursively();
        set.reset();
    }

    void addButtonShowsUnderFiveAttachments_data() {
        QTest::addColumn<int>("attachments");
        QTest::addColumn<bool>("addButton");
        // Four and five are the two sides of the limit: the button is there at four and gone at
        // five. The set can still grow past it, because a drop is measured on its own.
        QTest::newRow("one") << 1 << true;
        QTest::newRow("four") << 4 << true;
        QTest::newRow("five") << 5 << false;
        QTest::newRow("seven, after a large drop") << 7 << false;
    }
    void addButtonShowsUnderFiveAttachments() {
        QFETCH(int, attachments);
        QFETCH(bool, addButton);
        fill(attachments);
        Ticket ticket;
        ticket.show();
        QVERIFY(!ticket.isEmptyStateShown());
        // Each attachment gets a tile, also beyond the fifth; only the add button goes away.
        QCOMPARE(ticket.thumbnails().size(), attachments);
        // isVisible() is true only when all parents are shown as well, so this check depends on
        // the show() above.
        QCOMPARE(ticket.addButton()->isVisible(), addButton);
        QStringList entries;
        for (QAction* action : ticket.addMenu()->actions()) {
            entries << action->text();
        }
        // The comparison covers the order, the three leading spaces and the absence of further
        // entries; even a separator would add an empty text and fail it.
        QCOMPARE(entries, QStringList({"   Add screenshot", "   Add files", "   Add recording"}));
    }

    void firstShowingSelectsTheLastWithoutOpening() {
        fill(3);
        Ticket ticket;
        ticket.show();
        QCOMPARE(ticket.selectedIndex(), 2);
        QVERIFY(!ticket.isAttachmentOpen());
        QVERIFY(ticket.thumbnails().at(2)->isSelected());
        QVERIFY(!ticket.thumbnails().at(0)->isSelected());
        // The spoken position counts from 1 while the index counts from 0: index 2 is read out as
        // "Attachment 3", although its file is file2.
        QCOMPARE(ticket.thumbnails().at(2)->accessibleName(), QString("Attachment 3: file2.txt"));
    }

    void emptySetShowsTheEmptyState() {
        Ticket ticket;
        ticket.show();
        QVERIFY(ticket.isEmptyStateShown());
        const QStringList captions = {ticket.emptyView()->screenshotTile()->accessibleName(),
                                      ticket.emptyView()->recordTile()->accessibleName(),
                                      ticket.emptyView()->uploadTile()->accessibleName()};
        QCOMPARE(captions, QStringList({"Take screenshot", "Screen record", "Upload files"}));
        // Relies on the order in which findChildren() walks the widgets, so a label placed ahead
        // of the heading would be found first and fail this.
        QVERIFY(ticket.findChildren<QLabel*>().first()->text() == "Create an issue");
    }

    // Dropped items: the limit counts only the items of one drop; a folder
    // stops the intake after what came before it; failures are skipped.
    // Dropped items: the limit counts only the items of one drop; a folder
    // stops the intake after what came before it; failures are skipped.
    // "folder" is a folder, "missing" a path with nothing behind it.
    void drops_data() {
        // "before" and "after" are sizes of the whole set, not of the drop: four present and five
        // taken give 9.
        QTest::addColumn<int>("before");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("alert");
        QTest::newRow("five onto four") << 4 << QStringList({"a", "b", "c", "d", "e"}) << 9 << "";
        // Six items are over the limit for one drop, so none of them is taken and the set stays at
        // 4, instead of being filled up to five.
        QTest::newRow("six refused") << 4 << QStringList({"a", "b", "c", "d", "e", "f"}) << 4
                                     << "Can't load more than 5 attachments.";
        // a and b come before the folder and are taken; c comes after it and is not, which leaves
        // 2.
        QTest::newRow("two files then a folder")
            << 0 << QStringList({"a", "b", "folder", "c"}) << 2 << "Can't upload a folder.";
        // What cannot be taken is named; the rest of the drop is taken all the same.
        QTest::newRow("a missing file is named")
            << 1 << QStringList({"missing", "a"}) << 2 << "File not found: " + outside() + "/missing.txt";
        // Unlike a folder, a pipe does not end the intake: b stands after it and is still taken.
        QTest::newRow("a pipe is refused")
            << 0 << QStringList({"a", "pipe", "b"}) << 2 << "pipe.txt can't be attached: it is not a regular file";
    }
    void drops() {
        QFETCH(int, before);
        QFETCH(QStringList, dropped);
        QFETCH(int, after);
        QFETCH(QString, alert);
        QStringList paths;
        // Builds the real paths in the order of the row, since the folder case depends on what
        // stands before and after it.
        for (const QString& item : dropped) {
            if (item == "folder") {
                QDir().mkpath(outside() + "/folder");
                paths << outside() + "/folder";
            } else if (item == "missing") {
                paths << outside() + "/missing.txt";
            } else if (item == "pipe") {
                QDir().mkpath(outside());
                // Opening a pipe for reading normally blocks until someone writes to it, so an
                // intake that opened it before looking at its type would hang here. mkfifo() also
                // fails if the name exists, which is why init() has to clear the folder between
                // rows.
                QVERIFY(::mkfifo(QFile::encodeName(outside() + "/pipe.txt").constData(), 0600) == 0);
                paths << outside() + "/pipe.txt";
            } else {
                paths << fileOutside(item + ".txt");
            }
        }
        fill(before);
        Dashboard dashboard;
        dashboard.show();
        // In place before the drop is taken, so that an alert finds someone to close it.
        test::DialogCloser closer(true);
        await(dashboard.takeDroppedPaths(paths));
        QCOMPARE(count(), after);
        if (alert.isEmpty()) {
            QVERIFY(closer.closed.isEmpty());
        } else {
            // Waits, because the alert may be closed only after the intake has finished.
            QTRY_COMPARE(closer.closed, QStringList({"Alert"}));
            QCOMPARE(closer.texts.first(), alert);
        }
    }

    void removing_data() {
        QTest::addColumn<int>("attachments");
        QTest::addColumn<int>("removed");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<bool>("emptyAfter");
        // The selection starts on the last attachment. Removing index 2 of three moves it to the
        // new last one, 1.
        QTest::newRow("the selected last one") << 3 << 2 << true << 1 << false;
        // Removing index 0 shifts the others down, so the selection goes from 2 to 1 and still
        // means the same attachment, file2.
        QTest::newRow("the first one") << 3 << 0 << true << 1 << false;
        QTest::newRow("the only one") << 1 << 0 << true << 0 << true;
        QTest::newRow("cancelled") << 2 << 1 << false << 1 << false;
    }
    void removing() {
        QFETCH(int, attachments);
        QFETCH(int, removed);
        QFETCH(bool, confirmed);
        QFETCH(int, selectedAfter);
        QFETCH(bool, emptyAfter);
        fill(attachments);
        // Read before the removal, since afterwards the attachment can no longer be looked up in
        // the set.
        const QString removedName = Controller::current().attachments().at(removed)->provideFilePath();
        Ticket ticket;
        ticket.show();
        test::DialogCloser closer(confirmed);
        ticket.thumbnails().at(removed)->deleteButton()->click();
        QTRY_COMPARE(closer.closed, QStringList({"Remove attachment"}));
        QTRY_COMPARE(count(), confirmed ? attachments - 1 : attachments);
        QCOMPARE(ticket.selectedIndex(), selectedAfter);
        QCOMPARE(ticket.isEmptyStateShown(), emptyAfter);
        // Removing from the report never deletes the file: a draft may name it.
        QVERIFY(QFile::exists(workspace() + "/" + removedName));
    }

    void keyboardMovesOpensAndRemoves() {
        fill(3);
        Ticket ticket;
        ticket.show();
        // Looks up the selected tile anew for each key, because the keys move the selection and
        // the next one has to go to the tile that is selected by then.
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(ticket.thumbnails().at(ticket.selectedIndex()), key);
        };
        press(Qt::Key_Left);
        QCOMPARE(ticket.selectedIndex(), 1);
        QVERIFY(!ticket.isAttachmentOpen());
        // From 1 the first press reaches 0 and the second stays there; the selection does not wrap
        // round to the last tile.
        press(Qt::Key_Left);
        press(Qt::Key_Left);
        QCOMPARE(ticket.selectedIndex(), 0);
        press(Qt::Key_Right);
        QCOMPARE(ticket.selectedIndex(), 1);
        QVERIFY(ticket.thumbnails().at(1)->isChecked());  // what screen readers hear
        press(Qt::Key_Return);
        QVERIFY(ticket.isAttachmentOpen());
        test::DialogCloser closer(true);
        // Index 1 is selected and open at this point, so this also covers deleting an attachment
        // while its panel is showing.
        press(Qt::Key_Delete);
        QTRY_COMPARE(count(), 2);
        QCOMPARE(closer.closed, QStringList({"Remove attachment"}));
    }

    // The panel follows the set's events while it exists, and only then.
    void eventsAndTheirEnd() {
        fill(2);
        auto ticket = std::make_unique<Ticket>();
        ticket->show();
        ticket->thumbnails().at(0)->click();
        QVERIFY(ticket->isAttachmentOpen());
        QCOMPARE(ticket->selectedIndex(), 0);

        // The end of editing closes the panel but keeps the selection. It is announced through the
        // event loop, hence the waiting check.
        set.notifyEditingDone();
        QTRY_VERIFY(!ticket->isAttachmentOpen());
        QCOMPARE(ticket->selectedIndex(), 0);

        writeFileAtomically(workspace() + "/added.txt", "y");
        // Unlike addQuietly(), add() announces the new attachment, and the panel answers by
        // selecting and opening it: two were there, so it gets index 2.
        Controller::current().add(std::make_shared<FilePreview>("added", "txt"));
        QTRY_VERIFY(ticket->isAttachmentOpen());
        QCOMPARE(ticket->selectedIndex(), 2);
        QVERIFY(ticket->openPanel());
        QCOMPARE(ticket->openPanel()->objectName(), QString("added.txt"));

        // A QPointer turns null when its object is deleted, so the check below shows that the
        // tiles are built anew and not merely repainted. Pointers to tiles must not be kept across
        // this event.
        QPointer<ThumbnailTile> oldTile = ticket->thumbnails().at(0);
        Controller::current().notifyThumbnailChanged();
        QTRY_VERIFY(!oldTile);

        // A report handed over: the panel shows the fresh, empty one.
        Controller::instance().letGo();
        // Checked without waiting: the panel has to have switched by the time letGo() returns.
        QVERIFY(ticket->isEmptyStateShown());
        QVERIFY(!ticket->isAttachmentOpen());

        // Destroyed before the events are sent, so a connection that outlived the panel would
        // reach a dead object.
        ticket.reset();
        Controller::current().add(std::make_shared<FilePreview>("late", "txt"));
        set.notifyEditingDone();
        Controller::current().notifyThumbnailChanged();
        test::processQueuedEvents();  // the queued announcements find nobody, and nothing breaks
    }

    void uploadFilesOnAnEmptySetOpensTheSecond() {
        const QString a = fileOutside("a.txt");
        const QString b = fileOutside("b.txt");
        Ticket ticket;
        ticket.show();
        ticket.emptyView()->uploadTile()->click();
        QFileDialog* dialog = nullptr;
        // Clicking the tile need not open the dialog at once, so the lookup is repeated. It works
        // only while the dialog is a QFileDialog and a child of the ticket.
        QTRY_VERIFY((dialog = ticket.findChild<QFileDialog*>()) && dialog->isVisible());
        dialog->setDirectory(outside());
        // Quotes around each name are how QFileDialog's name field takes more than one file.
        dialog->selectFile("\"a.txt\" \"b.txt\"");
        // QFileDialog::accept() is protected and QDialog's is public, so the call goes through the
        // base class. It is virtual and still ends up in the file dialog.
        static_cast<QDialog*>(dialog)->accept();  // what the dialog's Open button does
        QTRY_COMPARE(count(), 2);
        QTRY_VERIFY(ticket.isAttachmentOpen());
        // Of the two files added together, the last one is selected and opened.
        QCOMPARE(ticket.selectedIndex(), 1);
        QVERIFY(ticket.openPanel());
        QCOMPARE(ticket.openPanel()->objectName(), QString("b.txt"));
    }

    void pastingAnImageAddsAScreenshot() {
        Dashboard dashboard;
        dashboard.show();
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QApplication::clipboard()->setImage(image);
        dashboard.paste();
        QTRY_COMPARE(count(), 1);
        // The cast fails for a plain FilePreview, so it shows that the pasted image became a
        // screenshot.
        auto shot = std::dynamic_pointer_cast<const ScreenshotEditor>(Controller::current().attachments().first());
        QVERIFY(shot);
        const QImage stored(workspace() + "/" + shot->provideFilePath());
        QCOMPARE(stored.size(), image.size());
        // An exact colour match holds only if storing the image leaves its colours alone; a lossy
        // format could shift them.
        QCOMPARE(stored.pixelColor(10, 10), QColor(Qt::darkCyan));
    }

    void pastingFileAddressesTakesThemLikeADrop() {
        Dashboard dashboard;
        dashboard.show();
        // Not deleted here, because the clipboard takes ownership in setMimeData().
        auto* mime = new QMimeData;
        mime->setUrls(
            {QUrl::fromLocalFile(fileOutside("notes.txt")), QUrl::fromLocalFile(fileOutside("log.txt"))});
        QApplication::clipboard()->setMimeData(mime);
        dashboard.paste();
        QTRY_COMPARE(count(), 2);
        // The attachments carry bare file names, without the folder they came from, in the order
        // of the pasted addresses.
        QCOMPARE(Controller::current().getFilePaths(), QStringList({"notes.txt", "log.txt"}));
    }

    void openedDraftBringsItsNotes() {
        // The draft's attachments are in the report before its screen opens.
        const auto twoShots = [] {
            Controller::current().setAttachments({std::make_shared<ScreenshotEditor>("a", "a"),
                                                  std::make_shared<ScreenshotEditor>("b", "b")});
        };
        twoShots();
        Controller::current().setMarkerNotes({{0, {{1, "kept"}}}});
        LoadedDrafts loaded;
        loaded.name = "123";
        loaded.draft.oneTwoThreeEntries = MarkerNotes{{1, {{2, "from the draft"}}}};
        {
            Dashboard dashboard(QVariant::fromValue(loaded));
            dashboard.show();
            // The draft's notes replace "kept" altogether and are not merged with it. They arrive
            // after the screen is shown, so the check waits.
            QTRY_COMPARE(Controller::current().markerNotes(), loaded.draft.oneTwoThreeEntries.value());
            QCOMPARE(dashboard.loadedDraft()->name, QString("123"));
        }
        // The dashboard above emptied the set when it was destroyed, so the second half has to put
        // in attachments and notes again.
        twoShots();
        Controller::current().setMarkerNotes({{0, {{1, "kept"}}}});
        WithoutJiraLoadedDraft withoutJira;
        withoutJira.id = "456";
        Dashboard dashboard(QVariant::fromValue(withoutJira));
        QSignalSpy ready(&dashboard, &Dashboard::detailsReady);
        dashboard.show();
        // wait() counts only signals that arrive while it runs, so detailsReady has to come from
        // the event loop after show() returns. Looking at the notes earlier would prove nothing,
        // as loading could still overwrite them.
        QVERIFY(ready.wait(10000));
        QCOMPARE(Controller::current().markerNotes(), MarkerNotes({{0, {{1, "kept"}}}}));
        QCOMPARE(dashboard.loadedWithoutJiraDraft()->id, QString("456"));
    }

    void aSelectedSiteMissingFromTheListIsAnError() {
        // Stores a chosen site whose id is not among those the account offers.
        await(KeychainStore::write(
            "selected_workspace",
            "{\"id\":\"gone\",\"name\":\"Gone\",\"url\":\"https://gone\",\"scopes\":[],\"avatarUrl\":\"\"}"));
        Dashboard dashboard;
        QSignalSpy ready(&dashboard, &Dashboard::detailsReady);
        dashboard.show();
        QVERIFY(ready.wait(10000));
        // With the error the details area holds a plain label; for another kind of widget the cast
        // gives null.
        auto* error = qobject_cast<QLabel*>(dashboard.detailsContent());
        QVERIFY(error);
        QVERIFY(error->text().startsWith("Error: "));
        // init() does not clear this key, so it is taken out here for the tests that follow.
        await(KeychainStore::remove("selected_workspace"));
    }

    void leavingTheScreenEmptiesTheSet() {
        fill(2);
        {
            Dashboard first;
            {
                Dashboard second;  // a newer screen took over the report
            }
            // The inner dashboard has gone while the outer one still exists, and both attachments
            // are kept.
            QCOMPARE(count(), 2);
        }
        // The end of the outer dashboard empties the set. Neither was ever shown, so this hangs on
        // destruction and not on hiding.
        QCOMPARE(count(), 0);
    }
};

// The Q_OBJECT class sits in a .cpp file, so the moc output has to be included after it; without
// that its meta-object is missing and the program does not link.
QUIBBET_TEST_MAIN(TestReportScreen)
#include "tst_report_screen.moc"
