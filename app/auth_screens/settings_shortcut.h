#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace quibbet {

// Where the app cannot hold its capture shortcut itself (Wayland gives no
// program keys while others are in front, and the desktop offers no global
// shortcuts), the settings show the command to bind in the desktop's own
// keyboard settings, with a button that copies it.
class ShortcutCommandHint : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutCommandHint(QWidget* parent = nullptr);

    // Whether this desktop needs the hint: a Wayland session without a
    // global shortcut service.
    static bool isNeeded();
    // The command that takes a screenshot, as a shell-like command line the
    // desktop's settings take: the name alone when it finds this program on
    // the PATH, else its full path, quoted where it needs to be.
    static QString captureCommand();
    // How to bind it on the desktop the session names.
    static QString bindingSteps(const QString& desktop);

    QLineEdit* command() const { return m_command; }
    QPushButton* copyButton() const { return m_copy; }

private:
    QLineEdit* m_command = nullptr;
    QPushButton* m_copy = nullptr;
};

}  // namespace quibbet
