#pragma once

#include <QString>
#include <QtGlobal>

namespace quibbet {

// Whether a JSON Web Token has expired, read without verifying it: expired
// unless its payload carries an integer "exp" (seconds) that is not before
// `nowMs`. Any token that cannot be read counts as expired.
bool isJWTTokenExpired(const QString& token, qint64 nowMs);
bool isJWTTokenExpired(const QString& token);

}  // namespace quibbet
