/*
 * Drives the attachment panels and thumbnails as real widgets, using files made on the spot. Files
 * are written into the workspace folder first, because the attachment objects for files and videos
 * hold only a name and an extension. Loading and playback finish later, so the tests wait on the
 * widgets' own state before checking what they show. init() starts each test with a fresh account,
 * no documents folder and a reset Controller, whose attachments a Ticket shows as thumbnails that
 * open panels.
 */
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include "attachments/attachment_thumbnail.h"
#include "attachments/controller.h"
#include "attachments/mpv_view.h"
#include "attachments/pdf_pages_view.h"
#include "attachments/preview_panels.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "core/file_io.h"
#include "persistence/session_manager_wrapper.h"
#include "report/ticket.h"
#include "report/ticket_parts.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

QString workspace() {
    return await(UserDirectory::getWorkspaceDirectory());
}

QByteArray onePagePdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(100, 100, "Quibbet report");
    // Ending the painter completes the document. Without it the bytes would be copied out for the
    // return before the PDF had its closing parts.
    painter.end();
    return bytes;
}

// A one-second movie of moving colour bars, written by ffmpeg into the workspace.
QString makeMovie(const QString& name) {
    const QString path = workspace() + "/" + name + ".mov";
    QProcess ffmpeg;
    // testsrc is a picture generator inside ffmpeg, so no sample file is needed. Ten pictures a
    // second for one second gives ten pictures. The program has to be installed on the machine
    // that runs the test.
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t",
                            "1", "-pix_fmt", "yuv420p", path});
    // On failure ffmpeg's own message is logged and the empty path tells the caller that there is
    // no movie.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning() << ffmpeg.readAllStandardError();
        return {};
    }
    return path;
}

