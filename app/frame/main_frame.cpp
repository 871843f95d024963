#include "main_frame.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "attachments/file_manager.h"
#include "core/app_events.h"
#include "core/detached_task.h"
#include "core/event_bus.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "core/upload_progress.h"
#include "navigation_guard.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

constexpr int kBarHeight = 60;
constexpr int kLineWidth = 2;
constexpr int kIconSize = 18;
constexpr int kIconGap = 8;
constexpr int kBadgeSize = 20;
constexpr int kBadgeGap = 10;

struct TabSpec {
    const char* label;
    const char* icon;
    bool badge;
};
// Indexed by the frame's Tab values, so the order here must stay Report, Drafts, Settings.
constexpr TabSpec kTabs[] = {
    {"Report", "ic_reports", false}, {"Drafts", "ic_tickets", true}, {"Settings", "ic_settings", false}};

int tabFor(const QString& identity) {
    if (identity == routes::kDashboard) {
        return MainFrame::ReportTab;
    }
    return identity == routes::kSettings ? MainFrame::SettingsTab : MainFrame::DraftsTab;
}

QString labelOf(int tab) {
    return QObject::tr(kTabs[tab].label);
}

// Leaves for the drafts or settings screen, through the guard when the report
// screen is on top.
QCoro::Task<void> leaveFor(QPointer<MainFrame> frame, QString route) {
    if (FileManager::isCurrentRouteOnTop()) {
        const bool mayLeave = co_await askNavigationGuard(frame, frame && frame->formHasChanges());
        if (!mayLeave) {
            co_return;
        }
    }
    if (Navigator* navigator = navigatorKey().currentState()) {
        navigator->pushNamedAndRemoveUntil(route, {}, nullptr);
    }
}

}  // namespace

MainFrame::MainFrame(QWidget* content, const QString& identity, bool showTabs, QWidget* parent)
    : QWidget(parent), m_content(content), m_currentTab(tabFor(identity)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (showTabs) {
        m_tabBar = new TabBar(m_currentTab, this);
        connect(m_tabBar, &TabBar::tabPressed, this, &MainFrame::pressTab);
        layout->addWidget(m_tabBar);
        // Files of a published report upload in the background; a large
        // recording takes a while, so the frame says how far it has come.
        m_uploadLine = new QLabel(this);
        m_uploadLine->setObjectName(QStringLiteral("uploadLine"));
        m_uploadLine->setAlignment(Qt::AlignCenter);
        m_uploadLine->setStyleSheet(
            QStringLiteral("color: white; background: rgba(0, 0, 0, 25%); padding: 4px;"));
        // Captures the label rather than the frame, and the label is also the context of the
        // connection below, so updates stop when the label is destroyed.
        const auto showUploads = [line = m_uploadLine](const UploadStatus& status) {
            line->setText(UploadProgress::describe(status));
            line->setAccessibleName(line->text());
            line->setVisible(status.active);
        };
        // Run once by hand, since the signal tells only of later changes: a frame opened in the
        // middle of an upload must show it at once, and an idle one must hide the line.
        showUploads(UploadProgress::instance().status());
        connect(&UploadProgress::instance(), &UploadProgress::changed, m_uploadLine, showUploads);
        layout->addWidget(m_uploadLine);
    }
    if (m_content) {
        layout->addWidget(m_content, 1);
    } else {
        // Without content the stretch takes up the free height, which keeps the bar at the top.
        layout->addStretch(1);
    }
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::brandColor());
    setPalette(pal);

    // Subscriptions end with the frame.
    eventBus().subscribe<DraftsCountEvent>(this, [this](const DraftsCountEvent& event) {
        // Kept even when there is no tab bar, so the frame's own count stays right for its
        // callers.
        m_draftCount = event.count;
        if (m_tabBar) {
            m_tabBar->setDraftCount(event.count);
        }
    });
    eventBus().subscribe<JiraFormChangeEvent>(
        this, [this](const JiraFormChangeEvent& event) { m_formHasChanges = event.hasChanges; });
}

void MainFrame::pressTab(int tab) {
    switch (tab) {
        case ReportTab:
            if (Navigator* navigator = navigatorKey().currentState()) {
                navigator->pushNamed(routes::kDashboard);
            }
            break;
        case DraftsTab: {
            runDetached(leaveFor(this, routes::kDrafts), QStringLiteral("Opening the drafts failed:"),
                        lcUi());
            break;
        }
        case SettingsTab: {
            runDetached(leaveFor(this, routes::kSettings), QStringLiteral("Opening the settings failed:"),
                        lcUi());
            break;
        }
    }
}

