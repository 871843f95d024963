/*
 * Puts a small frameless window with a Stop button at the top centre of the primary screen when
 * the desktop has no system tray. One static guarded pointer remembers the bar: showIfNoTray()
 * fills it, close() empties it and current() reads it. The widget has no parent and is deleted
 * when it closes, so the pointer falls back to null by itself.
 */
#include "recording_bar.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

#include "ui/fonts.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

constexpr int kTopGap = 12;

QPointer<RecordingBar>& shownBar() {
    static QPointer<RecordingBar> bar;
    return bar;
}

}  // namespace

RecordingBar::RecordingBar(std::function<void()> onStop)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Appearing must not take the keyboard away from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Recording"));
    setAccessibleName(tr("Recording"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    auto* dot = new QLabel(QStringLiteral("\u25CF"), this);
    dot->setStyleSheet(QStringLiteral("color: %1;").arg(ui::redAccent().name()));
    dot->setAccessibleName(tr("Recording"));
    row->addWidget(dot);
    auto* text = new QLabel(tr("Recording"), this);
    text->setFont(ui::Fonts::font(14, QFont::Medium));
    text->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(text);
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setAccessibleName(tr("Stop"));
    m_stop->setCursor(Qt::PointingHandCursor);
    m_stop->setFont(ui::Fonts::font(14, QFont::Medium));
    m_stop->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: %1; border: none; border-radius: 6px;"
                       " padding: 4px 14px; } QPushButton:pressed { background: %2; }")
            .arg(ui::textOnLight().name(), ui::pressedGrey().name()));
    connect(m_stop, &QPushButton::clicked, this, [this, onStop = std::move(onStop)] {
        m_stop->setEnabled(false);  // one press stops one recording
        if (onStop) {
            onStop();
        }
    });
    row->addWidget(m_stop);
    // showIfNoTray() reads width() before the bar is shown, so the size has to be settled here.
    adjustSize();
}

void RecordingBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::inkDark());
    painter.drawRoundedRect(rect(), 10, 10);
}

void RecordingBar::showIfNoTray(std::function<void()> onStop) {
    // An earlier bar goes first, also when a tray has turned up since and no new bar follows.
    close();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    auto* bar = new RecordingBar(std::move(onStop));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On an area 1920 wide starting at 0 the centre is 959, so a bar 200 wide starts at 859.
        bar->move(area.center().x() - bar->width() / 2, area.top() + kTopGap);
    }
    bar->show();
    shownBar() = bar;
}

void RecordingBar::close() {
    if (RecordingBar* bar = shownBar()) {
        // Emptied first, so current() no longer answers a bar that is closing. The call below is
        // qualified because the static close() hides QWidget's. Qt deletes the widget later, from
        // the event loop, so a Stop handler that leads here still returns into a living button.
        shownBar() = nullptr;
        bar->QWidget::close();
    }
}

RecordingBar* RecordingBar::current() {
    return shownBar();
}

}  // namespace quibbet
