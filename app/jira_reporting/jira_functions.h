#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

#include "core/logging.h"
#include "core/records/draft.h"

class QWidget;

namespace quibbet {

// Steps of the Jira report shared by the form and the drafts list.
class JiraFunctions {
public:
    // Saves, opens "dashboard", shows "Draft saved"; answers whether the draft
    // file was written. A failed save opens nothing and tells the user why, so
    // the report stays where it is.
    static QCoro::Task<bool> saveToDrafts(QPointer<QWidget> callingScreen, Draft draft,
                                          std::optional<QString> name);
    // The "Draft saved" toast.
    static void draftSaved();
    // Whether the product's Jira app is on for the project on the selected
    // site; when it is not, shows "Jira Connection Error" and answers false
    // once the dialog is closed.
    static QCoro::Task<bool> isEnableOnForge(QPointer<QWidget> callingScreen, QString projectId);
};

}  // namespace quibbet
