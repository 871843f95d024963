/*
 * Drives the attachment, draft and clean-up code against real files on disk, then compares folder
 * listings, file bytes and queued signals with what is expected. Test files start either outside
 * the workspace, as a user's own files would, or directly inside it, as if an earlier run had left
 * them. The code under test works through process-wide singletons and the keychain, so the setup
 * step has to wipe these and the folders before a test begins. Asynchronous calls are waited for
 * one at a time, which keeps the order of disk changes fixed.
 */
#include <sys/resource.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <csignal>

#include "attachments/controller.h"
#include "attachments/report_store.h"
#include "attachments/file_manager.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "capture/recorder.h"
#include "core/file_io.h"
#include "core/json.h"
#include "jira_reporting/jira_drafts.h"
#include "persistence/keychain_store.h"
#include "persistence/session_manager_wrapper.h"
#include "report/dashboard_files.h"
#include "settling.h"
#include "test_main.h"
#include "without_jira/without_jira_draft_manager.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

QString documents() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Asked afresh on each call because the folder depends on the sign-in address and the selected
// site. A test that changes either one gets the new folder from its next call.
QString workspace() {
    return await(UserDirectory::getWorkspaceDirectory());
}

// Writing the same name twice replaces the file, so a test can offer "photo.jpg" for import again
// and again. The result is the full path, ready to hand to the import calls.
QString writeOutside(const QString& name, const QByteArray& bytes) {
    const QString folder = test::testHome() + "/outside";
    QDir().mkpath(folder);
    writeFileAtomically(folder + "/" + name, bytes);
    return folder + "/" + name;
}

// The default content "x" matters: the clean-up test later tells a restored file from an edited
// one by finding "x" in it again.
void put(const QString& name, const QByteArray& bytes = "x") {
    writeFileAtomically(workspace() + "/" + name, bytes);
}

// Lists plain files only, so the drafts folder inside the workspace never shows up in an expected
// list. The order goes by character code: capitals come before small letters, and "." before "_",
// which puts "A.png" ahead of "A_edited.png". Expected lists have to be written in that order.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Import stores these bytes under a .png name without converting them, so the tests compare the
// stored file with this constant byte for byte.
const QByteArray kJpeg = QByteArray::fromHex("ffd8ffe000104a464946") + "jpeg-bytes";

}  // namespace

class TestReportFiles : public QObject {
    Q_OBJECT
    Controller& set = Controller::instance();

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row. It erases the whole
    // Documents location, so it relies on that location lying in a disposable home. Nothing is
    // cleaned afterwards: what the last test wrote stays on disk until the next run.
    void init() {
        AccountService::instance().reset();
        await(KeychainStore::remove("mSelectedWorkspace"));
        await(KeychainStore::remove("mSignInEmail"));
        QDir(documents()).removeRecursively();
        QDir(test::testHome() + "/outside").removeRecursively();
        set.reset();
    }

