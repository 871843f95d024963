#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "auth_screens/settings_desktop.h"
#include "auth_screens/settings_shortcut.h"
#include "core/autostart_entry.h"
#include "core/log_file.h"
#include "core/platform_services.h"
#include "test_helpers.h"
#include "test_main.h"

using namespace quibbet;

namespace {

// Reports whatever desktop and session a data row asks for, so the tests do not depend on the
// machine they run on.
struct Desktop : DeviceInfoService {
    // Inside the initialisers the names in brackets mean the parameters, not the members that
    // share their names.
    Desktop(QString desktop, QString session) : desktop(std::move(desktop)), session(std::move(session)) {}
    QString hardwareModel() const override { return {}; }
    QString osVersion() const override { return {}; }
    QString desktopName() const override { return desktop; }
    QString sessionType() const override { return session; }
    QString desktop;
    QString session;
};

// Says yes to a registration and keeps nothing. Despite the name, installing it tells the app that
// shortcuts can be held here.
struct NoHotKeys : HotKeyService {
    bool registerHotKey(const QString&, Qt::Key, Qt::KeyboardModifiers) override { return true; }
    void unregisterHotKey(const QString&) override {}
    void unregisterAll() override {}
};

}  // namespace

// The settings about the app's place on the desktop, against the real files
// in this test's own XDG folders.
class TestDesktopSettings : public QObject {
    Q_OBJECT

    static QByteArray entry() {
        // A missing or unreadable file gives empty bytes, so the text checks then fail with an
        // empty message instead of a crash.
        QFile file(AutostartEntry::path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Creates the folder first, as a fresh home may not have one. The file closes when the
    // function returns, so its text is on disk before a screen reads it.
    static void writeEntry(const QByteArray& text) {
        QDir().mkpath(QFileInfo(AutostartEntry::path()).absolutePath());
        QFile file(AutostartEntry::path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private Q_SLOTS:
    // Runs before each data row too, so a row never sees the entry that an earlier one wrote.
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
        // Expects the path without quotes, so this test program has to live in a folder whose path
        // needs none.
        const QByteArray exec =
            "Exec=" + QCoreApplication::applicationFilePath().toUtf8() + " --background\n";
        QVERIFY2(text.contains(exec), text.constData());

        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(!box->isChecked());
        // Switching off deletes the file. It does not leave an entry marked as hidden.
        QVERIFY(!QFile::exists(AutostartEntry::path()));
    }

    void switchFollowsTheFileOnDisk_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("written elsewhere") << AutostartEntry::contents("/usr/bin/quibbet") << true;
        // A desktop may switch an entry off by marking it hidden and leaving the file in place.
        // The file being there is therefore not enough for the switch to show on.
        QTest::newRow("switched off by the desktop")
            << QByteArray(AutostartEntry::contents("/usr/bin/quibbet") + "Hidden=true\n")
            << false;
    }
    void switchFollowsTheFileOnDisk() {
        QFETCH(QByteArray, text);
        QFETCH(bool, shown);
        DesktopSettings screen;
        // The screen is built while no entry exists, and the file is written afterwards. A screen
        // that read the file only once, when built, would fail the check below.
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
        // Two layers of escaping meet here. The C++ text "\\\\$x" puts \\$x into the file. Reading
        // it as a desktop entry string turns that into \$x, and undoing the quotes then gives the
        // real folder name $x.
        QVERIFY(AutostartEntry::contents("/opt/$x/quibbet")
                    .contains("Exec=\"/opt/\\\\$x/quibbet\" --background\n"));
    }

    void unwritableFolderShowsWhyAndStaysOff() {
        // A file where the folder should be: no one, not even root, can write the entry.
        const QString folder = QFileInfo(AutostartEntry::path()).absolutePath();
        // The folder has to go first, since a file cannot be created under a name that a folder
        // still has.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DesktopSettings screen;
        screen.show();
        screen.startAtLogin()->click();
        // The click turned the switch on, but the write failed, so it has to fall back to what is
        // true on disk.
        QVERIFY(!screen.startAtLogin()->isChecked());
        auto* error = screen.findChild<QLabel*>("desktopSettingsError");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), "Could not write " + AutostartEntry::path());
        // Without this the blocking file would stay, and later tests could not create the
        // autostart folder.
        QVERIFY(QFile::remove(folder));
    }

