// Large and hostile files offered to a report: each is taken in through the
// real intake and opened in its real panel, and whatever the file is, the
// user gets a clear answer and the program's memory stays bounded.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QtEndian>
#include <csignal>

#include "attachments/controller.h"
#include "attachments/file_intake.h"
#include "attachments/file_manager.h"
#include "attachments/mpv_view.h"
#include "attachments/pdf_pages_view.h"
#include "attachments/preview_panels.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "core/file_io.h"
#include "hostile_pdfs.h"
#include "process_memory.h"
#include "persistence/session_manager_wrapper.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

constexpr qint64 kGiB = 1024LL * 1024 * 1024;
// In kilobytes, so 500 MB. Decoding the largest picture here whole would need far more: 60000 ×
// 60000 pixels of 3 bytes are 10.8 GB.
constexpr qint64 kMemoryBoundKb = 500 * 1024;

// Where the offered files are made, apart from the workspace they are copied into. init() empties
// it before each row.
QString outside() {
    return test::testHome() + "/outside";
}

// Waits for the asynchronous lookup, so that the tests can use the folder in plain expressions.
QString workspace() {
    return await(UserDirectory::getWorkspaceDirectory());
}

// The sanitizer's shadow memory makes resident sizes meaningless.
bool memoryBounded(qint64 pid = 0) {
    // A pid of 0 stands for this test process.
    const QString process = pid ? QString::number(pid) : QStringLiteral("self");
    return test::kSanitized || test::peakResidentKb(process) < kMemoryBoundKb;
}

// Builds one PNG chunk: the length of the data alone, the type, the data, and a CRC-32 over type
// and data. The checksum has to be right, or a reader could turn the file away as damaged before
// its declared size matters.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray body = QByteArray(type) + data;
    quint32 crc = 0xffffffffu;
    for (const char byte : body) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in only for a set bit.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    crc ^= 0xffffffffu;
    QByteArray chunk(4, '\0');
    qToBigEndian(static_cast<quint32>(data.size()), chunk.data());
    chunk += body;
    QByteArray tail(4, '\0');
    qToBigEndian(crc, tail.data());
    return chunk + tail;
}

// A PNG that declares `width` × `height` pixels (8-bit RGB, or 16-bit RGBA)
// over a few compressed rows: decoding it whole would take gigabytes.
QByteArray pngDeclaring(int width, int height = 0, bool deep = false) {
    // Without a height the picture is square.
    height = height ? height : width;
    // The 13 bytes are width, height, bit depth, colour type, compression, filter and interlace;
    // the last three stay 0, the standard methods without interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(static_cast<quint32>(width), header.data());
    qToBigEndian(static_cast<quint32>(height), header.data() + 4);
    header[8] = deep ? 16 : 8;  // bits per sample
    header[9] = deep ? 6 : 2;   // RGBA or RGB
    // A row is one filter byte and its pixels: 1 + 3 × 60000 = 180001 bytes, so 64 rows are about
    // 11.5 MB of zeros before compression. mid(4) drops the length that qCompress() puts before
    // the zlib stream, which PNG does not expect.
    const QByteArray rows = qCompress(QByteArray(64 * (1 + (deep ? 8 : 3) * width), '\0'), 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", rows) +
           pngChunk("IEND", {});
}

// Writes `head` and stretches the file to `size`, the rest reading as zero bytes. The size must
// not be below that of the head, since resize() would cut it.
void makeSparse(const QString& path, qint64 size, const QByteArray& head = {}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(head);
    QVERIFY(file.resize(size));  // a hole: no disk, no time
}

enum class Make { SparseText, SparseVideo, PngBomb, DeepPng, PdfBomb, PdfPages, PdfCut, CorruptMp4, Fifo, LinkToZero,
                  Unreadable, Plain };

// Writes the hostile file; false when this machine cannot make it.
bool make(Make kind, const QString& path) {
    switch (kind) {
        case Make::SparseText:
            makeSparse(path, kGiB, "first line\nsecond line\n");
            return true;
        case Make::SparseVideo:
            makeSparse(path, 3 * kGiB);
            return true;
        case Make::PngBomb:
            writeFileAtomically(path, pngDeclaring(60000));
            return true;
        case Make::DeepPng:
            writeFileAtomically(path, pngDeclaring(6000, 5000, true));
            return true;
        case Make::PdfBomb:
            writeFileAtomically(path, test::inflatingPdf(2 * kGiB));
            return true;
        case Make::PdfPages:
            writeFileAtomically(path, test::pagedPdf(5000));
            return true;
        case Make::PdfCut:
            writeFileAtomically(path, test::truncatedPdf());
            return true;
        case Make::CorruptMp4: {
            // An MP4's first box, then noise.
            QByteArray bytes = QByteArray::fromHex("0000001866747970697736d00000000069736f6d");
            // A fixed pattern, so each run reads the same bytes. The largest product, 199999 ×
            // 7919, is below 1.6 billion and fits an int.
            for (int i = 0; i < 200000; ++i) {
                bytes.append(static_cast<char>((i * 7919) % 251));
            }
            writeFileAtomically(path, bytes);
            return true;
        }
        case Make::Fifo:
            // Opening a FIFO for reading normally blocks until a writer comes, so an intake that
            // opened it before looking at its type would hang here.
            return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        case Make::LinkToZero:
            // A symbolic link to a device that never ends: its reported size says nothing, and a
            // copy would go on until the disk is full.
            return QFile::link("/dev/zero", path);
        case Make::Unreadable:
            // Mode 0 takes the read permission even from the owner, which is enough for an
            // ordinary user.
            if (::geteuid() != 0) {
                writeFileAtomically(path, "secret");
                return ::chmod(QFile::encodeName(path).constData(), 0) == 0;
            }
            // Mode bits do not stop root; a write-only kernel setting does.
            return QFileInfo::exists("/proc/sys/vm/compact_memory") &&
                   QFile::link("/proc/sys/vm/compact_memory", path);
        case Make::Plain:
            writeFileAtomically(path, "plain text\n");
            return true;
    }
    // Reached only by a number that is none of the listed kinds.
    return false;
}

}  // namespace

