/*
 * Hosts the annotation editor for one screenshot, from decoding the image to writing the result.
 * Opening runs in order: decode, show, read the saved state, then keep a copy of the original; the
 * tools stay locked until the import has ended or was given up. The marker tool covers the editor
 * while it is open and hands its layers and notes back, after which Done is triggered
 * automatically. Done renders, saves the image and then the state, and recounts the markers. Since
 * the panel can be destroyed during a wait, the coroutines check a QPointer before they touch
 * members again.
 */
#include "screenshot_editor_panel.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>
#include <optional>

#include "annotation/annotation_colors.h"
#include "annotation/annotation_document.h"
#include "annotation/annotation_editor.h"
#include "annotation/tool_bar.h"
#include "attachments/attachment.h"
#include "attachments/controller.h"
#include "attachments/file_intake.h"
#include "attachments/file_manager.h"
#include "attachments/user_directory.h"
#include "core/async.h"
#include "core/detached_task.h"
#include "core/file_io.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "one_two_three_editor.h"
#include "ui/fonts.h"

namespace quibbet {
namespace {

using namespace std::chrono_literals;

constexpr auto kImportDelay = 300ms;
constexpr auto kAutoDoneDelay = 100ms;
constexpr int kBottomBarWidth = 500;

// The "Annotate" icon: a marker disc with the number the next marker gets.
QIcon markerIcon(int number) {
    // 56 device pixels at a ratio of 2 make a 28 pixel icon, the size set on the Annotate button.
    // The painter works in those 28 units, so the scale below makes one disc fill it.
    QPixmap pixmap(QSize(56, 56));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.scale(28.0 / annotation::kMarkerSize, 28.0 / annotation::kMarkerSize);
    annotation::Layer layer;
    layer.paint.mode = annotation::PaintMode::OneTwoThree;
    layer.paint.points = {QPointF(0, 0)};
    layer.paint.color = QColor::fromRgba(0xFFFF0000);
    layer.paint.count = number;
    annotation::paintLayerContent(painter, layer);
    painter.end();
    return QIcon(pixmap);
}

QToolButton* labelledButton(annotation::ToolBarRow* bar, const QString& icon, const QString& label,
                            const QString& name) {
    QToolButton* button = bar->addButton(icon, label, name);
    button->setText(label);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setMinimumWidth(96);
    return button;
}

// Logs and gives the answer in one step, so a caller can return it directly: a state that cannot
// be read counts as having no markers.
int countingFailed(const QString& reason) {
    qCWarning(lcEditor).noquote() << QStringLiteral("An error occurred while counting 1-2-3 layers: ") +
                                         reason;
    return 0;
}

// The state is serialised on the worker that writes it: only the export,
// which reads the document, needs the UI thread.
QCoro::Task<void> writeStateOffThread(QString path, QJsonObject state) {
    // A plain function that passes on the inner task. The state is moved into the lambda, so the
    // worker does not depend on anything the caller keeps.
    return writeFileAtomicallyOffThread(std::move(path), [state = std::move(state)] {
        return QJsonDocument(state).toJson(QJsonDocument::Compact);
    });
}

}  // namespace

// The editor is created before the bars because their buttons connect to it, and open() is started
// last because it runs at once up to its first wait and later uses all of these widgets.
ScreenshotEditorPanel::ScreenshotEditorPanel(std::shared_ptr<const ScreenshotEditor> attachment,
                                             QWidget* parent)
    : QWidget(parent), m_attachment(std::move(attachment)) {
    ui::Fonts::loadEditorFonts();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new annotation::AnnotationEditor({ui::Fonts::editorFontFamilies()}, this);
    layout->addWidget(m_editor);
    m_editor->setMainTopBar(buildTopBar());
    m_editor->setMainBottomBar(buildBottomBar());

    // Not part of the layout: it covers the whole panel while a finished edit is being written, so
    // resizeEvent() has to size it by hand.
    m_rendered = new QLabel(this);
    m_rendered->setObjectName(QStringLiteral("renderedImage"));
    m_rendered->setAlignment(Qt::AlignCenter);
    m_rendered->setStyleSheet(QStringLiteral("background: %1;").arg(annotation::colors::ground().name()));
    m_rendered->hide();

    connect(m_editor, &annotation::AnnotationEditor::undoRedoChanged, this, [this] {
        m_undo->setEnabled(m_editor->canUndo());
        m_redo->setEnabled(m_editor->canRedo());
    });
    m_undo->setEnabled(false);
    m_redo->setEnabled(false);
    // finishOpening() turns these four on again. Cancel is left out, so the user can leave while
    // the screenshot is still loading.
    for (QToolButton* button : {m_annotate, m_draw, m_text, m_done}) {
        button->setEnabled(false);
    }
    updateAnnotateButton();
    runDetached(open(), QStringLiteral("Opening the screenshot failed:"), lcEditor());
}

ScreenshotEditorPanel::~ScreenshotEditorPanel() = default;

// Returns a failure as text where a throw would be expected, because finish() starts the lookup
// early and looks at its result only after rendering. An empty failure means that the path is
// usable.
QCoro::Task<ScreenshotEditorPanel::WorkspaceFolder> ScreenshotEditorPanel::lookUpWorkspace() {
    try {
        QString path = co_await UserDirectory::getWorkspaceDirectory();
        co_return WorkspaceFolder{std::move(path), QString()};
    } catch (const std::exception& error) {
        co_return WorkspaceFolder{QString(), QString::fromUtf8(error.what())};
    }
}

OneTwoThreeEditor* ScreenshotEditorPanel::markerTool() const {
    return m_markerTool;
}

void ScreenshotEditorPanel::registerPanel() {
    Attachment::registerPanelMaker(
        Attachment::Kind::Screenshot,
        [](std::shared_ptr<const Attachment> attachment, QWidget* parent) -> QWidget* {
            // The cast gives null for an attachment that is not a ScreenshotEditor, and then no
            // panel is made.
            auto screenshot = std::dynamic_pointer_cast<const ScreenshotEditor>(attachment);
            return screenshot ? new ScreenshotEditorPanel(screenshot, parent) : nullptr;
        });
}

QWidget* ScreenshotEditorPanel::buildTopBar() {
    auto* bar = new annotation::ToolBarRow();
    m_cancel = labelledButton(bar, QStringLiteral("close"), tr("Cancel"), QStringLiteral("cancel"));
    m_cancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addStretch();
    m_undo = bar->addButton(QStringLiteral("undo"), tr("Undo"), QStringLiteral("undo"));
    m_redo = bar->addButton(QStringLiteral("redo"), tr("Redo"), QStringLiteral("redo"));
    m_done = bar->addButton(QStringLiteral("done"), tr("Done"), QStringLiteral("done"));
    // The signal goes out first, then the screen is popped; after the signal nothing here uses a
    // member of the panel.
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        Q_EMIT closeRequested();
        // Closing without saving also leaves the report screen.
        if (Navigator* navigator = navigatorKey().currentState(); navigator && navigator->canPop()) {
            navigator->pop();
        }
    });
    connect(m_undo, &QToolButton::clicked, m_editor, &annotation::AnnotationEditor::undo);
    connect(m_redo, &QToolButton::clicked, m_editor, &annotation::AnnotationEditor::redo);
    connect(m_done, &QToolButton::clicked, this, &ScreenshotEditorPanel::done);
    // Starts hidden; updateNarrowness() shows it when the window is narrow.
    m_cancel->hide();
    return bar;
}

