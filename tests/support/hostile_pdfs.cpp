/*
 * Builds PDF files as raw bytes in memory. The page-based builders hand object bodies to a
 * PdfWriter, which numbers them and records where each one starts, and finish() turns those
 * positions into the cross-reference table. Since bodies refer to each other by number before the
 * targets exist, the order of the add() calls has to match the numbers written into the text.
 */
#include "hostile_pdfs.h"

#include <zlib.h>

#include <QList>
#include <QRandomGenerator>
#include <vector>

namespace quibbet::test {
namespace {

// Objects numbered from 1 in the order added, the cross-reference table and
// trailer written from their offsets. Object 1 must be the catalogue.
class PdfWriter {
public:
    // The four bytes above 127 in the second line mark the file as binary. Together the two lines
    // take 15 bytes, so object 1 starts at offset 15.
    PdfWriter() { m_bytes = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"; }

    int add(const QByteArray& body) {
        // The offset is taken before the object is appended, because the table must point at the
        // first digit of "N 0 obj". The list's new size is then the object's number, so the first
        // add() gives 1.
        m_offsets.push_back(m_bytes.size());
        const int number = int(m_offsets.size());
        m_bytes += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
        return number;
    }
    int addStream(const QByteArray& dictionary, const QByteArray& data) {
        // /Length counts the data alone; the line break before "endstream" lies outside it.
        return add("<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" +
                   data + "\nendstream");
    }
    // The number the next add() gives.
    int next() const { return int(m_offsets.size()) + 1; }

    QByteArray finish() {
        const qsizetype xref = m_bytes.size();
        // Object 0 heads the list of free objects and is never added by a caller, so both the
        // table and /Size count one more than m_offsets holds.
        m_bytes +=
            "xref\n0 " + QByteArray::number(qsizetype(m_offsets.size()) + 1) + "\n0000000000 65535 f \n";
        for (qsizetype offset : m_offsets) {
            // A table entry must be exactly 20 bytes, which is why the offset is padded to ten
            // digits and a space precedes the line break: offset 15 becomes "0000000015 00000 n ".
            m_bytes += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        }
        m_bytes += "trailer\n<< /Size " + QByteArray::number(qsizetype(m_offsets.size()) + 1) +
                   " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_offsets;
};

QByteArray number(double value) {
    // Fixed notation, since PDF numbers have no exponent form: 612 gives "612.00".
    return QByteArray::number(value, 'f', 2);
}

QByteArray mediaBox(QSizeF size) {
    return "[0 0 " + number(size.width()) + ' ' + number(size.height()) + ']';
}

// `count` zero bytes through zlib at its strongest, a block at a time, so
// that gigabytes never sit in memory.
QByteArray deflatedZeros(qint64 count) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::vector<unsigned char> zeros(1 << 20, 0);
    std::vector<unsigned char> out(1 << 16);
    QByteArray result;
    qint64 left = count;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 chunk = std::min<qint64>(left, qint64(zeros.size()));
        stream.next_in = zeros.data();
        stream.avail_in = uInt(chunk);
        left -= chunk;
        // Z_FINISH goes with the last block only. For 2.5 MiB the blocks are 1 MiB, 1 MiB and 0.5
        // MiB, the third one finishing; a count of 0 finishes at once with a valid empty stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means that zlib may hold more, so it is called again with a fresh
        // one. Space left over means that the block has been consumed, and next_in can go back to
        // the start of the same zeros.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            result.append(reinterpret_cast<const char*>(out.data()),
                          qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return result;
}

// A catalogue, a page tree of the given pages and the pages themselves, each
// showing the stream `contents` with `resources`.
QByteArray pdfOfPages(int pages, QSizeF size, const QByteArray& contents, const QByteArray& resources = {}) {
    PdfWriter pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    // The content stream and its companions come after the pages: 3 + pages.
    const int contentsNumber = 3 + pages;
    QByteArray kids;
    kids.reserve(pages * 8);
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(3 + i) + " 0 R ";
    }
    pdf.add("<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>");
    for (int i = 0; i < pages; ++i) {
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox(size) + " /Contents " +
                QByteArray::number(contentsNumber) + " 0 R /Resources << " + resources + " >> >>");
    }
    // Pages already name this number in /Contents. With 3 pages they are objects 3 to 5 and the
    // stream is 6; another object added in between would break the references.
    Q_ASSERT(pdf.next() == contentsNumber);
    pdf.addStream({}, contents);
    return pdf.finish();
}

}  // namespace

QByteArray pagedPdf(int pages, QSizeF size) {
    const double side = size.width() / 4;
    // PDF measures from the bottom-left corner, so the square starts at height minus side. On a
    // 612 x 792 page the side is 153 and the lower edge lies at 639.
    const QByteArray square =
        "0 0 0 rg 0 " + number(size.height() - side) + ' ' + number(side) + ' ' + number(side) + " re f";
    return pdfOfPages(pages, size, square);
}

QByteArray inflatingPdf(qint64 inflatedBytes) {
    PdfWriter pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>");
    pdf.addStream("/Filter /FlateDecode", deflatedZeros(inflatedBytes));
    return pdf.finish();
}

QByteArray hugeImagePdf(int width, int height) {
    PdfWriter pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.add(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /XObject << /Im 5 0 R >> >> >>");
    // An image is drawn into a unit square; the matrix stretches it over the whole 612 x 792 page.
    pdf.addStream({}, "q 612 0 0 792 0 0 cm /Im Do Q");
    // The 65536 bytes behind the image cover 21845 pixels at three bytes each, whatever size is
    // declared.
    pdf.addStream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
                      QByteArray::number(height) +
                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                  deflatedZeros(64 * 1024));
    return pdf.finish();
}

QByteArray truncatedPdf() {
    const QByteArray whole = pagedPdf(3);
    // The first "3 0 obj" is where the first page begins, as the page tree refers to it as "3 0
    // R". The catalogue and tree stay; the pages, table and trailer go.
    return whole.left(whole.indexOf("3 0 obj"));
}

QByteArray garbage(qsizetype size) {
    // The fixed seed makes the bytes repeat from run to run.
    QRandomGenerator generator(20240611);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = char(generator.bounded(256));
    }
    return bytes;
}

}  // namespace quibbet::test
