#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace quibbet {

// A QPdfView showing `bytes` (its QPdfDocument is its child), made by the PDF
// module beside this library, which is loaded on first use. Null, with the
// reason in `error`, when the module cannot be loaded.
QWidget* makePdfView(const QByteArray& bytes, QWidget* parent, QString* error);

}  // namespace quibbet
