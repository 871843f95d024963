/*
 * Shows the current report's attachments and lets the user capture, choose, open and remove them.
 * The report owns the list; the panel keeps just a selected index and an open flag, which
 * refresh() fits to the list before choosing the page, the upper area and the thumbnails. Clicks
 * start coroutines that run detached, while controller signals bring in changes to the list, the
 * end of editing and copy progress. Because a coroutine can outlive the panel, those that touch it
 * after an await first check a QPointer to it.
 */
#include "ticket.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "attachments/controller.h"
#include "attachments/file_manager.h"
#include "capture/quibbet_screen_capturer.h"
#include "capture/recorder.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "ticket_parts.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

// The add button's 150 and the layout's 8 above and 8 below take 166, which leaves 24 for a
// horizontal scroll bar.
constexpr int kStripHeight = 190;

// Lets a plain signal handler start a coroutine that nothing awaits. The label goes along with the
// core log category, and must be Latin-1 text.
void detach(QCoro::Task<void> task, const char* what) {
    runDetached(std::move(task), QString::fromLatin1(what), lcCore());
}

}  // namespace

// The order matters at the end: refresh() uses both pages, the upper stack, the strip and the add
// button, so it runs once they all exist.
Ticket::Ticket(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* pagesHost = new QWidget(this);
    m_pages = new QStackedLayout(pagesHost);
    outer->addWidget(pagesHost, 1);
    m_emptyView = new AddOptionsView(/*withHeading=*/true, this);
    m_pages->addWidget(m_emptyView);

    // Adding a page to the stacked layout moves it under pagesHost, so the parent given here is
    // only temporary.
    m_contentPage = new QWidget(this);
    auto* content = new QVBoxLayout(m_contentPage);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    auto* upperArea = new QWidget(m_contentPage);
    m_upper = new QStackedLayout(upperArea);
    m_idleView = new AddOptionsView(/*withHeading=*/false, upperArea);
    m_upper->addWidget(m_idleView);
    // The upper area and the strip share the height 7 to 2 until the strip's minimum applies. At
    // 900 the strip gets 200; at 720 its share would be 160, so it takes 190 and the upper area
    // 530.
    content->addWidget(upperArea, 7);

    m_strip = new QScrollArea(m_contentPage);
    m_strip->setWidgetResizable(true);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setMinimumHeight(kStripHeight);
    m_strip->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Has no parent yet: setWidget() below hands it to the scroll area, which then owns it. Its
    // layout has to be set before that call.
    m_stripContent = new QWidget;
    m_stripLayout = new QHBoxLayout(m_stripContent);
    m_stripLayout->setContentsMargins(16, 8, 16, 8);
    m_stripLayout->setSpacing(16);
    m_addButton = new QToolButton(m_stripContent);
    m_addButton->setAccessibleName(tr("Add attachment"));
    m_addButton->setToolTip(tr("Add attachment"));
    m_addButton->setIcon(
        QIcon(ui::tintedIcon(QStringLiteral("ic_add"), 40, ui::brandColor(), devicePixelRatioF())));
    m_addButton->setIconSize(QSize(40, 40));
    m_addButton->setFixedSize(120, 150);
    m_addButton->setCursor(Qt::PointingHandCursor);
    // A click opens the menu at once, so the button needs no clicked handler of its own.
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_addButton->setStyleSheet(
        QStringLiteral("QToolButton { background: white; border: none; border-radius: 12px; }"
                       " QToolButton:focus { border: 3px solid %1; }"
                       " QToolButton::menu-indicator { image: none; }")
            .arg(ui::brandDeep().name()));
    // setMenu() does not take ownership, so the button is made the parent to have the menu deleted
    // with it.
    m_addMenu = new QMenu(m_addButton);
    // The labels begin with three spaces, as the menu has always shown them.
    QAction* addScreenshotAction = m_addMenu->addAction(tr("   Add screenshot"));
    QAction* addFilesAction = m_addMenu->addAction(tr("   Add files"));
    QAction* addRecordingAction = m_addMenu->addAction(tr("   Add recording"));
    m_addButton->setMenu(m_addMenu);
    connect(addScreenshotAction, &QAction::triggered, this,
            [this] { detach(addScreenshot(), "Add screenshot"); });
    connect(addFilesAction, &QAction::triggered, this, [this] { detach(uploadFiles(), "Add files"); });
    connect(addRecordingAction, &QAction::triggered, this,
            [this] { detach(addRecording(), "Add recording"); });
    m_strip->setWidget(m_stripContent);
    content->addWidget(m_strip, 2);
    m_pages->addWidget(m_contentPage);

    // Both views get the same three handlers, so an action behaves alike on the empty page and
    // above the strip.
    connectOptions(m_emptyView);
    connectOptions(m_idleView);

    // A big file takes seconds to copy in: its row says how far it is.
    m_copying = new QWidget(this);
    // Dark on white: legible whatever the screen behind it.
    m_copying->setAutoFillBackground(true);
    QPalette white = m_copying->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_copying->setPalette(white);
    auto* copyingLayout = new QHBoxLayout(m_copying);
    copyingLayout->setContentsMargins(16, 6, 16, 6);
    m_copyingText = new QLabel(m_copying);
    m_copyingText->setTextFormat(Qt::PlainText);
    m_copyingText->setStyleSheet(QStringLiteral("color: %1;").arg(ui::textOnLight().name()));
    copyingLayout->addWidget(m_copyingText);
    m_copyingBar = new QProgressBar(m_copying);
    m_copyingBar->setRange(0, 100);
    m_copyingBar->setTextVisible(false);
    copyingLayout->addWidget(m_copyingBar, 1);
    m_copying->hide();
    // The row sits below the page stack and not inside a page, so progress can be seen on the
    // empty page too.
    outer->addWidget(m_copying);

    // Every subscription is tied to this panel and ends with it.
    Controller& controller = Controller::instance();
    // The list carried by the signal is ignored and the current report is read instead. An empty
    // list is left alone here, so whoever empties it must call refresh() to reach the empty page.
    connect(&controller, &Controller::changes, this, [this](const QList<AttachmentPtr>&) {
        if (!Controller::current().attachments().isEmpty()) {
            selectLastAndOpen();
        }
    });
    // Clearing the flag makes refresh() drop the open panel and return to the idle view; the
    // selection stays where it was.
    connect(&controller, &Controller::editingDone, this, [this] {
        m_isAttachmentOpen = false;
        refresh();
    });
    // Only the strip is rebuilt, so an open panel and the work in it are not disturbed.
    connect(&controller, &Controller::thumbnailChanged, this, &Ticket::rebuildThumbnails);
    connect(&controller, &Controller::intakeProgress, this,
            [this](const QString& name, qint64 copied, qint64 total) {
                const QString text = tr("Copying %1 (%2)").arg(name, intake::sizeText(total));
                m_copyingText->setText(text);
                m_copyingBar->setAccessibleName(text);
                // The product is worked out in 64 bits and only the percentage is narrowed: 3 MB
                // of 12 MB gives 25. A total of zero shows 0 instead of dividing by it.
                m_copyingBar->setValue(total > 0 ? static_cast<int>(copied * 100 / total) : 0);
                m_copying->show();
            });
    connect(&controller, &Controller::intakeEnded, this, [this] { m_copying->hide(); });
    // The old index says nothing about the new report, so the selection starts again at the first
    // attachment with no panel open.
    connect(&controller, &Controller::reportReplaced, this, [this] {
        m_selectedIndex = 0;
        m_isAttachmentOpen = false;
        refresh();
    });
    refresh();
}

