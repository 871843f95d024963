// The expiry and claims of tokens read from the keychain and the backend.
// Most inputs are taken as a token's payload, so the fuzzer reaches the JSON
// inside without having to find base64 first; an input starting with "!" is
// the whole token as it stands.
#include <limits>

#include "backend/jwt.h"
#include "fuzz_support.h"

using namespace quibbet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString token = input.startsWith('!')
                              ? QString::fromUtf8(input.mid(1))
                              : QStringLiteral("eyJhbGciOiJIUzI1NiJ9.%1.c2ln")
                                    .arg(QString::fromLatin1(input.toBase64(QByteArray::Base64UrlEncoding |
                                                                            QByteArray::OmitTrailingEquals)));
    // A token read as unexpired must owe it to the payload's own "exp".
    for (const qint64 nowMs : {qint64(0), qint64(1000000000000)}) {
        if (!isJWTTokenExpired(token, nowMs) && !input.startsWith('!')) {
            const QJsonValue exp = QJsonDocument::fromJson(input).object().value(QStringLiteral("exp"));
            QUIBBET_FUZZ_CHECK(exp.isDouble() && exp.toDouble() * 1000 >= double(nowMs));
        }
    }
    (void)isJWTTokenExpired(token, std::numeric_limits<qint64>::max());
    (void)isJWTTokenExpired(token, std::numeric_limits<qint64>::min());
    (void)jwtTextClaim(token, QStringLiteral("email"));
    return 0;
}
