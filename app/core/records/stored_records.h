#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace quibbet {

// The account records the app keeps in the keychain (and reads from the
// backend and from Jira). toJson() writes compact JSON with every member, in
// the wire's order; fromJson() throws JsonReadError naming the bad member.

// A Jira site; its id is the cloud id in every Jira path.
struct JiraWorkspace {
    QString id;
    QString name;
    QString url;
    std::optional<QString> avatarUrl;

    static JiraWorkspace fromJson(const QJsonObject& object);
    QByteArray toJson() const;
    bool operator==(const JiraWorkspace&) const = default;
};

// The connected user as Jira knows it.
struct JiraUser {
    QString accountId;
    std::optional<QString> emailAddress;
    QString displayName;
    std::optional<QString> key;

    static JiraUser fromJson(const QJsonObject& object);
    QByteArray toJson() const;
    bool operator==(const JiraUser&) const = default;
};

// The signed-in customer of the product backend.
struct Customer {
    QString id;
    QString email;
    qint64 created = 0;

    static Customer fromJson(const QJsonObject& object);
    QByteArray toJson() const;
    bool operator==(const Customer&) const = default;
};

}  // namespace quibbet
