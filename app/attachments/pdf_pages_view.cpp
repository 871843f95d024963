/*
 * Shows a PDF as one scrolling column of pages, whose pictures come from a helper process over its
 * standard output. readOutput works through that output as a state machine: the page count, one
 * size per page, then answers to requests. Only one request is out at a time: requestNext picks a
 * page, sendRequest asks for it, readPicture fills the image, keepPicture stores it and
 * requestNext goes on. Resizing, scrolling and showing lead to the same requestNext by way of
 * scheduleRequests. Whatever goes wrong ends in fail(), after which the view shows only a message.
 */
#include "pdf_pages_view.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/logging.h"
#include "pdf_pages_protocol.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

namespace pp = pdfpages;

// Around and between the pages, in pixels.
constexpr int kGap = 8;
// Also the strip of the old view that stays visible after Page Down, see layoutPages.
constexpr int kScrollStep = 40;
// Pictures kept besides those in view and next to it. Each is a page at the
// view's width (about 6 MB for A4 at 1,000 pixels), at most 64 MB.
constexpr int kKeptPictures = 8;
// Going over either bound, the count or the bytes, makes keepPicture drop pictures. Pages in view
// and their neighbours are exempt, so together they may exceed both.
constexpr qsizetype kKeptBytes = 128LL * 1024 * 1024;
// What the helper wrote to its error output, for the log.
constexpr qsizetype kErrorTailBytes = 1024;

// The whole text has to be a number: "12x" is refused. `value` is 0 after a failure.
bool parseInt(const QByteArray& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

}  // namespace

// The process gets no parent: m_process owns it until stopHelper lets it go. Its signals are
// connected before it starts, so that none is missed.
PdfPagesView::PdfPagesView(const QString& helper, const QString& path, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_process(std::make_unique<QProcess>()),
      m_answerTimer(new QTimer(this)),
      m_fileName(QFileInfo(path).fileName()) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // None until the pages are there (then always, see readSizeLine).
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(kScrollStep);
    QPalette grey = viewport()->palette();
    grey.setColor(QPalette::Window, ui::pageGround());
    viewport()->setPalette(grey);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);

    m_status = new QLabel(tr("Loading PDF…"), viewport());
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setFont(ui::Fonts::font(18, QFont::Medium));
    ui::makeLightPanel(m_status);
    // The label is in no layout, so its size is set by hand here, in resizeEvent and in fail().
    m_status->setGeometry(viewport()->rect());

    // One timer serves both waits: for the file to be opened and for each picture.
    m_answerTimer->setSingleShot(true);
    connect(m_answerTimer, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("the helper did not answer within %1 ms").arg(m_answerTimeLimit.count()));
    });
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, &PdfPagesView::readOutput);
    connect(m_process.get(), &QProcess::readyReadStandardError, this, [this] {
        // Just the end is kept, so a helper that writes errors without stopping does not fill the
        // view's memory.
        m_errorTail += m_process->readAllStandardError();
        if (m_errorTail.size() > kErrorTailBytes) {
            m_errorTail = m_errorTail.right(kErrorTailBytes);
        }
    });
    connect(m_process.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        helperFinished(code, status == QProcess::CrashExit);
    });
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // No finished signal follows a failed start, so it is handled here. A crash does bring
        // one, and helperFinished reports it.
        if (error == QProcess::FailedToStart) {
            fail(QStringLiteral("the helper did not start: ") + m_process->errorString());
        }
    });
    // Started before the helper, so that if the start fails at once, fail() finds the timer
    // running and stops it.
    m_answerTimer->start(m_answerTimeLimit);
    m_process->start(helper, {path});
}

PdfPagesView::~PdfPagesView() {
    stopHelper();
}

// 0 when the helper is not running or has been let go after a failure.
qint64 PdfPagesView::helperProcessId() const {
    return m_process ? m_process->processId() : 0;
}

// A wait already under way begins again with the full new limit.
void PdfPagesView::setAnswerTimeLimit(std::chrono::milliseconds limit) {
    m_answerTimeLimit = limit;
    if (m_answerTimer->isActive()) {
        m_answerTimer->start(limit);
    }
}

// True for a picture of an earlier width too, as long as it is kept.
bool PdfPagesView::hasPicture(int index) const {
    return pictureOf(index) != nullptr;
}

// ---- the helper's output ----

