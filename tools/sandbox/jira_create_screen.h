#pragma once

#include <QJsonArray>
#include <QStringList>

#include "sandbox_context.h"

namespace quibbet::sandbox {

// The fields of a project's create screen for an issue type, as createmeta
// lists them. Issue creation accepts exactly these fields, so what the
// metadata says and what creation allows cannot drift apart.
QJsonArray createScreenFields(SandboxContext& context, const QString& apiBase, const JiraProject& project,
                              const JiraIssueType& type);

// The project run as companies run Jira: a bug screen of 60 fields, some of
// them required, and a priority scheme of three priorities.
bool isCompanyProject(const JiraProject& project);
// The priorities the project's scheme allows.
QStringList allowedPriorityIds(SandboxContext& context, const JiraProject& project);

}  // namespace quibbet::sandbox
