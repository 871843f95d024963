#pragma once

#include <QJsonObject>
#include <QUrl>

#include "sandbox_harness.h"

// What the tests of the sandbox's Atlassian side share: the seeded ids the
// sandbox documents, the published examples in fixtures/, and calls made the
// way an Atlassian client makes them.
namespace sandbox_test {

inline const QString kAcme = "a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c";
inline const QString kEmptyCo = "e7f8a9b0-c1d2-4e3f-9a4b-5c6d7e8f9a0b";
inline const QString kMyself = "712020:3f6e2b1a-8c4d-4f0e-9b7a-2d5c1e8f6a90";
inline const QString kApi = "/ex/jira/" + kAcme + "/rest/api/3/";
inline const QString kAgile = "/ex/jira/" + kAcme + "/rest/agile/1.0/";
// The OAuth client the tests start the sandbox with.
inline const QStringList kClient = {"--oauth-client-id", "test-client", "--oauth-client-secret",
                                    "test-secret"};

// {api} and {agile} replaced by the Acme site's API roots.
QString expand(QString path);
// Any JSON value, a bare text or number included; undefined when malformed.
QJsonValue parse(const QByteArray& json);
// A published example from fixtures/.
QJsonValue fixture(const QString& name);
QJsonObject jwtPayload(const QString& token);
// The value at a dotted path such as "values.0.id".
QJsonValue at(QJsonValue value, const QString& path);
// Members the answer shares with the published example but with another JSON
// type (a string id sent as a number and the like), as "where: what". List
// items are compared with the example's first item.
QStringList typeMismatches(const QJsonValue& answer, const QJsonValue& example);

// Calls to the sandbox's Atlassian side with the test client's credentials.
class AtlassianClient {
public:
    explicit AtlassianClient(SandboxHarness& sandbox) : m_sandbox(sandbox) {}

    // The bearer token gateway() sends unless given another.
    QString token;

    HttpResult gateway(const QByteArray& method, const QString& path, const QByteArray& body = {},
                       const QString& bearer = {});
    // /__control/issue-atlassian-tokens.
    QJsonObject issueTokens(const QJsonObject& body = {});
    HttpResult refresh(const QString& refreshToken);
    // The Location of an approved authorization request; empty when refused.
    QUrl authorize(const QString& clientId, const QString& redirect, const QString& scope = {});
    static QString codeOf(const QUrl& location);
    // A new issue in the project (a Bug); its id.
    QString newIssue(const QString& projectId = "10000");
    // The issue as /__control/atlassian-state shows it.
    QJsonObject stateOf(const QString& issueId);

private:
    SandboxHarness& m_sandbox;
};

}  // namespace sandbox_test
