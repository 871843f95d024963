#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace quibbet {

// The part of the settings about how the app lives on this desktop: whether
// the session starts it at login, and where its log is.
class DesktopSettings : public QWidget {
    Q_OBJECT
public:
    explicit DesktopSettings(QWidget* parent = nullptr);

    QCheckBox* startAtLogin() const { return m_startAtLogin; }
    // Shows the entry's state as it is on disk now.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setStartAtLogin(bool enabled);

    QCheckBox* m_startAtLogin = nullptr;
    QLabel* m_error = nullptr;
};

}  // namespace quibbet
