/*
 * Reads JSON strictly and writes it with members in a chosen order. The readers check the kind of
 * a value before converting it, because Qt's own conversions quietly return a default on a
 * mismatch; a failed check throws JsonReadError naming the member. On the writing side
 * ObjectWriter stores each member as finished JSON text and toJson() joins the pieces.
 */
#include "json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace quibbet::json {
namespace {

QString kindName(QJsonValue::Type type) {
    switch (type) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("a boolean");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::String:
            return QStringLiteral("a text");
        case QJsonValue::Array:
            return QStringLiteral("a list");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        case QJsonValue::Undefined:
            return QStringLiteral("missing");
    }
    return QStringLiteral("unknown");
}

// Never returns, so the readers can convert the value right after their check without an else
// branch.
[[noreturn]] void fail(const QString& key, const QString& expected, const QJsonValue& found) {
    throw JsonReadError(
        QStringLiteral("member \"%1\": expected %2, found %3").arg(key, expected, kindName(found.type())));
}

QJsonDocument parse(const QByteArray& text) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        throw JsonReadError(
            QStringLiteral("not JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    }
    return document;
}

}  // namespace

QJsonObject parseObject(const QByteArray& text) {
    const QJsonDocument document = parse(text);
    if (!document.isObject()) {
        throw JsonReadError(QStringLiteral("expected a JSON object"));
    }
    return document.object();
}

QJsonArray parseArray(const QByteArray& text) {
    const QJsonDocument document = parse(text);
    if (!document.isArray()) {
        throw JsonReadError(QStringLiteral("expected a JSON list"));
    }
    return document.array();
}

// Here `what` serves the error message only; readList() passes the element's position in it.
QJsonObject asObject(const QJsonValue& value, const QString& what) {
    if (!value.isObject()) {
        fail(what, QStringLiteral("an object"), value);
    }
    return value.toObject();
}

QString requireString(const QJsonObject& object, const QString& key) {
    // An absent key yields an undefined value, which fails the check below and is reported as
    // "found missing".
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        fail(key, QStringLiteral("a text"), value);
    }
    return value.toString();
}

// An absent key and an explicit null both give no value, while an empty text is returned as a
// value. Any other kind is an error.
std::optional<QString> optionalString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        fail(key, QStringLiteral("a text or null"), value);
    }
    return value.toString();
}

namespace {
// Every double in [-2^63, 2^63) converts to qint64 exactly; beyond that the
// conversion is undefined.
constexpr double kInt64Bound = 9223372036854775808.0;

bool fitsInt64(double number) {
    // The upper test is strict because the largest qint64 is 2^63 - 1, while -2^63 itself still
    // fits.
    return number >= -kInt64Bound && number < kInt64Bound;  // also false for NaN
}
}  // namespace

qint64 requireInteger(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        fail(key, QStringLiteral("a number"), value);
    }
    if (!fitsInt64(value.toDouble())) {
        throw JsonReadError(QStringLiteral("member \"%1\": number out of range").arg(key));
    }
    // The cast cuts toward zero: 3.9 gives 3 and -3.9 gives -3. The range check has to come first.
    return static_cast<qint64>(value.toDouble());
}

qint64 requireWhole(const QJsonValue& value, const QString& what, qint64 min, qint64 max) {
    const double number = value.toDouble();
    if (!value.isDouble() || !fitsInt64(number) || number != std::trunc(number)) {
        throw JsonReadError(QStringLiteral("member \"%1\": expected an integer").arg(what));
    }
    const qint64 whole = static_cast<qint64>(number);
    if (whole < min || whole > max) {
        throw JsonReadError(QStringLiteral("member \"%1\": number out of range").arg(what));
    }
    return whole;
}

// QJsonDocument takes only an object or a list at the top, so other values need the detour at the
// end.
QByteArray encodeValue(const QJsonValue& value) {
    if (value.isObject()) {
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    }
    if (value.isArray()) {
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    }
    // A scalar: wrap it in a list and take the list's brackets off again.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For true the wrapped text is [true], 6 bytes long, and taking 4 bytes from index 1 leaves
    // true. This relies on the compact format, which adds no spaces or line breaks.
    return wrapped.mid(1, wrapped.size() - 2);
}

// The value is encoded at once, and an undefined one becomes null. Members are appended without a
// search, so adding a key twice writes it twice.
ObjectWriter& ObjectWriter::add(const QString& key, const QJsonValue& value) {
    m_members.append({key, encodeValue(value.isUndefined() ? QJsonValue() : value)});
    return *this;
}

ObjectWriter& ObjectWriter::add(const QString& key, const std::optional<QString>& value) {
    return add(key, value ? QJsonValue(*value) : QJsonValue());
}

// The text goes into the output unchanged and unchecked, so it must already be one complete JSON
// value.
ObjectWriter& ObjectWriter::addRaw(const QString& key, const QByteArray& json) {
    m_members.append({key, json});
    return *this;
}

QByteArray ObjectWriter::toJson() const {
    QByteArray text = "{";
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        // The key passes through encodeValue() to get its quotes and escapes. Key id with value 7
        // gives {"id":7}; a writer without members gives {}.
        text += encodeValue(m_members[i].first) + ':' + m_members[i].second;
    }
    return text + '}';
}

// Each element must already be JSON text. An empty list gives [].
QByteArray arrayOfRaw(const QList<QByteArray>& elements) {
    return '[' + elements.join(',') + ']';
}

}  // namespace quibbet::json
