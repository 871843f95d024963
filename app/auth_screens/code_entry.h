#pragma once

#include <QWidget>
#include <array>

namespace quibbet::auth {

// The six digit boxes of the sign-in code. Keys go to the box at the cursor:
// digits fill it and move right, Backspace and Delete empty, the arrows move,
// Control/Command+V pastes the digits of the clipboard. Held keys do not
// repeat. The box at the cursor is highlighted while the entry has focus.
class CodeEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLength = 6;

    explicit CodeEntry(QWidget* parent = nullptr);

    // Each slot as one character, a space for an empty one.
    QString slotText() const;
    // The six digits joined; only meaningful when complete.
    QString code() const;
    bool isComplete() const;
    int cursor() const { return m_cursor; }
    // Empties every slot and puts the cursor on the first one.
    void reset();
    // Writes the digits of `text` from the cursor onwards (what paste does).
    void pasteText(const QString& text);

    QRect boxRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The user changed a slot or moved to a box with a click: a shown
    // wrong-code notice no longer applies.
    void edited();
    // Return or Enter: the user is done typing the code.
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void moveCursorTo(int index);

    std::array<QChar, kLength> m_slots{};
    int m_cursor = 0;
};

}  // namespace quibbet::auth