void PdfPagesView::readOutput() {
    // Goes on while a reader used something up, since no new signal comes for output that is
    // already buffered. m_process and m_failed are tested each time because a reader may have
    // called fail(), which lets the process go.
    bool more = true;
    while (more && m_process && !m_failed) {
        switch (m_reading) {
            case Reading::Pages:
                more = readPagesLine();
                break;
            case Reading::PageSizes:
                more = readSizeLine();
                break;
            case Reading::Ready:
                more = readAnswerLine();
                break;
            case Reading::Image:
                more = readPicture();
                break;
        }
    }
}

// One whole line, without its end; false while it has not all come (or when
// it cannot be a line of ours, which ends the helper).
bool PdfPagesView::readLine(QByteArray& line) {
    if (!m_process->canReadLine()) {
        // More bytes than a line may have and still no line end: waiting for the rest would only
        // let the buffer grow.
        if (m_process->bytesAvailable() > pp::kMaxLineLength) {
            fail(QStringLiteral("the helper wrote an overlong line"));
        }
        return false;
    }
    // The bound leaves room for the line end. A line it cuts short has no '\n' and is refused
    // below.
    line = m_process->readLine(pp::kMaxLineLength + 2);
    if (!line.endsWith('\n')) {
        fail(QStringLiteral("the helper wrote an overlong line"));
        return false;
    }
    line.chop(1);
    return true;
}

bool PdfPagesView::readPagesLine() {
    QByteArray line;
    if (!readLine(line)) {
        return false;
    }
    if (line.startsWith("fail ")) {
        fail(QStringLiteral("the file did not open: ") + QString::fromUtf8(line.mid(5)));
        return false;
    }
    const QList<QByteArray> words = line.split(' ');
    int count = 0;
    // The number of words is tested before they are indexed, and the count is bounded before
    // memory is reserved for that many pages.
    if (words.size() != 2 || words[0] != "pages" || !parseInt(words[1], count) || count < 1 ||
        count > pp::kMaxPages) {
        fail(QStringLiteral("the helper's first line is not a page count"));
        return false;
    }
    m_pageSizes.reserve(std::size_t(count));
    m_sizesToRead = count;
    m_reading = Reading::PageSizes;
    return true;
}

bool PdfPagesView::readSizeLine() {
    QByteArray line;
    if (!readLine(line)) {
        return false;
    }
    const QList<QByteArray> words = line.split(' ');
    bool okWidth = false;
    bool okHeight = false;
    const double width = words.size() == 2 ? words[0].toDouble(&okWidth) : 0;
    const double height = words.size() == 2 ? words[1].toDouble(&okHeight) : 0;
    const auto inRange = [](double points) {
        return std::isfinite(points) && points >= pp::kMinPagePoints && points <= pp::kMaxPagePoints;
    };
    if (!okWidth || !okHeight || !inRange(width) || !inRange(height)) {
        fail(QStringLiteral("the helper sent a page size out of range"));
        return false;
    }
    m_pageSizes.emplace_back(width, height);
    if (--m_sizesToRead > 0) {
        return true;
    }
    // The last size ends the opening. The state is Ready and the pages are laid out before
    // loaded() goes out, so its receivers find the scroll range set.
    m_answerTimer->stop();
    m_reading = Reading::Ready;
    m_status->hide();
    // Always there: a bar that came and went would change the width the pages
    // are fitted to, and with it whether the bar is needed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layoutPages();
    viewport()->update();
    Q_EMIT loaded(pageCount());
    scheduleRequests();
    return true;
}

