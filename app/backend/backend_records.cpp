/*
 * Reads backend answers into records and writes the ticket request in the form the backend takes.
 * Each fromJson either returns a complete record or lets the first failed check throw, so callers
 * do not see a half-filled one. Some members are checked and then dropped, which makes an answer
 * of an unexpected form fail here rather than later. The local helpers settle how absent, null and
 * wrongly typed members differ.
 */
#include "backend_records.h"

#include <QJsonArray>

#include "core/json.h"

namespace quibbet {
namespace {

// A missing key gives an undefined value, which goes to asObject together with the key, so that
// the error can name the member.
QJsonObject requireObject(const QJsonObject& o, const char* key) {
    return json::asObject(o.value(QLatin1String(key)), QLatin1String(key));
}

// Absent and null both mean "not there", but a value of another type is still an error:
// "auth_data": null gives nothing, while "auth_data": 5 goes on to asObject.
std::optional<QJsonObject> optionalObject(const QJsonObject& o, const char* key) {
    const QJsonValue value = o.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return json::asObject(value, QLatin1String(key));
}

// Only checks and returns nothing. An empty list passes; ["a", 1] throws at its second item.
void requireStringList(const QJsonObject& o, const char* key, bool optional) {
    const QJsonValue value = o.value(QLatin1String(key));
    if (optional && (value.isUndefined() || value.isNull())) {
        return;
    }
    if (!value.isArray()) {
        throw JsonReadError(QStringLiteral("member \"%1\": expected a list of texts").arg(QLatin1String(key)));
    }
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString()) {
            throw JsonReadError(QStringLiteral("member \"%1\": expected a list of texts").arg(QLatin1String(key)));
        }
    }
}

}  // namespace

AuthData AuthData::fromJson(const QJsonObject& o) {
    // The values fill the fields by position, so their order must match the declaration. Both are
    // texts, and swapping them would still compile.
    return {json::requireString(o, "appAccessToken"), json::requireString(o, "appRefreshToken")};
}

AuthCodeResponse AuthCodeResponse::fromJson(const QJsonObject& o) {
    return {json::requireString(o, "code"), json::requireString(o, "message"),
            Customer::fromJson(requireObject(o, "data"))};
}

RegisterCustomerResponse RegisterCustomerResponse::fromJson(const QJsonObject& o) {
    return {json::requireString(o, "message"), Customer::fromJson(requireObject(o, "data"))};
}

LoginWithoutJiraResponse LoginWithoutJiraResponse::fromJson(const QJsonObject& o) {
    LoginWithoutJiraResponse response;
    // Without "auth_data" the record is still valid and authData stays empty; callers have to test
    // it before use.
    if (const auto data = optionalObject(o, "auth_data")) {
        response.authData = AuthData::fromJson(*data);
    }
    return response;
}

LoginData LoginData::fromJson(const QJsonObject& o) {
    // Filled by position as well: four of the five fields are texts, so a changed order in the
    // struct would mix them up silently.
    return {json::requireString(o, "access_token"), json::requireString(o, "refresh_token"),
            json::requireInteger(o, "expires_in"), json::requireString(o, "token_type"),
            json::requireString(o, "scope")};
}

LoginWithAtlassianCodeResponse LoginWithAtlassianCodeResponse::fromJson(const QJsonObject& o) {
    LoginWithAtlassianCodeResponse response;
    // The Atlassian tokens are required, unlike the app tokens below, so a sign-in answer without
    // "data" fails as a whole.
    response.data = LoginData::fromJson(requireObject(o, "data"));
    if (const auto data = optionalObject(o, "auth_data")) {
        response.authData = AuthData::fromJson(*data);
    }
    return response;
}

QuibbetProject QuibbetProject::fromJson(const QJsonObject& o) {
    QuibbetProject project{json::requireString(o, "id"), json::requireString(o, "name")};
    json::requireString(o, "createdAt");  // checked, not kept
    // Both "_count" and its "tickets" may be absent or null, but a count that is present must be
    // an integer. The number itself is not kept.
    if (const auto count = optionalObject(o, "_count")) {
        const QJsonValue tickets = count->value(QStringLiteral("tickets"));
        if (!tickets.isUndefined() && !tickets.isNull()) {
            json::requireInteger(*count, "tickets");
        }
    }
    return project;
}

QuibbetTicket QuibbetTicket::fromJson(const QJsonObject& o) {
    QuibbetTicket ticket{json::requireString(o, "id")};
    // Only the id is kept, yet these six must be present as texts for the ticket to be accepted.
    for (const char* key : {"title", "priority", "status", "projectId", "createdAt", "updatedAt"}) {
        json::requireString(o, QLatin1String(key));
    }
    // Called for the check alone; the results are dropped.
    for (const char* key : {"description", "assignee", "sprint"}) {
        json::optionalString(o, QLatin1String(key));
    }
    requireStringList(o, "labels", true);
    requireStringList(o, "attachments", true);
    return ticket;
}

QString wireText(QuibbetTicketPriority priority) {
    switch (priority) {
        case QuibbetTicketPriority::low:
            return QStringLiteral("LOW");
        case QuibbetTicketPriority::medium:
            return QStringLiteral("MEDIUM");
        case QuibbetTicketPriority::high:
            return QStringLiteral("HIGH");
        case QuibbetTicketPriority::blocker:
            return QStringLiteral("BLOCKER");
    }
    // Reached only by a value outside the four cases. A priority added to the enum needs its own
    // case above, or it would be sent as MEDIUM.
    return QStringLiteral("MEDIUM");
}

QByteArray CreateQuibbetTicketRequest::toJson() const {
    json::ObjectWriter writer;
    writer.add("title", title)
        .add("description", description)
        .add("priority", wireText(priority))
        .add("status", QStringLiteral("TO_DO"))
        .add("projectId", projectId);
    // No labels and an empty list are sent alike, by leaving the member out.
    if (labels && !labels->isEmpty()) {
        writer.add("labels", QJsonValue(QJsonArray::fromStringList(*labels)));
    }
    return writer.toJson();
}

QString versionFromAnswer(const QJsonObject& o) {
    // Missing or null "data" and a missing "MacOS" both end as "No version";
    // {"data":{"MacOS":"1.4.0"}} gives "1.4.0". A "data" of another type is not covered by this
    // and goes to asObject.
    const auto data = optionalObject(o, "data");
    if (!data) {
        return QStringLiteral("No version");
    }
    return json::optionalString(*data, "MacOS").value_or(QStringLiteral("No version"));
}

}  // namespace quibbet
