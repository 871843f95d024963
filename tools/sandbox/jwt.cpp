/*
 * Makes and checks JSON Web Tokens signed with HMAC-SHA256. sign joins the base64url header and
 * payload with a dot and signs exactly that text; verify computes the signature anew over the
 * first two parts and decodes the payload only after it matches. A token that fails gives nullopt
 * without a reason, and claims such as an expiry are left to the caller.
 */
#include "jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace quibbet::sandbox::jwt {

namespace {

// No "=" padding, as the compact token form wants: the 32 signature bytes become 43 characters,
// not 44.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encode(const QByteArray& data) {
    return data.toBase64(kBase64Url);
}

std::optional<QJsonObject> decodeObject(const QByteArray& part) {
    const auto decoded = QByteArray::fromBase64Encoding(
        part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

QByteArray signature(const QByteArray& signingInput, const QByteArray& secret) {
    return QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256);
}

// Compares in time independent of where the first difference is.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Differing bits are gathered without an early exit; one differing byte leaves the result
    // non-zero.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

}  // namespace

QByteArray sign(const QJsonObject& payload, const QByteArray& secret) {
    // Written by hand so the header's member order is the usual one.
    const QByteArray header = R"({"alg":"HS256","typ":"JWT"})";
    const QByteArray signingInput =
        encode(header) + '.' + encode(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    return signingInput + '.' + encode(signature(signingInput, secret));
}

std::optional<QJsonObject> verify(const QByteArray& token, const QByteArray& secret) {
    const QByteArrayList parts = token.split('.');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const std::optional<QJsonObject> header = decodeObject(parts[0]);
    // The algorithm is fixed here, not chosen by the token's header.
    if (!header || header->value("alg").toString() != QLatin1String("HS256")) {
        return std::nullopt;
    }
    const auto given = QByteArray::fromBase64Encoding(
        parts[2], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // Signs the parts as received, since encoding the JSON again could change its bytes.
    if (!given || !sameBytes(*given, signature(parts[0] + '.' + parts[1], secret))) {
        return std::nullopt;
    }
    return decodeObject(parts[1]);
}

}  // namespace quibbet::sandbox::jwt