bool PdfPagesView::readAnswerLine() {
    // Tested first because readOutput comes here again after each complete step, mostly with
    // nothing waiting. Only bytes that arrive with no request out are a breach of the protocol.
    if (m_process->bytesAvailable() == 0) {
        return false;
    }
    if (m_pendingPage < 0) {
        fail(QStringLiteral("the helper wrote what was not asked for"));
        return false;
    }
    QByteArray line;
    if (!readLine(line)) {
        return false;
    }
    const QList<QByteArray> words = line.split(' ');
    int page = -1;
    int width = 0;
    int height = 0;
    if (words.size() >= 2 && words[0] == "error") {
        // Pages count from 0 in the protocol and from 1 in the log. One page that cannot be drawn
        // ends the whole view.
        fail(QStringLiteral("page %1 was not drawn: ").arg(m_pendingPage + 1) +
             QString::fromUtf8(line.mid(6)));
        return false;
    }
    // Everything is checked before memory is taken. The product needs its own test: 8192 x 16384
    // keeps to both side limits, yet its 134,217,728 pixels are eight times the most allowed.
    if (words.size() != 4 || words[0] != "image" || !parseInt(words[1], page) || page != m_pendingPage ||
        !parseInt(words[2], width) || !parseInt(words[3], height) || width < 1 ||
        width > pp::kMaxRenderWidth || height < 1 || height > pp::kMaxRenderHeight ||
        qint64(width) * height > pp::kMaxRenderPixels) {
        fail(QStringLiteral("the helper's answer is not a picture of page %1").arg(m_pendingPage + 1));
        return false;
    }
    m_incoming = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // readPicture fills the image as one run of bytes, which is right only while rows have no
    // padding, as in the protocol.
    if (m_incoming.isNull() || m_incoming.bytesPerLine() != qsizetype(width) * 4) {
        fail(QStringLiteral("no memory for a picture of %1 x %2").arg(width).arg(height));
        return false;
    }
    m_incomingFilled = 0;
    m_reading = Reading::Image;
    return true;
}

// Straight into the picture as it comes, so the answer is never held twice.
bool PdfPagesView::readPicture() {
    const qsizetype total = m_incoming.sizeInBytes();
    const qint64 read = m_process->read(reinterpret_cast<char*>(m_incoming.bits()) + m_incomingFilled,
                                        total - m_incomingFilled);
    // Nothing more has come yet; the next readyRead continues at m_incomingFilled.
    if (read <= 0) {
        return false;
    }
    m_incomingFilled += read;
    if (m_incomingFilled < total) {
        return false;
    }
    // The limit was for the whole answer: parts of it coming in did not restart the timer.
    m_answerTimer->stop();
    // The request is closed before anything else happens, because requestNext does nothing while a
    // page is pending or the state is not Ready.
    const int page = m_pendingPage;
    m_pendingPage = -1;
    m_reading = Reading::Ready;
    // Filed under the width asked for, not the picture's own, which may be smaller. A page 50
    // times as tall as wide, asked for at 1,000 pixels, comes 327 wide to stay within the height
    // limit; compared by its own width it would be asked for again without end.
    keepPicture({page, m_pendingWidth, std::exchange(m_incoming, QImage())});
    if (page >= firstPageInView() && page <= lastPageInView()) {
        viewport()->update();
    }
    Q_EMIT pageDrawn(page);
    requestNext();
    return true;
}

// An exit with code 0 is a failure as well: the helper is meant to stay as long as its input is
// open, and the view has not closed it.
void PdfPagesView::helperFinished(int code, bool crashed) {
    if (m_failed) {
        return;
    }
    QString reason;
    if (crashed) {
        // Qt gives the signal's number as the code of a crash.
        reason = QStringLiteral("the helper was ended by signal %1").arg(code);
    } else if (code == pp::kExitOutOfMemory) {
        reason = QStringLiteral("the helper ran out of memory");
    } else {
        reason = QStringLiteral("the helper exited with code %1").arg(code);
    }
    fail(reason);
}

