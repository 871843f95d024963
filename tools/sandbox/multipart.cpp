/*
 * Splits a multipart/form-data body into its parts, and header values into a main value and
 * parameters. The header parser serves twice: on the request's content type, to get the boundary,
 * and on a part's content-disposition, to get the field and file names. Parsing is all or nothing:
 * if a later part is broken, the parts read before it are not returned either. The functions keep
 * no state between calls.
 */
#include "multipart.h"

namespace quibbet::sandbox {

namespace {

// Reads a token or quoted string starting at `pos`; stops at ';' outside quotes.
QByteArray readParamValue(const QByteArray& text, qsizetype& pos) {
    // On return pos is at the ';' that ends the parameter, or at or past the end of the text, so
    // the caller can go on from there.
    QByteArray value;
    if (pos < text.size() && text[pos] == '"') {
        ++pos;
        while (pos < text.size() && text[pos] != '"') {
            // Only \" and \\ are unescaped: a Windows path's other backslashes stay as sent.
            if (text[pos] == '\\' && pos + 1 < text.size() &&
                (text[pos + 1] == '"' || text[pos + 1] == '\\')) {
                ++pos;
            }
            value += text[pos++];
        }
        // With no closing quote this leaves pos one past the end, so callers must compare with >=
        // and not ==.
        ++pos;  // the closing quote
        // Text between the closing quote and the next ';' is dropped.
        while (pos < text.size() && text[pos] != ';') {
            ++pos;
        }
        return value;
    }
    while (pos < text.size() && text[pos] != ';') {
        value += text[pos++];
    }
    return value.trimmed();
}

// RFC 8187 extended value: charset'language'percent-encoded-text.
QString decodeExtendedValue(const QByteArray& value) {
    // UTF-8'en'na%C3%AFve.txt gives three pieces, of which the language is not used. A value
    // without exactly two apostrophes is taken as plain UTF-8 text.
    const QByteArrayList pieces = value.split('\'');
    if (pieces.size() != 3) {
        return QString::fromUtf8(value);
    }
    // Decoding after the split keeps an encoded apostrophe, %27, from counting as a separator.
    const QByteArray decoded = QByteArray::fromPercentEncoding(pieces[2]);
    return pieces[0].compare("iso-8859-1", Qt::CaseInsensitive) == 0 ? QString::fromLatin1(decoded)
                                                                     : QString::fromUtf8(decoded);
}

}  // namespace

HeaderParams parseHeaderParams(const QByteArray& header) {
    HeaderParams result;
    qsizetype pos = header.indexOf(';');
    result.value = (pos < 0 ? header : header.left(pos)).trimmed();
    // Kept apart until the end, so filename* wins whether it comes before or after filename.
    QHash<QByteArray, QString> extended;
    // At the top of each round pos is at a ';', or negative when none is left.
    while (pos >= 0 && pos < header.size()) {
        ++pos;  // the ';'
        while (pos < header.size() && (header[pos] == ' ' || header[pos] == '\t')) {
            ++pos;
        }
        const qsizetype equals = header.indexOf('=', pos);
        const qsizetype nextSemicolon = header.indexOf(';', pos);
        // In form-data; flag; name=a the first '=' after flag lies beyond the next ';', so it
        // belongs to name and flag is skipped.
        if (equals < 0 || (nextSemicolon >= 0 && nextSemicolon < equals)) {
            pos = nextSemicolon;  // a parameter without value: skip it
            continue;
        }
        const QByteArray name = header.mid(pos, equals - pos).trimmed().toLower();
        pos = equals + 1;
        while (pos < header.size() && (header[pos] == ' ' || header[pos] == '\t')) {
            ++pos;
        }
        const QByteArray value = readParamValue(header, pos);
        if (name.endsWith('*')) {
            extended.insert(name.chopped(1), decodeExtendedValue(value));
        } else if (!name.isEmpty()) {
            result.params.insert(name, QString::fromUtf8(value));
        }
        if (pos >= header.size()) {
            break;
        }
    }
    // The extended form wins over the plain one, as RFC 6266 asks.
    for (auto it = extended.cbegin(); it != extended.cend(); ++it) {
        result.params.insert(it.key(), it.value());
    }
    return result;
}

bool isMultipartFormData(const QByteArray& contentType) {
    return parseHeaderParams(contentType).value.compare("multipart/form-data", Qt::CaseInsensitive) == 0;
}

std::optional<QList<MultipartPart>> parseMultipart(const QByteArray& contentType, const QByteArray& body) {
    const HeaderParams type = parseHeaderParams(contentType);
    const QByteArray boundary = type.params.value("boundary").toUtf8();
    if (!isMultipartFormData(contentType) || boundary.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray delimiter = "--" + boundary;
    const QByteArray delimiterLine = "\r\n" + delimiter;
    // The first delimiter may open the body with no line break before it; after a preamble, and
    // between parts, the CRLF is required.
    qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf(delimiterLine);
    if (pos < 0) {
        return std::nullopt;
    }
    pos += body.startsWith(delimiter) ? 0 : 2;  // a preamble is allowed and ignored
    QList<MultipartPart> parts;
    while (true) {
        // Here pos is at the two dashes of a delimiter. With boundary b the delimiter is --b, so
        // pos moves 3 bytes on to what follows: two more dashes end the body, a CRLF starts a
        // part.
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") {
            return parts;  // closing delimiter; an epilogue is ignored
        }
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) {
            ++pos;
        }
        if (body.mid(pos, 2) != "\r\n") {
            return std::nullopt;
        }
        pos += 2;
        qsizetype dataStart;
        QByteArray headerBlock;
        // The empty line that ends the headers comes at once here; a search for a double CRLF
        // would run on into the data.
        if (body.mid(pos, 2) == "\r\n") {
            dataStart = pos + 2;  // a part without headers
        } else {
            const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
            if (headersEnd < 0) {
                return std::nullopt;
            }
            headerBlock = body.mid(pos, headersEnd - pos);
            dataStart = headersEnd + 4;
        }
        // The search includes the CRLF, so data may hold the delimiter text in the middle of a
        // line. If no further delimiter follows, the body was cut short.
        const qsizetype next = body.indexOf(delimiterLine, dataStart);
        if (next < 0) {
            return std::nullopt;
        }
        MultipartPart part;
        // Splitting at the line feed leaves a carriage return on the line, which trimmed() takes
        // off the value.
        for (const QByteArray& line : headerBlock.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                const HeaderParams disposition = parseHeaderParams(value);
                part.name = disposition.params.value("name");
                // Tells an empty filename, sent as filename="", from a plain field that has no
                // filename at all.
                part.hasFilename = disposition.params.contains("filename");
                part.filename = disposition.params.value("filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        // The CRLF before the delimiter belongs to the delimiter, so it is not part of the data.
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        // Skips that CRLF, so the next round starts at the dashes again.
        pos = next + 2;
    }
}

}  // namespace quibbet::sandbox