QWidget* ScreenshotEditorPanel::buildBottomBar() {
    auto* bar = new annotation::ToolBarRow();
    auto* inner = new QWidget(bar);
    // With the stretches on both sides, this limit keeps the tools together in the middle of a
    // wide window.
    inner->setMaximumWidth(kBottomBarWidth);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    bar->addStretch();
    bar->row()->addWidget(inner, 1);
    bar->addStretch();
    auto* tools = new annotation::ToolBarRow();
    // Appended to the sheet the row already has, so its other rules stay. Qt style sheets write
    // the :: of a C++ class name as --. Without the transparent background this inner row would
    // paint its own over that of the outer bar.
    tools->setStyleSheet(tools->styleSheet() +
                         QStringLiteral(" quibbet--annotation--ToolBarRow { background: transparent; }"));
    tools->row()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(tools);
    tools->addStretch();
    m_annotate = labelledButton(tools, QString(), tr("Annotate"), QStringLiteral("annotate"));
    m_annotate->setIconSize(QSize(28, 28));
    m_draw = labelledButton(tools, QStringLiteral("draw"), tr("Draw"), QStringLiteral("draw"));
    m_text = labelledButton(tools, QStringLiteral("text"), tr("Text"), QStringLiteral("text"));
    tools->addStretch();
    connect(m_annotate, &QToolButton::clicked, this, &ScreenshotEditorPanel::openMarkerTool);
    connect(m_draw, &QToolButton::clicked, m_editor, &annotation::AnnotationEditor::openPaintTool);
    connect(m_text, &QToolButton::clicked, m_editor, &annotation::AnnotationEditor::openTextTool);
    return bar;
}

