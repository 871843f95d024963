#include "main_frame.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "attachments/file_manager.h"
#include "core/app_events.h"
#include "core/event_bus.h"
#include "core/navigator.h"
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
constexpr TabSpec kTabs[] = {
    {"Report", "ic_reports", false}, {"Drafts", "ic_tickets", true}, {"Settings", "ic_settings", false}};

int tabFor(const QString& identity) {
    if (identity == QLatin1String("dashboard")) {
        return MainFrame::ReportTab;
    }
    return identity == QLatin1String("settings") ? MainFrame::SettingsTab : MainFrame::DraftsTab;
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
        const auto showUploads = [line = m_uploadLine](const UploadStatus& status) {
            line->setText(UploadProgress::describe(status));
            line->setAccessibleName(line->text());
            line->setVisible(status.active);
        };
        showUploads(UploadProgress::instance().status());
        connect(&UploadProgress::instance(), &UploadProgress::changed, m_uploadLine, showUploads);
        layout->addWidget(m_uploadLine);
    }
    if (m_content) {
        layout->addWidget(m_content, 1);
    } else {
        layout->addStretch(1);
    }
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::brandColor());
    setPalette(pal);

    // Subscriptions end with the frame.
    eventBus().subscribe<DraftsCountEvent>(this, [this](const DraftsCountEvent& event) {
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
                navigator->pushNamed(QStringLiteral("dashboard"));
            }
            break;
        case DraftsTab: {
            [[maybe_unused]] auto leaving = leaveFor(this, QStringLiteral("drafts"));
            break;
        }
        case SettingsTab: {
            [[maybe_unused]] auto leaving = leaveFor(this, QStringLiteral("settings"));
            break;
        }
    }
}

TabBar::TabBar(int currentTab, QWidget* parent) : QWidget(parent), m_currentTab(currentTab) {
    setFixedHeight(kBarHeight);
    setMouseTracking(true);
}

void TabBar::setDraftCount(int count) {
    if (m_draftCount != count) {
        m_draftCount = count;
        update();
    }
}

QRect TabBar::tabRect(int tab) const {
    const QFontMetrics metrics(ui::Fonts::font(16, QFont::Medium));
    int contentWidth = kIconSize + kIconGap + metrics.horizontalAdvance(labelOf(tab));
    if (kTabs[tab].badge && m_draftCount != 0) {
        contentWidth += kBadgeGap + kBadgeSize;
    }
    const int slot = width() / 3;
    const int left = slot * tab + (slot - contentWidth) / 2;
    return {left - 12, 8, contentWidth + 24, kBarHeight - 16 - kLineWidth};
}

int TabBar::tabAt(const QPoint& point) const {
    for (int tab = 0; tab < 3; ++tab) {
        if (tabRect(tab).contains(point)) {
            return tab;
        }
    }
    return -1;
}

void TabBar::mouseMoveEvent(QMouseEvent* event) {
    setCursor(tabAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TabBar::mouseReleaseEvent(QMouseEvent* event) {
    const int tab = tabAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && tab >= 0) {
        Q_EMIT tabPressed(tab);
    }
}

void TabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, height() - kLineWidth, width(), kLineWidth), ui::lineGrey());

    const QFont labelFont = ui::Fonts::font(16, QFont::Medium);
    const QFont badgeFont = ui::Fonts::font(10, QFont::DemiBold);
    const int middle = (height() - kLineWidth) / 2;
    for (int tab = 0; tab < 3; ++tab) {
        const QColor color = tab == m_currentTab ? ui::brandColor() : ui::inactiveGrey();
        const QRect box = tabRect(tab).adjusted(12, 0, -12, 0);
        int x = box.left();
        painter.drawPixmap(
            x, middle - kIconSize / 2,
            ui::tintedIcon(QLatin1String(kTabs[tab].icon), kIconSize, color, devicePixelRatioF()));
        x += kIconSize + kIconGap;
        const QString label = labelOf(tab);
        const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(label);
        painter.setFont(labelFont);
        painter.setPen(color);
        painter.drawText(QRect(x, 0, labelWidth + 1, height() - kLineWidth), Qt::AlignVCenter | Qt::AlignLeft,
                         label);
        x += labelWidth;
        if (kTabs[tab].badge && m_draftCount != 0) {
            const QRectF badge(x + kBadgeGap + 1, middle - kBadgeSize / 2 + 1, kBadgeSize - 2,
                               kBadgeSize - 2);
            painter.setPen(QPen(color, 2));
            painter.setBrush(Qt::white);
            painter.drawEllipse(badge);
            painter.setFont(badgeFont);
            painter.drawText(badge, Qt::AlignCenter, QString::number(m_draftCount));
        }
    }
}

}  // namespace quibbet
