#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "without_jira_ticket_details.h"

namespace quibbet {

// What the report screen does with a report made without Jira: open it in the
// mail composer, save it as a draft, publish it to the board. Each first keeps
// the report in a draft (for the ways out, its outbox draft, removed once the
// report is delivered) and only then has the form let go of it, so a report is
// always on screen or in Drafts. Every outcome is told on the report screen (a
// dialog or a notice) while it is shown.
class WithoutJiraReportActions {
public:
    // `loadedDraftId`: the draft the report screen was opened on; the first
    // report handed over from the screen is kept in it (a board ticket made
    // for it before is reused), later reports are new drafts.
    // `redraw`: the report screen shows the attachment set again (called after
    // the form let go of the report).
    static WithoutJiraActions make(QPointer<QWidget> reportScreen, std::optional<QString> loadedDraftId,
                                   std::function<void(const QString&)> showSnackBar,
                                   std::function<void()> redraw = {});
};

}  // namespace quibbet
