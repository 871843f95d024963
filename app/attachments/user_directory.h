#pragma once

#include <QCoroTask>
#include <QString>

namespace quibbet {

// The folders of a user's reports under the documents folder:
// quibbet / <address as typed at sign-in> / <session site's id, or
// AccountService::kDefaultWorkspaceFolder> / drafts.
// Every call creates its folder, with missing parents.
class UserDirectory {
public:
    static QString getUserDirectory();
    static QCoro::Task<QString> getWorkspaceDirectory();
    static QCoro::Task<QString> getDraftsDirectory();
};

}  // namespace quibbet
