/*
 * Supplies the building blocks of the settings cards: a white rounded frame, a one-line label that
 * shortens long text, and a painted avatar.
 */
#include "settings_parts.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/palette.h"

namespace quibbet {

SettingsCard::SettingsCard(QWidget* parent) : QFrame(parent), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("settingsCard"));
    // The style is tied to the object name because QLabel is a QFrame too; a plain QFrame rule
    // would also style the labels inside the card.
    setStyleSheet(QStringLiteral("QFrame#settingsCard { background: white; border-radius: 16px; }"));
    m_layout->setContentsMargins(28, 24, 28, 28);
    m_layout->setSpacing(0);
    setMinimumHeight(300);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setFont(ui::Fonts::font(16));
    setStyleSheet(QStringLiteral("color: %1;").arg(ui::cardText().name()));
}

// A plain label asks for the width of its text. With 40 pixels the layout may squeeze it, and
// paintEvent() shortens only what is drawn, so text() stays whole.
QSize ElidedLabel::minimumSizeHint() const {
    return {40, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

PersonAvatar::PersonAvatar(QWidget* parent) : QWidget(parent) {
    setFixedSize(44, 44);
}

void PersonAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    painter.setClipPath(circle);
    painter.fillRect(rect(), ui::brandColor());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const qreal w = width();
    // Sizes are fractions of the width. At 44 pixels the head has its centre at (22, 16.7) and a
    // radius of 7.5. The shoulders are centred at (22, 43.1), so the clip circle cuts off their
    // lower part.
    painter.drawEllipse(QPointF(w / 2, w * 0.38), w * 0.17, w * 0.17);
    painter.drawEllipse(QPointF(w / 2, w * 0.98), w * 0.34, w * 0.3);
}

}  // namespace quibbet
