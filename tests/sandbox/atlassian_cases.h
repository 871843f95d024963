#pragma once

// The tables of tst_sandbox_atlassian's data-driven cases. In paths and
// bodies, {api} stands for /ex/jira/<Acme>/rest/api/3/, {agile} for
// /ex/jira/<Acme>/rest/agile/1.0/ and {issue} for an issue made for the case.
namespace sandbox_test {

// redirect, state (null: none sent), prefix (what precedes "code=")
void addAuthorizeRows();
// query
void addAuthorizeRefusalRows();
// contentType, body ({refresh}: a live refresh token), status, error, fixture (exact body, or empty)
void addTokenRefusalRows();
// method, path, token (kind), status
void addGatewayAuthRows();
// method, path, body, fixture, required (dotted paths that must be in the answer)
void addShapeRows();
// project, status, body (exact; empty: not compared)
void addVerUrlRows();
// fields (the "fields" object, or a whole body when it has no "project"), status, errorField, exactBody
void addCreateIssueRows();
// issue, partName, xsrf (null: no header), status
void addAttachmentRefusalRows();
// sprint, issues (the "issues" value), status
void addSprintMoveRows();

}  // namespace sandbox_test