void ScreenshotEditorPanel::updateAnnotateButton() {
    // With two markers in the saved state the icon shows 3. The property holds the same number in
    // a form that can be read without looking at the picture.
    const int next = m_markerCount + 1;
    m_annotate->setIcon(markerIcon(next));
    m_annotate->setProperty("markerNumber", next);
}

void ScreenshotEditorPanel::updateNarrowness() {
    // Measures the whole window and not the panel, which may be just a part of it.
    if (QWidget* top = window()) {
        m_cancel->setVisible(top->width() < kNarrowWindow);
    }
}

void ScreenshotEditorPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Neither the rendered image nor the marker tool is in the layout, so both have to be given
    // the new size here.
    m_rendered->setGeometry(rect());
    if (m_markerTool) {
        m_markerTool->setGeometry(rect());
    }
    updateNarrowness();
}

QCoro::Task<void> ScreenshotEditorPanel::open() {
    // Held in the coroutine frame, which can outlive the panel. After each wait it tells whether
    // the members may still be used.
    QPointer<ScreenshotEditorPanel> self(this);
    // Decoding a large screenshot takes longer than a frame: off the UI thread.
    const QByteArray bytes = m_attachment->image();
    // The worker gets its own handle on the bytes, so it does not need the attachment or the panel
    // to stay alive.
    QFuture<QImage> decoding = QtConcurrent::run([bytes] { return intake::decodePicture(bytes); });
    const QImage image = co_await decoding;
    if (!self) {
        co_return;
    }
    if (image.isNull()) {
        qCWarning(lcEditor).noquote()
            << "The screenshot cannot be decoded:" << m_attachment->provideFilePath();
    }
    // Also reached with a null image: opening goes on, so the saved state is still read and the
    // tools are unlocked.
    m_editor->setImage(image);
    // After the first frame with the image.
    co_await sleepFor(0ms);
    if (!self) {
        co_return;
    }
    co_await getState();
    if (!self) {
        co_return;
    }
    co_await saveImageWithTimeStamp();
}

QCoro::Task<void> ScreenshotEditorPanel::saveImageWithTimeStamp() {
    // Name and bytes are taken before the first wait. After it just these locals are used, which
    // is why this coroutine needs no check that the panel is still there.
    const QString name = m_attachment->provideFilePath();
    const QByteArray image = m_attachment->image();
    try {
        const QString folder = co_await UserDirectory::getWorkspaceDirectory();
        const QString path = folder + QLatin1Char('/') + name;
        // The original is written once. A file already there is left alone, so opening a
        // screenshot again does not rewrite it.
        if (!QFileInfo::exists(path)) {
            QCoro::Task<void> writing = writeFileAtomicallyOffThread(path, image);
            co_await writing;
        }
    } catch (const std::exception& error) {
        qCWarning(lcEditor).noquote()
            << QStringLiteral("Error saving image: ") + QString::fromUtf8(error.what());
    }
}

