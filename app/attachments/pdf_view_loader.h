#pragma once

#include <QString>

class QWidget;

namespace quibbet {

// A view of the PDF file at `path` (absolute). What it shows when the file
// cannot be shown is its own affair; it never takes the program down.
QWidget* makePdfView(const QString& path, QWidget* parent);

}  // namespace quibbet
