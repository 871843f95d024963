#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace quibbet {

// Atlassian's OAuth authorization-code flow, the browser side: the
// authorization address and the state that ties a callback to our launch.
class AtlassianAuthorization {
public:
    static const QStringList& scopes();
    // "/authorize" on the authorization server with its seven parameters.
    static QUrl atlassianOauthUri(const QString& state);
    // A fresh unguessable state (256 random bits, URL-safe), now pending.
    static QString startLaunch();
    // Whether a callback may be exchanged: a launch is pending and its state
    // equals `state`. The pending state is dropped once accepted.
    static bool acceptCallback(const QString& state);
    static std::optional<QString> pendingState();
    static void reset();
};

}  // namespace quibbet
