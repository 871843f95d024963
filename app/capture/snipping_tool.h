#pragma once

#include <QCoroTask>
#include <QDialog>

namespace quibbet {

// Help shown when captures keep coming back empty: the usual cause is a
// screenshot tool that saves the picture elsewhere.
class SnippingTool : public QDialog {
    Q_OBJECT
public:
    explicit SnippingTool(QWidget* parent);

    // Shows the dialog and resolves once it is closed.
    static QCoro::Task<void> showOver(QWidget* parent);
};

}  // namespace quibbet
