/*
 * Covers its parent with a dark layer while work runs: showBusy() sets the text, fits the layer to
 * the parent and raises it, and hideBusy() takes it away. An event filter on the parent keeps the
 * size in step after that. The parent must not be null, since the constructor and the geometry
 * calls use it directly.
 */
#include "busy_overlay.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "fonts.h"
#include "progress_spinner.h"

namespace quibbet::ui {

BusyOverlay::BusyOverlay(QWidget* parent) : QWidget(parent), m_text(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* spinner = new ProgressSpinner(44, Qt::white, this);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    m_text->setFont(Fonts::font(16, QFont::Medium));
    m_text->setStyleSheet(QStringLiteral("color: white;"));
    m_text->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_text);
    layout->addStretch(1);
    parent->installEventFilter(this);
    hide();
}

void BusyOverlay::showBusy(const QString& text) {
    m_text->setText(text);
    setGeometry(parentWidget()->rect());
    // Widgets added to the parent after the overlay would otherwise be stacked above it.
    raise();
    show();
}

void BusyOverlay::hideBusy() {
    hide();
}

QString BusyOverlay::text() const {
    return m_text->text();
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 140));
}

}  // namespace quibbet::ui