// Takes effect once; the first reason is the one logged. m_failed is set before the rest, so
// whatever is called from here already sees the view as failed.
void PdfPagesView::fail(const QString& reason) {
    if (m_failed) {
        return;
    }
    m_failed = true;
    const QString errors = QString::fromUtf8(m_errorTail).trimmed();
    qCWarning(lcCore).noquote() << "The PDF " + m_fileName + " can't be shown: " + reason +
                                       (errors.isEmpty() ? QString() : " (" + errors + ")");
    stopHelper();
    m_pictures.clear();
    m_incoming = QImage();
    // Emptied before the scroll bar is changed: hiding the bar resizes the viewport, and
    // layoutPages must then find no pages. With no tops pageAt answers -1, which also stops
    // painting and requests.
    m_pageSizes = {};
    m_pageTops = {};
    verticalScrollBar()->setRange(0, 0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_status->setText(tr("This PDF can't be shown."));
    m_status->setGeometry(viewport()->rect());
    m_status->show();
    viewport()->update();
    Q_EMIT failed();
}

// Killed rather than asked to stop: it may be stuck inside a page. It is
// reaped when it has gone (or, at the latest, with the application object),
// never waited for here.
void PdfPagesView::stopHelper() {
    m_answerTimer->stop();
    if (!m_process) {
        return;
    }
    // Released and not reset, since destroying a running QProcess waits for it to end. This may
    // also run inside one of the process's own signals, so it is deleted later at the earliest.
    QProcess* process = m_process.release();
    // Cuts the connections to this view only; the one made below is from the process to itself.
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    process->setParent(QCoreApplication::instance());
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

// ---- layout and requests ----

void PdfPagesView::layoutPages() {
    // resizeEvent calls this before the sizes have come and after a failure too.
    if (m_pageSizes.empty()) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // The page at the top stays at the top, at the same place on it, however
    // the width changes.
    int anchor = 0;
    double within = 0;
    // For example, with the bar at 1250 on a page that runs from 1000 to 2000, `within` is 0.25.
    // If the new width makes that page run from 1600 to 3200, the bar goes to 2000. A bar at 0
    // needs no anchor and stays there.
    if (!m_pageTops.empty() && bar->value() > 0) {
        anchor = pageAt(bar->value());
        const std::size_t i = std::size_t(anchor);
        within = std::clamp(double(bar->value() - m_pageTops[i]) / double(m_pageTops[i + 1] - m_pageTops[i]),
                            0.0, 1.0);
    }
    m_pageWidth = std::max(1, viewport()->width() - 2 * kGap);
    // One entry more than there are pages: page i takes the space from entry i to entry i + 1, the
    // gap below it included.
    m_pageTops.resize(m_pageSizes.size() + 1);
    qint64 y = kGap;
    for (std::size_t i = 0; i < m_pageSizes.size(); ++i) {
        m_pageTops[i] = y;
        const QSizeF& size = m_pageSizes[i];
        // In a viewport 1,000 wide a page is 984 wide, so one of 595 x 842 points is 1392 high:
        // the first starts at 8, the next at 1408. The minimum of 1 keeps the tops rising, which
        // the search in pageAt and the division above rely on.
        y += std::max<qint64>(1, std::llround(m_pageWidth * size.height() / size.width())) + kGap;
    }
    m_pageTops.back() = y;
    const int viewHeight = viewport()->height();
    bar->setPageStep(std::max(1, viewHeight - kScrollStep));
    // Heights add up in 64 bits, but a scroll bar counts in int, so a longer column is cut to that
    // range.
    bar->setRange(0, int(std::clamp<qint64>(y - viewHeight, 0, std::numeric_limits<int>::max())));
    if (bar->value() > 0) {
        const std::size_t i = std::size_t(anchor);
        const qint64 top = m_pageTops[i] + std::llround(within * double(m_pageTops[i + 1] - m_pageTops[i]));
        bar->setValue(int(std::min<qint64>(top, std::numeric_limits<int>::max())));
    }
}

// Takes a position in the whole column. With tops 8 and 1408 and the end at 2808, 1407 is page 0
// and 1408 is page 1. The end entry is left out of the search, so positions past it still give the
// last page; those above the first top give page 0. Without pages the answer is -1.
int PdfPagesView::pageAt(qint64 y) const {
    if (m_pageTops.size() < 2) {
        return -1;
    }
    const auto end = m_pageTops.end() - 1;
    const auto after = std::upper_bound(m_pageTops.begin(), end, y);
    return after == m_pageTops.begin() ? 0 : int(after - m_pageTops.begin()) - 1;
}

int PdfPagesView::firstPageInView() const {
    return pageAt(verticalScrollBar()->value());
}

// The last row of pixels in view, hence the - 1: a page that starts just below the edge does not
// count.
int PdfPagesView::lastPageInView() const {
    return pageAt(qint64(verticalScrollBar()->value()) + std::max(1, viewport()->height()) - 1);
}

// In viewport coordinates, without the gap. The clamps keep far-off pages within what QRect's ints
// can hold. `index` must be a page that is laid out.
QRect PdfPagesView::pageRect(int index) const {
    const std::size_t i = std::size_t(index);
    const qint64 top = m_pageTops[i] - verticalScrollBar()->value();
    const qint64 height = m_pageTops[i + 1] - m_pageTops[i] - kGap;
    return QRect(kGap, int(std::clamp<qint64>(top, -(1LL << 30), 1LL << 30)), m_pageWidth,
                 int(std::min<qint64>(height, 1LL << 30)));
}

// In device pixels: 984 at a ratio of 1.5 asks for 1476. The helper refuses anything above the
// bound.
int PdfPagesView::renderWidth() const {
    return std::clamp(int(std::lround(m_pageWidth * devicePixelRatioF())), 1, pp::kMaxRenderWidth);
}

// Once per pass of the event loop, however many resizes and scrolls came in it.
void PdfPagesView::scheduleRequests() {
    if (m_requestsScheduled) {
        return;
    }
    m_requestsScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the call, so that a change made from here on is scheduled anew.
            m_requestsScheduled = false;
            requestNext();
        },
        Qt::QueuedConnection);
}

