#include "pdf_view_loader.h"

#include <dlfcn.h>

#include <QFileInfo>
#include <QLibrary>
#include <QWidget>

namespace quibbet {
namespace {

using MakeView = QWidget* (*)(const QByteArray*, QWidget*);

// The module sits in the folder of the library holding this code, in the
// build tree and in an installed copy alike.
QString moduleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&makePdfView), &info) == 0 || !info.dli_fname) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

}  // namespace

QWidget* makePdfView(const QByteArray& bytes, QWidget* parent, QString* error) {
    static QString loadError;
    static const MakeView make = []() -> MakeView {
        QLibrary library(moduleFolder() + QStringLiteral("/libquibbet_pdf.so"));
        if (!library.load()) {
            loadError = library.errorString();
            return nullptr;
        }
        auto entry = reinterpret_cast<MakeView>(library.resolve("quibbet_make_pdf_view"));
        if (!entry) {
            loadError = library.errorString();
        }
        return entry;
    }();
    if (!make) {
        if (error) {
            *error = loadError;
        }
        return nullptr;
    }
    return make(&bytes, parent);
}

}  // namespace quibbet
