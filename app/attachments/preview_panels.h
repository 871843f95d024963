#pragma once

#include <QWidget>
#include <memory>

#include "attachment.h"

class QLabel;
class QSlider;
class QToolButton;

namespace quibbet {

class MpvView;

// A file attachment that is not a screenshot or a video: a PDF in a PDF view,
// a text file as its bytes (one character per byte), anything else says it
// cannot be shown. Done closes it.
class FilePreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit FilePreviewPanel(std::shared_ptr<const FilePreview> attachment, QWidget* parent = nullptr);

    QString title() const;
    QToolButton* doneButton() const { return m_done; }
    // The body: a QPdfView (its document its child), a QPlainTextEdit or a QLabel.
    QWidget* body() const { return m_body; }

    // Attachment panels are made through their attachment; call once at start-up.
    static void registerPanel();

private:
    QWidget* pdfBody(const QByteArray& bytes);

    QLabel* m_title;
    QToolButton* m_done;
    QWidget* m_body = nullptr;
};

// A video attachment on a black panel: Done at the top, the picture scaled to
// fit below it, play/pause and a seek bar with position and length. The file
// opens paused on its first picture; the player ends with the panel.
class VideoPlayerPanel : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerPanel(std::shared_ptr<const VideoPlayer> attachment, QWidget* parent = nullptr);

    MpvView* view() const { return m_view; }
    QToolButton* doneButton() const { return m_done; }
    QToolButton* playButton() const { return m_play; }
    QSlider* seekBar() const { return m_seek; }
    QLabel* timeLabel() const { return m_time; }

    static void registerPanel();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openFile();
    void updateTime();

    std::shared_ptr<const VideoPlayer> m_attachment;
    bool m_opened = false;
    MpvView* m_view;
    QToolButton* m_done;
    QToolButton* m_play;
    QSlider* m_seek;
    QLabel* m_time;
};

// The Done button of the attachment panels: a check mark, tooltip "Done".
QToolButton* makeDoneButton(const QColor& color, QWidget* parent);

}  // namespace quibbet
