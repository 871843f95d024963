/*
 * Keeps the request log as JSON objects that are filled in two steps. Recording a request appends
 * its entry and returns a serial; recordAnswer() or recordUnchecked() later adds the outcome to
 * that entry through amend(). Serials keep counting across clear(), so a late answer can't land on
 * a newer request's entry.
 */
#include "request_log.h"

#include <QJsonObject>

#include "multipart.h"

namespace quibbet::sandbox {

namespace {

// Larger answers (a long page of issues, say) would make the log slow to
// fetch in every test; no check needs one that size.
constexpr qsizetype kMaxKeptAnswer = 1024 * 1024;

// Lower-cased before comparing, so the case of the header doesn't matter; "+json" takes in types
// such as application/problem+json.
bool isJson(const HttpResponse& response) {
    const QByteArray type = headerValue(response.headers, "content-type").toLower();
    return type.startsWith("application/json") || type.contains("+json");
}

}  // namespace

quint64 RequestLog::record(const HttpRequest& request) {
    QJsonObject headers;
    for (const auto& header : request.headers) {
        const QString name = QString::fromLatin1(header.first).toLower();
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
        // A body that can't be parsed gives an empty parts list, and the request is still logged.
        for (const MultipartPart& part :
             parseMultipart(contentType, request.body).value_or(QList<MultipartPart>())) {
            parts.append(QJsonObject{{"name", part.name},
                                     {"filename", part.filename},
                                     {"contentType", QString::fromUtf8(part.contentType)},
                                     {"size", part.data.size()}});
        }
        entry.insert("body", QString());
        entry.insert("parts", parts);
    } else {
        entry.insert("body", QString::fromUtf8(request.body));
    }
    m_entries.append(entry);
    // With three entries cleared earlier and none since, m_firstSerial is 3 and this gives 3 + 1 -
    // 1 = 3.
    return m_firstSerial + m_entries.size() - 1;
}

void RequestLog::recordAnswer(quint64 serial, const HttpResponse& response) {
    QJsonObject members{{"status", response.status}};
    // A larger JSON body is left out, but its status is still recorded.
    if (isJson(response) && response.body.size() <= kMaxKeptAnswer) {
        members.insert("answer", QString::fromUtf8(response.body));
    }
    amend(serial, members);
}

void RequestLog::recordUnchecked(quint64 serial, std::optional<int> status, const QString& reason) {
    QJsonObject members{{"answerUnchecked", reason}};
    if (status) {
        members.insert("status", *status);
    }
    amend(serial, members);
}

void RequestLog::clear() {
    // Must run before the array is emptied, as it needs the old size.
    m_firstSerial += m_entries.size();
    m_entries = QJsonArray();
}

void RequestLog::amend(quint64 serial, const QJsonObject& members) {
    // An entry cleared away before its answer came is gone for good.
    if (serial < m_firstSerial || serial - m_firstSerial >= quint64(m_entries.size())) {
        return;
    }
    // The check above keeps this unsigned subtraction from wrapping: serial 5 with m_firstSerial 3
    // is index 2.
    const qsizetype index = qsizetype(serial - m_firstSerial);
    QJsonObject entry = m_entries.at(index).toObject();
    for (auto member = members.begin(); member != members.end(); ++member) {
        entry.insert(member.key(), member.value());
    }
    // toObject() gave a copy, so the changed entry has to be written back.
    m_entries.replace(index, entry);
}

}  // namespace quibbet::sandbox
