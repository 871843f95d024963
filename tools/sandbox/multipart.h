#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace quibbet::sandbox {

// A header value split into its main value and its parameters, for example
// `form-data; name="files"; filename="a.png"`. Parameter names are lower-case;
// quoted strings are unescaped and `name*=UTF-8''...` forms decoded.
struct HeaderParams {
    QByteArray value;
    QHash<QByteArray, QString> params;
};
HeaderParams parseHeaderParams(const QByteArray& header);

struct MultipartPart {
    QString name;
    QString filename;
    bool hasFilename = false;
    QByteArray contentType;
    QByteArray data;
};

bool isMultipartFormData(const QByteArray& contentType);

// The parts of a multipart/form-data body, or nothing when the content type
// has no boundary or the body is not well formed (for instance cut short).
std::optional<QList<MultipartPart>> parseMultipart(const QByteArray& contentType, const QByteArray& body);

}  // namespace quibbet::sandbox
