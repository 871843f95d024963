/*
 * Two attachment panels: one shows a PDF or text file, or a notice that there is no preview; the
 * other plays a video under a row of controls. The static registration methods hand a maker for
 * each to Attachment, which is how the panels come into being. Both find their file in a detached
 * coroutine that holds the panel by QPointer and the attachment by shared pointer, so either panel
 * may be deleted while the work runs. The file panel starts loading in its constructor and swaps a
 * spinner for the result; the video panel waits for its first show.
 */
#include "preview_panels.h"

#include <QHBoxLayout>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "controller.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "file_intake.h"
#include "mpv_view.h"
#include "pdf_view_loader.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/progress_spinner.h"

namespace quibbet {
namespace {

// Minutes and zero-padded seconds, fractions cut off: 75.9 gives "1:15". Hours are not split out,
// so 3725 gives "62:05", and a negative time gives "0:00".
QString clock(double seconds) {
    const int total = qMax(0, static_cast<int>(seconds));
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

// The button carries no text, so `name` serves both as its tooltip and as what a screen reader
// announces. The icon is tinted for the parent's pixel ratio, so `parent` must not be null.
QToolButton* iconButton(const QString& icon, const QColor& color, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(ui::tintedIcon(icon, 24, color, parent->devicePixelRatioF())));
    button->setIconSize(QSize(24, 24));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

QToolButton* makeDoneButton(const QColor& color, QWidget* parent) {
    QToolButton* done = iconButton(QStringLiteral("ic_check"), color, QObject::tr("Done"), parent);
    // Queued, so the slot runs from the event loop after the button's own click handling has
    // returned. Whatever follows from it may then delete the panel, button included, without
    // pulling the button out from under its click.
    QObject::connect(done, &QToolButton::clicked, &Controller::instance(), &Controller::notifyEditingDone,
                     Qt::QueuedConnection);
    return done;
}

FilePreviewPanel::FilePreviewPanel(std::shared_ptr<const FilePreview> attachment, QWidget* parent)
    : QWidget(parent), m_attachment(std::move(attachment)) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 8, 8);
    const QString extension = m_attachment->extension();
    const bool known = extension == QLatin1String("pdf") || extension == QLatin1String("txt");
    m_title = new QLabel(known ? m_attachment->name() : m_attachment->provideFilePath(), bar);
    // File names come from outside; as plain text, one that contains markup is shown literally.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ui::Fonts::font(18, QFont::Medium));
    barLayout->addWidget(m_title, 1);
    m_done = makeDoneButton(ui::textOnLight(), bar);
    barLayout->addWidget(m_done);
    m_layout->addWidget(bar);

    // Stays hidden unless load() finds that it shows only the start of a text file.
    m_notice = new QLabel(this);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setContentsMargins(16, 0, 16, 6);
    m_notice->setStyleSheet(QStringLiteral("color: %1;").arg(ui::detailText().name()));
    m_notice->hide();
    m_layout->addWidget(m_notice);

