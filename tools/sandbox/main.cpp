/*
 * Starts a local HTTP sandbox from command-line options and runs its event loop. The options are
 * parsed and checked first, then copied into one SandboxContext, whose data folder and SQLite
 * store must be ready before the server takes it. Bad usage ends the process with exit code 2; a
 * folder, store or port that can't be had gives 1. Errors found here go to stderr, which leaves
 * stdout to the line with the address.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "sandbox_server.h"

using namespace quibbet::sandbox;

namespace {

// Ends the process instead of returning, so the checks in main need no else branch and the code
// after them can rely on valid values.
[[noreturn]] void failUsage(const QString& message) {
    std::fprintf(stderr, "quibbet-sandbox: %s\nTry --help.\n", qPrintable(message));
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quibbet-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A local stand-in for the Quibbet backend and for Atlassian (authorization server, API gateway,\n"
        "Jira Cloud and Jira Software), for tests and manual runs.\n"
        "Listens on 127.0.0.1 only; the first line on stdout is \"listening on http://127.0.0.1:PORT\".\n"
        "Use that address as the backend, the Atlassian authorization server and the API gateway.\n"
        "Test hooks live under /__control/ (inject, clear-injections, requests, clear-requests,\n"
        "config, last-code, issue-tokens, issue-atlassian-tokens, atlassian-state)."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on; 0 picks a free one."),
                                  QStringLiteral("P"));
    const QCommandLineOption data(
        QStringLiteral("data"),
        QStringLiteral("Folder for sandbox.sqlite and uploaded files; created if missing."),
        QStringLiteral("DIR"));
    const QCommandLineOption apiKey(QStringLiteral("api-key"),
                                    QStringLiteral("Value the x-api-key header must have."),
                                    QStringLiteral("KEY"));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"),
                                      QStringLiteral("Access token lifetime in seconds (default 900)."),
                                      QStringLiteral("SECONDS"), QStringLiteral("900"));
    const QCommandLineOption version(
        QStringLiteral("app-version"),
        QStringLiteral("App version /api/general/versions reports (default 1.0.0)."), QStringLiteral("X.Y.Z"),
        QStringLiteral("1.0.0"));
    const QCommandLineOption clientId(
        QStringLiteral("oauth-client-id"),
        QStringLiteral(
            "The Atlassian OAuth client id the token endpoint accepts (default sandbox-client-id)."),
        QStringLiteral("ID"), QStringLiteral("sandbox-client-id"));
    // No default value here: isSet() later tells a given secret from a missing one, which is
    // replaced by a random one.
    const QCommandLineOption clientSecret(
        QStringLiteral("oauth-client-secret"),
        QStringLiteral("Its client secret (default: a random one, shown nowhere, so only the backend's "
                       "code exchange can get tokens)."),
        QStringLiteral("SECRET"));
    const QCommandLineOption atlassianLifetime(
        QStringLiteral("atlassian-token-lifetime"),
        QStringLiteral("Atlassian access token lifetime in seconds (default 3600)."),
        QStringLiteral("SECONDS"), QStringLiteral("3600"));
    parser.addOptions({port, data, apiKey, lifetime, version, clientId, clientSecret, atlassianLifetime});
    // Handles --help and unknown options itself by ending the process, so what follows sees only
    // known options.
    parser.process(app);

    if (!parser.positionalArguments().isEmpty()) {
        failUsage(QStringLiteral("unexpected argument ") + parser.positionalArguments().first());
    }
    // An empty value, as in --api-key=, is refused just like a missing option.
    for (const QCommandLineOption& required : {port, data, apiKey}) {
        if (!parser.isSet(required) || parser.value(required).isEmpty()) {
            failUsage(QStringLiteral("--%1 is required").arg(required.names().first()));
        }
    }
    bool ok = false;
    // Unsigned parsing refuses -1, and the upper bound keeps the later cast to quint16 from
    // wrapping: 70000 would become 4464.
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535) {
        failUsage(QStringLiteral("--port must be a number from 0 to 65535"));
    }
    // Without the option, value() gives the default text 900, so ok is false only for text that
    // was typed. 15m or 1.5 fails; zero and negative numbers pass.
    const qint64 lifetimeSeconds = parser.value(lifetime).toLongLong(&ok);
    if (!ok) {
        failUsage(QStringLiteral("--token-lifetime must be a whole number of seconds"));
    }
    const qint64 atlassianLifetimeSeconds = parser.value(atlassianLifetime).toLongLong(&ok);
    if (!ok) {
        failUsage(QStringLiteral("--atlassian-token-lifetime must be a whole number of seconds"));
    }
    if (parser.value(clientId).isEmpty() ||
        (parser.isSet(clientSecret) && parser.value(clientSecret).isEmpty())) {
        failUsage(QStringLiteral("--oauth-client-id and --oauth-client-secret must not be empty"));
    }
    if (parser.value(version).isEmpty()) {
        failUsage(QStringLiteral("--app-version must not be empty"));
    }

    SandboxContext context;
    // An absolute path no longer depends on the working directory, and the error message below
    // shows the full location.
    context.dataDir = QDir(parser.value(data)).absolutePath();
    context.apiKey = parser.value(apiKey).toUtf8();
    context.tokenLifetimeSeconds = lifetimeSeconds;
    context.appVersion = parser.value(version);
    context.oauthClientId = parser.value(clientId);
    // 40 characters from a 64-character alphabet carry 240 random bits.
    context.oauthClientSecret =
        parser.isSet(clientSecret) ? parser.value(clientSecret) : randomText(40, kUrlSafe);
    context.atlassianTokenLifetimeSeconds = atlassianLifetimeSeconds;
    // mkpath also succeeds when the folder exists. It has to come before the store is opened,
    // since SQLite creates a missing database file but not its folder.
    if (!QDir().mkpath(context.dataDir)) {
        std::fprintf(stderr, "quibbet-sandbox: cannot create %s\n", qPrintable(context.dataDir));
        return 1;
    }
    try {
        // The Atlassian store is built on this store, so the database is opened before prepare()
        // is called.
        context.store.open(context.dataDir + QStringLiteral("/sandbox.sqlite"));
        context.atlassian.prepare();
    } catch (const StoreError& error) {
        std::fprintf(stderr, "quibbet-sandbox: %s\n", error.what());
        return 1;
    }

    // The server keeps a reference to context, which is declared earlier and so outlives it.
    SandboxServer server(context);
    if (!server.listen(static_cast<quint16>(portNumber))) {
        std::fprintf(stderr, "quibbet-sandbox: cannot listen on 127.0.0.1:%u: %s\n", portNumber,
                     qPrintable(server.errorString()));
        return 1;
    }
    // Printed after listen() has succeeded, with the port really in use, so --port 0 shows the
    // number the system picked.
    printLine(QStringLiteral("listening on http://127.0.0.1:%1").arg(server.port()));
    // New connections are picked up once this loop runs; a client that reads the line above and
    // connects at once waits in the socket's queue until then.
    return app.exec();
}
