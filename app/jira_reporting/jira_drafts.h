#pragma once

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QStringList>

#include "core/records/draft.h"

namespace quibbet {

// The readable drafts of a folder grouped by their Jira project: groups in
// the order the listing first meets a draft of each project, each group from
// the oldest draft to the newest.
struct DraftGroups {
    QList<QPair<QString, QList<LoadedDrafts>>> groups;
    // Why each skipped file could not be read, in listing order.
    QStringList unreadable;
};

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

    // The plain ".json" files of `folder`, as it lists them. Touches nothing
    // but the disk, so it may run on a worker thread.
    static QStringList listFolder(const QString& folder);
    // Lists `folder` and reads every draft in it into groups. A file that
    // cannot be read, is not a draft or has no text project id is left out
    // (and said why). Touches nothing but the disk, so hundreds of drafts can
    // be read on a worker thread while the window stays responsive.
    static DraftGroups readGroups(const QString& folder);
};

}  // namespace quibbet
