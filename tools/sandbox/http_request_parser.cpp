/*
 * Turns the raw bytes of a client connection into requests with a state machine that can stop at
 * any byte and go on when more arrive. advance takes lines or body bytes from the front of the
 * caller's buffer and moves from the head to a body of known length, or round the chunk states to
 * the trailers, until the request is complete or has failed. The helpers return no errors: they
 * call fail, and the changed state ends the loop. Once a request is complete, takeRequest must be
 * called before the next one can be read.
 */
#include "http_request_parser.h"

#include <QRegularExpression>
#include <algorithm>

namespace quibbet::sandbox {

namespace {

// Accepts the characters HTTP allows in methods and header names. A space is not among them, so
// "Host : x" is refused as a header line.
bool isToken(QByteArrayView text) {
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    if (text.isEmpty()) {
        return false;
    }
    for (char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && !extra.contains(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool HttpRequestParser::awaitsContinue() const {
    // Stays true while a body of known length is still arriving, and turns true again between
    // chunks, so the caller has to remember that it already sent the interim answer.
    // HttpConnection asks after advance, so a body that came along with the head gets none.
    const bool bodyPending = m_state == State::Body || m_state == State::ChunkSize;
    return bodyPending && m_request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0;
}

HttpRequest HttpRequestParser::takeRequest() {
    // The request is moved out before the parser is replaced by a fresh one, which also resets the
    // head size count for the next request. The caller's buffer is not touched, so pipelined bytes
    // stay there.
    HttpRequest request = std::move(m_request);
    *this = HttpRequestParser();
    return request;
}

void HttpRequestParser::advance(QByteArray& buffer) {
    QByteArray line;
    while (m_state != State::Complete && m_state != State::Failed) {
        switch (m_state) {
            case State::Head:
                if (!takeLine(buffer, &line)) {
                    return;
                }
                // Empty lines skipped before the request line still count towards the head size,
                // so an endless run of them ends in a 431.
                if (!m_sawRequestLine) {
                    if (!line.isEmpty()) {  // stray empty lines before a request are allowed
                        parseRequestLine(line);
                    }
                } else if (line.isEmpty()) {
                    finishHead();
                } else {
                    parseHeaderLine(line);
                }
                break;
            case State::Body:
            case State::ChunkData: {
                // Takes what is there and waits for the rest: with 10 bytes remaining and 4 in the
                // buffer, 4 are moved, 6 remain, and the next round returns because the buffer is
                // empty.
                const qsizetype n = qMin(m_remaining, buffer.size());
                if (n == 0 && m_remaining > 0) {
                    return;
                }
                m_request.body += buffer.left(n);
                buffer.remove(0, n);
                m_remaining -= n;
                if (m_remaining == 0) {
                    // A chunk's data is followed by a line end of its own, which must be consumed
                    // before the next size line; a plain body has none.
                    m_state = m_state == State::Body ? State::Complete : State::ChunkDataEnd;
                }
                break;
            }
            case State::ChunkSize:
                if (!takeLine(buffer, &line)) {
                    return;
                }
                parseChunkSize(line);
                break;
            case State::ChunkDataEnd:
                if (!takeLine(buffer, &line)) {
                    return;
                }
                // Anything before the line end means the chunk held more data than its size
                // announced.
                if (!line.isEmpty()) {
                    fail(400, "Malformed chunked body");
                } else {
                    m_state = State::ChunkSize;
                }
                break;
            case State::Trailers:
                if (!takeLine(buffer, &line)) {
                    return;
                }
                // Trailer lines are read but not kept; the empty line after them ends the request.
                if (line.isEmpty()) {
                    m_state = State::Complete;
                }
                break;
            case State::Complete:
            case State::Failed:
                break;
        }
    }
}

// Lines end with CRLF; a bare LF is tolerated as many servers do.
bool HttpRequestParser::takeLine(QByteArray& buffer, QByteArray* line) {
    // False means either that no whole line has arrived yet or that a limit was passed. Callers
    // return in both cases, and the state tells which it was.
    const qsizetype end = buffer.indexOf('\n');
    const bool inHead = m_state == State::Head || m_state == State::Trailers;
    if (end < 0) {
        // Bytes still waiting for their line end count too, so a head without any cannot grow the
        // buffer without limit: 65000 bytes read plus 600 waiting exceed 65536.
        if (inHead && m_headSize + buffer.size() > kMaxHeadSize) {
            fail(431, "Request header too large");
        } else if (!inHead && buffer.size() > 1024) {
            fail(400, "Malformed chunked body");
        }
        return false;
    }
    *line = buffer.left(end);
    buffer.remove(0, end + 1);
    if (inHead) {
        // Counts the line end as well, so "GET / HTTP/1.1" with CRLF adds 16. Trailers add to the
        // same total as the head.
        m_headSize += end + 1;
        if (m_headSize > kMaxHeadSize) {
            fail(431, "Request header too large");
            return false;
        }
    }
    if (line->endsWith('\r')) {
        line->chop(1);
    }
    return true;
}

void HttpRequestParser::parseRequestLine(const QByteArray& line) {
    const QByteArrayList parts = line.split(' ');
    // Splitting at each single space makes a doubled space yield a fourth, empty part, so such a
    // line is refused.
    if (parts.size() != 3 || !isToken(parts[0])) {
        fail(400, "Malformed request line");
        return;
    }
    static const QRegularExpression version(QStringLiteral("^HTTP/1\\.[01]$"));
    if (!version.match(QString::fromLatin1(parts[2])).hasMatch()) {
        fail(400, "Unsupported HTTP version");
        return;
    }
    QByteArray target = parts[1];
    // Absolute form, as proxies send it: keep only the path and query.
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (!target.startsWith('/')) {
        fail(400, "Malformed request target");
        return;
    }
    for (char c : target) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // refused as control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            fail(400, "Malformed request target");
            return;
        }
    }
    const qsizetype question = target.indexOf('?');
    m_request.method = parts[0];
    m_request.path = question < 0 ? target : target.left(question);
    m_request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    m_request.version = parts[2];
    m_sawRequestLine = true;
}

void HttpRequestParser::parseHeaderLine(const QByteArray& line) {
    const qsizetype colon = line.indexOf(':');
    if (line.startsWith(' ') || line.startsWith('\t')) {
        fail(400, "Folded header lines are not supported");
        return;
    }
    if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
        fail(400, "Malformed header line");
        return;
    }
    // Only the first colon separates, so "Host: localhost:80" keeps its port in the value.
    m_request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
}

void HttpRequestParser::finishHead() {
    const QByteArray transferEncoding = m_request.header("transfer-encoding").trimmed().toLower();
    if (!transferEncoding.isEmpty()) {
        // Repeated headers arrive joined, so both "gzip, chunked" and a doubled "chunked" get the
        // 501.
        if (transferEncoding != "chunked") {
            fail(501, "Unsupported transfer coding: " + QString::fromLatin1(transferEncoding));
        } else {
            m_state = State::ChunkSize;
        }
        return;  // with chunked coding any Content-Length is ignored
    }
    // Without either header the request has no body and is complete at once. A Content-Length that
    // is present but empty passes this test and is refused below.
    if (!m_request.hasHeader("content-length")) {
        m_state = State::Complete;
        return;
    }
    // Repeated identical values ("5, 5") are allowed; anything else is malformed.
    const QByteArrayList values = m_request.header("content-length").split(',');
    qint64 length = -1;
    for (const QByteArray& value : values) {
        bool ok = false;
        const QByteArray digits = value.trimmed();
        const qint64 parsed = digits.toLongLong(&ok);
        // toLongLong alone would also accept a sign, as in "+5".
        const bool allDigits = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                                                [](char c) { return c >= '0' && c <= '9'; });
        if (!ok || !allDigits || (length >= 0 && parsed != length)) {
            // Digits that still fail to parse are a number too big for 64 bits, so the answer is
            // 413 and not 400.
            if (allDigits && !ok) {
                fail(413, "Request body too large");
            } else {
                fail(400, "Malformed Content-Length");
            }
            return;
        }
        length = parsed;
    }
    if (length > kMaxBodySize) {
        fail(413, "Request body too large");
        return;
    }
    m_remaining = length;
    m_request.body.reserve(length);
    m_state = length == 0 ? State::Complete : State::Body;
}

void HttpRequestParser::parseChunkSize(const QByteArray& line) {
    QByteArray size = line;
    const qsizetype semicolon = size.indexOf(';');
    if (semicolon >= 0) {
        size.truncate(semicolon);  // chunk extensions carry nothing we use
    }
    size = size.trimmed();
    // Checked by hand because toLongLong in base 16 would also take "-1" or "0x1A". With an
    // extension, "1A;name=x" is cut to "1A" and read as 26.
    const bool hex = !size.isEmpty() && std::all_of(size.begin(), size.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!hex) {
        fail(400, "Malformed chunk size");
        return;
    }
    bool ok = false;
    const qint64 value = size.toLongLong(&ok, 16);
    if (!ok) {  // more than 63 bits: far beyond the limit anyway
        fail(413, "Request body too large");
        return;
    }
    if (m_request.body.size() + value > kMaxBodySize) {
        fail(413, "Request body too large");
        return;
    }
    m_remaining = value;
    m_state = value == 0 ? State::Trailers : State::ChunkData;
}

// Does not leave the calling function, so callers must return right after it: a later change of
// m_state would overwrite Failed and parsing would go on.
void HttpRequestParser::fail(int status, const QString& message) {
    m_state = State::Failed;
    m_errorStatus = status;
    m_errorMessage = message;
}

}  // namespace quibbet::sandbox
