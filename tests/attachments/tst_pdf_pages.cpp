// The PDF view and its helper program: pages drawn in the helper's process,
// a few pictures kept here, and every way the helper can fail ending in
// "This PDF can't be shown." with both processes' memory bounded.
#include <QAccessible>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "attachments/pdf_pages_view.h"
#include "attachments/pdf_view_loader.h"
#include "hostile_pdfs.h"
#include "process_memory.h"
#include "test_main.h"
#include "ui/keyboard_support.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

using namespace quibbet;

namespace {

// Runs the same helper program two ways: directly as a child process, speaking its line protocol
// over the pipes, and through the view in a real window. View tests write a generated PDF to the
// shared temporary directory, build the view with show(), then let the event loop run until a
// picture or the failure notice appears. A fresh window for each run keeps views apart, while the
// directory lasts for the whole object. Process ids and peak memory must be read while the helper
// lives, so these tests take them before they end it.
constexpr qint64 kMemoryBoundKb = 500 * 1024;
const QString kFailureText = QStringLiteral("This PDF can't be shown.");

using test::kSanitized;
using test::peakResidentKb;
using test::procLine;

// On Linux a process that has ended but has not been reaped still has its /proc entry, so a false
// answer means it was reaped too, not merely that it died. Elsewhere signal 0 delivers nothing and
// only tests whether the process can be signalled.
bool processExists(qint64 pid) {
#ifdef Q_OS_LINUX
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
#else
    return ::kill(pid_t(pid), 0) == 0;
#endif
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear first, then weighted by
// how bright the eye finds it. Black gives 0 and white gives 1.
double luminance(const QColor& color) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The order of the arguments does not matter, because the lighter colour is always put on top.
// Black against white gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Until page `page` has a picture (or the view has failed): woken by each
// picture that comes.
bool waitForPicture(PdfPagesView* view, int page) {
    // One deadline covers the whole wait, so a stream of pictures of other pages cannot extend it
    // past 20 seconds. Each wake-up only leads to another look at the view's own state.
    QDeadlineTimer deadline(20000);
    QSignalSpy drawn(view, &PdfPagesView::pageDrawn);
    while (!view->hasPicture(page) && !view->hasFailed() && !deadline.hasExpired()) {
        drawn.wait(int(deadline.remainingTime()));
    }
    return view->hasPicture(page);
}

QString helperPath() {
    return test::buildDir() + QStringLiteral("/lib/quibbet-pdf-pages");
}

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the one it is named after. As the class has Q_OBJECT inside a .cpp file, the generated
// .moc must be included at the end.
class PdfPagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and again before each data row. The layout belongs to the
    // window, so it needs no deletion of its own.
    void init() {
        QVERIFY(m_dir.isValid());
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 800);
        new QVBoxLayout(m_window.get());
    }
    // Deleting the window deletes any view still in it, so no view carries over into the next row.
    void cleanup() { m_window.reset(); }

    void helperAnswersRequests_data();
    void helperAnswersRequests();
    void helperLimitsItself();
    void showsPagesFittedToWidth();
    void scrollsFromTheKeyboard_data();
    void scrollsFromTheKeyboard();
    void showsKeyboardFocus();
    void thousandsOfPagesStayBounded();
    void hostileFiles_data();
    void hostileFiles();
    void helperGoingWrong_data();
    void helperGoingWrong();
    void missingHelper();
    void helperEndsWithTheView();

private:
    // Gives an empty path when the file can't be opened or is written short. The QFile closes as
    // the function returns, so the bytes are flushed before a view or helper opens the path.
    // Writing a name again replaces the old contents.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return {};
        }
        return path;
    }
    // The view of `path` as the program makes it, in the test's window.
    PdfPagesView* show(const QString& path) {
        // The cast gives null if the loader made some other widget. QVERIFY can't be used in a
        // function that returns a value, so null is handed on and the callers check it.
        auto* view = qobject_cast<PdfPagesView*>(makePdfView(path, m_window.get()));
        if (view) {
            m_window->layout()->addWidget(view);
            m_window->show();
        }
        return view;
    }
    // A label counts only while it is visible, which in Qt also requires its parents to be shown.
    // A failure label that exists but is hidden therefore gives null.
    QLabel* failureLabel(PdfPagesView* view) {
        for (QLabel* label : view->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == kFailureText) {
                return label;
            }
        }
        return nullptr;
    }

    // Kept for all tests and removed with its files when the object goes, so rows that use the
    // same file name overwrite each other's file.
    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_window;
};

