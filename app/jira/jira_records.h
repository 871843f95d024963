#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "core/records/draft.h"
#include "core/records/stored_records.h"

namespace quibbet {

// Records read from Jira's answers. Optional members may be missing or null;
// a member present with the wrong type fails the read (JsonReadError).

struct JiraProject {
    std::optional<QString> id;
    std::optional<QMap<QString, QString>> avatarUrls;
    std::optional<QString> key;
    std::optional<QString> name;
    static JiraProject fromJson(const QJsonObject& o);
    QByteArray toJson() const;
    bool operator==(const JiraProject&) const = default;
};

struct IssueType {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> iconUrl;
    static IssueType fromJson(const QJsonObject& o);
};

struct IssuePriority {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> iconUrl;
    static IssuePriority fromJson(const QJsonObject& o);
};

// An assignable user.
struct Actor {
    std::optional<QString> displayName;
    std::optional<QString> accountId;
    std::optional<QString> avatarUrl;  // the "24x24" picture
    static Actor fromJson(const QJsonObject& o);
};

struct Board {
    qint64 id = 0;
    static Board fromJson(const QJsonObject& o);
};

struct JiraPropertyData {
    QString url;
    bool enabled = false;
    // Whether "enabled" was there as a flag (true/false or its text); a value
    // without it cannot say the app is off.
    bool enabledGiven = true;
    static JiraPropertyData fromJson(const QJsonObject& o);
};

// The project property "verUrl": whether the product's Jira app is enabled.
struct JiraProperty {
    std::optional<QString> key;
    std::optional<JiraPropertyData> value;
    static JiraProperty fromJson(const QJsonObject& o);
    // What a failed read yields: key "", url "", enabled false.
    static JiraProperty fallback() { return {QString(), JiraPropertyData{QString(), false}}; }
    // The one rule for "is the product's Jira app on for this project": off
    // only when the property has a key and a readable value whose "enabled" is false.
    bool appEnabled() const;
};

}  // namespace quibbet