QCoro::Task<void> ScreenshotEditorPanel::saveState() {
    const QJsonObject state = m_editor->exportState();
    const QString name = m_attachment->name() + QStringLiteral(".json");
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    co_await writeStateOffThread(folder + QLatin1Char('/') + name, state);
}

QCoro::Task<void> ScreenshotEditorPanel::getState() {
    QPointer<ScreenshotEditorPanel> self(this);
    // Taken before the wait: the panel may be gone when the folder is known.
    const QString stateName = m_attachment->name() + QStringLiteral(".json");
    QString text;
    try {
        const QString folder = co_await UserDirectory::getWorkspaceDirectory();
        text = QString::fromUtf8(readWholeFile(folder + QLatin1Char('/') + stateName));
    } catch (const std::exception& error) {
        qCWarning(lcEditor).noquote()
            << QStringLiteral("Error has occured: ") + QString::fromUtf8(error.what());
        if (self) {
            // Without a saved state there is nothing to import, so the tools are unlocked right
            // away. The marker count stays as it was, and stateRead is still sent for those who
            // wait for it.
            finishOpening();
            Q_EMIT stateRead();
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    takeMarkerCount(getActiveOneTwoThreeLayers(text));
    // Runs on its own, so getState() does not wait for it: stateRead says that the markers are
    // counted, not that the layers are back in the editor.
    runDetached(importLater(text), QStringLiteral("Importing the editor state"), lcEditor());
    Q_EMIT stateRead();
}

void ScreenshotEditorPanel::takeMarkerCount(int count) {
    m_markerCount = count;
    qCInfo(lcEditor).noquote() << QStringLiteral("yo this is the thing man: ") +
                                      QString::number(m_markerCount);
    updateAnnotateButton();
    // Notes of markers the saved state no longer has go with them.
    Report& report = Controller::current();
    QMap<int, QString> notes = report.notesOf(*m_attachment);
    // With 2 markers counted and notes 1, 2 and 3, note 3 is dropped. The report is written to
    // only if something was removed. Numbering in the marker tool starts from these notes, so a
    // leftover one would make it skip a number.
    if (notes.removeIf([this](const auto& note) { return note.key() > m_markerCount; }) > 0) {
        report.setNotesOf(*m_attachment, notes);
    }
}

QCoro::Task<void> ScreenshotEditorPanel::importLater(QString stateJson) {
    QPointer<ScreenshotEditorPanel> self(this);
    co_await sleepFor(kImportDelay);
    if (!self) {
        co_return;
    }
    if (!isVisible()) {
        finishOpening();
        co_return;
    }
    // Read on a worker: a large state must not freeze the window meanwhile.
    QFuture<annotation::AnnotationEditor::ReadState> reading =
        annotation::AnnotationEditor::readStateInBackground(stateJson.toUtf8());
    annotation::AnnotationEditor::ReadState read = co_await reading;
    if (!self) {
        co_return;
    }
    // A state that cannot be read is logged and the editor keeps what it has; the tools are
    // unlocked in both cases.
    if (read.state) {
        m_editor->applyState(std::move(*read.state));
        qCInfo(lcEditor).noquote() << QStringLiteral("State imported successfully!");
    } else {
        qCWarning(lcEditor).noquote() << QStringLiteral("Error has occured: ") + read.failure;
    }
    finishOpening();
}

void ScreenshotEditorPanel::finishOpening() {
    // The tools wait for the saved layers: work done before the import would be replaced by it.
    if (!m_ready) {
        // Set once and not taken back here, so a second call, such as after an import following a
        // failed save, changes nothing.
        m_ready = true;
        for (QToolButton* button : {m_annotate, m_draw, m_text, m_done}) {
            button->setEnabled(true);
        }
    }
}

// Turns the text into an object and leaves the counting to the overload below. Text that is not
// valid JSON, or whose top level is not an object, is logged and counts as 0.
int ScreenshotEditorPanel::getActiveOneTwoThreeLayers(const QString& stateJson) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stateJson.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return countingFailed(error.errorString());
    }
    if (!document.isObject()) {
        return countingFailed(QStringLiteral("the state is not an object"));
    }
    return getActiveOneTwoThreeLayers(document.object());
}

