/*
 * Draws the entries and project headings of the drafts list, built to stay cheap when hundreds are
 * on screen. Headings and entries each own a RemotePicture, a small state machine that setAddress,
 * setWaiting and the image loader's answers move between loading, shown, failed and fallback.
 * Scaled pictures and most tinted icons are kept in per-process tables. An entry changes no draft
 * itself: its menu, made on first use, and clicks on a plain entry only emit signals.
 */
#include "drafts_widgets.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/image_loader.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

constexpr int kItemIconSize = 28;

// "Delete" in red; "Publish issue" in the accent colour while it can be chosen.
class DraftMenuStyle : public QProxyStyle {
public:
    // The option is const, so the colours are changed on a copy and the base style still does all
    // the drawing. Entries are recognised by their text, so a label changed in DraftItem::menu()
    // must be changed here too. Both text roles are set because styles differ in which one they
    // read.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem colored(*item);
                const bool enabled = item->state & State_Enabled;
                if (item->text == QObject::tr("Delete")) {
                    colored.palette.setColor(QPalette::Text, ui::redAccent());
                    colored.palette.setColor(QPalette::ButtonText, ui::redAccent());
                } else if (item->text == QObject::tr("Publish issue")) {
                    const QColor color = enabled ? ui::brandColor() : ui::inactiveGrey();
                    colored.palette.setColor(QPalette::Text, color);
                    colored.palette.setColor(QPalette::ButtonText, color);
                }
                QProxyStyle::drawControl(element, &colored, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// An app icon in one colour, drawn once per process.
QPixmap cachedPixmap(const QString& name, int size, const QColor& color, qreal ratio) {
    static QHash<QString, QPixmap> drawn;
    // The key holds what the drawing depends on, for example "ic_bin/18/#rrggbb/2"; a new
    // parameter of tintedIcon has to join it, or different icons would share an entry. Nothing is
    // ever removed, which suits a small fixed set of icons.
    const QString key = name + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') + color.name() +
                        QLatin1Char('/') + QString::number(ratio);
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        it = drawn.insert(key, ui::tintedIcon(name, size, color, ratio));
    }
    return *it;
}

// The ratio is fixed at 2 instead of following a widget, so one drawing of each icon serves every
// screen.
QIcon cachedIcon(const QString& name, int size, const QColor& color) {
    return QIcon(cachedPixmap(name, size, color, 2.0));
}

// Sets just the role QLabel draws its text with; the roles left unset are still inherited.
QPalette textPalette(const QColor& color) {
    QPalette palette;
    palette.setColor(QPalette::WindowText, color);
    return palette;
}

}  // namespace

// The first state comes from setAddress, so a picture made without an address shows its fallback
// at once.
RemotePicture::RemotePicture(const QString& address, int size, const QString& failedIcon, Fallback fallback,
                             QWidget* parent)
    : QWidget(parent), m_size(size), m_failedIcon(failedIcon), m_fallback(fallback) {
    setFixedSize(size, size);
    setAddress(address);
}

void RemotePicture::setAddress(const QString& address) {
    // A failed address is not held back here, so setting it again asks again. The empty address
    // must pass too: after setWaiting the stored address is empty and the state is Loading, and
    // returning would leave the waiting arc in place instead of the fallback.
    if (address == m_address && (m_state == State::Shown || m_state == State::Loading) &&
        !address.isEmpty()) {
        return;  // already there or on its way: no flicker when the same answer comes again
    }
    m_address = address;
    m_pixmap = QPixmap();
    if (address.isEmpty() || !address.startsWith(QLatin1String("http"))) {
        m_state = State::Fallback;
        update();
        return;
    }
    const QUrl url(address);
    // A picture the loader already holds is shown within this call, without passing through
    // Loading.
    if (const std::optional<QImage> image = ui::ImageLoader::instance().cached(url)) {
        take(*image);
        return;
    }
    // Set before load(), so that an answer given during the call would not be overwritten with
    // Loading.
    m_state = State::Loading;
    QPointer<RemotePicture> self(this);
    ui::ImageLoader::instance().load(url, this, [self, address](const QImage& image) {
        // Drops late answers: if A is asked for and B is set meanwhile, A's image finds m_address
        // equal to B and is ignored.
        if (self && self->m_address == address) {
            self->take(image);
        }
    });
    update();
}

void RemotePicture::setWaiting() {
    // Clearing the address makes an answer still on its way fail the comparison in setAddress's
    // callback, so it cannot end the waiting state.
    m_address.clear();
    m_pixmap = QPixmap();
    m_state = State::Loading;
    update();
}

