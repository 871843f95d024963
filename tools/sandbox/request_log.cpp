/*
 * Turns a request into a JSON object and appends it to a list held in memory. Multipart bodies are
 * parsed here and reduced to a summary per part, while other bodies are kept whole as text.
 */
#include "request_log.h"

#include <QJsonObject>

#include "multipart.h"

namespace quibbet::sandbox {

void RequestLog::record(const HttpRequest& request) {
    QJsonObject headers;
    for (const auto& header : request.headers) {
        const QString name = QString::fromLatin1(header.first).toLower();
        // Names are compared in lower case, so X-Api-Key and x-api-key share one entry.
        if (!headers.contains(name)) {
            headers.insert(name, QString::fromUtf8(request.header(header.first)));
        }
    }
    QJsonObject entry{{"method", QString::fromLatin1(request.method)},
                      {"path", QString::fromUtf8(request.path)},
                      {"query", QString::fromUtf8(request.query)},
                      {"headers", headers}};
    const QByteArray contentType = request.header("content-type");
    if (isMultipartFormData(contentType)) {
        // File contents are binary and may be large: only their shape is kept.
        QJsonArray parts;
        // A malformed multipart body gives an empty parts list, so the request is still logged.
        for (const MultipartPart& part :
             parseMultipart(contentType, request.body).value_or(QList<MultipartPart>())) {
            parts.append(QJsonObject{{"name", part.name},
                                     {"filename", part.filename},
                                     {"contentType", QString::fromUtf8(part.contentType)},
                                     {"size", part.data.size()}});
        }
        // The body key is present in both cases; a multipart request is told by its parts key.
        entry.insert("body", QString());
        entry.insert("parts", parts);
    } else {
        entry.insert("body", QString::fromUtf8(request.body));
    }
    m_entries.append(entry);
}

}  // namespace quibbet::sandbox
