#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "attachment.h"

class QLabel;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace quibbet {

class MpvView;

// A file attachment that is not a screenshot or a video: a PDF in a PDF view,
// a text file as its bytes (one character per byte; of a big file the first
// megabyte, saying so), anything else says it cannot be shown. Done closes it.
class FilePreviewPanel : public QWidget {
    Q_OBJECT
public:
    // What a text preview shows at most of its file.
    static constexpr qint64 kShownTextBytes = 1024 * 1024;

    explicit FilePreviewPanel(std::shared_ptr<const FilePreview> attachment, QWidget* parent = nullptr);

    QString title() const;
    QToolButton* doneButton() const { return m_done; }
    // The body: the PDF view, a QPlainTextEdit or a QLabel, once it is ready;
    // a progress indicator while the file is being read.
    QWidget* body() const { return m_body; }
    bool isReady() const { return m_ready; }
    // Above a text that is not the whole file: how much of it is shown.
    QLabel* notice() const { return m_notice; }

    // Attachment panels are made through their attachment; call once at start-up.
    static void registerPanel();

Q_SIGNALS:
    // The body shows the file (or why it cannot).
    void bodyReady();

private:
    struct TextHead {
        QByteArray bytes;
        qint64 size = 0;
        QString error;
    };
    static QCoro::Task<void> load(QPointer<FilePreviewPanel> panel, std::shared_ptr<const FilePreview> attachment);
    static TextHead readTextHead(const QString& path, qint64 limit);
    QWidget* pdfBody(const QString& path);
    void setBody(QWidget* body);

    std::shared_ptr<const FilePreview> m_attachment;
    QVBoxLayout* m_layout;
    QLabel* m_title;
    QLabel* m_notice;
    QToolButton* m_done;
    QWidget* m_body = nullptr;
    bool m_ready = false;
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