    if (extension == QLatin1String("pdf") || extension == QLatin1String("txt")) {
        // The file is read once the panel exists: a progress indicator until then.
        auto* pending = new QWidget(this);
        auto* pendingLayout = new QVBoxLayout(pending);
        pendingLayout->addWidget(new ui::ProgressSpinner(36, ui::brandColor(), pending), 0, Qt::AlignCenter);
        // The spinner must be in m_body and in the layout before load() is called. A QCoro task
        // runs at once up to its first real suspension, so setBody() may already replace the
        // spinner inside this constructor.
        m_body = pending;
        m_layout->addWidget(m_body, 1);
        runDetached(load(this, m_attachment), QStringLiteral("Opening a file"), lcCore());
    } else {
        auto* label = new QLabel(tr("File can't be previewed."), this);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(ui::Fonts::font(28, QFont::Medium));
        m_body = label;
        m_layout->addWidget(m_body, 1);
        // This label is the final body, so the panel is ready without passing through setBody(),
        // and bodyReady() is not emitted.
        m_ready = true;
    }
}

// Finds the file, then builds the body that fits it. It works through `panel` alone, which turns
// null when the widget is deleted, so it is tested after each wait before anything is touched.
// `attachment` is the coroutine's own share and outlives the panel if need be.
QCoro::Task<void> FilePreviewPanel::load(QPointer<FilePreviewPanel> panel,
                                         std::shared_ptr<const FilePreview> attachment) {
    QString path;
    QString failure;
    try {
        QCoro::Task<QString> locating = attachment->getFilePath();
        path = co_await locating;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!panel) {
        co_return;
    }
    if (!failure.isEmpty()) {
        const bool pdf = attachment->extension() == QLatin1String("pdf");
        auto* label = new QLabel((pdf ? tr("Error loading PDF: ") : tr("Error loading file: ")) + failure, panel);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(ui::errorText().name()));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        panel->setBody(label);
        co_return;
    }
    // Nothing is read here for a PDF: the view gets the path and has its helper process open the
    // file.
    if (attachment->extension() == QLatin1String("pdf")) {
        panel->setBody(panel->pdfBody(path));
        co_return;
    }
    // Only the head of a big log: all of it would be gigabytes on screen.
    QFuture<TextHead> reading = QtConcurrent::run([path] { return readTextHead(path, kShownTextBytes); });
    // The read runs on a pool thread, so a slow disk does not block the window. The panel can be
    // closed meanwhile, hence another check below.
    const TextHead head = co_await reading;
    if (!panel) {
        co_return;
    }
    auto* text = new QPlainTextEdit(panel);
    text->setReadOnly(true);
    // One character per byte, as the file holds them: no UTF-8 decoding.
    text->setPlainText(QString::fromLatin1(head.bytes));
    text->setAccessibleName(attachment->name());
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: %1; border: none; }")
                            .arg(ui::textOnLight().name()));
    if (!head.error.isEmpty()) {
        qCWarning(lcCore).noquote() << "A text attachment could not be read: " + head.error;
    }
    // Compares the size on disk with what was read. With a limit of 1000 bytes, a 2500-byte file
    // would get the notice, while one of exactly 1000 bytes is shown whole and gets none.
    if (head.size > head.bytes.size()) {
        panel->m_notice->setText(tr("Showing the first %1 of %2")
                                     .arg(intake::limitText(head.bytes.size()), intake::sizeText(head.size)));
        panel->m_notice->show();
    }
    panel->setBody(text);
}

// Runs off the GUI thread, so it must touch no widget or panel member. A file that does not open
// is reported through `error` instead of an exception.
FilePreviewPanel::TextHead FilePreviewPanel::readTextHead(const QString& path, qint64 limit) {
    TextHead head;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        head.error = file.errorString();
        return head;
    }
    head.size = file.size();
    head.bytes = file.read(limit);
    return head;
}

// Puts `body` in the place of the current one, which is deleted, so no pointer to the old body may
// be used afterwards. `body` should already be a child of this panel. The signal comes last, when
// m_body and m_ready are both up to date for its listeners.
void FilePreviewPanel::setBody(QWidget* body) {
    m_layout->replaceWidget(m_body, body);
    delete m_body;
    m_body = body;
    // A child created under a parent that is already on screen starts out hidden.
    m_body->show();
    m_ready = true;
    Q_EMIT bodyReady();
}

// A missing or empty file is settled here with a label, without starting the helper process.
// Trouble inside a file that has content is left to the view, which shows its own message.
QWidget* FilePreviewPanel::pdfBody(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() && info.size() > 0) {
        QWidget* view = makePdfView(path, this);
        view->setAccessibleName(m_title->text());
        return view;
    }
    auto* label = new QLabel(tr("No PDF available."), this);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QString FilePreviewPanel::title() const {
    return m_title->text();
}

void FilePreviewPanel::registerPanel() {
    Attachment::registerPanelMaker(
        Attachment::Kind::File,
        [](std::shared_ptr<const Attachment> attachment, QWidget* parent) -> QWidget* {
            // The cast gives null for an attachment of another type, and the maker then returns no
            // panel.
            auto file = std::dynamic_pointer_cast<const FilePreview>(attachment);
            return file ? new FilePreviewPanel(file, parent) : nullptr;
        });
}