// ---- the helper on its own ----

void PdfPagesTest::helperAnswersRequests_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    // Heights follow from the page size of 612 by 792 and are cut to whole pixels: 100 * 792 / 612
    // = 129.4, so 129.
    QTest::newRow("a page") << QByteArray("render 1 100\n") << QByteArray("image 1 100 129\n");
    // The largest width accepted, but not the width delivered: 8192 would need a height of about
    // 10601, and the helper scales the picture down instead of refusing. 3600 * 4659 pixels at 4
    // bytes each come to 67,089,600 bytes, just under 64 MiB.
    QTest::newRow("the widest picture") << QByteArray("render 0 8192\n") << QByteArray("image 0 3600 4659\n");
    // Three pages are numbered 0 to 2, so 3 is the first one past the end. The answer has "-"
    // where no valid page can be named, and the page number when only the width is wrong.
    QTest::newRow("no such page") << QByteArray("render 3 100\n") << QByteArray("error - out of range\n");
    QTest::newRow("negative page") << QByteArray("render -1 100\n") << QByteArray("error - out of range\n");
    QTest::newRow("no width") << QByteArray("render 0 0\n") << QByteArray("error 0 out of range\n");
    QTest::newRow("too wide") << QByteArray("render 0 8193\n") << QByteArray("error 0 out of range\n");
    QTest::newRow("words after it") << QByteArray("render 0 100 100\n")
                                    << QByteArray("error - not a request\n");
    QTest::newRow("unknown") << QByteArray("draw 0\n") << QByteArray("error - not a request\n");
    QTest::newRow("empty line") << QByteArray("\n") << QByteArray("error - not a request\n");
    // Apart from its length this would be a good request, padded with spaces. The whole line must
    // be used up for a single answer, or its remainder would be taken for further requests and
    // upset the one that follows.
    QTest::newRow("overlong line") << QByteArray("render 0 100" + QByteArray(5000, ' ') + "\n")
                                   << QByteArray("error - not a request\n");
}

// Each request in turn, then a good one: a bad request costs nothing.
void PdfPagesTest::helperAnswersRequests() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    const QString path = write(QStringLiteral("three.pdf"), test::pagedPdf(3));
    QProcess helper;
    // Started without a view, so what is tested is the protocol itself: the page count first, then
    // a line with width and height for each page, then one answer for each request.
    helper.start(helperPath(), {path});
    QVERIFY(helper.waitForStarted());
    QTRY_VERIFY(helper.canReadLine());
    QCOMPARE(helper.readLine(), QByteArray("pages 3\n"));
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY(helper.canReadLine());
        QCOMPARE(helper.readLine(), QByteArray("612.00 792.00\n"));
    }
    // The second request asks for a page and width that no row uses, so its answer can't be
    // mistaken for a late answer to the first. Its height is 50 * 792 / 612 = 64.7, cut to 64.
    for (const QByteArray& line : {request, QByteArray("render 2 50\n")}) {
        helper.write(line);
        QTRY_VERIFY(helper.canReadLine());
        const QByteArray reply = helper.readLine();
        if (line == request) {
            QCOMPARE(reply, answer);
        } else {
            QCOMPARE(reply, QByteArray("image 2 50 64\n"));
        }
        const QList<QByteArray> words = reply.trimmed().split(' ');
        if (words[0] == "image") {
            // The pixels follow the answer line as raw bytes, four to a pixel: "image 1 100 129"
            // is followed by 51,600 bytes. They must all be read before the next request, or the
            // next readLine would return pixel data.
            const qint64 bytes = words[2].toLongLong() * words[3].toLongLong() * 4;
            while (helper.bytesAvailable() < bytes && helper.waitForReadyRead(10000)) {
            }
            QCOMPARE(helper.read(bytes).size(), bytes);
        }
    }
    // Nothing may be left over: an error has no bytes after its line, and an image has exactly as
    // many as its size says.
    QCOMPARE(helper.bytesAvailable(), 0);
    // Closing its input is how the helper is told to finish, and it must then exit normally with
    // code 0.
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished());
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
}