// Counts the marker layers in one entry of "h", the one "p" points at. With "p" 1 and two entries,
// just the second is looked at; if its "l" names three ids and two of them lead to items with "m"
// equal to "oneTwoThree", the result is 2.
int ScreenshotEditorPanel::getActiveOneTwoThreeLayers(const QJsonObject& state) {
    // A missing key means that there is nothing to count and is not logged; a key of the wrong
    // type is logged further down.
    if (!state.contains(QLatin1String("p")) || !state.contains(QLatin1String("h")) ||
        !state.contains(QLatin1String("r"))) {
        return 0;
    }
    const QJsonValue p = state.value(QLatin1String("p"));
    const QJsonValue h = state.value(QLatin1String("h"));
    const QJsonValue r = state.value(QLatin1String("r"));
    if (!p.isDouble() || !h.isArray() || !r.isObject()) {
        return countingFailed(QStringLiteral("\"p\", \"h\" or \"r\" has the wrong type"));
    }
    const double position = p.toDouble();
    const QJsonArray history = h.toArray();
    // JSON numbers are doubles, so 1.5 has to be turned away before the value is used as an index.
    // A position of -1 gives 0, and so does an empty "h", where the last index is -1 and each
    // position is too large.
    if (position != std::floor(position) || position < 0 || position > history.size() - 1) {
        return 0;
    }
    const QJsonValue entry = history.at(qsizetype(position));
    if (!entry.isObject() || !entry.toObject().contains(QLatin1String("l"))) {
        return 0;
    }
    const QJsonValue layers = entry.toObject().value(QLatin1String("l"));
    if (!layers.isArray()) {
        return countingFailed(QStringLiteral("\"l\" is not a list"));
    }
    const QJsonObject references = r.toObject();
    int count = 0;
    for (const QJsonValue& layer : layers.toArray()) {
        const QJsonValue id = layer.toObject().value(QLatin1String("id"));
        // An entry that is not an object reads as an empty one here, so it has no id and is passed
        // over like one with an id of another type.
        if (!id.isString()) {
            continue;
        }
        // An id without an entry in "r" ends as an undefined value, which the object check below
        // rejects, so a dangling id is not counted.
        const QJsonValue item = references.value(id.toString()).toObject().value(QLatin1String("i"));
        if (item.isObject() &&
            item.toObject().value(QLatin1String("m")).toString() == QLatin1String("oneTwoThree")) {
            ++count;
        }
    }
    return count;
}

void ScreenshotEditorPanel::openMarkerTool() {
    // Opens one tool at a time, and only when the editor is in its main mode, not while another of
    // its tools is open.
    if (!m_ready || m_markerTool || m_editor->mode() != annotation::AnnotationEditor::Mode::Main) {
        return;
    }
    const QMap<int, QString> notes = Controller::current().notesOf(*m_attachment);
    // Gets the layers as they are now, to draw under the new markers, and the notes kept so far,
    // from which it takes its next number.
    m_markerTool = new OneTwoThreeEditor(m_editor->image(), m_editor->document()->layers(), notes, this);
    m_markerTool->setGeometry(rect());
    m_markerTool->show();
    m_markerTool->raise();
    m_markerTool->setFocus();
    // The tool covers the editor; hidden, the editor's own buttons (its
    // "Done" among them) are out of reach of Tab and screen readers too.
    m_editor->hide();
    connect(m_markerTool, &OneTwoThreeEditor::finished, this, &ScreenshotEditorPanel::markersPlaced);
    // Nothing was added, so the editor just comes back. The signal is sent from inside the tool,
    // so it is deleted later and not at once; clearing the pointer lets the tool be opened again.
    connect(m_markerTool, &OneTwoThreeEditor::closedWithoutResult, this, [this] {
        m_markerTool->deleteLater();
        m_markerTool = nullptr;
        m_editor->show();
    });
}

