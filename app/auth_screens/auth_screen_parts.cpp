/*
 * Builds the shared pieces of the sign-in screens and answers the questions they ask after waiting
 * for something. A screen calls buildSkeleton() once, then fills the returned column with labels
 * and fields while the layouts and widgets stay owned by the screen. The remaining helpers find
 * the navigator, check that the screen is still on display and turn an exception into text.
 */
#include "auth_screen_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "backend/network_errors.h"
#include "core/navigator.h"
#include "ui/fonts.h"
#include "ui/icons.h"

namespace quibbet::auth {

BackArrow::BackArrow(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(tr("Back"));
    // Repaints the button when the pointer enters or leaves, which paintEvent() needs because it
    // reads underMouse().
    setAttribute(Qt::WA_Hover);
}

void BackArrow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        // The white disc is twice as opaque while pressed (alpha 60) as while hovered (30).
        painter.setBrush(QColor(255, 255, 255, isDown() ? 60 : 30));
        painter.drawEllipse(rect());
    }
    QPen pen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // At 40 by 40 the shaft runs from x 11.2 to 29.6 at y 20, and the head goes from (19.2, 12)
    // through the tip to (19.2, 28).
    const qreal midY = height() / 2.0;
    const qreal left = width() * 0.28;
    const qreal right = width() * 0.74;
    painter.drawLine(QPointF(left, midY), QPointF(right, midY));
    QPainterPath head;
    head.moveTo(left + 8, midY - 8);
    head.lineTo(left, midY);
    head.lineTo(left + 8, midY + 8);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(head);
}

// The screen must not have a layout yet, as the outer one is installed on it here.
ScreenSkeleton buildSkeleton(QWidget* screen, int columnWidth) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(0);
    auto* top = new QHBoxLayout();
    auto* back = new BackArrow(screen);
    top->addWidget(back);
    top->addStretch();
    outer->addLayout(top);

    auto* scroll = new QScrollArea(screen);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body grow to the viewport, so the equal stretches above and below centre a short
    // column vertically; a taller one scrolls.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addStretch(1);
    auto* columnWidget = new QWidget(body);
    columnWidget->setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bodyLayout->addWidget(columnWidget, 0, Qt::AlignHCenter);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    // setWidget() makes the content paint its own background; the brand colour
    // of the frame must show through.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    return {back, column};
}

QLabel* logoLabel(int size, bool inCircle, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("logo"));
    // The canvas is sized in device pixels but painted in logical ones: size 80 at ratio 2 gives
    // 160 by 160 pixels and still draws in 0 to 80. Without a parent the ratio is taken as 1.
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    QPixmap canvas(QSize(size, size) * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    const QPixmap icon = ui::bundledPicture(QStringLiteral("app_icon"), QSize(size, size));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF target(0, 0, size, size);
    if (inCircle) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(target);
        // Leaves an 18% margin on each side, so at size 100 the icon covers 18 to 82 inside the
        // disc.
        target = target.adjusted(size * 0.18, size * 0.18, -size * 0.18, -size * 0.18);
    }
    // The source rectangle is in the icon's own pixels, so the whole icon is scaled into the
    // target whatever its resolution.
    painter.drawPixmap(target, icon, QRectF(icon.rect()));
    // Painting has to end before the canvas is shared with the label.
    painter.end();
    label->setPixmap(canvas);
    label->setFixedSize(size, size);
    return label;
}

QLabel* headingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("heading"));
    label->setFont(ui::Fonts::font(28, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QLabel* bodyLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ui::Fonts::font(16));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The QPointer turns null once the screen is deleted, so callers must pass one made before the
// wait. A screen outside any navigator counts as shown as long as it exists.
bool isStillShown(const QPointer<QWidget>& screen) {
    if (!screen) {
        return false;
    }
    const Navigator* navigator = Navigator::of(screen);
    return !navigator || navigator->routeOf(screen) != nullptr;
}

Navigator* navigatorFor(const QWidget* screen) {
    if (Navigator* own = Navigator::of(screen)) {
        return own;
    }
    return navigatorKey().currentState();
}

QString errorText(const std::exception& error) {
    // Network failures carry their own message; other exceptions give what(), read as UTF-8.
    const auto* network = dynamic_cast<const NetworkException*>(&error);
    const QString text = network ? network->errorMessage() : QString::fromUtf8(error.what());
    // Never empty: the screens tell a failure from success by a text being
    // set, and an empty dialog says nothing.
    return text.trimmed().isEmpty() ? QStringLiteral("Unknown error occurred") : text;
}

}  // namespace quibbet::auth