    // The path is quibbet/<address>/<site>. Without an address that level is left out altogether,
    // while a missing site becomes "default".
    void folderTree_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nobody, no site") << ""
                                         << ""
                                         << "quibbet/default";
        // The capitals and the trailing space both survive in the folder name: the address is
        // neither trimmed nor lowercased.
        QTest::newRow("address as typed") << "Ana@Example.com "
                                          << ""
                                          << "quibbet/Ana@Example.com /default";
        QTest::newRow("with a site") << "ana@example.com"
                                     << "S"
                                     << "quibbet/ana@example.com/S";
        // Each "/" becomes %2F, so the address stays one folder name and cannot climb out of the
        // tree. The dots may stay as they are, since "..%2F..%2Fetc%2Fx" is an ordinary name.
        QTest::newRow("address with separators") << "../../etc/x"
                                                 << ""
                                                 << "quibbet/..%2F..%2Fetc%2Fx/default";
        // Here the dots are encoded as well, because a folder name of exactly ".." would mean the
        // parent folder.
        QTest::newRow("address ..") << ".."
                                    << ""
                                    << "quibbet/%2E%2E/default";
        // The site id goes through the same encoding as the address. With no address it sits
        // directly under quibbet.
        QTest::newRow("site id with separators") << ""
                                                 << "../up"
                                                 << "quibbet/..%2Fup";
    }
    void folderTree() {
        QFETCH(QString, email);
        QFETCH(QString, site);
        QFETCH(QString, expected);
        AccountService::instance().setSignInEmail(email);
        // With no site nothing is written. The setup step has already removed the keychain entry,
        // so the lookup finds none and falls back to "default".
        if (!site.isEmpty()) {
            await(KeychainStore::write(
                "mSelectedWorkspace",
                QString::fromUtf8(JiraWorkspace{site, "Acme", "https://a", {}}.toJson())));
        }
        QCOMPARE(workspace(), documents() + "/" + expected);
        QCOMPARE(await(UserDirectory::getDraftsDirectory()), documents() + "/" + expected + "/drafts");
        // The drafts folder must exist by the time its path has been handed out, so callers can
        // write into it straight away.
        QVERIFY(QFileInfo(documents() + "/" + expected + "/drafts").isDir());
        // canonicalFilePath resolves ".." and links, and is empty for a path that does not exist.
        // This one check therefore proves both that the workspace was created and that it really
        // lies below quibbet.
        QVERIFY(QFileInfo(workspace()).canonicalFilePath().startsWith(documents() + "/quibbet/"));
    }

    void rememberedAddressSurvivesARestartUntilSignOut() {
        await(AccountService::instance().rememberSignInEmail("Ana@Example.com"));
        AccountService::instance().reset();  // a new run from the remembered session
        // Resetting empties only the copy in memory, so the address restored next must have come
        // from storage.
        QCOMPARE(AccountService::instance().signInEmail(), QString());
        await(AccountService::instance().restoreSignInEmail());
        QCOMPARE(workspace(), documents() + "/quibbet/Ana@Example.com/default");
        // Clearing the session also has to forget the stored address. The reset that follows
        // empties the memory copy, so the final check reads what storage gives back.
        await(SessionManagerWrapper().clear());
        AccountService::instance().reset();
        await(AccountService::instance().restoreSignInEmail());
        QCOMPARE(AccountService::instance().signInEmail(), QString());
    }

    void droppedFiles() {
        QSignalSpy changes(&set, &Controller::changes);
        const QString shot = writeOutside("shot.png", "png-bytes");
        // The result has three cases, all met in this test: false for a file that was taken, true
        // for a folder, and no value for a path that does not exist.
        QCOMPARE(await(FileManager::addFileToController(shot)), std::optional<bool>(false));
        QCOMPARE(changes.size(), 0);  // delivered after add returns
        // Lets the event loop run until the queued signal arrives. Its first argument is the list
        // of attachments, which holds one item by now.
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes[0][0].value<QList<AttachmentPtr>>().size(), 1);

        // The same file offered again is not treated as a duplicate to skip. It becomes a second
        // attachment under the next free name, shot(1).png.
        QCOMPARE(await(FileManager::addFileToController(shot)), std::optional<bool>(false));
        QCOMPARE(await(FileManager::addFileToController(writeOutside("photo.jpg", kJpeg))),
                 std::optional<bool>(false));
        // This file is on disk but is not an attachment, so the numbering must look at the folder
        // and not only at the list. photo.png is taken by the import above and photo(1).png by
        // this file, which leaves photo(2).png.
        put("photo(1).png");  // makes the next photo take (2)
        QCOMPARE(await(FileManager::addFileToController(writeOutside("photo.jpg", kJpeg))),
                 std::optional<bool>(false));
        // The extension is lowercased on the way in, so clip.MOV is stored as clip.mov.
        QCOMPARE(await(FileManager::addFileToController(writeOutside("clip.MOV", "mov"))),
                 std::optional<bool>(false));
        // A name without an extension still gets the joining dot, so the stored file is called
        // "README." and its extension is empty.
        QCOMPARE(await(FileManager::addFileToController(writeOutside("README", "read me"))),
                 std::optional<bool>(false));
        QCOMPARE(await(FileManager::addFileToController(test::testHome() + "/outside")),
                 std::optional<bool>(true));
        QCOMPARE(await(FileManager::addFileToController(test::testHome() + "/missing.png")), std::nullopt);

        // The list keeps the order of import, and neither the folder nor the missing path left an
        // entry. The checks below pick attachments by their position in this list.
        QCOMPARE(Controller::current().getFilePaths(), (QStringList{"shot.png", "shot(1).png", "photo.png", "photo(2).png",
                                                  "clip.mov", "README."}));
        // The cast does no check at run time. It is valid only because index 2 is photo.png, a
        // screenshot, so changing the imports above means updating these indexes too.
        const auto photo = std::static_pointer_cast<const ScreenshotEditor>(Controller::current().attachments()[2]);
        QCOMPARE(photo->image(), kJpeg);
        QCOMPARE(readWholeFile(workspace() + "/photo.png"), kJpeg);  // byte for byte
        QCOMPARE(Controller::current().attachments()[4]->kind(), Attachment::Kind::Video);
        QCOMPARE(std::static_pointer_cast<const VideoPlayer>(Controller::current().attachments()[4])->extension(),
                 QString("mov"));
        const auto readme = std::static_pointer_cast<const FilePreview>(Controller::current().attachments()[5]);
        QCOMPARE(readme->extension(), QString());
        QCOMPARE(readWholeFile(workspace() + "/README."), QByteArray("read me"));
        QVERIFY(QFile::exists(workspace() + "/README."));
    }

    void dialogChoiceHasALimitOfFive() {
        QWidget screen;
        screen.show();
        // Three attachments are already there, added without announcements so that the signal
        // count at the end stays at zero.
        for (int i = 0; i < 3; ++i) {
            Controller::current().addQuietly(std::make_shared<FilePreview>(QString::number(i), "txt"));
        }
        const QStringList three{writeOutside("a.txt", "a"), writeOutside("b.txt", "b"),
                                writeOutside("c.txt", "c")};
        // Three present plus three chosen makes six, one over the limit. The whole choice is
        // refused: the list stays at three and is not filled up to five with the first two files.
        await(FileManager::takeChosenFiles(three, &screen));
        QCOMPARE(Controller::current().attachments().size(), 3);
        auto* alert = screen.findChild<QMessageBox*>();
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QString("Alert"));
        QCOMPARE(alert->text(), QString("Can't load more than 5 attachments."));
        QCOMPARE(alert->buttons().first()->text(), QString("Ok"));

        QSignalSpy changes(&set, &Controller::changes);
        // Three plus two is exactly five, which is still allowed.
        await(FileManager::takeChosenFiles(
            {writeOutside("photo.JPG", kJpeg), writeOutside("anim.gif", "gif")}, &screen));
        // mid(3) skips the three placeholders. The extension in capitals is still recognised as a
        // picture, and photo.JPG is stored as photo.png.
        QCOMPARE(Controller::current().getFilePaths().mid(3), (QStringList{"photo.png", "anim.gif"}));
        // A JPEG screenshot gets its N.png at intake, bytes unchanged.
        QCOMPARE(readWholeFile(workspace() + "/photo.png"), kJpeg);
        QCOMPARE(Controller::current().attachments()[4]->kind(), Attachment::Kind::Video);  // a GIF from the dialog plays
        test::processQueuedEvents();  // announcements are queued: any would have come by now
        QCOMPARE(changes.size(), 0);  // appended without events
    }

    void fileDialogChoiceOrCancel() {
        QWidget screen;
        screen.show();
        const QString a = writeOutside("a.txt", "a");
        const QString b = writeOutside("b.txt", "b");
        auto answerDialog = [&](bool accept) {
            // The call that opens the dialog is waited for until the dialog is answered, so the
            // answer has to be queued beforehand. The timer fires inside that wait, once the
            // dialog exists. `accept` is captured by value because answerDialog has returned by
            // then, while the captured file names belong to the test function and are still alive.
            QTimer::singleShot(0, [&, accept] {
                auto* dialog = screen.findChild<QFileDialog*>();
                QVERIFY(dialog);
                QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
                if (accept) {
                    dialog->setDirectory(QFileInfo(a).path());
                    // Several names are given at once by putting each in quotes, as a user would
                    // type them in the name field. They are relative to the folder set just
                    // before.
                    dialog->selectFile("\"a.txt\" \"b.txt\"");
                    // QFileDialog makes accept() protected, whereas in QDialog it is public and
                    // virtual. Calling it through the base class still runs the file dialog's own
                    // version.
                    static_cast<QDialog*>(dialog)->accept();
                } else {
                    dialog->reject();
                }
            });
        };
        answerDialog(false);
        await(FileManager::selectFiles(&screen));
        // Cancelling is not an error: the call finishes normally and adds nothing.
        QVERIFY(Controller::current().attachments().isEmpty());
        answerDialog(true);
        await(FileManager::selectFiles(&screen));
        QCOMPARE(Controller::current().getFilePaths(), (QStringList{"a.txt", "b.txt"}));
    }

    void rebuildFromADraftList() {
        put("1718.png", "image");
        put("clip.mov", "video");
        put("notes.txt", "text");
        QSignalSpy changes(&set, &Controller::changes);
        // Out of five entries three are rebuilt. The empty entry and the one that points outside
        // the workspace are passed over without an error, and the rest keep their order.
        await(Controller::current().createAttachments({QString("1718.png"), std::nullopt, QString("clip.mov"),
                                     QString("../../outside/secret.txt"), QString("notes.txt")}));
        QCOMPARE(Controller::current().getFilePaths(), (QStringList{"1718.png", "clip.mov", "notes.txt"}));
        QCOMPARE(std::static_pointer_cast<const ScreenshotEditor>(Controller::current().attachments()[0])->image(),
                 QByteArray("image"));
        // One announcement for each rebuilt attachment, not one for the whole list.
        QTRY_COMPARE(changes.size(), 3);

        set.reset();
        // The reset clears the attachments but not the files, so 1718.png loads again. A listed
        // file that is missing from the workspace is an error, unlike the skipped entries above.
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 await(Controller::current().createAttachments({QString("1718.png"), QString("gone.png")})));
        QCOMPARE(Controller::current().getFilePaths(), QStringList{"1718.png"});  // the ones before the failure stay
    }

    void deleteFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("left");
        // Deleting a screenshot takes its state and its edited picture along, so S.json and
        // S_edited.png go with S.png. The backups stay, and so does T.png.
        QTest::newRow("screenshot") << "S.png"
                                    << QStringList{"S.bak.json", "S_edited.bak.png", "T.png", "a.b.png",
                                                   "clip.mov"};
        // A video has no companions: of the eight files only clip.mov goes.
        QTest::newRow("video") << "clip.mov"
                               << QStringList{"S.bak.json",   "S.json", "S.png",  "S_edited.bak.png",
                                              "S_edited.png", "T.png",  "a.b.png"};
        // A dot inside the name must not confuse the split into name and extension. Only a.b.png
        // itself is removed.
        QTest::newRow("two dots") << "a.b.png"
                                  << QStringList{"S.bak.json",   "S.json", "S.png",   "S_edited.bak.png",
                                                 "S_edited.png", "T.png",  "clip.mov"};
    }
    void deleteFile() {
        QFETCH(QString, name);
        QFETCH(QStringList, left);
        for (const char* file : {"S.png", "S.json", "S_edited.png", "S_edited.bak.png", "S.bak.json", "T.png",
                                 "a.b.png", "clip.mov"}) {
            put(file);
        }
        await(FileManager::deleteFile(name));
        QCOMPARE(filesIn(workspace()), left);
    }

    void backupThenRestore() {
        put("A.png", "a");
        put("A_edited.png", "edit-1");
        put("A.json", "state-1");
        put("B.png", "b");
        put("B_edited.bak.png", "stale");  // B has no edits: its stale backups go
        put("B.bak.json", "stale");
        Controller::current().setAttachments({std::make_shared<ScreenshotEditor>("A", "a"),
                           std::make_shared<ScreenshotEditor>("B", "b"),
                           std::make_shared<VideoPlayer>("clip", "mov")});
        // A has edits, so A_edited.png and A.json are copied to their .bak names. B has none, so
        // its old backups are deleted, as a later restore could otherwise bring back edits that do
        // not belong to this draft. The video has no file here at all, and that must not stop the
        // backup.
        await(Controller::current().backupAllEdits());
        QCOMPARE(filesIn(workspace()),
                 (QStringList{"A.bak.json", "A.json", "A.png", "A_edited.bak.png", "A_edited.png", "B.png"}));

        put("A_edited.png", "edit-2");  // edits made after opening the draft
        put("B_edited.png", "new");
        put("B.json", "new");
        QSignalSpy thumbnails(&Controller::instance(), &Controller::thumbnailChanged);
        QSignalSpy notes(&Controller::instance(), &Controller::notesChanged);
        // Restoring means going back to the moment of the backup. A gets "edit-1" again in place
        // of "edit-2". B had no edits at that moment, so the ones made since are deleted rather
        // than kept.
        await(Controller::current().restoreAllEditsFromBackup());
        QCOMPARE(readWholeFile(workspace() + "/A_edited.png"), QByteArray("edit-1"));
        QVERIFY(!QFile::exists(workspace() + "/B_edited.png"));
        QVERIFY(!QFile::exists(workspace() + "/B.json"));
        // Two screenshots were rolled back, yet each signal comes just once for the whole restore.
        QCOMPARE(thumbnails.size(), 1);
        QCOMPARE(notes.size(), 1);

        // Only the .bak files go. The working files stay as the restore left them.
        await(Controller::current().clearAllBackups());
        QCOMPARE(filesIn(workspace()), (QStringList{"A.json", "A.png", "A_edited.png", "B.png"}));
    }

    void removingAnAttachmentKeepsNotesWithTheirOwn() {
        Controller::current().setAttachments({std::make_shared<ScreenshotEditor>("A", "a"),
                           std::make_shared<ScreenshotEditor>("B", "b"),
                           std::make_shared<ScreenshotEditor>("C", "c")});
        // The outer key is the position of the attachment in the list, the inner one the number of
        // the marker. Notes therefore have to move whenever positions change.
        Controller::current().setMarkerNotes({{0, {{1, "on A"}}}, {1, {{1, "on B"}}}, {2, {{1, "on C"}}}});
        Controller::current().removeAt(1);
        QCOMPARE(Controller::current().getFilePaths(), (QStringList{"A.png", "C.png"}));
        // Removing index 1 drops B's notes and moves C's from key 2 to key 1. Without the shift,
        // C's notes would point past the end of the list, which now holds two.
        QCOMPARE(Controller::current().markerNotes(), (MarkerNotes{{0, {{1, "on A"}}}, {1, {{1, "on C"}}}}));
    }

    void filesByName() {
        // A missing file reads as empty bytes instead of failing, so a caller cannot tell it from
        // an empty file by the result alone.
        QCOMPARE(await(FileManager::getFile("nothing.png")), QByteArray());
        await(FileManager::saveFile("X_edited.png", "edited"));
        QCOMPARE(await(FileManager::getFile("X_edited.png")), QByteArray("edited"));
        const ScreenshotEditor shot("X", "original");
        // X has an edited file in the workspace, and the thumbnail prefers it to the picture held
        // in memory. Y has none, so it falls back to its own bytes.
        QCOMPARE(await(shot.getThumbnailImage()), QByteArray("edited"));
        QCOMPARE(await(ScreenshotEditor("Y", "original").getThumbnailImage()), QByteArray("original"));
        // The path is put together from name and extension. No clip.mov exists in this test, so
        // getting a path does not promise a file.
        QCOMPARE(await(VideoPlayer("clip", "mov").getFilePath()), workspace() + "/clip.mov");

        put("captured.png", "old");
        // Asking for the capture file also removes the one left by an earlier capture, so the
        // recorder starts from a free name.
        const QString capture = await(Recorder::localFileForCapture());
        QCOMPARE(capture, workspace() + "/captured.png");
        QVERIFY(!QFile::exists(capture));
        QCOMPARE(await(Recorder::localPath()), workspace());
    }

    void draftsAreSavedWholeOrNotAtAll() {
        Draft draft;
        draft.issueFields.summary = "first";
        draft.oneTwoThreeEntries = MarkerNotes{};
        QVERIFY(await(FileManager::saveToDrafts(draft, QString("1718000000000000"))));
        const QString file = await(UserDirectory::getDraftsDirectory()) + "/1718000000000000.json";
        QCOMPARE(readWholeFile(file), draft.toJson());

        // A full disk in the middle of the save: files may not grow past 64 bytes.
        draft.issueFields.summary = QString(4096, 'x');
        // By default this signal ends the process when a write passes the size limit. When it is
        // ignored the write fails with an error instead, which is what the saving code has to cope
        // with.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit tight = previous;
        // Only the soft limit is lowered. The hard limit keeps its old value, so the soft one can
        // be raised again without special rights.
        tight.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &tight);
        // The test fails if this warning does not come. The pattern has to match the logged text
        // letter for letter.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Error has occured while saving to drafts : .+"));
        const bool saved = await(FileManager::saveToDrafts(draft, QString("1718000000000000")));
        // The limit is lifted before the result is checked. A failed check returns from the
        // function at once, and the 64-byte limit would then stay on for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &previous);
        QVERIFY(!saved);
        // The failed save must leave the earlier draft readable and unchanged, with no partial
        // file listed beside it.
        QCOMPARE(Draft::fromJson(json::parseObject(readWholeFile(file))).issueFields.summary,
                 QString("first"));
        QCOMPARE(filesIn(QFileInfo(file).path()), QStringList{"1718000000000000.json"});

        // A new draft is named by the current microsecond.
        QVERIFY(await(FileManager::saveToDrafts(Draft{})));
        const QStringList names = filesIn(QFileInfo(file).path());
        QCOMPARE(names.size(), 2);
        // A present-day count of microseconds has sixteen digits, like the fixed name, and is
        // larger, so it sorts last. Equal length shows that the name was not made from
        // milliseconds or seconds.
        QVERIFY(names.last().size() == QString("1718000000000000.json").size());
    }

    void draftsAreReadBackSkippingBadFiles() {
        Draft draft;
        draft.attachments = {"a.png"};
        draft.oneTwoThreeEntries = MarkerNotes{{0, {{1, "n"}}}};
        QVERIFY(await(FileManager::saveToDrafts(draft, QString("100"))));
        const QString folder = await(UserDirectory::getDraftsDirectory());
        // This is valid JSON, but "fields" should hold an object and not a number. Such a file is
        // logged and skipped, and it does not stop the others from loading.
        writeFileAtomically(folder + "/200.json", R"({"fields":5})");
        writeFileAtomically(folder + "/notes.txt", "{}");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^An error has occurred while reading file: .+"));
        const QList<LoadedDrafts> drafts = await(JiraDrafts::loadDrafts());
        QCOMPARE(drafts.size(), 1);
        // The draft's name is its file name without ".json".
        QCOMPARE(drafts[0].name, QString("100"));
        QCOMPARE(drafts[0].draft, draft);
    }

    void unusedFilesGo() {
        // Thirteen files, of which nine survive. The four that go are a_edited.bak.png,
        // captured.png, removed.txt and B.json.
        for (const char* file :
             {"a.png", "a_edited.png", "a.json", "a_edited.bak.png", "clip.mov", "captured.png", "w.png",
              "w_edited.png", "cur.png", "cur.json", "removed.txt", "B.PNG", "B.json"}) {
            put(file);
        }
        Draft jira;
        // The last entry points outside the workspace. It must neither appear among the used files
        // nor lead the clean-up out of the folder.
        jira.attachments = {"a.png", "clip.mov", "B.PNG", "../../outside/secret.txt"};
        QVERIFY(await(FileManager::saveToDrafts(jira, QString("1"))));
        IssueDetails withoutJira;
        withoutJira.attachments = {"w.png"};
        WithoutJiraDraftManager::saveDraft(withoutJira);
        Controller::current().setAttachments({std::make_shared<ScreenshotEditor>("cur", "c")});
        const QString secret = writeOutside("secret.txt", "keep me");

        // This list covers the files of Jira drafts only. w.png and cur.png are missing from it,
        // yet the clean-up below keeps them because it also looks at the drafts without Jira and
        // at the open report.
        QStringList used = await(DashboardFiles::getUsedAttachments());
        used.sort();
        // "PNG" is not "png": B.json is not claimed by the draft.
        QCOMPARE(used, (QStringList{"B.PNG", "a.json", "a.png", "a_edited.png", "clip.mov"}));

        await(DashboardFiles::clearUnusedFiles());
        QCOMPARE(filesIn(workspace()), (QStringList{"B.PNG", "a.json", "a.png", "a_edited.png", "clip.mov",
                                                    "cur.json", "cur.png", "w.png", "w_edited.png"}));
        QVERIFY(QFileInfo(workspace() + "/drafts").isDir());
        QCOMPARE(readWholeFile(secret), QByteArray("keep me"));
    }

    // A clean-up that ends while a draft is open on screen, or while a
    // publication runs, takes none of their files: leaving the reopened
    // draft still rolls its edits back, redaction state included.
    void cleanUpNeverTakesWhatIsInUse() {
        // All six files hold "x" at first, and that is the content the rollback must bring back.
        for (const char* file : {"S.png", "S_edited.png", "S.json", "P.png", "P_edited.png", "P.json"}) {
            put(file);
        }
        Draft draft;
        draft.attachments = {"S.png"};
        QVERIFY(await(FileManager::saveToDrafts(draft, QString("7"))));
        Report& report = Controller::current();
        report.setDraftName(QString("7"));
        await(report.createAttachments({QString("S.png")}));
        await(report.backupAllEdits());
        // By now the open report holds the files of draft 7. That hold is what protects the .bak
        // files, which the clean-up removes when nobody holds them.
        QVERIFY(ReportStore::instance().isHeldBy(ReportStore::draftOwner("7")));
        // Written after the backup, so the restore has something to undo.
        put("S_edited.png", "edited after opening");
        put("S.json", "state after opening");
        // Only P.png is named in the hold, but its companions P_edited.png and P.json are
        // protected with it. No draft mentions P, so the hold alone keeps these three.
        FileHold publication = ReportStore::instance().hold("publication:9", {"P.png"});

        await(DashboardFiles::clearUnusedFiles());
        QCOMPARE(filesIn(workspace()), (QStringList{"P.json", "P.png", "P_edited.png", "S.bak.json", "S.json",
                                                    "S.png", "S_edited.bak.png", "S_edited.png"}));

        await(report.restoreAllEditsFromBackup());
        await(report.clearAllBackups());
        QCOMPARE(readWholeFile(workspace() + "/S.json"), QByteArray("x"));
        QCOMPARE(readWholeFile(workspace() + "/S_edited.png"), QByteArray("x"));

        // Once the publication ends and the report is left, only the draft's files stay.
        publication.release();
        // Leaving the report gives up its hold on draft 7. The S files still stay because the
        // saved draft lists S.png, while the P files have lost their only protection.
        set.letGo();
        QVERIFY(!ReportStore::instance().isHeldBy(ReportStore::draftOwner("7")));
        await(DashboardFiles::clearUnusedFiles());
        QCOMPARE(filesIn(workspace()), (QStringList{"S.json", "S.png", "S_edited.png"}));
    }

    // A draft that cannot be read may list any file: nothing goes, and the
    // log says why.
    void unreadableDraftKeepsEveryFile_data() {
        QTest::addColumn<bool>("jiraDraft");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("Jira draft, not JSON") << true << QByteArray("not json");
        QTest::newRow("Jira draft, cut short")
            << true << QByteArray("{\"publishable\":true,\"fields\":{\"su");
        // Parses without trouble but does not have the shape of a draft, so checking the syntax
        // alone would not be enough.
        QTest::newRow("Jira draft, wrong shape") << true << QByteArray(R"({"fields":5})");
        QTest::newRow("without-Jira draft, not JSON") << false << QByteArray("not json");
    }
    void unreadableDraftKeepsEveryFile() {
        QFETCH(bool, jiraDraft);
        QFETCH(QByteArray, content);
        for (const char* file : {"a.png", "a_edited.png", "a.json", "orphan.png"}) {
            put(file);
        }
        Draft jira;
        // Despite its name, orphan.png is the file a readable draft does list. The three "a" files
        // are claimed by none, so they are the ones a clean-up would take.
        jira.attachments = {"orphan.png"};
        QVERIFY(await(FileManager::saveToDrafts(jira, QString("1"))));
        const QString folder =
            jiraDraft ? await(UserDirectory::getDraftsDirectory()) : WithoutJiraDraftManager::draftsFolder();
        writeFileAtomically(folder + "/2.json", content);
        const QStringList before = filesIn(workspace());

        // The warning has to name the draft at fault. The "2" in the pattern stands for 2.json.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Skipped clearing unused report files: a draft "
                                                "cannot be read: .*2.*"));
        await(DashboardFiles::clearUnusedFiles());
        QCOMPARE(filesIn(workspace()), before);

        // Once that draft is gone, the clean-up runs again.
        QVERIFY(QFile::remove(folder + "/2.json"));
        await(DashboardFiles::clearUnusedFiles());
        // With the bad file gone the three "a" files are removed and only the picture of draft 1
        // remains. This shows that the earlier run held back on purpose and did not simply find
        // nothing to do.
        QCOMPARE(filesIn(workspace()), (QStringList{"orphan.png"}));
    }
};

QUIBBET_TEST_MAIN(TestReportFiles)
#include "tst_report_files.moc"
