#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace quibbet::sandbox {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Header names compare case-insensitively; a repeated header reads as its
// values joined with ", ", as HTTP allows.
QByteArray headerValue(const HeaderList& headers, QByteArrayView name);

struct HttpRequest {
    QByteArray method;
    QByteArray path;   // as sent, still percent-encoded, without the query
    QByteArray query;  // without the "?"
    QByteArray version;
    HeaderList headers;  // in arrival order, names as sent
    QByteArray body;     // chunked bodies already joined

    QByteArray header(QByteArrayView name) const { return headerValue(headers, name); }
    bool hasHeader(QByteArrayView name) const;
};

struct HttpResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;

    static HttpResponse json(int status, const QJsonValue& value);
    // Every error the sandbox gives reads {"errorMessage": "..."}.
    static HttpResponse error(int status, const QString& message);
    static HttpResponse noContent();

    void setHeader(const QByteArray& name, const QByteArray& value);
    // Status line, headers (Content-Length and Connection added) and body.
    QByteArray serialize(bool keepAlive) const;
};

QByteArray reasonPhrase(int status);

// The fields of a query or of an application/x-www-form-urlencoded body, "+"
// read as a space as form encoding has it.
class FormFields {
public:
    explicit FormFields(QByteArrayView text);
    bool contains(const QString& name) const { return count(name) > 0; }
    qsizetype count(const QString& name) const;
    // The first value; a null text when the field is missing.
    QString value(const QString& name) const;
    // Every value the field has, in order.
    QStringList values(const QString& name) const;

private:
    QList<QPair<QString, QString>> m_fields;
};

}  // namespace quibbet::sandbox
