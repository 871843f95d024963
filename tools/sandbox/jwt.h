#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace quibbet::sandbox::jwt {

// An HS256 JSON Web Token: header {"alg":"HS256","typ":"JWT"}, base64url
// parts without padding.
QByteArray sign(const QJsonObject& payload, const QByteArray& secret);

// The payload when the token is well formed, says HS256 and its signature
// matches; claims such as "exp" are the caller's to check.
std::optional<QJsonObject> verify(const QByteArray& token, const QByteArray& secret);

}  // namespace quibbet::sandbox::jwt
