#pragma once

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include "core/records/draft.h"

namespace quibbet {

// Reading the Jira drafts of the current workspace back from disk.
class JiraDrafts {
public:
    // The ".json" files of the drafts folder, in the order the folder lists them.
    static QCoro::Task<QStringList> listOfDrafts();
    // Every readable draft, in listing order; an unreadable file is skipped with
    // "An error has occurred while reading file: " and the reason.
    static QCoro::Task<QList<LoadedDrafts>> loadDrafts();
    // One file; throws JsonReadError or FileError.
    static LoadedDrafts readDraft(const QString& path);
};

}  // namespace quibbet
