/*
 * Draws the controls from which the attachments panel is built: the choices for adding files and
 * the thumbnail tiles. They paint themselves and turn mouse and keyboard input into signals, but
 * change no report data. Ticket connects to those signals, acts on them and replaces the thumbnail
 * tiles, so a tile's position and selected look are fixed for its lifetime.
 */
#include "ticket_parts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "attachments/attachment_thumbnail.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/palette.h"

namespace quibbet {

DropBox::DropBox(QWidget* parent) : QWidget(parent) {
    setMinimumSize(360, 130);
    setAccessibleName(tr("Drag and drop here"));
}

// The content is placed from the middle. At a height of 130 the icon starts at 65 - 40 + 4 = 29
// and ends at 69, and the text takes 77 to 105.
void DropBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 2, Qt::DotLine);
    painter.setPen(pen);
    // The pen is 2 wide and centred on the outline, so the inset keeps the whole stroke inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 12, 12);
    const int icon = 40;
    const QPixmap pixmap = ui::tintedIcon(QStringLiteral("ic_drop"), icon, Qt::white, devicePixelRatioF());
    const int top = height() / 2 - icon + 4;
    painter.drawPixmap((width() - icon) / 2, top, pixmap);
    painter.setFont(ui::Fonts::font(16, QFont::Medium));
    painter.drawText(QRect(0, top + icon + 8, width(), 28), Qt::AlignCenter, tr("Drag and drop here"));
}

OptionTile::OptionTile(const QString& icon, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon) {
    setText(caption);
    setAccessibleName(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void OptionTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ground = isDown() ? ui::pressedTint() : Qt::white;
    // The outline doubles as the focus ring. The inset of 1.5 below is half the pen's width, so
    // the ring reaches the widget's edge without being cut off.
    painter.setPen(hasFocus() ? QPen(ui::brandDeep(), 3) : Qt::NoPen);
    painter.setBrush(ground);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 12, 12);
    const int icon = 40;
    painter.drawPixmap((width() - icon) / 2, 22,
                       ui::tintedIcon(m_icon, icon, ui::brandColor(), devicePixelRatioF()));
    painter.setPen(ui::textOnLight());
    painter.setFont(ui::Fonts::font(14, QFont::Medium));
    painter.drawText(QRect(4, 72, width() - 8, 36), Qt::AlignCenter, text());
}

// Enter goes through click(), so it emits the same clicked signal as the mouse. Other keys, Space
// among them, are left to the base button.
void OptionTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The stretches at the top and bottom keep the group centred vertically; those beside the tiles do
// the same across.
AddOptionsView::AddOptionsView(bool withHeading, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);
    layout->addStretch(1);
    if (withHeading) {
        auto* heading = new QLabel(tr("Create an issue"), this);
        heading->setFont(ui::Fonts::font(28, QFont::Bold));
        heading->setStyleSheet(QStringLiteral("color: white;"));
        heading->setAlignment(Qt::AlignCenter);
        layout->addWidget(heading);
    }
    auto* drop = new DropBox(this);
    layout->addWidget(drop, 0, Qt::AlignHCenter);
    // Replaces the box's own minimum width of 360; its minimum height of 130 still holds.
    drop->setFixedWidth(520);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(20);
    tiles->addStretch(1);
    m_screenshot = new OptionTile(QStringLiteral("ic_camera"), tr("Take screenshot"), this);
    m_record = new OptionTile(QStringLiteral("ic_record"), tr("Screen record"), this);
    m_upload = new OptionTile(QStringLiteral("ic_upload"), tr("Upload files"), this);
    for (OptionTile* tile : {m_screenshot, m_record, m_upload}) {
        tiles->addWidget(tile);
    }
    tiles->addStretch(1);
    layout->addLayout(tiles);
    layout->addStretch(1);
}

ThumbnailTile::ThumbnailTile(AttachmentPtr attachment, int position, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_position(position), m_selected(selected) {
    // Read before the pointer is moved into the thumbnail below; after that the parameter must not
    // be used.
    const QString fileName = attachment->provideFilePath();
    // Positions count from 0 but are read out from 1. The file name is filled in last, so a name
    // that contains %1 is not substituted again.
    setAccessibleName(tr("Attachment %1: %2").arg(position + 1).arg(fileName));
    setToolTip(fileName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The selected attachment reads as checked to screen readers.
    setCheckable(true);
    // A click also flips this mark, but openRequested leads Ticket to rebuild the tiles, which
    // sets it from the selection again.
    setChecked(selected);
    m_thumbnail = new AttachmentThumbnail(std::move(attachment), this);
    m_thumbnail->move(kBorder, kBorder + 8);
    m_delete = new QToolButton(this);
    m_delete->setAccessibleName(tr("Remove attachment %1").arg(position + 1));
    m_delete->setToolTip(tr("Remove attachment"));
    m_delete->setIcon(QIcon(ui::tintedIcon(QStringLiteral("ic_close"), 14, Qt::white, devicePixelRatioF())));
    m_delete->setFixedSize(24, 24);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 12px; }")
            .arg(ui::redAccent().name()));
    const QSize size = sizeHint();
    // The frame starts 8 down and ends 8 short of the right edge, so the button in the corner
    // overhangs it by 8 both ways.
    m_delete->move(size.width() - m_delete->width(), 0);
    setFixedSize(size);
    // The delete button takes its own clicks, so removing an attachment does not also open it.
    connect(m_delete, &QToolButton::clicked, this, &ThumbnailTile::removeRequested);
    connect(this, &QAbstractButton::clicked, this, &ThumbnailTile::openRequested);
}

// The extra 8 is repeated in the constructor and in paintEvent(), and all three must agree. A 100
// x 80 thumbnail with a border of 4 would give a tile of 116 x 96.
QSize ThumbnailTile::sizeHint() const {
    // Room above the frame for the delete button to stand out of the corner.
    return {AttachmentThumbnail::kSize.width() + 2 * kBorder + 8,
            AttachmentThumbnail::kSize.height() + 2 * kBorder + 8};
}

void ThumbnailTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame(0, 8, AttachmentThumbnail::kSize.width() + 2 * kBorder,
                      AttachmentThumbnail::kSize.height() + 2 * kBorder);
    // The whole frame is filled and the thumbnail covers its middle, so only a rim of kBorder
    // shows the selection colour.
    painter.fillRect(frame, m_selected ? ui::redAccent() : QColor(Qt::white));
    if (hasFocus()) {
        painter.setPen(QPen(ui::brandDeep(), 2, Qt::DashLine));
        // The right and bottom shrink by one more than the left and top, because drawRect() draws
        // those edges one pixel further out.
        painter.drawRect(frame.adjusted(1, 1, -2, -2));
    }
}

// The arrows are handled before the base class sees them, since QAbstractButton would use them to
// move the focus between buttons by itself.
void ThumbnailTile::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            Q_EMIT moveSelection(-1);
            return;
        case Qt::Key_Right:
            Q_EMIT moveSelection(1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT openRequested();
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            // This only asks: Ticket shows a confirmation before anything is removed.
            Q_EMIT removeRequested();
            return;
        default:
            QAbstractButton::keyPressEvent(event);
    }
}

}  // namespace quibbet
