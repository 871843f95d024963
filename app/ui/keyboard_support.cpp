#include "keyboard_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>

#include "controls.h"
#include "palette.h"

namespace quibbet::ui {
namespace {

constexpr int kRingWidth = 2;
constexpr qreal kRingRadius = 8;

QPointer<KeyboardSupport>& installed() {
    static QPointer<KeyboardSupport> support;
    return support;
}

}  // namespace

// Drawn inside the edges of the control it sits on, as its child: it moves and
// scrolls with the control and goes when the control goes. A dark ring with a
// white one inside it shows on the brand colour, on white and on pictures.
class FocusRingOverlay : public QWidget {
public:
    explicit FocusRingOverlay(QWidget* target) : QWidget(target) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
        follow();
        show();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() &&
            (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded ||
             event->type() == QEvent::ZOrderChange)) {
            follow();
        }
        return QWidget::eventFilter(watched, event);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const QRectF outer =
            QRectF(rect()).adjusted(kRingWidth / 2.0, kRingWidth / 2.0, -kRingWidth / 2.0, -kRingWidth / 2.0);
        painter.setPen(QPen(focusDark(), kRingWidth));
        painter.drawRoundedRect(outer, kRingRadius, kRingRadius);
        painter.setPen(QPen(Qt::white, kRingWidth));
        painter.drawRoundedRect(outer.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth),
                                kRingRadius - kRingWidth, kRingRadius - kRingWidth);
    }

private:
    void follow() {
        setGeometry(parentWidget()->rect());
        raise();
    }
};

KeyboardSupport::KeyboardSupport(QObject* parent) : QObject(parent) {}

void KeyboardSupport::install() {
    if (!installed() && qApp) {
        installed() = new KeyboardSupport(qApp);
        qApp->installEventFilter(installed());
    }
}

QWidget* KeyboardSupport::ringTarget() {
    KeyboardSupport* support = installed();
    return support && support->m_ring && support->m_ring->isVisible() ? support->m_ring->parentWidget()
                                                                      : nullptr;
}

void KeyboardSupport::showRingOn(QWidget* target) {
    if (m_ring && m_ring->parentWidget() == target) {
        return;
    }
    hideRing();
    m_ring = new FocusRingOverlay(target);
}

void KeyboardSupport::hideRing() {
    if (m_ring) {
        m_ring->hide();
        m_ring->deleteLater();
        m_ring = nullptr;
    }
}

bool KeyboardSupport::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Polish:
            // A scroll area that only holds a screen's content is not a stop of
            // its own for Tab (a nameless one, for screen readers); it still
            // scrolls to the control that has the focus.
            if (watched->metaObject() == &QScrollArea::staticMetaObject) {
                static_cast<QScrollArea*>(watched)->setFocusPolicy(Qt::NoFocus);
            }
            break;
        case QEvent::FocusIn: {
            auto* widget = qobject_cast<QWidget*>(watched);
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Menus and drop-down lists mark their own current entry.
            if (!widget || widget->isWindow() || reason == Qt::PopupFocusReason ||
                widget->window()->windowType() == Qt::Popup) {
                break;
            }
            if (reason == Qt::MouseFocusReason) {
                m_keyboardMode = false;
            } else if (reason == Qt::ActiveWindowFocusReason) {
                break;  // back to the window: the ring is as it was
            }
            if (m_keyboardMode) {
                showRingOn(widget);
            } else {
                hideRing();
            }
            break;
        }
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (m_ring && watched == m_ring->parentWidget() && reason != Qt::PopupFocusReason &&
                reason != Qt::ActiveWindowFocusReason) {
                hideRing();
            }
            break;
        }
        case QEvent::MouseButtonPress:
            m_keyboardMode = false;
            hideRing();
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Tab:
                case Qt::Key_Backtab:
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_Return:
                case Qt::Key_Enter:
                case Qt::Key_Escape:
                    // Moving around or pressing with the keyboard; typing text is not.
                    if (!m_keyboardMode) {
                        m_keyboardMode = true;
                        QWidget* focused = QApplication::focusWidget();
                        if (focused && !focused->isWindow() && focused->window()->windowType() != Qt::Popup) {
                            showRingOn(focused);
                        }
                    }
                    break;
                default:
                    break;
            }
            // Return presses the focused button, as Space does. Push buttons in
            // dialogs do this themselves; elsewhere Qt leaves Return unused.
            if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
                break;
            }
            auto* button = qobject_cast<QAbstractButton*>(watched);
            if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button) ||
                !button->isEnabled() || !button->hasFocus()) {
                break;
            }
            if (auto* styled = qobject_cast<StyledButton*>(button); styled && !styled->isActive()) {
                return true;  // switched off: does nothing, whatever the key
            }
            if (auto* push = qobject_cast<QPushButton*>(button);
                push && push->autoDefault() && qobject_cast<QDialog*>(push->window())) {
                break;
            }
            if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu()) {
                tool->showMenu();
                return true;
            }
            button->click();
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quibbet::ui
