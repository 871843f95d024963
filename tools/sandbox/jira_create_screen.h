#pragma once

#include <QJsonArray>

#include "sandbox_context.h"

namespace quibbet::sandbox {

// The fields of a project's create screen for an issue type, as createmeta
// lists them. Issue creation accepts exactly these fields, so what the
// metadata says and what creation allows cannot drift apart.
QJsonArray createScreenFields(SandboxContext& context, const QString& apiBase, const JiraProject& project,
                              const JiraIssueType& type);

}  // namespace quibbet::sandbox
