/*
 * Holds the HTTP messages and form data the sandbox works with, and turns a response into the
 * bytes for the socket. The factory functions and setHeader only fill in status, headers and body;
 * serialize lays them out at the end, taking the length from the body as it is then, so a handler
 * may still change a response until it is sent. Request headers stay in a plain list that is
 * searched on each lookup. Form text is decoded once, in the FormFields constructor, and the
 * lookups then scan the decoded list in order.
 */
#include "http_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quibbet::sandbox {

// Gives an empty result both for a missing header and for one sent with an empty value; hasHeader
// tells the two apart. Two "Content-Length: 5" lines read as "5, 5", which is why the request
// parser splits that header at commas.
QByteArray headerValue(const HeaderList& headers, QByteArrayView name) {
    QByteArrayList values;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            values << value;
        }
    }
    return values.join(", ");
}

bool HttpRequest::hasHeader(QByteArrayView name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

HttpResponse HttpResponse::json(int status, const QJsonValue& value) {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    if (value.isObject()) {
        response.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        response.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // QJsonDocument only holds objects and arrays; strip the wrapping array.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // The number 5 becomes "[5]", three bytes, and the middle one is kept. Null becomes
        // "[null]" and then "null".
        response.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return response;
}

HttpResponse HttpResponse::error(int status, const QString& message) {
    return json(status, QJsonObject{{"errorMessage", message}});
}

HttpResponse HttpResponse::noContent() {
    HttpResponse response;
    response.status = 204;
    return response;
}

// Removes every entry with this name, whatever its case, so one remains, now last in the list. To
// send a header twice, append to headers directly. Setting Content-Length or Connection here has
// no effect on the output, as serialize skips both.
void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    headers.removeIf(
        [&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

// The body has to remain the last part of the output: HttpConnection::answerCut finds where the
// head ends by subtracting the body's size from the whole.
QByteArray HttpResponse::serialize(bool keepAlive) const {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        if (name.compare("content-length", Qt::CaseInsensitive) == 0 ||
            name.compare("connection", Qt::CaseInsensitive) == 0) {
            continue;  // these two follow from the body and the connection's state
        }
        out += name + ": " + value + "\r\n";
    }
    // 1xx, 204 and 304 answers carry no body and must not announce one.
    const bool bodiless = status < 200 || status == 204 || status == 304;
    if (!bodiless) {
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (!bodiless) {
        out += body;
    }
    return out;
}

FormFields::FormFields(QByteArrayView text) {
    // Splitting comes before decoding, so an encoded "&" stays inside its value: "a=1&&b=x%26y"
    // gives a as "1" and b as "x&y", with the empty piece skipped.
    for (const QByteArray& piece : text.toByteArray().split('&')) {
        if (piece.isEmpty()) {
            continue;
        }
        // Only the first "=" separates name and value, so "k=a=b" gives k the value "a=b".
        const qsizetype equals = piece.indexOf('=');
        auto decode = [](QByteArray part) {
            // "+" has to be replaced before percent-decoding, or a real plus sent as %2B would
            // turn into a space too: "a+b%2Bc" reads "a b+c".
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
        };
        // A piece without "=" is kept as a field with an empty but non-null value, so value()
        // still differs from the null it returns for a missing field.
        m_fields.append({decode(piece.left(equals < 0 ? piece.size() : equals)),
                         equals < 0 ? QString("") : decode(piece.mid(equals + 1))});
    }
}

// Compares decoded names exactly, including case, unlike header names. A result above one shows
// that the field was repeated.
qsizetype FormFields::count(const QString& name) const {
    return std::count_if(m_fields.begin(), m_fields.end(),
                         [&](const auto& field) { return field.first == name; });
}

QString FormFields::value(const QString& name) const {
    for (const auto& [key, value] : m_fields) {
        if (key == name) {
            return value;
        }
    }
    return QString();
}

QStringList FormFields::values(const QString& name) const {
    QStringList found;
    for (const auto& [key, value] : m_fields) {
        if (key == name) {
            found << value;
        }
    }
    return found;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 413:
            return "Content Too Large";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Content";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            // Codes not listed still get a phrase, so 418 is sent as "HTTP/1.1 418 Status".
            return "Status";
    }
}

}  // namespace quibbet::sandbox
