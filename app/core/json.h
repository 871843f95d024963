#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quibbet {

// A record reader met a member that is missing or of the wrong kind, or text
// that is not JSON. what() names the member: this is the "reader's error".
class JsonReadError : public std::runtime_error {
public:
    explicit JsonReadError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Strict readers: "required" means present, not null and of the kind named.
namespace json {

QJsonObject parseObject(const QByteArray& text);
QJsonArray parseArray(const QByteArray& text);
QJsonObject asObject(const QJsonValue& value, const QString& what);

QString requireString(const QJsonObject& object, const QString& key);
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
// A number, fraction cut off; one beyond what qint64 holds (1e300) is refused.
qint64 requireInteger(const QJsonObject& object, const QString& key);
// A whole number (no fraction) from `min` to `max`; anything else is refused
// with an error naming `what`.
qint64 requireWhole(const QJsonValue& value, const QString& what, qint64 min, qint64 max);
template <typename T>
T requireWhole(const QJsonObject& object, const QString& key) {
    return static_cast<T>(
        requireWhole(object.value(key), key, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Reads every element of `array` with `read`; one bad element fails the whole list.
template <typename Record>
QList<Record> readList(const QJsonArray& array, Record (*read)(const QJsonObject&)) {
    QList<Record> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        records.append(read(asObject(array.at(i), QStringLiteral("element %1").arg(i))));
    }
    return records;
}

// Compact JSON text whose members keep the order they were added in
// (QJsonObject would sort them). Absent optional values are written as null.
class ObjectWriter {
public:
    ObjectWriter& add(const QString& key, const QJsonValue& value);
    ObjectWriter& add(const QString& key, const QString& value) { return add(key, QJsonValue(value)); }
    ObjectWriter& add(const QString& key, const std::optional<QString>& value);
    ObjectWriter& addRaw(const QString& key, const QByteArray& json);
    QByteArray toJson() const;

private:
    QList<std::pair<QString, QByteArray>> m_members;
};

QByteArray encodeValue(const QJsonValue& value);
QByteArray arrayOfRaw(const QList<QByteArray>& elements);

}  // namespace json
}  // namespace quibbet