VideoPlayerPanel::VideoPlayerPanel(std::shared_ptr<const VideoPlayer> attachment, QWidget* parent)
    : QWidget(parent), m_attachment(std::move(attachment)) {
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 8);
    top->addStretch(1);
    m_done = makeDoneButton(Qt::white, this);
    top->addWidget(m_done);
    layout->addLayout(top);
    m_view = new MpvView(this);
    m_view->setAccessibleName(tr("Video"));
    layout->addWidget(m_view, 1);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(12, 6, 12, 10);
    m_play = iconButton(QStringLiteral("ic_play"), Qt::white, tr("Play"), this);
    controls->addWidget(m_play);
    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setAccessibleName(tr("Position"));
    // The slider counts in milliseconds and has no room to move until the duration is known. The
    // arrow keys step by one second, the page keys by five.
    m_seek->setRange(0, 0);
    m_seek->setSingleStep(1000);
    m_seek->setPageStep(5000);
    controls->addWidget(m_seek, 1);
    m_time = new QLabel(this);
    m_time->setStyleSheet(QStringLiteral("color: white;"));
    controls->addWidget(m_time);
    layout->addLayout(controls);
    updateTime();

    // A click only asks the player to change; icon and name follow from pausedChanged below, so
    // they also stay right when Space does the toggling. They show what a press will do, not the
    // present state.
    connect(m_play, &QToolButton::clicked, this, [this] { m_view->setPaused(!m_view->isPaused()); });
    connect(m_view, &MpvView::pausedChanged, this, [this](bool paused) {
        const QString name = paused ? tr("Play") : tr("Pause");
        m_play->setIcon(QIcon(ui::tintedIcon(paused ? QStringLiteral("ic_play") : QStringLiteral("ic_pause"),
                                             24, Qt::white, devicePixelRatioF())));
        m_play->setAccessibleName(name);
        m_play->setToolTip(name);
    });
    connect(m_view, &MpvView::durationChanged, this, [this](double seconds) {
        // A video of 83.5 seconds gives a range of 0 to 83500; the slider at 41750 then seeks to
        // 41.75 seconds.
        m_seek->setRange(0, static_cast<int>(seconds * 1000));
        updateTime();
    });
    connect(m_view, &MpvView::positionChanged, this, [this](double) {
        // While the user drags the handle, playback must not pull it away.
        if (!m_seek->isSliderDown()) {
            // Without the blocker, each step of playback would raise valueChanged and come back as
            // a seek through the connection below.
            const QSignalBlocker quiet(m_seek);
            m_seek->setValue(static_cast<int>(m_view->position() * 1000));
        }
        updateTime();
    });
    connect(m_view, &MpvView::playbackFailed, this, [this](const QString& reason) {
        m_time->setText(tr("This video can't be played: %1").arg(reason));
        m_time->setAccessibleName(m_time->text());
        m_play->setEnabled(false);
        m_seek->setEnabled(false);
    });
    connect(m_seek, &QSlider::valueChanged, this,
            [this](int milliseconds) { m_view->seek(milliseconds / 1000.0); });
}

// Opens the video on the first show only; hiding the panel and showing it again does not load the
// file anew.
void VideoPlayerPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        openFile();
    }
}

void VideoPlayerPanel::openFile() {
    // The lambda is gone when openFile() returns, while its coroutine may still be waiting. That
    // works because it captures nothing: panel and video are parameters, copied into the
    // coroutine's frame. Keep it free of captures.
    auto opening = [](QPointer<VideoPlayerPanel> panel,
                      std::shared_ptr<const VideoPlayer> video) -> QCoro::Task<void> {
        QCoro::Task<QString> locating = video->getFilePath();
        const QString path = co_await locating;
        if (!panel) {
            co_return;
        }
        qCDebug(lcCore).noquote() << QStringLiteral("this is the video path: ") + path;
        panel->m_view->open(path);
    };
    runDetached(opening(this, m_attachment), QStringLiteral("Opening a video"), lcCore());
}

// Space arrives here when the focused child leaves it unhandled, as the slider does; a focused
// button takes it as its own click.
void VideoPlayerPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        m_view->setPaused(!m_view->isPaused());
        return;
    }
    QWidget::keyPressEvent(event);
}

// Needs both m_view and m_time, so the constructor calls it only after creating them.
void VideoPlayerPanel::updateTime() {
    if (!m_view->errorText().isEmpty()) {
        return;  // the reason stays where the time was
    }
    m_time->setText(clock(m_view->position()) + QStringLiteral(" / ") + clock(m_view->duration()));
}

void VideoPlayerPanel::registerPanel() {
    Attachment::registerPanelMaker(
        Attachment::Kind::Video,
        [](std::shared_ptr<const Attachment> attachment, QWidget* parent) -> QWidget* {
            auto video = std::dynamic_pointer_cast<const VideoPlayer>(attachment);
            return video ? new VideoPlayerPanel(video, parent) : nullptr;
        });
}

}  // namespace quibbet
