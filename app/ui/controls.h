#pragma once

#include <QLineEdit>
#include <QPushButton>

namespace quibbet::ui {

// The app's buttons: 256 x 48, corner radius 8, hand cursor.
class StyledButton : public QPushButton {
    Q_OBJECT
public:
    enum class Style {
        PrimaryFilled,    // brand-coloured, white label
        PrimaryLight,     // white, brand label scaled to fit; has an enabled switch
        OutlinedDanger,   // "Logout": red border and label
        OutlinedBrand,    // "Change workspace": brand border and label
        OutlinedOnBrand,  // "Create account": brand fill, white border and label
    };

    StyledButton(const QString& label, Style style, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    // The light button's switch: when off it is drawn at 60 % opacity and does nothing.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    QSize sizeHint() const override { return {256, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Style m_style;
    bool m_active = true;
};

// The app's text field: light grey fill, grey hint, brand border while focused.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(const QString& hint = QString(), QWidget* parent = nullptr);
};

// An empty gap of a given height.
QWidget* verticalSpacer(int height, QWidget* parent = nullptr);

}  // namespace quibbet::ui
