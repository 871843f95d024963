#pragma once

#include <QByteArray>
#include <QSizeF>

// PDF files written byte by byte, for the tests of everything that opens
// PDFs: well-formed ones of any number of pages, and the kinds of hostile
// file a reader must survive. None needs a PDF library to make.
namespace quibbet::test {

// `pages` pages of `size` points, all showing the same picture: a black
// square, a quarter of the page wide, in the top-left corner (the rest white).
QByteArray pagedPdf(int pages, QSizeF size = QSizeF(612, 792));

// One page whose content stream is a FlateDecode stream of `inflatedBytes`
// zero bytes: the file is about a thousandth of that.
QByteArray inflatingPdf(qint64 inflatedBytes);

// One page showing an 8-bit RGB image that declares `width` x `height`
// pixels, with only a little compressed data behind it.
QByteArray hugeImagePdf(int width, int height);

// A well-formed file of three pages cut off after its page tree.
QByteArray truncatedPdf();

// Bytes that are no PDF at all (the same every time).
QByteArray garbage(qsizetype size);

}  // namespace quibbet::test
