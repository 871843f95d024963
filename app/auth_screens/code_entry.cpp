/*
 * Shows a row of boxes that take a numeric code, one ASCII digit per box, by typing or pasting.
 * Key presses go through keyPressEvent() to handleKey(), which changes the slots and the cursor;
 * painting then reads both. A null character marks an empty box, so gaps can exist anywhere in the
 * row. Listeners hear of changes through edited() and of the Enter key through submitted().
 */
#include "code_entry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "ui/fonts.h"
#include "ui/palette.h"

namespace quibbet::auth {
namespace {

constexpr int kBoxWidth = 56;
constexpr int kBoxHeight = 64;
constexpr int kGap = 12;
constexpr int kGlow = 6;  // room around the boxes for the highlight's glow

// QChar::isDigit() would also accept digits of other scripts, which must not get into the code.
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

}  // namespace

CodeEntry::CodeEntry(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // With input methods off, typed digits arrive as plain key events, the one typing route
    // handled here.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFixedSize(sizeHint());
    setAccessibleName(tr("Verification code"));
}

QSize CodeEntry::sizeHint() const {
    // With these sizes the width comes to 68 pixels per box, as the glow margins equal the one
    // missing gap; the height is 76.
    return {kLength * kBoxWidth + (kLength - 1) * kGap + 2 * kGlow, kBoxHeight + 2 * kGlow};
}

QRect CodeEntry::boxRect(int index) const {
    // Painting and mouse hits share this geometry. Index 2 starts at x = 6 + 2 * 68 = 142.
    return {kGlow + index * (kBoxWidth + kGap), kGlow, kBoxWidth, kBoxHeight};
}

QString CodeEntry::slotText() const {
    QString text;
    for (QChar c : m_slots) {
        // Empty boxes become spaces to keep positions: 1, empty, 3 gives "1 3" here but "13" from
        // code().
        text += c.isNull() ? QLatin1Char(' ') : c;
    }
    return text;
}

// Gaps are closed up, so a short result does not tell which box is empty; isComplete() tells
// whether any is.
QString CodeEntry::code() const {
    QString text;
    for (QChar c : m_slots) {
        if (!c.isNull()) {
            text += c;
        }
    }
    return text;
}

bool CodeEntry::isComplete() const {
    return std::none_of(m_slots.begin(), m_slots.end(), [](QChar c) { return c.isNull(); });
}

// Repaints but does not emit edited(), so a caller that resets must refresh its own state.
void CodeEntry::reset() {
    m_slots.fill(QChar());
    m_cursor = 0;
    update();
}

void CodeEntry::moveCursorTo(int index) {
    // Keeps the cursor on a real box, which lets handleKey() index the slots without a range
    // check.
    m_cursor = std::clamp(index, 0, kLength - 1);
}

void CodeEntry::pasteText(const QString& text) {
    // Separators are dropped, so "12-34" pastes as 1234. Filling starts at the cursor and
    // overwrites; boxes it does not reach keep their digits.
    QString digits;
    for (QChar c : text) {
        if (isAsciiDigit(c)) {
            digits += c;
        }
    }
    if (digits.isEmpty()) {
        return;
    }
    int slot = m_cursor;
    for (QChar digit : digits) {
        if (slot >= kLength) {
            break;  // digits beyond the last box are dropped
        }
        m_slots[slot++] = digit;
    }
    // After a full paste `slot` equals kLength, and the clamp puts the cursor on the last box.
    moveCursorTo(slot);
    update();
    Q_EMIT edited();
}

bool CodeEntry::handleKey(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_V && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        // On macOS Qt reports Command as Control and Control as Meta.
        const QClipboard* clipboard = QGuiApplication::clipboard();
        // pasteText() emits edited() itself, and does nothing when the clipboard holds no digit;
        // the key counts as handled either way.
        pasteText(clipboard ? clipboard->text() : QString());
        return true;
    }
    switch (key) {
        case Qt::Key_Left:
            moveCursorTo(m_cursor - 1);
            return true;
        case Qt::Key_Right:
            moveCursorTo(m_cursor + 1);
            return true;
        case Qt::Key_Backspace:
            // A filled box is cleared in place; an empty one steps back and clears the box before
            // it. With 1, 2, empty and the cursor on the third box, one press removes the 2 and
            // leaves the cursor there.
            if (!m_slots[m_cursor].isNull()) {
                m_slots[m_cursor] = QChar();
            } else if (m_cursor > 0) {
                moveCursorTo(m_cursor - 1);
                m_slots[m_cursor] = QChar();
            }
            Q_EMIT edited();
            return true;
        case Qt::Key_Delete:
            m_slots[m_cursor] = QChar();
            Q_EMIT edited();
            return true;
        default:
            break;
    }
    const QString typed = event->text();
    if (typed.size() == 1 && isAsciiDigit(typed[0])) {
        m_slots[m_cursor] = typed[0];
        // On the last box the cursor stays put, so a further digit replaces the last one.
        if (m_cursor < kLength - 1) {
            moveCursorTo(m_cursor + 1);
        }
        Q_EMIT edited();
        return true;
    }
    return false;
}

void CodeEntry::keyPressEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) {
        // A held key counts once; its repeats are swallowed, not passed on.
        const bool ours = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                          event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                          event->key() == Qt::Key_V ||
                          (event->text().size() == 1 && isAsciiDigit(event->text()[0]));
        // Ignored events travel on to the parent widget.
        ours ? event->accept() : event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // Sent whether or not the boxes are full; the listener has to check isComplete().
        Q_EMIT submitted();
        return;
    }
    if (handleKey(event)) {
        event->accept();
        // handleKey() does not repaint for most keys, so it is done here for all of them.
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CodeEntry::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A click in a gap or margin leaves the cursor where it was but still takes the focus.
    for (int index = 0; index < kLength; ++index) {
        if (boxRect(index).contains(at)) {
            moveCursorTo(index);
            Q_EMIT edited();
            break;
        }
    }
    setFocus(Qt::MouseFocusReason);
    update();
    event->accept();
}

void CodeEntry::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The highlight depends on hasFocus(), so gaining or losing focus needs a repaint.
    update();
}

void CodeEntry::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void CodeEntry::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(ui::Fonts::font(28, QFont::Medium));
    const QColor dark = ui::inkDark();
    for (int index = 0; index < kLength; ++index) {
        const QRectF box = boxRect(index);
        const bool highlighted = hasFocus() && index == m_cursor;
        if (highlighted) {
            // A soft glow in the brand colour around the box.
            QColor glow = ui::brandColor().lighter(160);
            // Rings are drawn from the outside in, with alpha rising from 18 at ring 6 to 78 at
            // ring 1, and overlap so the glow thickens towards the box. The widest ring just fits
            // the kGlow margin.
            for (int ring = kGlow; ring > 0; --ring) {
                glow.setAlpha(18 + (kGlow - ring) * 12);
                painter.setPen(Qt::NoPen);
                painter.setBrush(glow);
                painter.drawRoundedRect(box.adjusted(-ring, -ring, ring, ring), 10 + ring, 10 + ring);
            }
        }
        painter.setBrush(Qt::white);
        painter.setPen(QPen(highlighted ? dark : ui::boxOutline(), highlighted ? 3.0 : 1.0));
        // The half-pixel inset centres a one-pixel outline on whole pixels; the white fill covers
        // the glow inside the box.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (!m_slots[index].isNull()) {
            painter.setPen(dark);
            painter.drawText(box, Qt::AlignCenter, QString(m_slots[index]));
        }
    }
}

}  // namespace quibbet::auth