// Looks for brightness: black has a grey value of 0 and white 255, and one sampled pixel above 40
// is enough. Testing each seventh pixel both ways reads about one in 49. An empty image gives
// false.
bool hasColour(const QImage& image) {
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (qGray(image.pixel(x, y)) > 40) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

class TestAttachmentPanels : public QObject {
    Q_OBJECT
    Controller& set = Controller::instance();

private Q_SLOTS:
    // The panels are registered once, before a test asks an attachment or a ticket to open one.
    void initTestCase() {
        FilePreviewPanel::registerPanel();
        VideoPlayerPanel::registerPanel();
    }
    void init() {
        AccountService::instance().reset();
        // The whole documents folder goes, so a file left by one test cannot be found by the next,
        // such as an edited picture with the same name.
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).removeRecursively();
        set.reset();
    }

    // The body column has two meanings: for a readable PDF it is the class name of the view,
    // otherwise the text that the panel shows.
    void filePreviewKinds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("pdf") << "report"
                             << "pdf" << onePagePdf() << "report"
                             << "quibbet::PdfPagesView";
        // Each byte is one character: the two bytes of é show as two.
        QTest::newRow("txt in UTF-8") << "notes"
                                      << "txt" << QByteArray("caf\xc3\xa9") << "notes"
                                      << "caf\u00c3\u00a9";
        // A kind without a preview keeps its extension in the title, while the PDF and text rows
        // show the name alone.
        QTest::newRow("anything else") << "data"
                                       << "zip" << QByteArray("PK\x03\x04") << "data.zip"
                                       << "File can't be previewed.";
        QTest::newRow("empty pdf") << "blank"
                                   << "pdf" << QByteArray() << "blank"
                                   << "No PDF available.";
    }
    void filePreviewKinds() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(QString, body);
        writeFileAtomically(workspace() + "/" + name + "." + extension, bytes);
        auto attachment = std::make_shared<FilePreview>(name, extension);
        // Made without a parent, so no other widget deletes the panel and the unique_ptr can own
        // it.
        std::unique_ptr<QWidget> panel(attachment->providePanel(nullptr));
        auto* preview = qobject_cast<FilePreviewPanel*>(panel.get());
        QVERIFY(preview);
        preview->show();
        QTRY_VERIFY(preview->isReady());
        QVERIFY(preview->notice()->isHidden());  // the whole file is shown
        QCOMPARE(preview->title(), title);
        QCOMPARE(preview->doneButton()->toolTip(), QString("Done"));
        QCOMPARE(preview->doneButton()->accessibleName(), QString("Done"));
        if (auto* text = qobject_cast<QPlainTextEdit*>(preview->body())) {
            QCOMPARE(text->toPlainText(), body);
            // Three letters and the two bytes of é make five. Decoding as UTF-8 would give four.
            QCOMPARE(text->toPlainText().size(), 5);
        } else if (auto* label = qobject_cast<QLabel*>(preview->body())) {
            QCOMPARE(label->text(), body);
        } else {
            // Neither a text nor a label, so this is the PDF row. The class name is compared
            // before the cast, which makes a wrong widget show up by name.
            QCOMPARE(QString(preview->body()->metaObject()->className()), body);
            auto* pdf = qobject_cast<PdfPagesView*>(preview->body());
            QVERIFY(pdf);
            // The page count is waited for separately, as the panel being ready does not mean that
            // the document has been read.
            QTRY_COMPARE(pdf->pageCount(), 1);
            QCOMPARE(pdf->accessibleName(), title);
        }
    }

    void thumbnails_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("video") << int(Attachment::Kind::Video) << "clip.mov";
        QTest::newRow("file") << int(Attachment::Kind::File) << "data.zip";
        QTest::newRow("screenshot") << int(Attachment::Kind::Screenshot) << "";
        // The -1 is no attachment kind. It tells the test to build a screenshot with no bytes,
        // which has to end in an error text and not in endless loading.
        QTest::newRow("screenshot without data") << -1 << "Error getting thumbnail";
    }
    void thumbnails() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QImage wide(800, 200, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "PNG");
        AttachmentPtr attachment;
        if (kind == int(Attachment::Kind::Video)) {
            attachment = std::make_shared<VideoPlayer>("clip", "mov");
        } else if (kind == int(Attachment::Kind::File)) {
            attachment = std::make_shared<FilePreview>("data", "zip");
        } else {
            attachment = std::make_shared<ScreenshotEditor>("shot", kind < 0 ? QByteArray() : png);
        }
        AttachmentThumbnail thumbnail(attachment);
        thumbnail.show();
        QTRY_VERIFY(!thumbnail.isLoading());
        QCOMPARE(thumbnail.text(), text);
        if (kind == int(Attachment::Kind::Screenshot)) {
            // Fitted without cropping: 800 x 200 becomes 200 x 50.
            QCOMPARE(thumbnail.image().deviceIndependentSize().toSize(), QSize(200, 50));
        }
    }

    void editedImageIsTheScreenshotsThumbnail() {
        QImage edited(300, 300, QImage::Format_RGB32);
        edited.fill(Qt::green);
        // The format argument overrides the suffix, so this is JPEG data under a .png name.
        // Loading has to go by the content.
        edited.save(workspace() + "/shot_edited.png", "JPEG");
        QImage original(300, 300, QImage::Format_RGB32);
        original.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        original.save(&buffer, "PNG");
        AttachmentThumbnail thumbnail(std::make_shared<ScreenshotEditor>("shot", png));
        QTRY_VERIFY(!thumbnail.image().isNull());
        const QColor centre = thumbnail.image().pixelColor(thumbnail.image().rect().center());
        // Green means that the edited file won, red that the original bytes were used. JPEG is
        // lossy, so the limits leave room around pure green.
        QVERIFY2(centre.green() > 200 && centre.red() < 60, qPrintable(centre.name()));
    }

    void videoOpensPausedOnItsFirstPicture() {
        const QString path = makeMovie("clip");
        QVERIFY(!path.isEmpty());
        Controller::current().addQuietly(std::make_shared<VideoPlayer>("clip", "mov"));
        Ticket ticket;
        ticket.resize(900, 700);
        ticket.show();
        ticket.thumbnails().first()->click();
        auto* panel = qobject_cast<VideoPlayerPanel*>(ticket.openPanel());
        QVERIFY(panel);
        QVERIFY(panel->view()->isReady());
        // The player works in the background, and decoding may be slow on a loaded machine, hence
        // the long limit. The wait ends as soon as the picture is there.
        QTRY_VERIFY_WITH_TIMEOUT(panel->view()->hasPicture(), 20000);
        QVERIFY(hasColour(panel->view()->frame()));
        // The length is waited for before the time label is checked, because "0:01" can only be
        // shown once it is known.
        QTRY_VERIFY_WITH_TIMEOUT(panel->view()->duration() > 0.5, 20000);
        QVERIFY(panel->view()->isPaused());
        QCOMPARE(panel->playButton()->accessibleName(), QString("Play"));
        QCOMPARE(panel->timeLabel()->text(), QString("0:00 / 0:01"));

        panel->playButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->view()->isPaused(), 20000);
        QCOMPARE(panel->playButton()->accessibleName(), QString("Pause"));

        // QPointer turns null when the widget is destroyed, which makes the deletion visible. The
        // plain panel pointer must not be used after the click on Done.
        QPointer<QWidget> gone = panel;
        panel->doneButton()->click();
        QTRY_VERIFY(!ticket.isAttachmentOpen());
        QCOMPARE(ticket.selectedIndex(), 0);
        QTRY_VERIFY(!gone);  // the player goes with its panel
    }

    // The attachment is listed but its file is not written. The panel must open all the same and
    // simply have no picture.
    void missingVideoLeavesTheSurfaceBlack() {
        Controller::current().addQuietly(std::make_shared<VideoPlayer>("absent", "mov"));
        Ticket ticket;
        ticket.show();
        ticket.thumbnails().first()->click();
        auto* panel = qobject_cast<VideoPlayerPanel*>(ticket.openPanel());
        QVERIFY(panel);
        QSignalSpy picture(panel->view(), &MpvView::firstPicture);
        // wait() returns false only when the full 1.5 seconds pass without the signal, so this
        // test takes at least that long.
        QVERIFY(!picture.wait(1500));
        // Covers a picture that arrived before the spy was connected, which the wait could not
        // have noticed.
        QVERIFY(!panel->view()->hasPicture());
    }
};

QUIBBET_TEST_MAIN(TestAttachmentPanels)
#include "tst_attachment_panels.moc"
