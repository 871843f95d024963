#pragma once

#include <QSqlDatabase>

namespace quibbet::sandbox {

// Fills the Atlassian tables with the example sites; once per data folder,
// inside the caller's transaction.
void seedAtlassian(const QSqlDatabase& db);
// Adds the example issues (and their comments) to the sites seedAtlassian() made;
// once per data folder, inside the caller's transaction. Their keys follow the
// project's issues made so far.
void seedJiraIssues(const QSqlDatabase& db);

}  // namespace quibbet::sandbox
