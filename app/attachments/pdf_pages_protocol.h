#pragma once

// What the PDF view and its helper program (quibbet-pdf-pages) say to each
// other over the helper's standard input and output. Lines end in '\n',
// numbers are decimal.
//
// helper → view, once, after opening the file:
//   "pages N\n" and then N lines "W H\n", each page's size in points, or
//   "fail REASON\n", after which the helper exits.
// view → helper, one request at a time:
//   "render I WIDTH\n"   page I (from 0), WIDTH pixels wide
// helper → view, the answer:
//   "image I W H\n" and then W * H * 4 bytes, the rows of a
//   QImage::Format_ARGB32_Premultiplied picture without padding, or
//   "error I REASON\n" (I is "-" when the request itself could not be read).
// The helper exits when its standard input closes.

namespace quibbet::pdfpages {

// A PDF beyond this many pages is not shown: the sizes of every page are
// kept by the view.
inline constexpr int kMaxPages = 100000;
// Page sides in points, as reported (PDF's own largest page is 14,400).
inline constexpr double kMinPagePoints = 1;
inline constexpr double kMaxPagePoints = 14400;
// A page no narrower or taller than this, so that the view's layout stays sane.
inline constexpr double kMaxAspect = 50;
// Pictures: the widest that may be asked for, the tallest and the most pixels
// one may have (64 MB); the helper draws a page smaller when it would be more.
inline constexpr int kMaxRenderWidth = 8192;
inline constexpr int kMaxRenderHeight = 16384;
inline constexpr long long kMaxRenderPixels = 16LL * 1024 * 1024;
// No line either side sends is longer.
inline constexpr int kMaxLineLength = 128;

// The helper's exit codes besides 0 (its input closed).
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitOutOfMemory = 3;

}  // namespace quibbet::pdfpages
