/*
 * Converts the account records between parsed JSON objects and JSON bytes, using the shared json
 * helpers for both directions. Member names are spelled out once for reading and once for writing,
 * so a renamed member must change in both places.
 */
#include "stored_records.h"

#include "core/json.h"

namespace quibbet {

JiraWorkspace JiraWorkspace::fromJson(const QJsonObject& o) {
    // Values are matched to the struct's members by position: swapping two strings here, or
    // reordering the struct, still compiles but puts the name into the url.
    return {json::requireString(o, "id"), json::requireString(o, "name"), json::requireString(o, "url"),
            json::optionalString(o, "avatarUrl")};
}

QByteArray JiraWorkspace::toJson() const {
    return json::ObjectWriter()
        .add("id", id)
        .add("name", name)
        .add("url", url)
        .add("avatarUrl", avatarUrl)
        .toJson();
}

JiraUser JiraUser::fromJson(const QJsonObject& o) {
    return {json::requireString(o, "accountId"), json::optionalString(o, "emailAddress"),
            json::requireString(o, "displayName"), json::optionalString(o, "key")};
}

QByteArray JiraUser::toJson() const {
    return json::ObjectWriter()
        .add("accountId", accountId)
        .add("emailAddress", emailAddress)
        .add("displayName", displayName)
        .add("key", key)
        .toJson();
}

Customer Customer::fromJson(const QJsonObject& o) {
    return {json::requireString(o, "id"), json::requireString(o, "email"),
            json::requireInteger(o, "created")};
}

QByteArray Customer::toJson() const {
    return json::ObjectWriter()
        .add("id", id)
        .add("email", email)
        .add("created", QJsonValue(created))
        .toJson();
}

}  // namespace quibbet