    void openLogFolderOpensTheStateFolder() {
        QList<QUrl> opened;
        // The opener writes into a local list through a pointer, so the reset at the end has to
        // drop it before the list goes away.
        PlatformServices::instance().setUrlOpener(std::make_unique<test::RecordingOpener>(&opened));
        // Removing the folder first proves that the button creates it.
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

    // Where the app cannot hold its shortcut, the settings give the command
    // to bind in the desktop's own keyboard settings.
    void shortcutCommandShownWhereNoShortcutCanBeHeld_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("hotKeys");
        QTest::addColumn<bool>("shown");
        // Without a shortcut service in a Wayland session the app has no way to hold a shortcut,
        // so the command is offered.
        QTest::newRow("Wayland") << "Wayland" << false << true;
        QTest::newRow("Wayland with the desktop's global shortcuts") << "Wayland" << true << false;
        QTest::newRow("X11") << "X11" << true << false;
    }
    void shortcutCommandShownWhereNoShortcutCanBeHeld() {
        QFETCH(QString, session);
        QFETCH(bool, hotKeys);
        QFETCH(bool, shown);
        // The services go in before the screen is built, so that it finds them when it decides
        // whether to show the hint.
        PlatformServices::instance().setDeviceInfoService(std::make_unique<Desktop>("GNOME", session));
        if (hotKeys) {
            PlatformServices::instance().setHotKeyService(std::make_unique<NoHotKeys>());
        }
        DesktopSettings screen;
        screen.show();
        auto* hint = screen.findChild<ShortcutCommandHint*>();
        // Where a shortcut can be held the hint is not in the screen at all, rather than just
        // hidden.
        QCOMPARE(hint != nullptr, shown);
        if (shown) {
            // This test program is not on the PATH: its full path, then the action.
            const QString command = hint->command()->text();
            // Two endings are allowed because the path is put in single quotes when it needs them:
            // /dir/name --capture or '/my dir/name' --capture.
            QVERIFY2(command.endsWith("/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
                                      " --capture") ||
                         command.endsWith(QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
                                          "' --capture"),
                     qPrintable(command));
            QVERIFY(command.startsWith("/") || command.startsWith("'/"));
            QVERIFY(hint->command()->isReadOnly());
            QVERIFY(screen.findChild<QLabel*>("shortcutBindingSteps")->text().contains("Custom Shortcuts"));
            QCOMPARE(hint->copyButton()->accessibleName(), QString("Copy command"));
            screen.activateWindow();
            hint->copyButton()->setFocus();
            QTest::keyClick(hint->copyButton(), Qt::Key_Space);
            // The clipboard must hold exactly the text on show. The button then changes its
            // accessible name, so a screen reader can tell that the copy was made.
            QCOMPARE(QGuiApplication::clipboard()->text(), hint->command()->text());
            QCOMPARE(hint->copyButton()->accessibleName(), QString("Copied"));
        }
        PlatformServices::instance().reset();
    }

    void bindingStepsFollowTheDesktop_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("names");
        QTest::newRow("GNOME") << "GNOME" << "Custom Shortcuts";
        // The desktop name can be a list separated by colons, so GNOME has to be found as one part
        // of it and not only as the whole text.
        QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME" << "Custom Shortcuts";
        QTest::newRow("KDE") << "KDE" << "Command or Script";
        QTest::newRow("sway") << "sway" << "bindsym";
        // An unknown desktop still gets general advice instead of an empty hint.
        QTest::newRow("unknown") << "" << "keyboard settings";
    }
    void bindingStepsFollowTheDesktop() {
        QFETCH(QString, desktop);
        QFETCH(QString, names);
        // The steps depend on the name alone, so no screen or service is needed. Only a telling
        // phrase is compared, which leaves the rest of the wording free to change.
        QVERIFY(ShortcutCommandHint::bindingSteps(desktop).contains(names));
    }
};

QUIBBET_TEST_MAIN(TestDesktopSettings)
#include "tst_desktop_settings.moc"
