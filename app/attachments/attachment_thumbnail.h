#pragma once

#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include "attachment.h"

class QLabel;
class QStackedLayout;

namespace quibbet {

// What an attachment shows in the report's thumbnail strip, fitted to 200 x 150:
// a screenshot's edited image (else the unedited one), a video's file name over
// a grey box with a play symbol, any other file's name.
class AttachmentThumbnail : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{200, 150};

    explicit AttachmentThumbnail(AttachmentPtr attachment, QWidget* parent = nullptr);

    // The image shown, once a screenshot's thumbnail is ready; null otherwise.
    QImage image() const { return m_image; }
    // The text shown instead of an image, if any.
    QString text() const;
    bool isLoading() const { return m_loading; }

    // Decodes and scales an image to fit `box` without cropping. Pure; runs
    // off the UI thread.
    static QImage scaledToFit(const QByteArray& bytes, QSize box);

Q_SIGNALS:
    // A screenshot's image has been decoded and shown (or failed to be).
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> loadScreenshot(std::shared_ptr<const ScreenshotEditor> screenshot);
    void showText(const QString& text);

    AttachmentPtr m_attachment;
    QImage m_image;
    QString m_text;
    bool m_loading = false;
    bool m_videoBox = false;
    QWidget* m_spinner = nullptr;
};

}  // namespace quibbet
