/*
 * Launches the editor harness as a separate program and judges it from outside, by the title of
 * the window it maps and by the copy of the image it leaves under the home folder it was given.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "test_main.h"
#include "x11_probe.h"

// The editor harness on the X server of scripts/test: it opens its window on
// the given image and the editor writes the unedited image into the report folder.
class TestEditorHarness : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensTheEditorOnAnImage() {
        X11Probe x;
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !x.isConnected()) {
            QSKIP("needs an X server; scripts/test provides one");
        }
        QTemporaryDir folder;
        QImage image(640, 400, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString source = folder.filePath("login screen.png");
        QVERIFY(image.save(source));

        // Map events are watched before the program starts, so a window that opens quickly is not
        // missed.
        x.watchMaps();
        QProcess harness;
        harness.start(quibbet::test::buildDir() + "/bin/quibbet-editor-harness",
                      {"--home", folder.filePath("home"), source});
        QVERIFY2(harness.waitForStarted(), qPrintable(harness.errorString()));
        const auto window = x.waitForMappedWindow(harness.processId(), 20000);
        QVERIFY2(window, "no window mapped");
        QCOMPARE(x.title(*window), QString("Quibbet editor harness"));
        const QString written = folder.filePath("home/Documents/quibbet/default/login screen.png");
        // The window can appear before the copy is on disk, so the file is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(written), 20000);
        QCOMPARE(QImage(written).size(), QSize(640, 400));
        // The program is ended here, before the temporary folder it works in is removed.
        harness.kill();
        harness.waitForFinished(5000);
    }
};

QUIBBET_TEST_MAIN(TestEditorHarness)
#include "tst_editor_harness.moc"
