#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include "sandbox_context.h"

namespace quibbet::sandbox {

// What Jira says of a create request's fields beyond summary, description,
// labels and the people: required fields left empty ("<Name> is required.")
// and values that do not fit the field's schema or its allowed values, by
// field id. `screen` is the create screen the request is made on.
QJsonObject screenFieldProblems(SandboxContext& context, const QJsonArray& screen, const QJsonObject& fields);

}  // namespace quibbet::sandbox
