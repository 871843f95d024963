/*
 * Supplies the request handlers that dress calls to the product backend and the masking that lets
 * response bodies be logged. Both handlers add the same JSON headers and API key. The network
 * handler also inherits the bearer token, the 401 renewal and the retry decision from
 * TokenHandler, and logs each response it is handed after passing the body through loggableBody.
 */
#include "request_handlers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/app_config.h"
#include "core/logging.h"
#include "token_sources.h"

namespace quibbet {
namespace {

void setJsonHeaders(QNetworkRequest& request) {
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("x-api-key", AppConfig::instance().apiKey().toUtf8());
}

// Matches whole key names, case included. A key counts wherever it stands in the body, so a "code"
// that is no credential is masked too.
bool isCredentialKey(const QString& key) {
    static const QStringList keys{"appAccessToken", "appRefreshToken", "access_token", "refresh_token", "code",
                                  "token", "accessToken", "refreshToken", "id_token", "client_secret"};
    return keys.contains(key);
}

// Works on copies, so the response itself keeps its values. Recursion reaches nested objects and
// arrays: {"user":{"token":"a"},"code":null} becomes {"user":{"token":"<hidden>"},"code":null}. A
// null stays visible, which tells the log reader that no credential came.
QJsonValue masked(const QJsonValue& value) {
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            it.value() = isCredentialKey(it.key()) && !it.value().isNull() ? QJsonValue(QStringLiteral("<hidden>"))
                                                                           : masked(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it) {
            *it = masked(*it);
        }
        return array;
    }
    return value;
}

}  // namespace

QString loggableBody(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        return QString::fromUtf8(QJsonDocument(masked(document.object()).toObject()).toJson(QJsonDocument::Compact));
    }
    if (document.isArray()) {
        return QString::fromUtf8(QJsonDocument(masked(document.array()).toArray()).toJson(QJsonDocument::Compact));
    }
    return QString::fromUtf8(body);
}

void QuibbetGuestHandler::decorate(QNetworkRequest& request) {
    setJsonHeaders(request);
}

// The bearer header is set by TokenHandler::authorize from this source, which is why decorate adds
// only the other headers.
QuibbetNetworkHandler::QuibbetNetworkHandler() : TokenHandler(appTokenSource()) {}

void QuibbetNetworkHandler::decorate(QNetworkRequest& request) {
    setJsonHeaders(request);
}

void QuibbetNetworkHandler::onResponse(const HttpRequestInfo& request, const HttpResponse& response) {
    qCDebug(lcBackend).noquote() << "Response intercepted : " + request.url.toString() + " with status code: " +
                                        QString::number(response.status) + ", body: " + loggableBody(response.body);
    if (response.status == 401) {
        qCDebug(lcBackend).noquote() << "🆘🆘🆘 Handler intercepted 401 : " + request.text();
    }
}

HttpClient createHttpClient() { return HttpClient(std::make_shared<QuibbetNetworkHandler>()); }

}  // namespace quibbet
