#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace quibbet::ui {

class FocusRingOverlay;

// What makes every screen usable from the keyboard, in one place rather than
// in each screen: a ring around the control that has the keyboard focus
// (drawn while the user works with the keyboard; a mouse press hides it), and
// Return pressing the focused button as Space does.
class KeyboardSupport : public QObject {
    Q_OBJECT
public:
    // Installs it on the application once; later calls do nothing.
    static void install();
    // The control the ring is drawn around, if it is drawn.
    static QWidget* ringTarget();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyboardSupport(QObject* parent);
    void showRingOn(QWidget* target);
    void hideRing();

    QPointer<FocusRingOverlay> m_ring;
    // Whether the user moves around with the keyboard (since the last press
    // of a mouse button): only then does focus given by the program show.
    bool m_keyboardMode = false;
};

}  // namespace quibbet::ui
