#include "jwt.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <limits>

namespace quibbet {

bool isJWTTokenExpired(const QString& token, qint64 nowMs) {
    const QStringList pieces = token.split(QLatin1Char('.'));
    if (pieces.size() != 3) {
        return true;
    }
    QByteArray payload = pieces.at(1).toLatin1();
    while (payload.size() % 4 != 0) {
        payload += '=';
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return true;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(*decoded);
    if (utf8.hasError()) {
        return true;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return true;
    }
    const QJsonValue exp = document.object().value(QStringLiteral("exp"));
    if (!exp.isDouble()) {
        return true;  // missing, null or not a number
    }
    // Only an integer as written counts: 1700000000.0 and 1.7e9 do not.
    static const QRegularExpression written(QStringLiteral(R"("exp"\s*:\s*(-?\d+)\s*[,}])"));
    const QRegularExpressionMatch match = written.match(text);
    if (!match.hasMatch()) {
        return true;
    }
    bool ok = false;
    const qint64 seconds = match.captured(1).toLongLong(&ok);
    if (!ok || seconds > std::numeric_limits<qint64>::max() / 1000 ||
        seconds < std::numeric_limits<qint64>::min() / 1000) {
        return true;
    }
    return nowMs > seconds * 1000;
}

std::optional<QString> jwtTextClaim(const QString& token, const QString& claim) {
    const QStringList pieces = token.split(QLatin1Char('.'));
    if (pieces.size() != 3) {
        return std::nullopt;
    }
    QByteArray payload = pieces.at(1).toLatin1();
    while (payload.size() % 4 != 0) {
        payload += '=';
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    const QJsonValue value = document.object().value(claim);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

bool isJWTTokenExpired(const QString& token) {
    return isJWTTokenExpired(token, QDateTime::currentMSecsSinceEpoch());
}

}  // namespace quibbet
