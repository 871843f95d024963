#pragma once

#include <QJsonArray>
#include <QStringList>

namespace quibbet::test {

// Runs tools/openapi/jira_conformance.py over `log` (a sandbox request log, as
// /__control/requests answers it) and gives its lines: one for each Jira call,
// or answer to one, that Atlassian's OpenAPI documents do not allow. Empty when
// all conform; a checker that cannot run is a line too. `options` go to the
// checker, e.g. "--only-success" where a test sends refused calls on purpose.
QStringList jiraConformanceProblems(const QJsonArray& log, const QStringList& options = {});

}  // namespace quibbet::test