// The panel is the context object of each connection, so no handler runs once it is destroyed.
void Ticket::connectOptions(AddOptionsView* view) {
    connect(view->screenshotTile(), &QAbstractButton::clicked, this,
            [this] { detach(takeScreenshot(), "Take screenshot"); });
    connect(view->recordTile(), &QAbstractButton::clicked, this,
            [this] { detach(screenRecord(), "Screen record"); });
    connect(view->uploadTile(), &QAbstractButton::clicked, this,
            [this] { detach(uploadFiles(), "Upload files"); });
}

bool Ticket::isEmptyStateShown() const {
    return m_pages->currentWidget() == m_emptyView;
}

// Only the first show sets the selection; hiding and showing the panel later keeps what the user
// had selected or open.
void Ticket::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        // A report opened on a draft, or by a capture made elsewhere, starts
        // in the idle view with its last attachment framed.
        m_shownOnce = true;
        const int count = static_cast<int>(Controller::current().attachments().size());
        // Three attachments give index 2; an empty report gives 0, the resting value that
        // refresh() uses too.
        m_selectedIndex = count > 0 ? count - 1 : 0;
        m_isAttachmentOpen = false;
        refresh();
    }
}

// The index is not checked here because refresh() clamps it: with three attachments, 7 becomes 2
// and -1 becomes 0.
void Ticket::select(int index, bool open) {
    m_selectedIndex = index;
    m_isAttachmentOpen = open;
    refresh();
}