// Expects m_address to be the image's address already, since the key is built from it. A null
// image gives Failed.
void RemotePicture::take(const QImage& image) {
    // Many entries show the same picture: scale it once per size.
    static QHash<QString, QPixmap> scaled;
    const qreal ratio = devicePixelRatioF();
    const QString key =
        m_address + QLatin1Char('@') + QString::number(m_size) + QLatin1Char('x') + QString::number(ratio);
    if (!image.isNull() && !scaled.contains(key)) {
        // The size is in logical pixels: 28 at ratio 2 is scaled to 56 real pixels, and setting
        // the ratio on the pixmap makes it count as 28 again. The first image scaled for a key is
        // the one kept.
        const int pixels = qRound(m_size * ratio);
        QPixmap pixmap =
            QPixmap::fromImage(image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
        scaled.insert(key, pixmap);
    }
    m_pixmap = image.isNull() ? QPixmap() : scaled.value(key);
    m_state = m_pixmap.isNull() ? State::Failed : State::Shown;
    update();
}

void RemotePicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = rect();
    switch (m_state) {
        case State::Shown:
            painter.drawPixmap(box, m_pixmap);
            break;
        case State::Loading: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 15));
            painter.drawRoundedRect(box, 6, 6);
            // A still arc: a turning spinner per entry would repaint hundreds of them.
            painter.setPen(QPen(ui::inactiveGrey(), 2, Qt::SolidLine, Qt::RoundCap));
            // Angles are in sixteenths of a degree, counterclockwise from three o'clock: the arc
            // starts at the top and runs 270 degrees, leaving the upper right quarter open. At
            // size 28 the inset is 7 on each side, so the arc fills a box of 14.
            painter.drawArc(box.adjusted(m_size / 4, m_size / 4, -m_size / 4, -m_size / 4), 90 * 16,
                            270 * 16);
            break;
        }
        case State::Failed:
            painter.drawPixmap(box,
                               ui::tintedIcon(m_failedIcon, m_size, ui::inactiveGrey(), devicePixelRatioF()));
            break;
        case State::Fallback:
            if (m_fallback == Fallback::MissingImage) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(ui::fieldFill());
                painter.drawRoundedRect(box, 6, 6);
                // At size 36 the inset is 7, leaving a 22 pixel icon inside the filled box.
                const int inset = m_size / 5;
                painter.drawPixmap(box.adjusted(inset, inset, -inset, -inset),
                                   cachedPixmap(QStringLiteral("ic_image_missing"), m_size - 2 * inset,
                                                ui::inactiveGrey(), devicePixelRatioF()));
            } else {
                painter.drawPixmap(box, cachedPixmap(QStringLiteral("ic_folder_shared"), m_size,
                                                     ui::inactiveGrey(), devicePixelRatioF()));
            }
            break;
    }
}

// Built without a project: the name is empty and the picture shows its fallback until setProject
// is called, which may happen again whenever better data arrives.
DraftSectionHeader::DraftSectionHeader(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 4);
    column->setSpacing(8);
    // Makes a new line on each call, because a widget can have only one place in a layout.
    auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 60%);"));
        return line;
    };
    column->addWidget(divider());
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_picture = new RemotePicture(QString(), 36, QStringLiteral("ic_file"),
                                  RemotePicture::Fallback::MissingImage, this);
    row->addWidget(m_picture);
    m_name = new QLabel(this);
    // Without this QLabel would guess the format, and a name containing markup would be rendered
    // as rich text.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(ui::Fonts::font(18, QFont::DemiBold));
    m_name->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(m_name, 1);
    column->addLayout(row);
    column->addWidget(divider());
}

void DraftSectionHeader::setProject(const QString& pictureAddress, const QString& projectName) {
    // Giving the same address again does nothing while its picture is shown or loading, so
    // repeated refreshes do not flicker.
    m_picture->setAddress(pictureAddress);
    m_name->setText(projectName);
}

QString DraftSectionHeader::projectName() const {
    return m_name->text();
}

// The locale is fixed so that the system's language does not change the line: 14:07 always reads
// 02:07PM. An invalid time leaves date and clock empty but keeps both separators.
QString DraftItem::detailLine(const QDateTime& time, int attachmentCount, bool withoutJira) {
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QString date = time.isValid() ? locale.toString(time, QStringLiteral("dd/MM/yyyy")) : QString();
    const QString clock = time.isValid() ? locale.toString(time, QStringLiteral("hh:mmAP")) : QString();
    // The two modes differ only at zero: "0 file" with Jira, "0 files" without.
    const bool single = withoutJira ? attachmentCount == 1 : attachmentCount <= 1;
    const QString separator = QStringLiteral("   \u2022   ");
    return date + separator + clock + separator + QString::number(attachmentCount) + QLatin1Char(' ') +
           (single ? QStringLiteral("file") : QStringLiteral("files"));
}