TabButton::TabButton(int tab, bool current, QWidget* parent)
    : QAbstractButton(parent), m_tab(tab), m_current(current) {
    // A plain button, not a checkable one: assistive technology would offer
    // to tick it instead of pressing it.
    setText(labelOf(tab));
    setAccessibleName(text());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(ui::Fonts::font(16, QFont::Medium));
}

void TabButton::setDraftCount(int count) {
    // Buttons without a badge ignore the count and keep it at 0. An unchanged count costs no
    // repaint.
    if (kTabs[m_tab].badge && m_draftCount != count) {
        m_draftCount = count;
        // The name stays the label; the badge is read as its description.
        setAccessibleDescription(count == 0   ? QString()
                                 : count == 1 ? tr("1 draft")
                                              : tr("%1 drafts").arg(count));
        updateGeometry();
        update();
    }
}

// Must add up the same pieces as the painting code, which centres by this width. With a label 50
// wide it gives 18 + 8 + 50 = 76, and 106 once a badge adds 10 + 20.
int TabButton::contentWidth() const {
    int width = kIconSize + kIconGap + QFontMetrics(font()).horizontalAdvance(text());
    if (kTabs[m_tab].badge && m_draftCount != 0) {
        width += kBadgeGap + kBadgeSize;
    }
    return width;
}

QSize TabButton::sizeHint() const {
    // The height is 60 - 16 - 2 = 42: 8 pixels free above and below the button, and 2 for the line
    // at the bottom of the bar. The 24 leaves 12 on each side of the content.
    return {contentWidth() + 24, kBarHeight - 16 - kLineWidth};
}

void TabButton::keyPressEvent(QKeyEvent* event) {
    // Return presses a tab as Space does; the arrows move between tabs.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            animateClick();
            return;
        case Qt::Key_Left:
            // Moves along the window's focus chain, where the tabs follow one another in the order
            // they were created.
            focusPreviousChild();
            return;
        case Qt::Key_Right:
            focusNextChild();
            return;
        default:
            QAbstractButton::keyPressEvent(event);
    }
}

void TabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_current ? ui::brandColor() : ui::inactiveGrey();
    const int middle = height() / 2;
    int x = (width() - contentWidth()) / 2;
    painter.drawPixmap(
        x, middle - kIconSize / 2,
        ui::tintedIcon(QLatin1String(kTabs[m_tab].icon), kIconSize, color, devicePixelRatioF()));
    x += kIconSize + kIconGap;
    const int labelWidth = QFontMetrics(font()).horizontalAdvance(text());
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(QRect(x, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += labelWidth;
    if (kTabs[m_tab].badge && m_draftCount != 0) {
        // The ellipse is inset by 1 and is 18 wide, as the pen of width 2 paints 1 pixel outside
        // it; the ring thus fills exactly the 20 that the width calculation sets aside.
        const QRectF badge(x + kBadgeGap + 1, middle - kBadgeSize / 2 + 1, kBadgeSize - 2, kBadgeSize - 2);
        painter.setPen(QPen(color, 2));
        painter.setBrush(Qt::white);
        painter.drawEllipse(badge);
        painter.setFont(ui::Fonts::font(10, QFont::DemiBold));
        painter.drawText(badge, Qt::AlignCenter, QString::number(m_draftCount));
    }
}

TabBar::TabBar(int currentTab, QWidget* parent) : QWidget(parent), m_currentTab(currentTab) {
    setFixedHeight(kBarHeight);
    for (int tab = 0; tab < 3; ++tab) {
        m_buttons[tab] = new TabButton(tab, tab == currentTab, this);
        connect(m_buttons[tab], &QAbstractButton::clicked, this, [this, tab] { Q_EMIT tabPressed(tab); });
    }
    placeButtons();
}

void TabBar::setDraftCount(int count) {
    if (m_draftCount != count) {
        m_draftCount = count;
        for (TabButton* button : m_buttons) {
            // The buttons need the new count before they are placed, because their size hints
            // depend on it.
            button->setDraftCount(count);
        }
        placeButtons();
    }
}

QRect TabBar::tabRect(int tab) const {
    return m_buttons[tab]->geometry();
}

void TabBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

void TabBar::placeButtons() {
    // Three equal slots across the bar, each button centred in its own.
    const int slot = width() / 3;
    for (int tab = 0; tab < 3; ++tab) {
        const QSize size = m_buttons[tab]->sizeHint();
        // No layout manages the buttons, so this must run after each change of width or count. In
        // a bar 1000 wide a slot is 333; a button 120 wide in the middle slot starts at 333 + 106
        // = 439, and the pixel left over stays at the right.
        m_buttons[tab]->setGeometry(slot * tab + (slot - size.width()) / 2, 8, size.width(), size.height());
    }
}

void TabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, height() - kLineWidth, width(), kLineWidth), ui::lineGrey());
}

}  // namespace quibbet