// Callers check that the list is not empty. If it were, -1 would be passed and refresh() would
// reset it to 0 with nothing open.
void Ticket::selectLastAndOpen() {
    select(static_cast<int>(Controller::current().attachments().size()) - 1, true);
}

// Brings the whole panel in line with the report. The index and flag are settled first, since both
// the upper area and the thumbnails read them.
void Ticket::refresh() {
    const QList<AttachmentPtr>& attachments = Controller::current().attachments();
    if (attachments.isEmpty()) {
        // Resetting the flag before showUpperArea() is what makes it discard the panel of an
        // attachment that is gone.
        m_selectedIndex = 0;
        m_isAttachmentOpen = false;
        showUpperArea();
        rebuildThumbnails();
        m_pages->setCurrentWidget(m_emptyView);
        return;
    }
    // The early return above matters here: with an empty list the upper bound would be -1, and
    // std::clamp is undefined when the bounds are reversed.
    m_selectedIndex = std::clamp(m_selectedIndex, 0, static_cast<int>(attachments.size()) - 1);
    m_pages->setCurrentWidget(m_contentPage);
    showUpperArea();
    rebuildThumbnails();
}

// Swaps panels only when needed. Only the upper bound of the index is tested, as refresh() has
// already ruled out negative values.
void Ticket::showUpperArea() {
    const QList<AttachmentPtr>& attachments = Controller::current().attachments();
    const bool open = m_isAttachmentOpen && m_selectedIndex < attachments.size();
    const AttachmentPtr selected = open ? attachments.at(m_selectedIndex) : nullptr;
    // The open panel stays while it shows the same file: rebuilding it would
    // throw away what the user is doing in it.
    if (m_panel && (!selected || m_panel->objectName() != selected->provideFilePath())) {
        QWidget* old = m_panel;
        m_panel = nullptr;
        m_upper->removeWidget(old);
        old->hide();
        // It may be the panel whose own signal brought us here.
        old->deleteLater();
    }
    if (selected && !m_panel) {
        // May return null. The idle view is then shown although the open flag stays set, and the
        // next refresh tries again.
        m_panel = selected->providePanel(m_upper->parentWidget());
        if (m_panel) {
            m_upper->addWidget(m_panel);
        } else {
            qCWarning(lcCore) << "No panel for attachment" << selected->provideFilePath();
        }
    }
    if (m_panel) {
        m_upper->setCurrentWidget(m_panel);
    } else {
        m_upper->setCurrentWidget(m_idleView);
    }
}

// Replaces every tile, because each one fixes its position and selected look when it is made. Tile
// pointers taken earlier must not be kept across this call.
void Ticket::rebuildThumbnails() {
    // Asked before the tiles are hidden, because hiding the focused one would move the focus
    // elsewhere.
    const bool stripHadFocus = m_stripContent->isAncestorOf(focusWidget());
    for (ThumbnailTile* tile : std::as_const(m_tiles)) {
        m_stripLayout->removeWidget(tile);
        tile->hide();
        // A tile's own signal often leads here through select(), so deleting it at once would
        // destroy the sender in the middle of its signal.
        tile->deleteLater();
    }
    m_tiles.clear();
    // The button is reused: it leaves the layout here and is put back after the last new tile.
    m_stripLayout->removeWidget(m_addButton);
    // What is left are the spacers of the last build.
    while (QLayoutItem* item = m_stripLayout->takeAt(0)) {
        delete item;
    }
    const QList<AttachmentPtr>& attachments = Controller::current().attachments();
    for (int position = 0; position < attachments.size(); ++position) {
        auto* tile = new ThumbnailTile(attachments.at(position), position, position == m_selectedIndex,
                                       m_stripContent);
        // The position is captured as a number, which is sound because a change to the order is
        // followed by new tiles.
        connect(tile, &ThumbnailTile::openRequested, this, [this, position] { select(position, true); });
        connect(tile, &ThumbnailTile::removeRequested, this,
                [this, attachment = attachments.at(position)] {
                    detach(askToRemove(attachment), "Remove attachment");
                });
        // Arrow keys select without opening. On the last of three tiles, a step of 1 gives 3,
        // clamped to 2, so nothing is rebuilt and the tile just keeps the focus.
        connect(tile, &ThumbnailTile::moveSelection, this, [this, position](int step) {
            const int count = static_cast<int>(Controller::current().attachments().size());
            const int target = std::clamp(position + step, 0, count - 1);
            if (target != m_selectedIndex) {
                select(target, false);
            }
            // select() has replaced the tiles by now, so the focus goes to the new tile looked up
            // in m_tiles.
            if (target < m_tiles.size()) {
                m_tiles.at(target)->setFocus(Qt::OtherFocusReason);
            }
        });
        m_stripLayout->addWidget(tile);
        m_tiles.append(tile);
    }
    m_stripLayout->addWidget(m_addButton);
    m_stripLayout->addStretch(1);
    // Visible with four attachments, hidden with five.
    m_addButton->setVisible(attachments.size() < kMaxAttachments);
    if (stripHadFocus && m_selectedIndex < m_tiles.size()) {
        m_tiles.at(m_selectedIndex)->setFocus(Qt::OtherFocusReason);
    }
    if (m_selectedIndex < m_tiles.size()) {
        // The new tiles have no place yet: the strip lays them out when the
        // event loop comes round, and only then can it scroll to the one shown.
        QPointer<ThumbnailTile> tile = m_tiles.at(m_selectedIndex);
        // Another rebuild may delete the tile before the timer fires, hence the guarded pointer;
        // with the panel as context, the call is dropped if the panel goes.
        QTimer::singleShot(0, this, [this, tile] {
            if (tile) {
                m_strip->ensureWidgetVisible(tile);
            }
        });
    }
}

