#include "jwt.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <limits>

namespace quibbet {
namespace {

// The value of the payload's own member `key` as written, when it is there:
// only members of the outer object count, never those of an object inside it
// or text inside a string. The last one when the key repeats.
std::optional<QStringView> topLevelValueText(QStringView text, QStringView key) {
    std::optional<QStringView> found;
    int depth = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&](qsizetype i) {
        while (i < n && text.at(i).isSpace()) {
            ++i;
        }
        return i;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c == u'"') {
            qsizetype end = i + 1;
            while (end < n && text.at(end) != u'"') {
                end += text.at(end) == u'\\' ? 2 : 1;
            }
            if (end >= n) {
                return std::nullopt;
            }
            const QStringView name = text.mid(i + 1, end - i - 1);
            i = end + 1;
            if (depth == 1 && name == key) {
                qsizetype start = skipSpace(i);
                if (start < n && text.at(start) == u':') {
                    start = skipSpace(start + 1);
                    qsizetype stop = start;
                    while (stop < n && text.at(stop) != u',' && text.at(stop) != u'}' &&
                           !text.at(stop).isSpace()) {
                        ++stop;
                    }
                    found = text.mid(start, stop - start);
                }
            }
            continue;
        }
        if (c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u']') {
            --depth;
        }
        ++i;
    }
    return found;
}

}  // namespace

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
    // Stateless: a sequence cut off at the end is an error too, not left
    // waiting for bytes that never come.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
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
    static const QRegularExpression integer(QStringLiteral(R"(^-?\d+$)"));
    const std::optional<QStringView> written = topLevelValueText(text, u"exp");
    if (!written || !integer.match(*written).hasMatch()) {
        return true;
    }
    bool ok = false;
    const qint64 seconds = written->toLongLong(&ok);
    // A repeated "exp" whose kept value is not the one found here is not trusted.
    if (!ok || static_cast<double>(seconds) != exp.toDouble() ||
        seconds > std::numeric_limits<qint64>::max() / 1000 ||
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
