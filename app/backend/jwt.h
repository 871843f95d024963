#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace quibbet {

// Whether a JSON Web Token has expired, read without verifying it: expired
// unless its payload carries an integer "exp" (seconds) that is not before
// `nowMs`. Any token that cannot be read counts as expired.
bool isJWTTokenExpired(const QString& token, qint64 nowMs);
bool isJWTTokenExpired(const QString& token);
// A text claim of a JSON Web Token, read without verifying it; nothing when
// the token cannot be read or the claim is missing or not a text.
std::optional<QString> jwtTextClaim(const QString& token, const QString& claim);

}  // namespace quibbet
