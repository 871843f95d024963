#pragma once

#include <QCoroTask>

class QWidget;

namespace quibbet {

// Asked before leaving the report screen for another tab. Without attachments
// and form changes it lets go at once; otherwise it asks, and on "Yes" rolls
// the screenshot edits back to their backups before letting go.
QCoro::Task<bool> askNavigationGuard(QWidget* parent, bool formHasChanges);

}  // namespace quibbet