void ScreenshotEditorPanel::markersPlaced(const annotation::Snapshot& markers,
                                          const QMap<int, QString>& notes) {
    if (m_markerTool) {
        // Deleting at once would be wrong for a second reason here: the notes parameter refers to
        // the map inside the tool, and it is still read below.
        m_markerTool->deleteLater();
        m_markerTool = nullptr;
    }
    m_editor->show();
    // The layers and notes must be in place before the delayed done(), which exports whatever the
    // editor holds at that time.
    m_editor->addLayers(markers);
    Controller::current().setNotesOf(*m_attachment, notes);
    // Placing markers always saves the screenshot and closes the editor.
    QTimer::singleShot(kAutoDoneDelay, this, [this] {
        if (isVisible()) {
            done();
        }
    });
}

void ScreenshotEditorPanel::done() {
    // One Done at a time: a second press, or the automatic one after markers,
    // while the first is still writing does nothing.
    if (!m_ready || m_finishing) {
        return;
    }
    // Set before finish() starts and cleared when nothing was rendered or at the end of
    // finishEditing(), so Done can be pressed again after both.
    m_finishing = true;
    runDetached(finish(), QStringLiteral("Finishing the edit"), lcEditor());
}

QCoro::Task<void> ScreenshotEditorPanel::finish() {
    QPointer<ScreenshotEditorPanel> self(this);
    // Both files go to one folder, looked up (a keychain read) while the
    // image renders.
    QCoro::Task<WorkspaceFolder> lookingUp = lookUpWorkspace();
    // Started but not awaited yet: the rendering is under way while the state is exported below,
    // and the wait comes after that.
    QCoro::Task<bool> completing = m_editor->complete();
    // The state of the layers being rendered, exported meanwhile: the files
    // describe the same layers even if one changes before the render ends.
    Edit edit;
    edit.state = m_editor->exportState();
    // A reference into the live document, so it is used up before the first wait. Whether a
    // redaction is present is noted now, for the same layers that are being rendered.
    const annotation::Snapshot& layers = m_editor->document()->layers();
    edit.redacted = std::any_of(layers.begin(), layers.end(),
                                [](const annotation::Layer& layer) { return layer.isRedaction(); });
    const bool rendered = co_await completing;
    if (!self) {
        co_return;
    }
    if (!rendered) {
        // Gives Done back to the user. No file is written and doneFinished is not sent.
        m_finishing = false;
        co_return;
    }
    // Taken directly after the render has ended, before the wait for the folder gives control away
    // again.
    edit.rendered = m_editor->lastRendered();
    const WorkspaceFolder folder = co_await lookingUp;
    if (!self) {
        co_return;
    }
    co_await finishEditing(std::move(edit), folder);
}