void PdfPagesTest::helperLimitsItself() {
#ifndef Q_OS_LINUX
    QSKIP("reads the limits from /proc");
#endif
    if (kSanitized) {
        QSKIP("the instrumented build's helper runs without its memory limit");
    }
    const QString path = write(QStringLiteral("one.pdf"), test::pagedPdf(1));
    QProcess helper;
    // A plain QProcess sets no limits, so a limit found below does not come from the view. The
    // first line of output is awaited so that the helper has got past its start-up before /proc is
    // read.
    helper.start(helperPath(), {path});
    QVERIFY(helper.waitForStarted());
    QTRY_VERIFY(helper.canReadLine());
    const QString pid = QString::number(helper.processId());
    // "soft hard unit"
    const QList<QByteArray> data = procLine(pid, QStringLiteral("limits"), "Max data size").split(' ');
    // value(2) gives an empty array when fields are missing, so a line that was not found fails
    // here, before data[0] and data[1] are indexed.
    QCOMPARE(data.value(2), QByteArray("bytes"));
    // "unlimited" converts to 0, which the first half rejects. The upper bound is 314,572,800
    // bytes.
    QVERIFY2(data[0].toLongLong() > 0 && data[0].toLongLong() <= 300LL * 1024 * 1024, data[0]);
    // With the hard limit equal to the soft one, an unprivileged process can't raise it again.
    QCOMPARE(data[1], data[0]);
    const QList<QByteArray> cpu = procLine(pid, QStringLiteral("limits"), "Max cpu time").split(' ');
    QCOMPARE(cpu.value(2), QByteArray("seconds"));
    // "unlimited" has to be ruled out by name here, because it would convert to 0 and pass as at
    // most 60.
    QVERIFY2(cpu[0] != "unlimited" && cpu[0].toLongLong() <= 60, cpu[0]);
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished());
}

// ---- the view ----

