#include "pdf_view_loader.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "pdf_pages_view.h"

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace quibbet {
namespace {

// The helper sits in the folder of the library holding this code, in the
// build tree and in an installed copy alike.
QString helperProgram() {
    const QString name = QStringLiteral("/quibbet-pdf-pages");
#ifdef Q_OS_UNIX
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&makePdfView), &info) != 0 && info.dli_fname) {
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + name;
    }
#endif
    return QCoreApplication::applicationDirPath() + name;
}

}  // namespace

QWidget* makePdfView(const QString& path, QWidget* parent) {
    static const QString helper = helperProgram();
    return new PdfPagesView(helper, path, parent);
}

}  // namespace quibbet
