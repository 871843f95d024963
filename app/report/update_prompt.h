#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include "backend/update_check.h"

class QWidget;

namespace quibbet {

// The report screen's side of the update check: runs the check and shows the
// dialog it asks for over the screen. Lives and dies with the screen.
class UpdatePrompt : public QObject {
    Q_OBJECT
public:
    explicit UpdatePrompt(QWidget* screen);

    // The check, and the dialog when it offers one.
    QCoro::Task<void> checkForUpdate(QString runningVersion);

private:
    void showDialog(bool mandatory);
    QPointer<QWidget> m_screen;
    UpdateChecker* m_checker;
};

}  // namespace quibbet