void PdfPagesTest::showsPagesFittedToWidth() {
    PdfPagesView* view = show(write(QStringLiteral("report.pdf"), test::pagedPdf(3)));
    QVERIFY(view);
    QSignalSpy loaded(view, &PdfPagesView::loaded);
    view->setAccessibleName(QStringLiteral("report"));
    // Looked up before the first wait, while the loading label is still the one to be found.
    auto* busy = view->findChild<QLabel*>();
    QVERIFY(busy && busy->isVisible());
    QCOMPARE(busy->text(), QStringLiteral("Loading PDF…"));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Waiting for the window to be exposed runs the event loop, so the signal may have come
    // already. A bare wait() would then look for a second one and time out.
    QVERIFY(loaded.count() == 1 || loaded.wait());
    QVERIFY(!busy->isVisible());
    QCOMPARE(loaded.first().first().toInt(), 3);
    QCOMPARE(view->pageCount(), 3);
    QVERIFY(!view->hasFailed());
    QVERIFY(view->helperProcessId() > 0);

    // The name stays on the widget that takes the keyboard.
    QVERIFY(view->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("report"));

    // The black square in the top-left quarter, white beside and under it,
    // the page edge to edge but for the gap.
    const auto checkPage = [&] {
        const QImage shot = view->viewport()->grab().toImage();
        const int pageWidth = view->viewport()->width() - 16;
        const auto at = [&](double x, double y) {
            return shot.pixelColor(8 + int(x * pageWidth), 8 + int(y * pageWidth));
        };
        QCOMPARE(at(0.12, 0.12), QColor(Qt::black));
        QCOMPARE(at(0.6, 0.12), QColor(Qt::white));
        QCOMPARE(at(0.12, 0.6), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(8 + pageWidth - 2, 100), QColor(Qt::white));
        QVERIFY(shot.pixelColor(8 + pageWidth + 3, 100) != QColor(Qt::white));
        QVERIFY(shot.pixelColor(4, 100) != QColor(Qt::white));
    };
    QVERIFY(waitForPicture(view, 0));
    checkPage();
    for (int width : {360, 480}) {
        // A new spy for each width, made before the resize, counts only drawings that follow it.
        // hasPicture(0) would not do, as it could still be true from the picture at the old width.
        QSignalSpy drawn(view, &PdfPagesView::pageDrawn);
        m_window->resize(width, 800);
        // Drawn again at the new width.
        while (!drawn.contains(QVariantList{0}) && drawn.wait(20000)) {
        }
        QVERIFY(drawn.contains(QVariantList{0}));
        QVERIFY(view->viewport()->width() < width);
        checkPage();
        // A failed QCOMPARE inside the lambda returns only from the lambda, so the test has to
        // stop itself here.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

void PdfPagesTest::scrollsFromTheKeyboard_data() {
    QTest::addColumn<bool>("fromEnd");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("down") << false << int(Qt::Key_Down) << "step";
    QTest::newRow("page down") << false << int(Qt::Key_PageDown) << "page";
    QTest::newRow("end") << false << int(Qt::Key_End) << "end";
    QTest::newRow("home") << true << int(Qt::Key_Home) << "top";
    QTest::newRow("up at the top") << false << int(Qt::Key_Up) << "top";
    QTest::newRow("page up from the end") << true << int(Qt::Key_PageUp) << "page before end";
}

void PdfPagesTest::scrollsFromTheKeyboard() {
    QFETCH(bool, fromEnd);
    QFETCH(int, key);
    QFETCH(QString, expected);
    PdfPagesView* view = show(write(QStringLiteral("twenty.pdf"), test::pagedPdf(20)));
    QVERIFY(view);
    // The scroll bar has its full range only once the pages are known, so no key is sent before
    // that.
    QTRY_COMPARE(view->pageCount(), 20);
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QScrollBar* bar = view->verticalScrollBar();
    if (fromEnd) {
        bar->setValue(bar->maximum());
    }
    QTest::keyClick(view, Qt::Key(key));
    // The expected positions are worked out from the bar itself, so they hold for any window size
    // or font. The row names one of them by its key.
    const QMap<QString, int> values{{"step", bar->singleStep()},
                                    {"page", bar->pageStep()},
                                    {"end", bar->maximum()},
                                    {"top", 0},
                                    {"page before end", bar->maximum() - bar->pageStep()}};
    QVERIFY(values.contains(expected));
    QCOMPARE(bar->value(), values[expected]);
    // What came into view is drawn.
    const int last = view->lastPageInView();
    // Only the "end" row fixes the page: twenty pages counted from 0 end at 19. For the other rows
    // the value is compared with itself.
    QCOMPARE(last, expected == "end" ? 19 : last);
    QVERIFY(waitForPicture(view, last));
}

// The program's focus ring goes onto the view when it is reached by Tab.
void PdfPagesTest::showsKeyboardFocus() {
    ui::KeyboardSupport::install();
    // Added before the view is made, so that Tab leads from the button to the view.
    auto* before = new QPushButton(QStringLiteral("Before"), m_window.get());
    m_window->layout()->addWidget(before);
    PdfPagesView* view = show(write(QStringLiteral("one.pdf"), test::pagedPdf(1)));
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    // Focus is given for a reason other than Tab, so the key press below is what brings the ring
    // to the view.
    before->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(before->hasFocus());
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(view->hasFocus());
    QCOMPARE(ui::KeyboardSupport::ringTarget(), view);
}

// Keeping every picture is not an option: at 564 by 729 pixels and 4 bytes each, 5000 of them
// would take about 8.2 GB. The test walks far enough to push early pictures out, then jumps to the
// end and checks that the right page is drawn there.
void PdfPagesTest::thousandsOfPagesStayBounded() {
    PdfPagesView* view = show(write(QStringLiteral("long.pdf"), test::pagedPdf(5000)));
    QVERIFY(view);
    QSignalSpy loaded(view, &PdfPagesView::loaded);
    QVERIFY(loaded.count() == 1 || loaded.wait());
    QCOMPARE(view->pageCount(), 5000);
    QVERIFY(waitForPicture(view, 0));
    view->setFocus();

    // Page by page through the first pages: the first pictures make room.
    while (view->firstPageInView() < 20) {
        QTest::keyClick(view, Qt::Key_PageDown);
        // Waiting at each step makes sure that pictures really are made along the way. Scrolling
        // on without it could pass pages that were never drawn, and the checks on pages 0 and 5
        // would prove nothing.
        QVERIFY(waitForPicture(view, view->lastPageInView()));
    }
    QVERIFY(!view->hasPicture(0));
    QVERIFY(!view->hasPicture(5));

    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(view->lastPageInView(), 4999);
    QVERIFY(waitForPicture(view, 4999));
    const QImage shot = view->viewport()->grab().toImage();
    const int pageWidth = view->viewport()->width() - 16;
    // The last page's square, a page height plus the gap above the bottom.
    const int bottom = view->viewport()->height() - 8;
    // Whole-number arithmetic, multiplied first to keep precision: a width of 564 gives 729. An
    // eighth of the width in and down from the page's corner lies inside the black square.
    const int pageHeight = pageWidth * 792 / 612;
    QCOMPARE(shot.pixelColor(8 + pageWidth / 8, bottom - pageHeight + pageWidth / 8), QColor(Qt::black));

#ifdef Q_OS_LINUX
    // Read while the view still holds the helper. A peak never falls, so the figure for this
    // process also covers the tests that ran before.
    const qint64 child = peakResidentKb(QString::number(view->helperProcessId()));
    const qint64 self = peakResidentKb(QStringLiteral("self"));
    qInfo() << "5000 pages: peak resident" << self << "kB here," << child << "kB in the helper";
    // The instrumented build's shadow memory says nothing about ours.
    if (!kSanitized) {
        QVERIFY(child > 0 && child < kMemoryBoundKb);
        QVERIFY(self > 0 && self < kMemoryBoundKb);
    }
#endif
}

void PdfPagesTest::hostileFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("mustFail");
    QTest::newRow("truncated") << test::truncatedPdf() << true;
    QTest::newRow("garbage named .pdf") << test::garbage(64 * 1024) << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("only the header") << QByteArray("%PDF-1.7\n") << true;
    // Shown blank or not at all, but never at the cost of the memory.
    QTest::newRow("stream inflating to 2 GB") << test::inflatingPdf(2LL << 30) << false;
    // Decoded in full at four bytes a pixel, this image would take 14.4 GB and the next one 1.6
    // GB, both far over the bound.
    QTest::newRow("image of 60000 x 60000") << test::hugeImagePdf(60000, 60000) << false;
    QTest::newRow("image of 20000 x 20000") << test::hugeImagePdf(20000, 20000) << false;
}

void PdfPagesTest::hostileFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, mustFail);
    if (kSanitized && !mustFail) {
        QSKIP("the instrumented build's helper runs without its memory limit");
    }
    if (mustFail) {
        // This is also a check, since Qt Test fails a test whose expected message never comes.
        // Rows that may go either way don't ask for it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The PDF hostile\\.pdf can't be shown: "));
    }
    PdfPagesView* view = show(write(QStringLiteral("hostile.pdf"), bytes));
    QVERIFY(view);
    // The helper's peak as long as it lives: it is gone once it fails.
    qint64 childPeak = 0;
    // QTRY calls this again and again, so each poll also takes a sample of the helper's memory.
    // The maximum keeps the highest one after the helper has gone.
    const auto settled = [&] {
        childPeak = std::max(childPeak, peakResidentKb(QString::number(view->helperProcessId())));
        return view->hasFailed() || view->hasPicture(0);
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
    if (mustFail) {
        QVERIFY(view->hasFailed());
    }
    if (view->hasFailed()) {
        QLabel* label = failureLabel(view);
        QVERIFY(label);
        QCOMPARE(label->alignment() & Qt::AlignCenter, Qt::AlignCenter);
        // The label has to cover the whole viewport and paint its own background, so that nothing
        // of the pages shows around or through it.
        QCOMPARE(label->geometry(), view->viewport()->rect());
        QVERIFY(label->autoFillBackground());
        QCOMPARE(label->palette().color(QPalette::Window), QColor(Qt::white));
        // 4.5 is the least contrast WCAG level AA accepts for text of normal size.
        QVERIFY(contrast(label->palette().color(QPalette::WindowText), Qt::white) >= 4.5);
        QCOMPARE(view->helperProcessId(), 0);
        QCOMPARE(view->pageCount(), 0);
    }
    const qint64 self = peakResidentKb(QStringLiteral("self"));
    qInfo() << QTest::currentDataTag() << (view->hasFailed() ? "failed;" : "drawn;") << "peak resident"
            << self << "kB here," << childPeak << "kB in the helper (last seen)";
    if (!kSanitized) {
        // No lower bound here, unlike for the long document: a helper that fails quickly may be
        // gone before the first sample.
        QVERIFY(childPeak < kMemoryBoundKb);
        QVERIFY(self < kMemoryBoundKb);
    }
}

