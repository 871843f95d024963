#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace quibbet {

// One attachment of the report being composed. An immutable value: name,
// extension and in-memory bytes never change; only files on disk do.
class Attachment : public std::enable_shared_from_this<Attachment> {
public:
    enum class Kind { Screenshot, Video, File };
    // Makes the panel that shows an attachment of one kind.
    using PanelMaker = std::function<QWidget*(std::shared_ptr<const Attachment>, QWidget* parent)>;

    virtual ~Attachment() = default;

    virtual Kind kind() const = 0;
    QString name() const { return m_name; }
    // The file name relative to the workspace folder.
    virtual QString provideFilePath() const = 0;

    // A fresh panel for this attachment, named after its file so that switching
    // attachments builds a new one; null while no maker is registered for its
    // kind. The attachment must be held by a shared pointer.
    QWidget* providePanel(QWidget* parent) const;
    // The panels live in folders above this one (the editor, the previews);
    // they register their makers at start-up.
    static void registerPanelMaker(Kind kind, PanelMaker maker);

protected:
    explicit Attachment(QString name) : m_name(std::move(name)) {}

private:
    QString m_name;
};

using AttachmentPtr = std::shared_ptr<const Attachment>;

// A screenshot: opened in the editor. Its file is N + ".png".
class ScreenshotEditor : public Attachment {
public:
    ScreenshotEditor(QString name, QByteArray image)
        : Attachment(std::move(name)), m_image(std::move(image)) {}
    Kind kind() const override { return Kind::Screenshot; }
    QString provideFilePath() const override { return name() + QStringLiteral(".png"); }
    QByteArray image() const { return m_image; }
    // The edited image when there is one, else the unedited image.
    QCoro::Task<QByteArray> getThumbnailImage() const;

private:
    QByteArray m_image;
};

// A video: played. Its file is N + "." + extension.
class VideoPlayer : public Attachment {
public:
    VideoPlayer(QString name, QString extension)
        : Attachment(std::move(name)), m_extension(std::move(extension)) {}
    Kind kind() const override { return Kind::Video; }
    QString provideFilePath() const override { return name() + QLatin1Char('.') + m_extension; }
    QString extension() const { return m_extension; }
    // The absolute path of the video file.
    QCoro::Task<QString> getFilePath() const;

private:
    QString m_extension;
};

// Any other file: previewed. Its content stays on disk, however large the
// file: a panel reads only what it shows.
class FilePreview : public Attachment {
public:
    FilePreview(QString name, QString extension) : Attachment(std::move(name)), m_extension(std::move(extension)) {}
    Kind kind() const override { return Kind::File; }
    QString provideFilePath() const override { return name() + QLatin1Char('.') + m_extension; }
    QString extension() const { return m_extension; }
    // The absolute path of the file.
    QCoro::Task<QString> getFilePath() const;

private:
    QString m_extension;
};

}  // namespace quibbet
