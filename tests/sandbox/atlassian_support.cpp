/*
 * Reads JSON answers of the sandbox, compares them with published examples, and sends requests as
 * an Atlassian client would. Lookups that find nothing give an undefined or empty value instead of
 * failing, so a problem surfaces in the caller's comparison. AtlassianClient passes everything on
 * to the harness it refers to, which must outlive it; set its token before calling gateway() or
 * newIssue() without another bearer.
 */
#include "atlassian_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

namespace sandbox_test {

namespace {

QString typeName(const QJsonValue& value) {
    static const QHash<QJsonValue::Type, QString> names{
        {QJsonValue::Null, "null"},     {QJsonValue::Bool, "boolean"}, {QJsonValue::Double, "number"},
        {QJsonValue::String, "string"}, {QJsonValue::Array, "list"},   {QJsonValue::Object, "object"}};
    // Undefined is not in the table, so a value that is absent reads as "missing".
    return names.value(value.type(), "missing");
}

// Walks both values side by side and appends one line per difference, such as "answer.0.id: number
// where the example has string". A difference in type ends the descent at that point, and members
// that the example lacks are passed over.
void collectMismatches(const QJsonValue& actual, const QJsonValue& example, const QString& where,
                       QStringList* out) {
    if (actual.type() != example.type()) {
        *out << where + ": " + typeName(actual) + " where the example has " + typeName(example);
    } else if (actual.isObject()) {
        const QJsonObject object = actual.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (example.toObject().contains(it.key())) {
                collectMismatches(it.value(), example[it.key()], where + "." + it.key(), out);
            }
        }
    } else if (actual.isArray() && !example.toArray().isEmpty()) {
        // An example list that is empty says nothing about its items, so the condition above skips
        // it and example[0] exists here.
        for (qsizetype i = 0; i < actual.toArray().size(); ++i) {
            collectMismatches(actual[i], example[0], where + "." + QString::number(i), out);
        }
    }
}

}  // namespace

QString expand(QString path) {
    return path.replace("{api}", kApi).replace("{agile}", kAgile);
}

QJsonValue parse(const QByteArray& json) {
    // fromJson() takes only an object or a list at the top, so the value is wrapped in a list and
    // unwrapped again: 5 becomes [5] and comes back as 5.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + json + "]");
    return wrapped.isArray() ? wrapped.array().first() : QJsonValue(QJsonValue::Undefined);
}

QJsonValue fixture(const QString& name) {
    QFile file(QFINDTESTDATA("fixtures/" + name));
    return file.open(QIODevice::ReadOnly) ? parse(file.readAll()) : QJsonValue(QJsonValue::Undefined);
}

QJsonObject jwtPayload(const QString& token) {
    // A JWT is header.payload.signature, so part 1 is the payload. value() gives an empty array
    // when there is no dot, which ends as an empty object.
    const QByteArray part = token.toLatin1().split('.').value(1);
    return QJsonDocument::fromJson(QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding)).object();
}

QJsonValue at(QJsonValue value, const QString& path) {
    for (const QString& step : path.split('.')) {
        bool index = false;
        const int i = step.toInt(&index);
        // A number counts as an index only while the current value is a list; otherwise it is a
        // member name. "48x48" does not convert and is a name too. Once a step finds nothing, the
        // remaining steps stay undefined.
        value = index && value.isArray() ? value.toArray().at(i) : value.toObject().value(step);
    }
    return value;
}

QStringList typeMismatches(const QJsonValue& answer, const QJsonValue& example) {
    QStringList mismatches;
    collectMismatches(answer, example, "answer", &mismatches);
    return mismatches;
}

// A null bearer means the stored token, while an empty but non-null one is sent as it is. expand()
// runs here, so callers can pass paths with {api} or {agile}.
HttpResult AtlassianClient::gateway(const QByteArray& method, const QString& path, const QByteArray& body,
                                    const QString& bearer) {
    return m_sandbox.send(method, expand(path), body,
                          {{"Authorization", "Bearer " + (bearer.isNull() ? token : bearer).toLatin1()},
                           {"Content-Type", "application/json"}});
}

QJsonObject AtlassianClient::issueTokens(const QJsonObject& body) {
    return m_sandbox.control("POST", "issue-atlassian-tokens", body).object();
}

HttpResult AtlassianClient::refresh(const QString& refreshToken) {
    // The credentials repeat those in kClient; change them together, or each refresh is refused.
    const QJsonObject body{{"grant_type", "refresh_token"},
                           {"client_id", "test-client"},
                           {"client_secret", "test-secret"},
                           {"refresh_token", refreshToken}};
    return m_sandbox.send("POST", "/oauth/token", QJsonDocument(body).toJson(),
                          {{"Content-Type", "application/json"}});
}

QUrl AtlassianClient::authorize(const QString& clientId, const QString& redirect, const QString& scope) {
    const QUrlQuery query{{"audience", "api.atlassian.com"},
                          {"client_id", clientId},
                          {"scope", scope},
                          {"redirect_uri", redirect},
                          {"state", "st"},
                          {"response_type", "code"},
                          {"prompt", "login"}};
    const HttpResult result = m_sandbox.send("GET", "/authorize?" + query.toString(QUrl::FullyEncoded));
    // Any status but 302 gives an empty URL, so callers test for refusal with isEmpty().
    return result.status == 302 ? QUrl(QString::fromUtf8(result.headers.value("location"))) : QUrl();
}

QString AtlassianClient::codeOf(const QUrl& location) {
    // Fully decoded, so the code can be put into a token request, where it is encoded afresh.
    return QUrlQuery(location).queryItemValue("code", QUrl::FullyDecoded);
}

QString AtlassianClient::newIssue(const QString& projectId) {
    const QJsonObject fields{{"project", QJsonObject{{"id", projectId}}},
                             {"issuetype", QJsonObject{{"id", "10004"}}},
                             {"summary", "Target"}};
    // When creation is refused the answer has no id, and the result is an empty string.
    return gateway("POST", "{api}issue", QJsonDocument(QJsonObject{{"fields", fields}}).toJson())
        .object()["id"]
        .toString();
}

QJsonObject AtlassianClient::stateOf(const QString& issueId) {
    for (const QJsonValue& issue : m_sandbox.control("GET", "atlassian-state").object()["issues"].toArray()) {
        if (issue["id"].toString() == issueId) {
            return issue.toObject();
        }
    }
    return {};
}

}  // namespace sandbox_test