void PdfPagesTest::helperGoingWrong_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("logged");
#ifdef Q_OS_UNIX
    QTest::newRow("killed from outside") << int(SIGKILL) << "the helper was ended by signal 9";
    // A stopped process still exists and its pipes stay open, so only the time limit can reveal
    // it. The 200 in the text is the limit the test sets on the view.
    QTest::newRow("stops answering") << int(SIGSTOP) << "the helper did not answer within 200 ms";
#endif
}

void PdfPagesTest::helperGoingWrong() {
#ifndef Q_OS_UNIX
    QSKIP("signals the helper");
#else
    QFETCH(int, signal);
    QFETCH(QString, logged);
    PdfPagesView* view = show(write(QStringLiteral("twenty.pdf"), test::pagedPdf(20)));
    QVERIFY(view);
    QVERIFY(waitForPicture(view, 0));
    // Kept now because the view reports 0 once it has failed, and the process has to be looked for
    // after that.
    const qint64 pid = view->helperProcessId();
    QVERIFY(pid > 0);
    // Shortened only after the first picture, so that a slow start of the helper is not taken for
    // a failure.
    view->setAnswerTimeLimit(std::chrono::milliseconds(200));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("The PDF twenty.pdf can't be shown: " + logged));
    QSignalSpy failed(view, &PdfPagesView::failed);
    QCOMPARE(::kill(pid_t(pid), signal), 0);
    // A page it has not drawn yet is asked for.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QVERIFY(failed.wait());
    QVERIFY(failureLabel(view));
    QVERIFY(view->hasFailed());
    // Ended and reaped, stopped or not.
    QTRY_VERIFY(!processExists(pid));
    // And the program goes on: another view works.
    m_window->layout()->removeWidget(view);
    delete view;
    PdfPagesView* next = show(write(QStringLiteral("one.pdf"), test::pagedPdf(1)));
    QVERIFY(next);
    QVERIFY(waitForPicture(next, 0));
