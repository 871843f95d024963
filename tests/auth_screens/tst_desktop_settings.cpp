/*
 * Checks a start-at-login switch and a log folder button against real files below the test's own
 * home. The autostart file is the state the cases share: init() deletes it, the switch or
 * writeEntry() creates it, and the screen has to agree with it whenever it is shown. Two cases
 * also remove whole folders, so nothing here may count on a folder left by an earlier case.
 */
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "auth_screens/settings_desktop.h"
#include "core/autostart_entry.h"
#include "core/log_file.h"
#include "core/platform_services.h"
#include "test_helpers.h"
#include "test_main.h"

using namespace quibbet;

// The settings about the app's place on the desktop, against the real files
// in this test's own XDG folders.
class TestDesktopSettings : public QObject {
    Q_OBJECT

    static QByteArray entry() {
        // A missing file and an empty one both give an empty array.
        QFile file(AutostartEntry::path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeEntry(const QByteArray& text) {
        // The folder may be gone, since unwritableFolderShowsWhyAndStaysOff() removes it.
        QDir().mkpath(QFileInfo(AutostartEntry::path()).absolutePath());
        QFile file(AutostartEntry::path());
        // On failure this leaves only the helper; the calling test is marked as failed but runs
        // on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private Q_SLOTS:
    void init() { QFile::remove(AutostartEntry::path()); }

    void entryLivesInTheConfigHome() {
        QCOMPARE(AutostartEntry::path(), test::testHome() + "/.config/autostart/quibbet.desktop");
    }

    void switchWritesShowsAndRemovesTheEntry() {
        DesktopSettings screen;
        screen.show();
        QCheckBox* box = screen.startAtLogin();
        QCOMPARE(box->accessibleName(), QString("Start Quibbet when I log in"));
        QVERIFY(!box->isChecked());  // off until the user asks
        QVERIFY(!QFile::exists(AutostartEntry::path()));

        // From the keyboard: focus and Space.
        screen.activateWindow();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->isChecked());
        const QByteArray text = entry();
        QVERIFY2(text.startsWith("[Desktop Entry]\nType=Application\n"), text.constData());
        // Expected without quotes, so the test program must itself lie at a path without spaces or
        // characters such as $.
        const QByteArray exec =
            "Exec=" + QCoreApplication::applicationFilePath().toUtf8() + " --background\n";
        QVERIFY2(text.contains(exec), text.constData());

        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(!box->isChecked());
        QVERIFY(!QFile::exists(AutostartEntry::path()));
    }

    void switchFollowsTheFileOnDisk_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("written elsewhere") << AutostartEntry::contents("/usr/bin/quibbet") << true;
        // The file exists and is otherwise complete, so looking only for its presence would
        // wrongly show the switch as on.
        QTest::newRow("switched off by the desktop")
            << QByteArray(AutostartEntry::contents("/usr/bin/quibbet") + "Hidden=true\n")
            << false;
    }
    void switchFollowsTheFileOnDisk() {
        QFETCH(QByteArray, text);
        QFETCH(bool, shown);
        DesktopSettings screen;
        // The screen is built before the file is written, so a later change can only come from
        // showing it.
        QVERIFY(!screen.startAtLogin()->isChecked());
        writeEntry(text);
        screen.show();  // the screen reads the file again each time it is shown
        QCOMPARE(screen.startAtLogin()->isChecked(), shown);
        QFile::remove(AutostartEntry::path());
        screen.hide();
        screen.show();
        QVERIFY(!screen.startAtLogin()->isChecked());
    }

    void aProgramPathWithSpacesIsQuoted() {
        QVERIFY(AutostartEntry::contents("/opt/my apps/quibbet")
                    .contains("Exec=\"/opt/my apps/quibbet\" --background\n"));
        // $ calls for quotes even without a space. Quoting turns it into \$, and the escaping of
        // desktop file strings doubles the backslash, so the file holds two backslashes before $x.
        QVERIFY(AutostartEntry::contents("/opt/$x/quibbet")
                    .contains("Exec=\"/opt/\\\\$x/quibbet\" --background\n"));
    }

    void unwritableFolderShowsWhyAndStaysOff() {
        // A file where the folder should be: no one, not even root, can write the entry.
        const QString folder = QFileInfo(AutostartEntry::path()).absolutePath();
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DesktopSettings screen;
        screen.show();
        screen.startAtLogin()->click();
        QVERIFY(!screen.startAtLogin()->isChecked());
        auto* error = screen.findChild<QLabel*>("desktopSettingsError");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), "Could not write " + AutostartEntry::path());
        // The blocker must go, or later cases would find a file where the autostart folder
        // belongs.
        QVERIFY(QFile::remove(folder));
    }

    void openLogFolderOpensTheStateFolder() {
        QList<QUrl> opened;
        // The opener is handed the address of a local list, hence the reset() before this function
        // ends.
        PlatformServices::instance().setUrlOpener(std::make_unique<test::RecordingOpener>(&opened));
        // Removed first, so that the folder found at the end was made by the button or the screen.
        QDir(LogFile::defaultFolder()).removeRecursively();
        DesktopSettings screen;
        screen.show();
        auto* button = screen.findChild<QPushButton*>("openLogFolder");
        QCOMPARE(button->accessibleName(), QString("Open log folder"));
        button->click();
        QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(test::testHome() + "/.local/state/quibbet")}));
        QVERIFY(QFileInfo(LogFile::defaultFolder()).isDir());  // a folder to open even before any log
        PlatformServices::instance().reset();
    }
};

QUIBBET_TEST_MAIN(TestDesktopSettings)
#include "tst_desktop_settings.moc"