// The permissions are copied because the menu that needs them is made later, when the entry is no
// longer at hand.
DraftItem::DraftItem(const DraftEntry& entry, QWidget* parent)
    : QFrame(parent),
      m_canEdit(entry.canEdit),
      m_canDelete(entry.canDelete),
      m_canPublish(entry.canPublish),
      m_offersPublish(entry.offersPublish) {
    // Hundreds of entries may be drawn at once: no style sheets, icons drawn
    // once per process, the menu made when it is first opened.
    // A card is as tall as its texts: a long status wraps onto more lines
    // instead of widening the card past the window.
    setMinimumHeight(entry.status.isEmpty() ? 72 : 92);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    outer->addWidget(content);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    m_picture = new RemotePicture(QString(), kItemIconSize, QStringLiteral("ic_broken_image"),
                                  RemotePicture::Fallback::SharedFolder, content);
    row->addWidget(m_picture);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(content);
    m_title->setTextFormat(Qt::PlainText);
    static const QFont titleFont = ui::Fonts::font(16, QFont::Bold);
    m_title->setFont(titleFont);
    // A label that does not wrap otherwise asks for its whole text as minimum width, so one long
    // title would widen the card. The tooltip keeps the full title within reach.
    m_title->setMinimumWidth(1);
    m_title->setText(entry.title);
    m_title->setToolTip(entry.title);
    texts->addWidget(m_title);
    auto* detail = new QLabel(detailLine(entry.time, entry.attachmentCount, entry.withoutJira), content);
    detail->setPalette(textPalette(ui::smallPrint()));
    texts->addWidget(detail);
    if (!entry.status.isEmpty()) {
        auto* status = new QLabel(entry.status, content);
        status->setTextFormat(Qt::PlainText);
        status->setWordWrap(true);
        status->setMinimumWidth(1);
        status->setPalette(textPalette(entry.statusIsError ? ui::redAccent() : ui::successGreen()));
        texts->addWidget(status);
    }
    row->addLayout(texts, 1);

    m_menuButton = new QToolButton(content);
    m_menuButton->setIcon(cachedIcon(QStringLiteral("ic_three_dots"), 20, ui::iconGrey()));
    m_menuButton->setAccessibleName(tr("Draft actions"));
    m_menuButton->setToolTip(tr("Draft actions"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    // popup() returns at once instead of blocking until a choice is made; the menu opens at the
    // button's lower left corner.
    connect(m_menuButton, &QToolButton::clicked, this,
            [this] { menu()->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });
    row->addWidget(m_menuButton);
}

QMenu* DraftItem::menu() {
    if (m_menu) {
        return m_menu;
    }
    m_menu = new QMenu(this);
    // setStyle does not take ownership, so the style is made a child of the menu and is deleted
    // with it.
    auto* style = new DraftMenuStyle;
    style->setParent(m_menu);
    m_menu->setStyle(style);
    QAction* edit =
        m_menu->addAction(cachedIcon(QStringLiteral("ic_pencil"), 18, ui::iconGrey()), tr("Edit"));
    edit->setEnabled(m_canEdit);
    connect(edit, &QAction::triggered, this, &DraftItem::editRequested);
    QAction* remove =
        m_menu->addAction(cachedIcon(QStringLiteral("ic_bin"), 18, ui::redAccent()), tr("Delete"));
    remove->setEnabled(m_canDelete);
    connect(remove, &QAction::triggered, this, &DraftItem::deleteRequested);
    // An entry that does not offer publishing has no such action at all; one that offers it but
    // cannot publish now shows it disabled.
    if (m_offersPublish) {
        m_menu->addSeparator();
        QAction* publish = m_menu->addAction(tr("Publish issue"));
        publish->setEnabled(m_canPublish);
        connect(publish, &QAction::triggered, this, &DraftItem::publishRequested);
    }
    return m_menu;
}

QString DraftItem::titleText() const {
    return m_title->text();
}

void DraftItem::showIssueTypeWaiting() {
    m_picture->setWaiting();
}

void DraftItem::showIssueTypeIcon(const QString& address) {
    m_picture->setAddress(address);
}

// Turns the entry into one without a picture, where a click anywhere on the card edits. The title
// is cut to 700 pixels, so titleText() returns the shortened text from then on, while the tooltip
// keeps the full one.
void DraftItem::showPlain() {
    m_picture->hide();
    m_clickEdits = true;
    setCursor(Qt::PointingHandCursor);
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_title->text(), Qt::ElideRight, 700));
}

// Paints the white card by hand, in place of a style sheet; the base class is not called, so no
// frame is drawn.
void DraftItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(rect(), 10, 10);
}

void DraftItem::mouseReleaseEvent(QMouseEvent* event) {
    // The release must still be on the card, so pressing and dragging off it cancels the click.
    // The menu button handles its own clicks, and they do not arrive here.
    if (m_clickEdits && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT editRequested();
        // Nothing of the item is used after the signal, whose receiver may replace the list.
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

}  // namespace quibbet
