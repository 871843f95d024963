#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "attachments/attachment.h"

class QToolButton;

namespace quibbet {

class AttachmentThumbnail;

// The hint where files can be dropped: an icon and "Drag and drop here" in a
// dotted frame. The whole report screen takes drops; this only says so.
class DropBox : public QWidget {
    Q_OBJECT
public:
    explicit DropBox(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {520, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One of the ways to add an attachment: an icon above a caption.
class OptionTile : public QAbstractButton {
    Q_OBJECT
public:
    OptionTile(const QString& icon, const QString& caption, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {160, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_icon;
};

// The drop box and the three option tiles; with a heading in the empty state.
class AddOptionsView : public QWidget {
    Q_OBJECT
public:
    explicit AddOptionsView(bool withHeading, QWidget* parent = nullptr);
    OptionTile* screenshotTile() const { return m_screenshot; }
    OptionTile* recordTile() const { return m_record; }
    OptionTile* uploadTile() const { return m_upload; }

private:
    OptionTile* m_screenshot;
    OptionTile* m_record;
    OptionTile* m_upload;
};

// One attachment in the thumbnail strip: its thumbnail in a 5-point frame,
// red when selected, and a small red round delete button at the top right.
// Keys: Left/Right move the selection, Return or Space opens, Delete removes.
class ThumbnailTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kBorder = 5;

    ThumbnailTile(AttachmentPtr attachment, int position, bool selected, QWidget* parent = nullptr);

    int position() const { return m_position; }
    bool isSelected() const { return m_selected; }
    QToolButton* deleteButton() const { return m_delete; }
    AttachmentThumbnail* thumbnail() const { return m_thumbnail; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void moveSelection(int step);
    void openRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Selection is the strip's to change, not a click's.
    void nextCheckState() override {}

private:
    int m_position;
    bool m_selected;
    AttachmentThumbnail* m_thumbnail;
    QToolButton* m_delete;
};

}  // namespace quibbet