#endif
}

void PdfPagesTest::missingHelper() {
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^The PDF one\\.pdf can't be shown: the helper did not start"));
    // Built directly rather than with show(), because the loader takes no helper path. The
    // expected message is registered first, in case the start fails at once.
    auto* view = new PdfPagesView(m_dir.filePath(QStringLiteral("no-such-helper")),
                                  write(QStringLiteral("one.pdf"), test::pagedPdf(1)), m_window.get());
    m_window->layout()->addWidget(view);
    m_window->show();
    QTRY_VERIFY(view->hasFailed());
    QVERIFY(failureLabel(view));
}

void PdfPagesTest::helperEndsWithTheView() {
    PdfPagesView* view = show(write(QStringLiteral("three.pdf"), test::pagedPdf(3)));
    QVERIFY(view);
    QVERIFY(waitForPicture(view, 0));
    // Taken before the delete, as the view can't be asked afterwards. Checking that the process
    // exists now gives meaning to its absence later.
    const qint64 pid = view->helperProcessId();
    QVERIFY(pid > 0 && processExists(pid));
    delete view;
    // Gone and reaped: no zombie left behind.
    QTRY_VERIFY(!processExists(pid));
}

QUIBBET_TEST_MAIN(PdfPagesTest)
#include "tst_pdf_pages.moc"