// The result of the capture is not used here. If it adds to the report, the controller's signals
// redraw the panel, so nothing of the panel is touched after the awaits.
QCoro::Task<void> Ticket::takeScreenshot() {
    QPointer<Ticket> self(this);
    QCoro::Task<bool> asking = QuibbetScreenCapturer::instance().ensureAccess(self.data());
    const bool allowed = co_await asking;
    if (!allowed) {
        co_return;
    }
    // The capture hides the window and brings it back itself.
    QCoro::Task<std::optional<QByteArray>> capturing = Recorder::captureScreen();
    co_await capturing;
}

QCoro::Task<void> Ticket::screenRecord() {
    QCoro::Task<void> recording = Recorder::recordScreen();
    co_await recording;
}

// Opens the last attachment once choosing ends. The panel may have been closed meanwhile, so self
// is tested before anything else.
QCoro::Task<void> Ticket::uploadFiles() {
    QPointer<Ticket> self(this);
    QCoro::Task<void> choosing = FileManager::selectFiles(this, m_uploadLimit);
    co_await choosing;
    if (self && !Controller::current().attachments().isEmpty()) {
        self->selectLastAndOpen();
    }
}

// Ends with refresh() and not select(), so this step leaves the selection and the open flag as it
// finds them.
QCoro::Task<void> Ticket::addScreenshot() {
    QPointer<Ticket> self(this);
    QCoro::Task<std::optional<QByteArray>> capturing = Recorder::captureScreen();
    co_await capturing;
    if (self) {
        self->refresh();
    }
}

QCoro::Task<void> Ticket::addRecording() {
    QPointer<Ticket> self(this);
    QCoro::Task<void> recording = Recorder::recordScreen();
    co_await recording;
    if (self) {
        self->refresh();
    }
}

// The attachment is taken by value so that the coroutine holds its own copy. The tile whose
// handler passed it in may be rebuilt while the dialog is open.
QCoro::Task<void> Ticket::askToRemove(AttachmentPtr attachment) {
    QPointer<Ticket> self(this);
    QPointer<ui::AppDialog> dialog =
        new ui::AppDialog(this, tr("Remove attachment"),
                          tr("Are you sure you want to remove this attachment?"), tr("Remove"), tr("Cancel"));
    dialog->setObjectName(QStringLiteral("removeAttachmentDialog"));
    dialog->setConfirmDestructive();
    QCoro::Task<int> running = ui::Dialogs::run(dialog.data());
    const int result = co_await running;
    // The panel is tested first: when it has gone, the answer no longer matters and no member may
    // be used.
    if (!self || result != QDialog::Accepted) {
        co_return;
    }
    // The list may have changed while the dialog was open: the attachment
    // the user chose is removed, wherever it is now.
    Report& report = Controller::current();
    const int position = report.indexOf(*attachment);
    if (position < 0) {
        co_return;
    }
    // The removed file stays on disk: a saved draft may still name it.
    report.removeAt(position);
    const int count = report.size();
    // Only an index past the end moves: with the last of three selected, a removal leaves two and
    // index 2 becomes 1. The open flag is not changed here, so refresh() can open the panel of the
    // attachment now selected.
    if (m_selectedIndex >= count) {
        m_selectedIndex = count > 0 ? count - 1 : 0;
    }
    // Needed above all when the last attachment goes, because the changes handler ignores an empty
    // list.
    refresh();
}

}  // namespace quibbet
