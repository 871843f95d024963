/*
 * Draws the fixed-size push button and filters its input, and styles the text field. paintEvent()
 * draws the button from scratch out of its style, the pressed and hover state and m_active.
 * m_active is separate from Qt's enabled flag: an inactive button still receives events, and the
 * handlers here drop the mouse release and the Space and Return presses.
 */
#include "controls.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "fonts.h"
#include "form_controls.h"
#include "palette.h"

namespace quibbet::ui {
namespace {
constexpr qreal kRadius = 8;
constexpr int kBorder = 3;
}  // namespace

StyledButton::StyledButton(const QString& label, Style style, QWidget* parent)
    : QPushButton(label, parent), m_style(style) {
    setFixedSize(256, 48);
    setCursor(Qt::PointingHandCursor);
    setFont(Fonts::font(20, QFont::Medium));
    setAttribute(Qt::WA_Hover);
}

void StyledButton::setActive(bool active) {
    if (m_active != active) {
        m_active = active;
        update();
    }
}

// The base class emits clicked() on release, so an inactive button stops here. The press before it
// went to the base class and set the down state, which has to be undone by hand or the button
// would stay drawn as pressed.
void StyledButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_active) {
        setDown(false);
        event->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

void StyledButton::keyPressEvent(QKeyEvent* event) {
    if (!m_active && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void StyledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    QColor labelColor = Qt::white;
    switch (m_style) {
        case Style::PrimaryFilled:
            fill = brandColor();
            break;
        case Style::PrimaryLight:
            fill = Qt::white;
            labelColor = brandColor();
            break;
        case Style::OutlinedDanger:
            border = redAccent();
            labelColor = redAccent();
            break;
        case Style::OutlinedBrand:
            border = brandColor();
            labelColor = brandColor();
            break;
        case Style::OutlinedOnBrand:
            fill = brandColor();
            border = Qt::white;
            break;
    }
    if (isDown()) {
        // A transparent fill has nothing to darken, so styles without a fill get a faint black or
        // white tint instead.
        fill = fill.alpha() ? fill.darker(110) : QColor(0, 0, 0, 20);
    } else if (underMouse() && m_active) {
        fill = fill.alpha() ? fill.lighter(106) : QColor(255, 255, 255, 24);
    }
    if (!m_active || !isEnabled()) {
        painter.setOpacity(0.6);  // switched off or disabled: visibly so
    }
    // The pen is centred on the path, so an inset of half its width, 1.5, keeps the border inside
    // the widget: 256 x 48 gives a box of 253 x 45.
    const QRectF box = QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0);
    painter.setPen(border.alpha() ? QPen(border, kBorder) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, kRadius, kRadius);

    QFont labelFont = font();
    if (m_style == Style::PrimaryLight) {
        // The light button's label shrinks until it fits.
        while (labelFont.pixelSize() > 8 &&
               QFontMetrics(labelFont).horizontalAdvance(text()) > width() - 24) {
            // The text may take 256 - 24 = 232 pixels, the same 12 a side that drawText() leaves
            // below. At 8 pixels it stops shrinking even if it is still too wide.
            labelFont.setPixelSize(labelFont.pixelSize() - 1);
        }
    }
    painter.setFont(labelFont);
    painter.setPen(labelColor);
    painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter, text());
}

TextField::TextField(const QString& hint, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(hint);
    // Without a label above it, the hint is the field's only visible name.
    setAccessibleName(hint);
    setFont(Fonts::font(14));
    // With focus the border is one pixel thicker and the padding one smaller (1 + 12 = 2 + 11 and
    // 1 + 16 = 2 + 15), so the text does not move.
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px;"
                                 " padding: 12px 16px; }"
                                 "QLineEdit:focus { border: 2px solid %3; padding: 11px 15px; }")
                      .arg(fieldFill().name(), fieldBorder().name(), brandColor().name()));
    setHintColor(this);
}

QWidget* verticalSpacer(int height, QWidget* parent) {
    auto* gap = new QWidget(parent);
    gap->setFixedHeight(height);
    // Clicks on the gap go to the widget behind it.
    gap->setAttribute(Qt::WA_TransparentForMouseEvents);
    return gap;
}

}  // namespace quibbet::ui