// Offers files through FileManager::addFileToController() and, for those taken in, opens the panel
// the attachment itself provides. The tests share one process and one Controller, so each relies
// on init() for a clean start.
class TestHostileFiles : public QObject {
    Q_OBJECT
    Controller& set = Controller::instance();

private Q_SLOTS:
    // Done once for the whole process, before the first test asks an attachment for its panel.
    void initTestCase() {
        intake::limitPictureDecoding();
        FilePreviewPanel::registerPanel();
        VideoPlayerPanel::registerPanel();
    }
    // Runs before each data row as well as each plain test. Refused rows demand an empty workspace
    // and an empty attachment list, so leftovers of an earlier row would fail them.
    void init() {
        AccountService::instance().reset();
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).removeRecursively();
        QDir(outside()).removeRecursively();
        QDir().mkpath(outside());
        set.reset();
    }

    void offeredFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        // Empty: taken in; else the words the user reads.
        QTest::addColumn<QString>("refusal");
        // For what was taken: what its panel shows.
        QTest::addColumn<QString>("shown");

        // Exactly as large as the limit of 1 GiB that offeredFiles() sets, so it is taken in; only
        // its panel shows a part.
        QTest::newRow("1 GB sparse text") << "big.txt" << int(Make::SparseText) << ""
                                          << "Showing the first 1 MB of 1.0 GB";
        // The file's size keeps its decimal, "3.0 GB", while the limit is worded without one, "1
        // GB".
        QTest::newRow("3 GB sparse video")
            << "clip.mp4" << int(Make::SparseVideo) << "clip.mp4 is 3.0 GB; this Jira site accepts files up to 1 GB"
            << "";
        // 60000 × 60000 is 3600 megapixels, against a limit of 50.
        QTest::newRow("PNG declaring 60000 × 60000")
            << "bomb.png" << int(Make::PngBomb)
            << "bomb.png is 60000 × 60000 pixels; pictures up to 50 megapixels can be attached"
            << "";
        // 30 megapixels are within the general limit of 50, but at 8 bytes a pixel they would take
        // 240 MB, so the lower limit for deep pictures decides.
        QTest::newRow("16-bit PNG of 30 megapixels")
            << "deep.png" << int(Make::DeepPng)
            << "deep.png is 6000 × 5000 pixels of 64 bits; such pictures can be attached up to 25 megapixels" << "";
        // A bare "pdf" accepts either pages or a failure, as long as one of them comes; "pdf 5000"
        // in the next row also demands that page count.
        QTest::newRow("PDF inflating to gigabytes") << "inflating.pdf" << int(Make::PdfBomb) << "" << "pdf";
        QTest::newRow("PDF of 5000 pages") << "pages.pdf" << int(Make::PdfPages) << "" << "pdf 5000";
        QTest::newRow("truncated PDF") << "cut.pdf" << int(Make::PdfCut) << "" << "This PDF can't be shown.";
        QTest::newRow("corrupt MP4") << "broken.mp4" << int(Make::CorruptMp4) << "" << "video error";
        QTest::newRow("FIFO") << "pipe.txt" << int(Make::Fifo) << "pipe.txt can't be attached: it is not a regular file"
                              << "";
        QTest::newRow("link to /dev/zero")
            << "zero.txt" << int(Make::LinkToZero) << "zero.txt can't be attached: it is not a regular file" << "";
        QTest::newRow("unreadable") << "secret.txt" << int(Make::Unreadable)
                                    << "secret.txt can't be read: Permission denied" << "";
        // Linux allows any byte but a slash and NUL in a name, so newlines and quotes must reach
        // the panel's title unchanged.
        QTest::newRow("name with a newline") << "two\nlines.txt" << int(Make::Plain) << "" << "plain text\n";
        QTest::newRow("name with quotes") << "say \"hi\" 'now'.txt" << int(Make::Plain) << "" << "plain text\n";
        // 251 letters and ".txt" make 255 bytes, the longest name common Linux file systems allow:
        // a copy under a longer temporary or numbered name would fail.
        QTest::newRow("name of 255 bytes") << QString(251, 'n') + ".txt" << int(Make::Plain) << "" << "plain text\n";
    }
    void offeredFiles() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, refusal);
        QFETCH(QString, shown);
        const QString path = outside() + "/" + name;
        if (!make(Make(kind), path)) {
            QSKIP("This machine cannot make such a file");
        }
        // Set up before the intake starts, so that no signal is missed.
        QSignalSpy progress(&set, &Controller::intakeProgress);

        QString whyNot;
        // In these tests nullopt is a refusal, with the reason in `whyNot`, and false is a file
        // taken in.
        const std::optional<bool> taken = await(
            FileManager::addFileToController(path, UploadLimit{kGiB, QStringLiteral("this Jira site")}, &whyNot));
        // Checked before the refusal branch, so that turning a file away has to stay within the
        // bound as well.
        QVERIFY2(memoryBounded(), qPrintable(QString::number(test::peakResidentKb())));
        if (!refusal.isEmpty()) {
            QCOMPARE(taken, std::nullopt);
            QCOMPARE(whyNot, refusal);
            QVERIFY(set.current().attachments().isEmpty());
            // Nothing of it was copied.
            QCOMPARE(QDir(workspace()).entryList(QDir::Files), QStringList());
            return;
        }
        QCOMPARE(taken, std::optional<bool>(false));
        QCOMPARE(set.current().attachments().size(), 1);
        const AttachmentPtr attachment = set.current().attachments().first();
        // The workspace holds the file at full length, even where the panel shows only its
        // beginning.
        QCOMPARE(QFileInfo(workspace() + "/" + attachment->provideFilePath()).size(), QFileInfo(path).size());
        // Smaller files need not report progress. For the others the second argument of the last
        // signal must equal the full size.
        if (QFileInfo(path).size() >= intake::kProgressFromBytes) {
            QVERIFY(!progress.isEmpty());
            QCOMPARE(progress.last().at(1).toLongLong(), QFileInfo(path).size());
        }

        // Made without a parent, so the pointer owns the panel and removes it at the end of the
        // row, also when a check fails.
        std::unique_ptr<QWidget> panel(attachment->providePanel(nullptr));
        QVERIFY(panel);
        panel->resize(800, 600);
        // The notice's isVisible() below can be true only while the panel itself is shown.
        panel->show();
        if (shown == "video error") {
            auto* video = qobject_cast<VideoPlayerPanel*>(panel.get());
            QVERIFY(video);
            // Without a working player only the intake checks above count for this row.
            if (!video->view()->isReady()) {
                QSKIP("libmpv is not available");
            }
            // The error arrives while the event loop runs, so the check is repeated for up to 20
            // seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!video->view()->errorText().isEmpty(), 20000);
            QVERIFY(video->timeLabel()->text().startsWith("This video can't be played: "));
            QVERIFY(!video->playButton()->isEnabled());
        } else {
            auto* preview = qobject_cast<FilePreviewPanel*>(panel.get());
            QVERIFY(preview);
            QTRY_VERIFY(preview->isReady());
            if (shown.startsWith("pdf")) {
                auto* pdf = qobject_cast<PdfPagesView*>(preview->body());
                QVERIFY(pdf);
                QTRY_VERIFY_WITH_TIMEOUT(pdf->pageCount() > 0 || pdf->hasFailed(), 30000);
                // For "pdf 5000", mid(4) skips "pdf " and leaves the number; a bare "pdf" has
                // three characters and no count to compare.
                if (shown.size() > 4) {
                    QCOMPARE(pdf->pageCount(), shown.mid(4).toInt());
                }
                if (!pdf->hasFailed()) {
                    // Drawing what is in view stays within bounds too, in both processes.
                    QTRY_VERIFY_WITH_TIMEOUT(pdf->hasPicture(pdf->firstPageInView()) || pdf->hasFailed(), 30000);
                    // An id of zero means there is no helper to measure. It must not be passed on,
                    // as memoryBounded() would take it for this process.
                    if (const qint64 helper = pdf->helperProcessId()) {
                        QVERIFY(memoryBounded(helper));
                    }
                }
            } else if (shown == "This PDF can't be shown.") {
                auto* pdf = qobject_cast<PdfPagesView*>(preview->body());
                QVERIFY(pdf);
                QTRY_VERIFY_WITH_TIMEOUT(pdf->hasFailed(), 30000);
                QVERIFY(pdf->findChild<QLabel*>());
                QCOMPARE(pdf->findChild<QLabel*>()->text(), shown);
            } else if (preview->notice()->isVisible()) {
                QCOMPARE(preview->notice()->text(), shown);
                auto* text = qobject_cast<QPlainTextEdit*>(preview->body());
                QVERIFY(text);
                // The file is ASCII text followed by zero bytes, one character each, so the number
                // of characters can be held against a number of bytes.
                QCOMPARE(text->toPlainText().size(), FilePreviewPanel::kShownTextBytes);
                QVERIFY(text->toPlainText().startsWith("first line\nsecond line\n"));
            } else {
                auto* text = qobject_cast<QPlainTextEdit*>(preview->body());
                QVERIFY(text);
                QCOMPARE(text->toPlainText(), shown);
                // completeBaseName() is everything before the last dot, so the title leaves out
                // only ".txt".
                QCOMPARE(preview->title(), QFileInfo(name).completeBaseName());
            }
        }
        // Measured again because loading and drawing the panel came after the first check.
        QVERIFY2(memoryBounded(), qPrintable(QString::number(test::peakResidentKb())));
    }

    // A picture bomb that reached the workspace some other way (an old
    // draft) is never decoded: its thumbnail and editor get nothing.
    void pictureBombIsNeverDecoded() {
        const QByteArray bomb = pngDeclaring(60000);
        QVERIFY(intake::decodePicture(bomb).isNull());
        // Asking for a thumbnail must not help either: the declared size counts, not the wanted
        // one.
        QVERIFY(intake::decodePicture(bomb, QSize(200, 150)).isNull());
        // An ordinary picture has to decode, or the null results above could come from a decoder
        // that refuses everything.
        QImage small(40, 20, QImage::Format_RGB32);
        small.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
        // Fitted into 20 × 20 with its shape kept, 40 × 20 is halved to 20 × 10.
        QCOMPARE(intake::decodePicture(png, QSize(20, 20)).size(), QSize(20, 10));
        QVERIFY(memoryBounded());
    }

    // A copy that fails half-way (a full disk) says why, and leaves nothing.
    void aFailedCopySaysWhy() {
        makeSparse(outside() + "/big.log", 4 * 1024 * 1024);
        // Asked for before the size limit is set, so that only the copy runs under it.
        const QString folder = workspace();
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Once ignored,
        // the write fails with an error that the copy can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        // Only the soft limit is lowered. A lowered hard limit could not be raised again without
        // privileges.
        rlimit tight = previous;
        tight.rlim_cur = 1024 * 1024;  // files may not grow past a megabyte
        setrlimit(RLIMIT_FSIZE, &tight);
        QString whyNot;
        const std::optional<bool> taken =
            await(FileManager::addFileToController(outside() + "/big.log", std::nullopt, &whyNot));
        // Put back before the first check: a failed check returns at once and would leave later
        // tests unable to write large files.
        setrlimit(RLIMIT_FSIZE, &previous);
        QCOMPARE(taken, std::nullopt);
        // Only the start is compared; the reason after the colon is left open and is printed when
        // the check fails.
        QVERIFY2(whyNot.startsWith("Cannot write " + folder + "/big.log: "), qPrintable(whyNot));
        QVERIFY(set.current().attachments().isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }

    // The limit as the user reads it, for one file or for a whole report.
    void limitsAtTheDoor_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("wholeReport");
        QTest::addColumn<qint64>("alreadyInReport");
        QTest::addColumn<QString>("refusal");
        // The limit is inclusive: 1000 bytes pass a limit of 1000, and the next row is refused
        // with 1001.
        QTest::newRow("at the limit") << qint64(1000) << qint64(1000) << false << qint64(0) << "";
        QTest::newRow("one byte over") << qint64(1001) << qint64(1000) << false << qint64(0)
                                       << "big.log is 1001 bytes; this Jira site accepts files up to 1000 bytes";
        // "977 KB" against "977 KB" would say nothing: the bytes, then.
        QTest::newRow("over, in the same short form")
            << qint64(1000300) << qint64(1000000) << false << qint64(0)
            << "big.log is 1,000,300 bytes; this Jira site accepts files up to 1,000,000 bytes";
        // A limit of zero refuses even 10 bytes. Having no limit is said with std::nullopt, as
        // aFailedCopySaysWhy() does.
        QTest::newRow("no files at all") << qint64(10) << qint64(0) << false << qint64(0)
                                         << "big.log can't be attached: this Jira site accepts no files";
        // The 600 bytes held and the 400 offered make exactly 1000, which still fits.
        QTest::newRow("whole report, room left") << qint64(400) << qint64(1000) << true << qint64(600) << "";
        // 3 MB alone would pass the limit of 4 MB; with the 2 MB already held they make 5.
        QTest::newRow("whole report, full")
            << qint64(3 * 1024 * 1024) << qint64(4 * 1024 * 1024) << true << qint64(2 * 1024 * 1024)
            << "big.log is 3.0 MB; this Jira site accepts up to 4 MB of files a report, and this report holds 2.0 MB";
    }
    void limitsAtTheDoor() {
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        QFETCH(bool, wholeReport);
        QFETCH(qint64, alreadyInReport);
        QFETCH(QString, refusal);
        // The earlier file is needed twice: on disk for its size, and in the controller under the
        // same name, so that it belongs to the report.
        if (alreadyInReport > 0) {
            makeSparse(workspace() + "/held.log", alreadyInReport);
            set.current().addQuietly(std::make_shared<FilePreview>("held", "log"));
        }
        makeSparse(outside() + "/big.log", size);
        QString whyNot;
        const std::optional<bool> taken = await(FileManager::addFileToController(
            outside() + "/big.log", UploadLimit{limit, QStringLiteral("this Jira site"), wholeReport}, &whyNot));
        // `whyNot` stays empty for a file that is taken, so one comparison serves both outcomes.
        QCOMPARE(whyNot, refusal);
        QCOMPARE(taken, refusal.isEmpty() ? std::optional<bool>(false) : std::nullopt);
    }

    // Each number is worded in two ways: as a file's size, with one decimal from a megabyte up,
    // and as a limit, where ".0" is dropped.
    void sizesAsTheUserReadsThem_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("limit");
        QTest::newRow("bytes") << qint64(12) << "12 bytes" << "12 bytes";
        QTest::newRow("kilobytes") << qint64(512 * 1024) << "512 KB" << "512 KB";
        QTest::newRow("one megabyte") << qint64(1024 * 1024) << "1.0 MB" << "1 MB";
        // 1000000 / 1024 is 976.6, shown as 977. 1000300 bytes give 976.9 and the same text, which
        // is why limitsAtTheDoor() expects plain bytes for that pair.
        QTest::newRow("Jira's example") << qint64(1000000) << "977 KB" << "977 KB";
        // The cast drops a fraction of a byte, too little to show. A limit keeps its decimal when
        // that is not zero.
        QTest::newRow("2.1 GB") << qint64(2.1 * kGiB) << "2.1 GB" << "2.1 GB";
        QTest::newRow("one gigabyte") << kGiB << "1.0 GB" << "1 GB";
    }
    void sizesAsTheUserReadsThem() {
        QFETCH(qint64, bytes);
        QFETCH(QString, size);
        QFETCH(QString, limit);
        QCOMPARE(intake::sizeText(bytes), size);
        QCOMPARE(intake::limitText(bytes), limit);
    }
};

// The class uses Q_OBJECT inside a source file, so the code moc generates for it has to be
// included at the end.
QUIBBET_TEST_MAIN(TestHostileFiles)
#include "tst_hostile_files.moc"
