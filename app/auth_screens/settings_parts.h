#pragma once

#include <QFrame>
#include <QLabel>

class QVBoxLayout;

namespace quibbet {

// A white card with rounded corners that holds one part of the settings.
class SettingsCard : public QFrame {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return m_layout; }

private:
    QVBoxLayout* m_layout;
};

// One line of text cut with an ellipsis when the space runs out; text()
// still answers the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The round person picture in front of the account's address.
class PersonAvatar : public QWidget {
    Q_OBJECT
public:
    explicit PersonAvatar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quibbet
