/*
 * Turns the JSON that plans a misbehaviour into an Injection, and later picks the planned one that
 * fits an incoming request. Injection::fromJson() reads the members one after another and stops at
 * the first wrong one, filling `error` and giving back nothing, so a half-read plan never reaches
 * the caller. InjectionQueue::take() compares path and method with the request, spends one use and
 * returns a copy. Carrying the plan out is left to the caller.
 */
#include "injections.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace quibbet::sandbox {

namespace {

// toInteger() falls back to 0 for a number with a fraction, so the comparison fails for it: 1.5 is
// compared with 0. The isDouble() test keeps texts and booleans out.
bool isWholeNumber(const QJsonValue& value) {
    return value.isDouble() && value.toDouble() == static_cast<double>(value.toInteger());
}

}  // namespace

std::optional<Injection> Injection::fromJson(const QJsonObject& json, QString* error) {
    Injection injection;
    const QJsonValue path = json.value("path");
    // A request's path is held without its query, so a path with "?" could never match one.
    if (!path.isString() || !path.toString().startsWith('/') || path.toString().contains('?')) {
        *error = "\"path\" must be a path starting with / and without a query";
        return std::nullopt;
    }
    injection.path = path.toString().toUtf8();
    const QJsonValue method = json.value("method");
    if (!method.isUndefined() && !method.isNull()) {
        if (!method.isString() || method.toString().isEmpty()) {
            *error = "\"method\" must be a text";
            return std::nullopt;
        }
        // take() compares methods byte for byte, so "post" is stored as "POST" to match what
        // clients send.
        injection.method = method.toString().toUpper().toLatin1();
    }
    const QJsonValue count = json.value("count");
    // Unlike "method", a null here is refused; only a missing member keeps the default of 1.
    if (!count.isUndefined()) {
        if (!isWholeNumber(count) || count.toInteger() < 1 || count.toInteger() > 1000000) {
            *error = "\"count\" must be a whole number of at least 1";
            return std::nullopt;
        }
        injection.count = static_cast<int>(count.toInteger());
    }
    const QJsonValue delay = json.value("delayMs");
    if (!delay.isUndefined()) {
        if (!isWholeNumber(delay) || delay.toInteger() < 0 || delay.toInteger() > 600000) {
            *error = "\"delayMs\" must be a whole number from 0 to 600000";
            return std::nullopt;
        }
        injection.delayMs = static_cast<int>(delay.toInteger());
    }
    const QJsonValue hangUp = json.value("hangUp");
    if (!hangUp.isUndefined() && !hangUp.isBool()) {
        *error = "\"hangUp\" must be true or false";
        return std::nullopt;
    }
    injection.hangUp = hangUp.toBool();
    const QJsonValue handled = json.value("handled");
    // "hangUp" has to be read before this, as a true "handled" is checked against it.
    if (!handled.isUndefined() && (!handled.isBool() || (handled.toBool() && !injection.hangUp))) {
        *error = "\"handled\" must be true or false, and true only with \"hangUp\"";
        return std::nullopt;
    }
    injection.handled = handled.toBool();
    const QJsonValue cut = json.value("cutAfterBytes");
    if (!cut.isUndefined()) {
        if (!isWholeNumber(cut) || cut.toInteger() < 0 || cut.toInteger() > 100000000) {
            *error = "\"cutAfterBytes\" must be a whole number from 0 to 100000000";
            return std::nullopt;
        }
        injection.cutAfterBytes = static_cast<int>(cut.toInteger());
    }
    const QJsonValue endless = json.value("endlessBody");
    if (!endless.isUndefined() && !endless.isBool()) {
        *error = "\"endlessBody\" must be true or false";
        return std::nullopt;
    }
    injection.endlessBody = endless.toBool();
    // A cut counts by being present, not by its size: "cutAfterBytes" 0 with "hangUp" true adds up
    // to 2 and is refused.
    if (int(injection.hangUp) + int(injection.cutAfterBytes.has_value()) + int(injection.endlessBody) > 1) {
        *error = "\"hangUp\", \"cutAfterBytes\" and \"endlessBody\" exclude each other";
        return std::nullopt;
    }
    const QJsonValue hold = json.value("hold");
    if (!hold.isUndefined() && !hold.isBool()) {
        *error = "\"hold\" must be true or false";
        return std::nullopt;
    }
    injection.hold = hold.toBool();
    // A hold may still be combined with "cutAfterBytes", since there is an answer to keep back in
    // that case.
    if (injection.hold && (injection.hangUp || injection.endlessBody)) {
        *error = "\"hold\" keeps an answer back: not with \"hangUp\" or \"endlessBody\"";
        return std::nullopt;
    }

    const QJsonValue status = json.value("status");
    // Without a status there is no canned answer: `response` stays empty, and "body" and "headers"
    // are not looked at.
    if (status.isUndefined()) {
        return injection;
    }
    if (!isWholeNumber(status) || status.toInteger() < 200 || status.toInteger() > 599) {
        *error = "\"status\" must be a status code from 200 to 599";
        return std::nullopt;
    }
    HttpResponse response;
    response.status = static_cast<int>(status.toInteger());
    const QJsonValue body = json.value("body");
    if (body.isString()) {
        response.body = body.toString().toUtf8();  // a text goes out as it is
        response.setHeader("Content-Type", "text/plain; charset=utf-8");
    } else if (!body.isUndefined()) {
        // This replaces the whole response, so the caller's headers must be set after it or they
        // would be lost. The status is passed along for the same reason.
        response = HttpResponse::json(response.status, body);
    }
    const QJsonValue headers = json.value("headers");
    if (!headers.isUndefined() && !headers.isObject()) {
        *error = "\"headers\" must be an object of texts";
        return std::nullopt;
    }
    const QJsonObject headerObject = headers.toObject();
    for (auto it = headerObject.begin(); it != headerObject.end(); ++it) {
        // CR or LF would let a header end the head early and garble the answer.
        const bool unsafe = it.key().isEmpty() || it.key().contains(QRegularExpression("[\\s:]")) ||
                            it.value().toString().contains(QRegularExpression("[\\r\\n]"));
        // A value that is not a text reads as empty in the pattern check above and would pass it,
        // hence the separate type check.
        if (!it.value().isString() || unsafe) {
            *error = "\"headers\" must be an object of texts";
            return std::nullopt;
        }
        response.setHeader(it.key().toLatin1(), it.value().toString().toUtf8());
    }
    injection.response = response;
    return injection;
}

