// The PDF view in a module of its own: Qt Pdf (and the PDF engine and image
// codecs under it) is loaded the first time a PDF attachment is opened, not at
// every start of the program. Loaded by pdf_view_loader.cpp.
#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>

namespace {

// Owns its document: closing a document tells its views, so it goes while
// the view is still whole (as a plain child it would go after).
class OwningPdfView : public QPdfView {
public:
    explicit OwningPdfView(QWidget* parent) : QPdfView(parent) {}
    ~OwningPdfView() override { delete document(); }
};

}  // namespace

extern "C" Q_DECL_EXPORT QWidget* quibbet_make_pdf_view(const QByteArray* bytes, QWidget* parent) {
    auto* view = new OwningPdfView(parent);
    // A child of the view, so it can be found from it; the bytes it reads go
    // with it.
    auto* document = new QPdfDocument(view);
    auto* buffer = new QBuffer(document);
    buffer->setData(*bytes);
    buffer->open(QIODevice::ReadOnly);
    document->load(buffer);
    view->setDocument(document);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    return view;
}
