#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "without_jira_ticket_details.h"

namespace quibbet {

// What the report screen does with a report made without Jira: open it in the
// mail composer, save it as a draft, publish it to the board. Every outcome
// is told on the report screen (a dialog or a notice) while it is shown.
class WithoutJiraReportActions {
public:
    // `loadedDraftId`: the draft the report screen was opened on; the first
    // successful save overwrites it, later reports are new drafts.
    // `redraw`: the report screen shows the attachment set again (called after
    // the set was emptied).
    static WithoutJiraActions make(QPointer<QWidget> reportScreen, std::optional<QString> loadedDraftId,
                                   std::function<void(const QString&)> showSnackBar,
                                   std::function<void()> redraw = {});
};

}  // namespace quibbet
