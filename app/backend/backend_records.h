#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/records/stored_records.h"

namespace quibbet {

// Answers and requests of the product backend. fromJson() reads strictly and
// throws JsonReadError naming the member.

struct AuthData {
    QString appAccessToken;
    QString appRefreshToken;
    static AuthData fromJson(const QJsonObject& o);
};

struct AuthCodeResponse {
    QString code;  // the one-time sign-in code; never logged
    QString message;
    Customer data;
    static AuthCodeResponse fromJson(const QJsonObject& o);
};

struct RegisterCustomerResponse {
    QString message;
    Customer data;
    static RegisterCustomerResponse fromJson(const QJsonObject& o);
};

struct LoginWithoutJiraResponse {
    std::optional<AuthData> authData;
    static LoginWithoutJiraResponse fromJson(const QJsonObject& o);
};

// The Atlassian token answer the backend passes on.
struct LoginData {
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0;
    QString tokenType;
    QString scope;
    static LoginData fromJson(const QJsonObject& o);
};

struct LoginWithAtlassianCodeResponse {
    LoginData data;
    std::optional<AuthData> authData;
    static LoginWithAtlassianCodeResponse fromJson(const QJsonObject& o);
};

struct QuibbetProject {
    QString id;
    QString name;
    static QuibbetProject fromJson(const QJsonObject& o);
    bool operator==(const QuibbetProject&) const = default;
};

struct QuibbetTicket {
    QString id;
    static QuibbetTicket fromJson(const QJsonObject& o);
};

enum class QuibbetTicketPriority { low, medium, high, blocker };
QString wireText(QuibbetTicketPriority priority);

struct CreateQuibbetTicketRequest {
    QString title;
    QString description;
    QuibbetTicketPriority priority = QuibbetTicketPriority::medium;
    QString projectId;
    std::optional<QStringList> labels;
    QByteArray toJson() const;
};

// "MacOS" of the answer, or "No version".
QString versionFromAnswer(const QJsonObject& o);

}  // namespace quibbet
