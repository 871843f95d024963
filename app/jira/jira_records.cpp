/*
 * Converts JSON objects from Jira's answers into records, and writes a project back out as JSON.
 * The readers share no state and lean on the json helpers for type checks, so a failed check
 * throws out to the caller. A property value given as text is the exception: its failure is logged
 * and the value stays unset, which `appEnabled` then counts as on.
 */
#include "jira_records.h"

#include <QJsonDocument>

#include "core/json.h"
#include "core/logging.h"

namespace quibbet {
namespace {

std::optional<QJsonObject> optionalObject(const QJsonObject& o, const char* key) {
    const QJsonValue value = o.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return json::asObject(value, QLatin1String(key));
}

// One entry that is not a text, even a null, rejects the whole map instead of being dropped. An
// empty object gives an empty map, which stays distinct from nullopt.
std::optional<QMap<QString, QString>> textMap(const QJsonObject& o, const char* key) {
    const auto object = optionalObject(o, key);
    if (!object) {
        return std::nullopt;
    }
    QMap<QString, QString> map;
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!it.value().isString()) {
            throw JsonReadError(QStringLiteral("member \"%1\": expected texts").arg(QLatin1String(key)));
        }
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

}  // namespace

JiraProject JiraProject::fromJson(const QJsonObject& o) {
    return {json::optionalString(o, "id"), textMap(o, "avatarUrls"), json::optionalString(o, "key"),
            json::optionalString(o, "name")};
}

QByteArray JiraProject::toJson() const {
    json::ObjectWriter writer;
    writer.add("id", id);
    if (avatarUrls) {
        json::ObjectWriter urls;
        for (auto it = avatarUrls->begin(); it != avatarUrls->end(); ++it) {
            urls.add(it.key(), it.value());
        }
        writer.addRaw("avatarUrls", urls.toJson());
    } else {
        // Reads back as nullopt, since `optionalObject` treats null like a missing member.
        writer.addRaw("avatarUrls", "null");
    }
    return writer.add("key", key).add("name", name).toJson();
}

IssueType IssueType::fromJson(const QJsonObject& o) {
    json::optionalString(o, "description");  // checked, not kept
    return {json::optionalString(o, "id"), json::optionalString(o, "name"),
            json::optionalString(o, "iconUrl")};
}

IssuePriority IssuePriority::fromJson(const QJsonObject& o) {
    json::optionalString(o, "description");
    return {json::optionalString(o, "id"), json::optionalString(o, "name"),
            json::optionalString(o, "iconUrl")};
}

Actor Actor::fromJson(const QJsonObject& o) {
    json::optionalString(o, "accountType");
    // "avatarUrls" must be an object; its "24x24" entry may be missing.
    const QJsonObject avatars =
        json::asObject(o.value(QStringLiteral("avatarUrls")), QStringLiteral("avatarUrls"));
    return {json::optionalString(o, "displayName"), json::optionalString(o, "accountId"),
            json::optionalString(avatars, "24x24")};
}

Board Board::fromJson(const QJsonObject& o) {
    const qint64 id = json::requireWhole<qint64>(o, "id");
    // Nothing keeps these three, yet a board lacking one of them fails the read.
    for (const char* key : {"name", "self", "type"}) {
        json::requireString(o, QLatin1String(key));
    }
    return {id};
}

JiraPropertyData JiraPropertyData::fromJson(const QJsonObject& o) {
    // The text must be exactly "true": "True" reads as given and false. A number such as 1 is
    // neither flag nor text, so it reads as false but not given, and `appEnabled` answers true.
    const QJsonValue enabled = o.value(QStringLiteral("enabled"));
    return {json::optionalString(o, "url").value_or(QString()),
            enabled.isBool() ? enabled.toBool() : enabled.toVariant().toString() == QLatin1String("true"),
            enabled.isBool() || enabled.isString()};
}

bool JiraProperty::appEnabled() const {
    // The record from `fallback()` has an empty key, so it ends here as on.
    if (!key || key->isEmpty() || !value || !value->enabledGiven) {
        return true;
    }
    return value->enabled;
}

JiraProperty JiraProperty::fromJson(const QJsonObject& o) {
    JiraProperty property{json::optionalString(o, "key"), std::nullopt};
    const QJsonValue value = o.value(QStringLiteral("value"));
    if (value.isString()) {
        try {
            property.value = JiraPropertyData::fromJson(json::parseObject(value.toString().toUtf8()));
        } catch (const std::exception& error) {
            consolePrint(QStringLiteral("Failed: ") + QString::fromUtf8(error.what()));
        }
    } else if (value.isObject()) {
        // This branch has no catch: a wrong type inside the object throws to the caller, unlike
        // the text form above.
        property.value = JiraPropertyData::fromJson(value.toObject());
    }
    return property;
}

}  // namespace quibbet