// A "*" segment of an injection's path stands for any one segment, so a test
// can aim at a path holding an id it does not know yet
// ("/api/tickets/*/attachments").
static bool pathMatches(const QByteArray& pattern, const QByteArray& path) {
    // Without a "*" the paths must be equal byte for byte. The request's path is still
    // percent-encoded, so the pattern has to be written that way too.
    if (!pattern.contains('*')) {
        return pattern == path;
    }
    const QList<QByteArray> wanted = pattern.split('/');
    const QList<QByteArray> actual = path.split('/');
    if (wanted.size() != actual.size()) {
        return false;
    }
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        // Only a segment that is exactly "*" is a wildcard; "b*" matches just the literal text
        // "b*".
        if (wanted[i] != "*" && wanted[i] != actual[i]) {
            return false;
        }
    }
    return true;
}

std::optional<Injection> InjectionQueue::take(const HttpRequest& request) {
    for (qsizetype i = 0; i < m_injections.size(); ++i) {
        Injection& injection = m_injections[i];
        if (!pathMatches(injection.path, request.path) ||
            (!injection.method.isEmpty() && injection.method != request.method)) {
            continue;
        }
        // Copied before the count drops, because removeAt() would leave the reference `injection`
        // dangling. With a count of 2, the first call leaves 1 and the second removes the entry.
        const Injection used = injection;
        if (--injection.count == 0) {
            m_injections.removeAt(i);
        }
        return used;
    }
    return std::nullopt;
}

}  // namespace quibbet::sandbox
