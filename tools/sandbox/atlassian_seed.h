#pragma once

#include <QSqlDatabase>

namespace quibbet::sandbox {

// Fills the Atlassian tables with the example sites; once per data folder,
// inside the caller's transaction.
void seedAtlassian(const QSqlDatabase& db);

}  // namespace quibbet::sandbox
