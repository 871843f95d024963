#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace quibbet {

// Atlassian's OAuth authorization-code flow, the browser side: the
// authorization address. The state that ties a callback to our launch is
// AccountService's (startAuthorization, acceptCallback).
class AtlassianAuthorization {
public:
    static const QStringList& scopes();
    // "/authorize" on the authorization server with its seven parameters.
    static QUrl atlassianOauthUri(const QString& state);
};

}  // namespace quibbet
