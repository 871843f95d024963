/*
 * Shows a small picture of a screenshot, or the file name for other kinds of attachment. A
 * screenshot is read in a coroutine and scaled on a worker thread while a spinner turns, and ends
 * in either an image or an error text. The widget may be destroyed during each wait, so the
 * coroutine checks for that before it touches a member again.
 */
#include "attachment_thumbnail.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>

#include "core/detached_task.h"
#include "core/logging.h"
#include "file_intake.h"
#include "ui/palette.h"
#include "ui/progress_spinner.h"

namespace quibbet {

AttachmentThumbnail::AttachmentThumbnail(AttachmentPtr attachment, QWidget* parent)
    : QWidget(parent), m_attachment(std::move(attachment)) {
    setFixedSize(kSize);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    switch (m_attachment->kind()) {
        case Attachment::Kind::Screenshot: {
            m_loading = true;
            auto* spinner = new ui::ProgressSpinner(32, ui::brandColor(), this);
            spinner->move((kSize.width() - spinner->width()) / 2, (kSize.height() - spinner->height()) / 2);
            m_spinner = spinner;
            // The flag and the spinner are set before this call because a QCoro task starts
            // running at once: it may get as far as showText(), which deletes the spinner, before
            // the constructor returns.
            runDetached(loadScreenshot(std::static_pointer_cast<const ScreenshotEditor>(m_attachment)),
                        QStringLiteral("Loading a thumbnail failed:"), lcCore());
            break;
        }
        // Videos and files need no reading, so loaded() is not emitted for them.
        case Attachment::Kind::Video:
            m_videoBox = true;
            m_text = m_attachment->provideFilePath();
            break;
        case Attachment::Kind::File:
            m_text = m_attachment->provideFilePath();
            break;
    }
}

QString AttachmentThumbnail::text() const {
    return m_text;
}

QImage AttachmentThumbnail::scaledToFit(const QByteArray& bytes, QSize box) {
    return intake::decodePicture(bytes, box);
}

// The shared pointer is taken by value, so the coroutine keeps the attachment alive even when the
// widget goes away.
QCoro::Task<void> AttachmentThumbnail::loadScreenshot(std::shared_ptr<const ScreenshotEditor> screenshot) {
    QPointer<AttachmentThumbnail> self(this);
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> reading = screenshot->getThumbnailImage();
        bytes = co_await reading;
    } catch (const std::exception& error) {
        qCWarning(lcCore) << "Could not read a thumbnail:" << error.what();
        if (self) {
            self->showText(QStringLiteral(".png"));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (bytes.isEmpty()) {
        showText(tr("Error getting thumbnail"));
        co_return;
    }
    const qreal ratio = devicePixelRatioF();
    // The box is in device pixels to stay sharp on dense screens: at a ratio of 1.5, a side of 100
    // asks for 150.
    const QSize box(qRound(kSize.width() * ratio), qRound(kSize.height() * ratio));
    // Captures only values and not the widget, which may be gone before the worker is done.
    QFuture<QImage> scaling = QtConcurrent::run([bytes, box] { return scaledToFit(bytes, box); });
    QImage image = co_await scaling;
    if (!self) {
        co_return;
    }
    if (image.isNull()) {
        showText(tr("Error getting thumbnail"));
        co_return;
    }
    // Makes the image count as its logical size again, which paintEvent() uses to centre it.
    image.setDevicePixelRatio(ratio);
    m_image = image;
    m_loading = false;
    delete m_spinner;
    m_spinner = nullptr;
    update();
    Q_EMIT loaded();
}

// Ends loading with a text in place of a picture. It emits loaded() as well, so a listener hears
// of failures too.
void AttachmentThumbnail::showText(const QString& text) {
    m_text = text;
    m_loading = false;
    delete m_spinner;
    m_spinner = nullptr;
    update();
    Q_EMIT loaded();
}

void AttachmentThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    if (!m_image.isNull()) {
        const QSizeF size = m_image.deviceIndependentSize();
        const QPointF origin((width() - size.width()) / 2, (height() - size.height()) / 2);
        painter.drawImage(QRectF(origin, size), m_image);
        return;
    }
    if (m_text.isEmpty()) {
        return;
    }
    painter.setPen(ui::thumbnailText());
    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    if (!m_videoBox) {
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWrapAnywhere, m_text);
        return;
    }
    // The file name above a small grey box with a play symbol.
    const QRect nameRect(8, 16, width() - 16, 40);
    painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWrapAnywhere, m_text);
    const QRect box(width() / 2 - 40, 66, 80, 56);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::placeholderGrey());
    painter.drawRoundedRect(box, 6, 6);
    QPainterPath play;
    const QPointF c = box.center();
    // The triangle reaches 9 to the left and 13 to the right of the centre, because its weight
    // lies near its left edge and it would look off to the left otherwise.
    play.moveTo(c + QPointF(-9, -12));
    play.lineTo(c + QPointF(13, 0));
    play.lineTo(c + QPointF(-9, 12));
    play.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(play);
}

}  // namespace quibbet
