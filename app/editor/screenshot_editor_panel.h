#pragma once

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "annotation/image_renderer.h"
#include "annotation/layer.h"

class QLabel;
class QToolButton;

namespace quibbet {

namespace annotation {
class AnnotationEditor;
}
class OneTwoThreeEditor;
class ScreenshotEditor;

// The editor of one screenshot attachment N: draws, writes text and places
// numbered markers with notes through the annotation editor; Done writes the
// edited image N + "_edited.png" (JPEG data) and the editor state N + ".json"
// and keeps the marker notes of the attachment set in step.
class ScreenshotEditorPanel : public QWidget {
    Q_OBJECT
public:
    // Below this window width the top bar offers "Cancel".
    static constexpr int kNarrowWindow = 900;

    explicit ScreenshotEditorPanel(std::shared_ptr<const ScreenshotEditor> attachment,
                                   QWidget* parent = nullptr);
    ~ScreenshotEditorPanel() override;

    // Lets Attachment::providePanel() make this panel for screenshots.
    static void registerPanel();

    annotation::AnnotationEditor* editor() const { return m_editor; }
    OneTwoThreeEditor* markerTool() const;
    QToolButton* annotateButton() const { return m_annotate; }
    int markerCount() const { return m_markerCount; }
    // True once the image is on screen and the saved layers are back (the
    // tools wait for that).
    bool isReady() const { return m_ready; }

    QCoro::Task<void> saveImageWithTimeStamp();
    QCoro::Task<void> saveState();
    // Reads N + ".json": counts its markers, cuts the notes to them, and
    // imports the state 300 ms later if the panel is still shown.
    QCoro::Task<void> getState();
    // The markers in the current state of an exported editor state.
    static int getActiveOneTwoThreeLayers(const QString& stateJson);
    static int getActiveOneTwoThreeLayers(const QJsonObject& state);

    // "Annotate": opens the marker tool over the screenshot as it is shown.
    void openMarkerTool();
    // Done: renders, then writes, counts, and closes through the attachment set.
    void done();

Q_SIGNALS:
    // The state was read after opening (or after Done).
    void stateRead();
    // The five steps of Done have run.
    void doneFinished();
    // "Cancel" in a narrow window.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The workspace folder, or why it could not be had.
    struct WorkspaceFolder {
        QString path;
        QString failure;
    };
    static QCoro::Task<WorkspaceFolder> lookUpWorkspace();

    QCoro::Task<void> open();
    QCoro::Task<void> finish();
    // What one Done writes: the picture and the state of the same layers.
    struct Edit {
        annotation::RenderedImage rendered;
        QJsonObject state;
        bool redacted = false;
    };
    QCoro::Task<void> finishEditing(Edit edit, WorkspaceFolder folder);
    void removeStaleEditedImage(const WorkspaceFolder& folder, const QString& editedName);
    // The markers of the state now on disk: the "Annotate" number and the notes follow.
    void takeMarkerCount(int count);
    QCoro::Task<void> importLater(QString stateJson);
    void finishOpening();
    void markersPlaced(const annotation::Snapshot& markers, const QMap<int, QString>& notes);
    void updateAnnotateButton();
    void updateNarrowness();
    QWidget* buildTopBar();
    QWidget* buildBottomBar();

    std::shared_ptr<const ScreenshotEditor> m_attachment;
    annotation::AnnotationEditor* m_editor;
    QToolButton* m_cancel = nullptr;
    QToolButton* m_undo = nullptr;
    QToolButton* m_redo = nullptr;
    QToolButton* m_done = nullptr;
    QToolButton* m_annotate = nullptr;
    QToolButton* m_draw = nullptr;
    QToolButton* m_text = nullptr;
    QLabel* m_rendered;
    QPointer<OneTwoThreeEditor> m_markerTool;
    int m_markerCount = 0;
    bool m_ready = false;
    bool m_finishing = false;
};

}  // namespace quibbet
