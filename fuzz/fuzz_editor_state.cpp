// An editor state file: read on a worker thread, put in place in the editor's
// document, drawn, and exported again (which a later save writes).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "annotation/annotation_document.h"
#include "fuzz_support.h"

using namespace quibbet;
using namespace quibbet::annotation;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::silenceQt();
    // Set before the application is constructed, since Qt picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, so one application serves every input and outlives this call.
    static QGuiApplication app(*argc, *argv);  // text layers need fonts
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytes(data, size), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return 0;
    }
    std::optional<ImportedState> state = AnnotationDocument::readState(document.object());
    if (!state) {
        return 0;
    }
    AnnotationDocument editor;
    // The state is moved into the document, so from here on only the editor is looked at.
    editor.applyState(std::move(*state));
    QImage image(48, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintSnapshot(painter, editor.layers());
    }
    const QJsonObject exported = editor.exportState(image.size(), image.size());
    AnnotationDocument reopened;
    QUIBBET_FUZZ_CHECK(reopened.importState(exported));
    // Import succeeding is not enough: a layer lost between export and import would show up only
    // in the count.
    QUIBBET_FUZZ_CHECK(reopened.layers().size() == editor.layers().size());
    // The next id must be unused among the imported layers, or a layer added later would share its
    // id with one of them.
    const QString key = editor.nextLayerId();
    for (const Layer& layer : editor.layers()) {
        QUIBBET_FUZZ_CHECK(layer.id != key);
    }
    return 0;
}