// Both arguments are taken by value and live in the coroutine frame, so they stay valid over all
// waits, even if the panel goes.
QCoro::Task<void> ScreenshotEditorPanel::finishEditing(Edit edit, WorkspaceFolder folder) {
    QPointer<ScreenshotEditorPanel> self(this);
    const QString editedName = m_attachment->name() + QStringLiteral("_edited.png");
    // 1. Show the result while it is written.
    if (!edit.rendered.preview.isNull()) {
        // The preview covers the editor from here on, so the user sees the result while the files
        // are still being written.
        m_rendered->setPixmap(QPixmap::fromImage(edit.rendered.preview));
        m_rendered->setGeometry(rect());
        m_rendered->show();
        m_rendered->raise();
    }
    // The image is on disk before the state that describes it. A screenshot
    // that could not be decoded renders nothing: its old edited image stays.
    if (edit.rendered.jpeg.isEmpty()) {
        qCWarning(lcEditor).noquote()
            << "Nothing rendered; the edited image is left as it was:" << editedName;
    } else {
        bool saved = false;
        // An unknown folder leaves saved at false, so it is handled like a failed write in the
        // redaction check below.
        if (folder.failure.isEmpty()) {
            QCoro::Task<bool> saving = FileManager::saveFile(folder.path, editedName, edit.rendered.jpeg);
            saved = co_await saving;
        } else {
            qCWarning(lcEditor).noquote() << "Could not save" << editedName << folder.failure;
        }
        if (!self) {
            co_return;
        }
        // An older edited image would show what the new redaction hides, and
        // it would be sent in its place: with it gone, publishing refuses
        // until a Done succeeds.
        if (!saved && edit.redacted) {
            removeStaleEditedImage(folder, editedName);
        }
    }
    // 3. Counted from what is written, not read back from the file; counted
    // before the write starts, which reads the same state on its worker.
    const int markers = getActiveOneTwoThreeLayers(edit.state);
    // Stays empty when the folder is unknown. Otherwise the write starts here and is awaited
    // later, which leaves room to announce the new thumbnail in between.
    std::optional<QCoro::Task<void>> writingState;
    if (folder.failure.isEmpty()) {
        writingState = writeStateOffThread(
            folder.path + QLatin1Char('/') + m_attachment->name() + QStringLiteral(".json"), edit.state);
    }
    // 2. The thumbnails reload while the state is written.
    Controller::current().notifyThumbnailChanged();
    // Starts with the folder failure, so that a missing folder and a failed write end in the same
    // log line and the same branch below.
    QString stateFailure = folder.failure;
    if (writingState) {
        try {
            // An error of the write comes out of this wait, not out of the call that started it.
            // Up to the next check of the panel just local values are used.
            co_await *writingState;
        } catch (const std::exception& error) {
            stateFailure = QString::fromUtf8(error.what());
        }
    }
    if (!stateFailure.isEmpty()) {
        qCWarning(lcEditor).noquote() << QStringLiteral("Error has occured: ") + stateFailure;
    }
    if (!self) {
        co_return;
    }
    // 4. The editor already holds the state it wrote: nothing to import. When
    // it could not be written, the file keeps the state before, and that is
    // what is counted.
    if (stateFailure.isEmpty()) {
        // Uses the count made before the write, so the icon and the notes match the state now on
        // disk.
        takeMarkerCount(markers);
        Q_EMIT stateRead();
    } else {
        // Counts from the file and sends stateRead itself, which is why this branch does not send
        // it.
        co_await getState();
        if (!self) {
            co_return;
        }
    }
    // 5.
    m_finishing = false;
    Controller::current().notifyEditingDone();
    // Checked once more although nothing was awaited since: whoever hears that editing is done may
    // have closed and deleted the panel.
    if (self) {
        Q_EMIT doneFinished();
    }
}

void ScreenshotEditorPanel::removeStaleEditedImage(const WorkspaceFolder& folder, const QString& editedName) {
    // With the folder unknown just the bare name is left, good for the log but not for a file
    // access: it would be looked up in the working directory. The test below therefore asks for
    // the failure first and then touches no file. If the edited image does not exist there is
    // nothing to remove and nothing to log.
    const QString stale = folder.failure.isEmpty() ? folder.path + QLatin1Char('/') + editedName : editedName;
    if (!folder.failure.isEmpty() || (QFile::exists(stale) && !QFile::remove(stale))) {
        qCWarning(lcEditor).noquote()
            << "Could not remove an edited image older than its redaction:" << stale;
    }
}

}  // namespace quibbet