// The pages in view from the top, then the next one and the one before: the
// first without a picture at the current width is asked for.
void PdfPagesView::requestNext() {
    // While the view is hidden nothing is asked for; showEvent takes it up again.
    if (m_failed || !m_process || m_reading != Reading::Ready || m_pendingPage >= 0 || !isVisible()) {
        return;
    }
    const int first = firstPageInView();
    const int last = lastPageInView();
    if (first < 0) {
        return;
    }
    const int width = renderWidth();
    QList<int> wanted;
    for (int page = first; page <= last; ++page) {
        wanted.append(page);
    }
    if (last + 1 < pageCount()) {
        wanted.append(last + 1);
    }
    if (first > 0) {
        wanted.append(first - 1);
    }
    for (int page : wanted) {
        const Picture* picture = pictureOf(page);
        // A picture of another width goes on being painted, but a new one is wanted.
        if (!picture || picture->width != width) {
            sendRequest(page, width);
            // One request only; readPicture comes back here for the next.
            return;
        }
    }
}

// Call it only with no request out. The width is remembered because the view may be resized before
// the answer comes; requestNext then sees that the picture is outdated and asks again.
void PdfPagesView::sendRequest(int page, int width) {
    m_pendingPage = page;
    m_pendingWidth = width;
    m_process->write(QByteArrayLiteral("render ") + QByteArray::number(page) + ' ' +
                     QByteArray::number(width) + '\n');
    m_answerTimer->start(m_answerTimeLimit);
}

void PdfPagesView::keepPicture(Picture picture) {
    // At most one picture per page. New ones go to the end, so the list runs from the oldest to
    // the newest.
    m_pictures.removeIf([&](const Picture& kept) { return kept.page == picture.page; });
    m_pictures.append(std::move(picture));
    const int near = std::max(0, firstPageInView() - 1);
    const int far = lastPageInView() + 1;
    qsizetype bytes = 0;
    for (const Picture& kept : m_pictures) {
        bytes += kept.image.sizeInBytes();
    }
    // The oldest first, never one in view or next to it.
    for (auto it = m_pictures.begin();
         it != m_pictures.end() && (m_pictures.size() > kKeptPictures || bytes > kKeptBytes);) {
        if (it->page >= near && it->page <= far) {
            ++it;
            continue;
        }
        bytes -= it->image.sizeInBytes();
        it = m_pictures.erase(it);
    }
}

// The pointer holds only until m_pictures changes.
const PdfPagesView::Picture* PdfPagesView::pictureOf(int page) const {
    for (const Picture& picture : m_pictures) {
        if (picture.page == page) {
            return &picture;
        }
    }
    return nullptr;
}

// ---- the widget ----

void PdfPagesView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int first = firstPageInView();
    if (m_failed || first < 0) {
        return;
    }
    const int last = lastPageInView();
    for (int page = first; page <= last; ++page) {
        const QRect rect = pageRect(page);
        // White paper stands in until the picture comes, and lies under any part of it that is
        // transparent.
        painter.fillRect(rect, Qt::white);
        if (const Picture* picture = pictureOf(page)) {
            // A picture of another width (the view was resized, the page is
            // on its way) is stretched until the new one comes.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, picture->width != renderWidth());
            painter.drawImage(rect, picture->image);
        }
    }
}

void PdfPagesView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_status->setGeometry(viewport()->rect());
    layoutPages();
    scheduleRequests();
}

// Repaints the whole viewport instead of shifting what is there, so the distances are not needed.
// Scrolling by layoutPages arrives here as well.
void PdfPagesView::scrollContentsBy(int, int) {
    viewport()->update();
    scheduleRequests();
}

void PdfPagesView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Pages that became ready while the view was hidden have not been asked for yet.
    scheduleRequests();
}

// Home and End count only without modifiers. Both move the scroll bar, so painting and requests
// follow through scrollContentsBy as for other scrolling.
void PdfPagesView::keyPressEvent(QKeyEvent* event) {
    // Arrows and Page Up/Down are the scroll area's own.
    if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

}  // namespace quibbet
