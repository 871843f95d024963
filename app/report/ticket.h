#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "attachments/attachment.h"
#include "attachments/file_intake.h"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QMenu;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace quibbet {

class AddOptionsView;
class ThumbnailTile;

// The attachments panel of the report screen: the empty state, or the open
// attachment's panel (or the idle view) above a strip of thumbnails.
class Ticket : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxAttachments = 5;

    explicit Ticket(QWidget* parent = nullptr);

    int selectedIndex() const { return m_selectedIndex; }
    bool isAttachmentOpen() const { return m_isAttachmentOpen; }
    // The open attachment's panel, if any.
    QWidget* openPanel() const { return m_panel; }
    bool isEmptyStateShown() const;
    AddOptionsView* emptyView() const { return m_emptyView; }
    AddOptionsView* idleView() const { return m_idleView; }
    QList<ThumbnailTile*> thumbnails() const { return m_tiles; }
    QToolButton* addButton() const { return m_addButton; }
    QMenu* addMenu() const { return m_addMenu; }
    // The largest file the report's destination takes: files chosen here
    // larger than it are refused before they are copied.
    void setUploadLimit(std::optional<UploadLimit> limit) { m_uploadLimit = std::move(limit); }
    const std::optional<UploadLimit>& uploadLimit() const { return m_uploadLimit; }
    // The row that shows a big file's copy while it runs.
    QWidget* copyingRow() const { return m_copying; }
    QProgressBar* copyingBar() const { return m_copyingBar; }

    // Selects an attachment and shows its panel (open) or the idle view.
    void select(int index, bool open);
    // Redraws everything from the attachment set.
    void refresh();

    // What the controls do.
    QCoro::Task<void> takeScreenshot();
    QCoro::Task<void> screenRecord();
    QCoro::Task<void> uploadFiles();
    QCoro::Task<void> addScreenshot();
    QCoro::Task<void> addRecording();
    QCoro::Task<void> askToRemove(AttachmentPtr attachment);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void connectOptions(AddOptionsView* view);
    void rebuildThumbnails();
    void showUpperArea();
    void selectLastAndOpen();

    int m_selectedIndex = 0;
    bool m_isAttachmentOpen = false;
    bool m_shownOnce = false;

    QStackedLayout* m_pages;
    AddOptionsView* m_emptyView;
    QWidget* m_contentPage;
    QStackedLayout* m_upper;
    AddOptionsView* m_idleView;
    QPointer<QWidget> m_panel;
    QScrollArea* m_strip;
    QWidget* m_stripContent;
    QHBoxLayout* m_stripLayout;
    QList<ThumbnailTile*> m_tiles;
    QToolButton* m_addButton;
    QMenu* m_addMenu;
    std::optional<UploadLimit> m_uploadLimit;
    QWidget* m_copying;
    QLabel* m_copyingText;
    QProgressBar* m_copyingBar;
};

}  // namespace quibbet
